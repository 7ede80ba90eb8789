// Voice-set validation, the voice part: the voice, its reduction, coder and
// frequency chosen among the installed voice fonts and speech databases,
// and the voice-font key.
#include <cstring>
#include <utility>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_tags.h"
#include "sapi/synthesizer/ttseg/ttseg_validation.h"

namespace ttseg {

namespace {

bool same(const Text& a, const char* b) { return a.present && b && equalNoCase(a.s, b); }

// Frequencies compare as numbers where both are numbers.
bool sameFrequency(const char* a, const char* b) {
  long x = 0, y = 0;
  if (parseNumber(a, &x) && parseNumber(b, &y)) return x == y;
  return equalNoCase(a, b);
}

// A synthesis back end's comma list of frequencies, or "*" for every one.
bool frequencyListed(const char* list, const char* frequency) {
  // The star is accepted only as the whole list, not as one item among others.
  if (std::strcmp(list, "*") == 0) return true;
  char item[kTextBytes];
  for (const char* p = list;;) {
    const char* end = std::strchr(p, ',');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    // The size n + 1 makes room for the item and its terminator. For "8,11,22" and frequency "11",
    // the first pass compares "8", then p moves past the comma and the second pass compares "11"
    // and returns true.
    copyTruncated(item, n + 1 < sizeof item ? n + 1 : sizeof item, p);
    if (sameFrequency(item, frequency)) return true;
    if (!end) return false;
    p = end + 1;
  }
}

// One speech database that may still be chosen.
struct Candidate {
  const char* key;
  const char* name;
  char* reduction;
  char* coder;
  char* frequency;
  long priority;  // its own key's PRIORITY
  bool dropped;
};

// The candidates of one validation: the speech databases of a table that
// carry reduction, coder and frequency.
class Candidates {
 public:
  Candidates(BrokerObject* broker, HeapHandle heap) : broker_(broker), heap_(heap) {}
  ~Candidates() {
    for (size_t i = 0; i < count_; ++i) {
      for (char* text : {items_[i].reduction, items_[i].coder, items_[i].frequency}) {
        if (text) brk_TagRelease(broker_, text);
      }
    }
    heap_Free(heap_, items_);
  }
  Candidates(const Candidates&) = delete;
  Candidates& operator=(const Candidates&) = delete;

  // Takes the table's databases whose values equal the request's where it
  // has them.
  QxResult collect(const ComponentNode* head, const Text& reduction, const Text& coder, const Text& frequency) {
    // The array is sized for the whole table, an upper bound since nodes of other types are
    // skipped. An empty table still allocates one element, so a null result can only mean that
    // memory ran out.
    size_t n = 0;
    for (const ComponentNode* c = head; c; c = c->next) ++n;
    items_ = static_cast<Candidate*>(heap_Calloc(heap_, n ? n : 1, sizeof(Candidate)));
    if (!items_) return qx::result(kNoMemory);
    for (const ComponentNode* c = head; c; c = c->next) {
      if (!equalNoCase(c->comptype, "TONALITHDATA")) continue;
      Candidate& k = items_[count_];
      k = Candidate{c->key, c->name, nullptr, nullptr, nullptr, -1, false};
      ++count_;  // released with the list from here on
      bool carries = true;
      for (auto [tag, value] : {std::pair{"REDUCTIONTYPE", &k.reduction}, {"CODER", &k.coder},
                                {"VOICEFREQUENCY", &k.frequency}}) {
        // Once one tag is missing the remaining queries are skipped, since the database is out of
        // the running anyway. Their pointers stay null.
        QxResult r = carries ? brk_TagQuery(broker_, c->key, tag, value) : 0;
        if (r == qx::result(0x81502014)) {
          carries = false;
        } else if (r != 0) {
          return r;
        }
      }
      // The test of carries must come first: without all three tags some of the strings are null
      // and could not be compared.
      if (!carries || (reduction.present && !equalNoCase(k.reduction, reduction.s)) ||
          (coder.present && !equalNoCase(k.coder, coder.s)) ||
          (frequency.present && !sameFrequency(k.frequency, frequency.s))) {
        k.dropped = true;
        continue;
      }
      // Only databases that pass the filter have their priority read, so a failing read on an
      // unsuitable one cannot fail the request.
      if (QxResult r = readPriority(broker_, c->key, &k.priority); r != 0) return r;
    }
    return 0;
  }

  Candidate* first() {
    for (size_t i = 0; i < count_; ++i) {
      if (!items_[i].dropped) return &items_[i];
    }
    return nullptr;
  }
  template <typename Pred>
  Candidate* find(Pred pred) {
    for (size_t i = 0; i < count_; ++i) {
      if (!items_[i].dropped && pred(items_[i])) return &items_[i];
    }
    return nullptr;
  }
  template <typename Pred>
  void dropIf(Pred pred) {
    for (size_t i = 0; i < count_; ++i) {
      if (!items_[i].dropped && pred(items_[i])) items_[i].dropped = true;
    }
  }
  // The candidate of highest priority by its own key's PRIORITY.
  Candidate* highest() {
    HighestPriority<Candidate> best;
    for (size_t i = 0; i < count_; ++i) {
      if (!items_[i].dropped && !best.offer(&items_[i], items_[i].priority)) break;
    }
    return best.item;
  }
  // Drops those that differ from the request's reduction, coder or frequency.
  void dropDiffering(const Text& reduction, const Text& coder, const Text& frequency) {
    // Fields the request leaves open do not constrain anything, so the same call serves after each
    // decision, as the open fields get filled in one by one.
    dropIf([&](const Candidate& k) {
      return (reduction.present && !equalNoCase(k.reduction, reduction.s)) ||
             (coder.present && !equalNoCase(k.coder, coder.s)) ||
             (frequency.present && !sameFrequency(k.frequency, frequency.s));
    });
  }
  size_t size() const { return count_; }
  Candidate* at(size_t i) { return &items_[i]; }

 private:
  BrokerObject* broker_;
  HeapHandle heap_;
  Candidate* items_ = nullptr;
  size_t count_ = 0;
};

// The voice font's form of a reduction: one that begins with "dri" is "red".
const char* reductionForm(const char* reduction) {
  return std::strncmp(reduction, "dri", 3) == 0 ? "red" : reduction;
}

// Reads the frequencies of the back end whose key is "synth/" plus the coder. A back end without
// VOICEFREQUENCY is an error here, so on success the list is present.
QxResult synthFrequencies(Validation& v, const char* coder, Text* list) {
  char key[kTextBytes];
  if (!composeKey(key, sizeof key, {"synth/", coder})) return qx::result(kBadArgument);
  QxResult r = readTag(v.broker, key, "VOICEFREQUENCY", list);
  if (r != 0) return r;
  return list->present ? 0 : qx::result(kFailed);
}

// A present P field is a fixed constraint. Each decision goes through Validation::set, which
// stores it in P and fills the field here with the value read back, so the two agree.
struct VoiceRequest {
  Text code, voice;
  Text frequency, reduction, coder;      // P
  Text cFrequency, cReduction, cCoder;   // C
};

// Step 5: a voice font is chosen.
QxResult chooseVoiceFont(Validation& v, VoiceRequest& q, uint32_t* languageChanged, char* vfKey, size_t size) {
  uint32_t kinds = 0;
  long priorities[2] = {-1, -1};
  QxResult r = ttseg_CheckVoice(v, q.voice.present ? q.voice.s : nullptr, languageChanged, &q.code, &kinds, priorities);
  if (r != 0) return r;
  // ttseg_CheckVoice may have switched the request to another language, so the code is taken again
  // from P before it goes into any key.
  if ((r = v.readP("langcode", &q.code)) != 0) return r;
  if (!q.code.present) return qx::result(kBadArgument);
  if (q.coder.present) {
    Text list;
    if ((r = synthFrequencies(v, q.coder.s, &list)) != 0) return r;
    // A requested frequency must be one the coder supports. If it is open and the coder supports
    // exactly one, that one is fixed now: list "22" sets 22, while "11,22" and "*" leave the
    // choice to the candidates.
    if (q.frequency.present) {
      if (!frequencyListed(list.s, q.frequency.s)) return qx::result(kFailed);
    } else if (std::strcmp(list.s, "*") != 0 && !std::strchr(list.s, ',')) {
      if ((r = v.set("frequency", list.s, &q.frequency)) != 0) return r;
    }
  }
  char pattern[kTextBytes];
  const bool fits = q.voice.present ? composeKey(pattern, sizeof pattern, {"vf/tl/", q.code.s, "/", q.voice.s, "/*"})
                                    : composeKey(pattern, sizeof pattern, {"vf/tl/", q.code.s, "/*"});
  if (!fits) return qx::result(kBadArgument);
  Table t(v.broker, pattern);
  if (t.result() != 0) return t.result();
  if (!t.head()) return qx::result(kNotFound);
  // Declared after the table, so it is destroyed first, while the node strings it points to still
  // exist.
  Candidates c(v.broker, v.record->heap);
  if ((r = c.collect(t.head(), q.reduction, q.coder, q.frequency)) != 0) return r;
  if (!c.first()) return qx::result(kNotFound);

  if (!q.voice.present) {
    // The voice whose voice font has the highest priority.
    HighestPriority<Candidate> best;
    for (size_t i = 0; i < c.size() && !best.done; ++i) {
      Candidate* k = c.at(i);
      if (k->dropped) continue;
      char key[kTextBytes];
      // The priority compared here is that of the voice font, not of the database: a database
      // named "ann" with a reduction beginning with "dri" is ranked by the key "vf/enu/ann/red".
      if (!composeKey(key, sizeof key, {"vf/", q.code.s, "/", k->name, "/", reductionForm(k->reduction)})) continue;
      long priority = -1;
      if ((r = readPriority(v.broker, key, &priority)) != 0) return r;
      best.offer(k, priority);
    }
    if (!best.item) return qx::result(kNotFound);
    if ((r = v.set("voice", best.item->name, &q.voice)) != 0) return r;
    // From here on all candidates belong to one voice, so the later steps cannot mix values from
    // different voices.
    c.dropIf([&](const Candidate& k) { return !equalNoCase(k.name, q.voice.s); });
    if (!q.reduction.present) {
      // ttseg_CheckVoice left kinds at 0 because there was no voice to look up, so it is set here
      // from the winner. A full winner settles the reduction at once; any other leaves it to the
      // next step.
      if (!equalNoCase(best.item->reduction, "full")) {
        kinds = 1;
      } else {
        if ((r = v.set("reduction", "full", &q.reduction)) != 0) return r;
        c.dropIf([](const Candidate& k) { return !equalNoCase(k.reduction, "full"); });
        kinds = 2;
      }
    }
  }
  if (!q.reduction.present) {
    const bool cFull = same(q.cReduction, "full");
    // The reduction in force is kept only if the voice has a font of that kind. With kinds 1 and
    // "full" in force it does not suit, and the choice falls to the highest priority.
    const bool suits = q.cReduction.present && (kinds == 3 || (kinds == 1 && !cFull) || (kinds == 2 && cFull));
    Candidate* taken =
        suits ? c.find([&](const Candidate& k) { return equalNoCase(k.reduction, q.cReduction.s); }) : nullptr;
    if (!taken) {
      if (!(taken = c.highest())) return qx::result(kNotFound);
      // When priority decides, the open coder and frequency are taken from the same database, so
      // that the three values are known to occur together. The steps below then find them present
      // and skip their own choice.
      if (!q.coder.present && (r = v.set("coder", taken->coder, &q.coder)) != 0) return r;
      if (!q.frequency.present && (r = v.set("frequency", taken->frequency, &q.frequency)) != 0) return r;
    }
    if ((r = v.set("reduction", taken->reduction, &q.reduction)) != 0) return r;
    c.dropDiffering(q.reduction, q.coder, q.frequency);
  }
  if (!q.coder.present) {
    // Same pattern as for the reduction: first a candidate with the coder in force, then the
    // highest priority, which also supplies an open frequency.
    Candidate* taken =
        q.cCoder.present ? c.find([&](const Candidate& k) { return equalNoCase(k.coder, q.cCoder.s); }) : nullptr;
    if (!taken) {
      if (!(taken = c.highest())) return qx::result(kNotFound);
      if (!q.frequency.present && (r = v.set("frequency", taken->frequency, &q.frequency)) != 0) return r;
    }
    if ((r = v.set("coder", taken->coder, &q.coder)) != 0) return r;
    c.dropDiffering(q.reduction, q.coder, q.frequency);
  }
  Text list;
  // The coder may have been settled only just above, so its back end is looked up here even if the
  // check near the top was skipped.
  if ((r = synthFrequencies(v, q.coder.s, &list)) != 0) return r;
  if (!q.frequency.present) {
    // Reduction and coder are fixed by now, so a frequency in force is kept only if a database
    // with exactly those values offers it.
    Candidate* taken = q.cFrequency.present
                           ? c.find([&](const Candidate& k) { return sameFrequency(k.frequency, q.cFrequency.s); })
                           : nullptr;
    if (!taken && !(taken = c.highest())) return qx::result(kFailed);
    if ((r = v.set("frequency", taken->frequency, &q.frequency)) != 0) return r;
    c.dropDiffering(q.reduction, q.coder, q.frequency);
    if (!c.first()) return qx::result(kFailed);
  }
  // For the coder "encrypt" no bitrate or overhead is stored. For any other, both tags must be
  // present on the first remaining database, or the request fails.
  if (!same(q.coder, "encrypt")) {
    Candidate* k = c.first();
    if (!k) return qx::result(kNotFound);
    Text bitrate, overhead, stored;
    if ((r = readTag(v.broker, k->key, "BITRATE", &bitrate)) != 0 ||
        (r = readTag(v.broker, k->key, "OVERHEADFRAMES", &overhead)) != 0)
      return r;
    if (!bitrate.present || !overhead.present) return qx::result(kFailed);
    if ((r = v.set("bitrate", bitrate.s, &stored)) != 0 || (r = v.set("overheadframe", overhead.s, &stored)) != 0)
      return r;
  }
  // The key knows two forms, so every reduction other than "full" leads to the "red" font.
  const char* form = same(q.reduction, "full") ? "full" : "red";
  return composeKey(vfKey, size, {"vf/", q.code.s, "/", q.voice.s, "/", form}) ? 0 : qx::result(kBadArgument);
}

QxResult checkVoiceParams(Validation& v, uint32_t* languageChanged, uint32_t* vfParamsChanged, char* vfKey,
                          size_t size) {
  VoiceRequest q;
  Text cVoice;
  QxResult r = v.readP("langcode", &q.code);
  if (r == 0) r = v.readP("voice", &q.voice);
  if (r == 0) r = v.readC("voice", &cVoice);
  if (r != 0) return r;
  // A language code or a voice is the least the request must bring, since the other can be found
  // from it or from the values in force.
  if (!q.code.present && !q.voice.present) return qx::result(kBadArgument);
  // A requested voice counts as changed if it differs from the one in force. With a new language
  // and no voice, the voice stays open for chooseVoiceFont to pick. With neither, the voice in
  // force is copied into P.
  bool voiceChanged = false;
  if (q.voice.present) {
    voiceChanged = !cVoice.present || !equalNoCase(cVoice.s, q.voice.s);
  } else if (*languageChanged) {
    voiceChanged = true;
  } else {
    if (!cVoice.present) return qx::result(kBadArgument);
    if ((r = v.set("voice", cVoice.s, &q.voice)) != 0) return r;
  }
  if ((r = v.readP("frequency", &q.frequency)) != 0 || (r = v.readP("reduction", &q.reduction)) != 0 ||
      (r = v.readP("coder", &q.coder)) != 0 || (r = v.readC("frequency", &q.cFrequency)) != 0 ||
      (r = v.readC("reduction", &q.cReduction)) != 0 || (r = v.readC("coder", &q.cCoder)) != 0)
    return r;
  // An open value counts as in force, and so does one that repeats the current value as text,
  // ignoring case.
  auto asInForce = [](const Text& p, const Text& c) { return !p.present || same(c, p.s); };
  if (!voiceChanged && asInForce(q.reduction, q.cReduction) && asInForce(q.frequency, q.cFrequency) &&
      asInForce(q.coder, q.cCoder)) {
    // The voice font in force stays, with the values in force.
    for (const char* name : {"reduction", "frequency", "coder"}) {
      Text p;
      if ((r = v.readP(name, &p)) != 0) return r;
      if (!p.present && (r = copyParam(v.current, v.pending, name, v.mode)) != 0) return r;
    }
    // These two exist only for coders other than "encrypt", matching what chooseVoiceFont stores.
    // vfKey is not written on this path, so it keeps what the caller put there.
    if (!same(q.cCoder, "encrypt")) {
      if ((r = copyParam(v.current, v.pending, "bitrate", v.mode)) != 0 ||
          (r = copyParam(v.current, v.pending, "overheadframe", v.mode)) != 0)
        return r;
    }
    *vfParamsChanged = 0;
    return 0;
  }
  *vfParamsChanged = 1;
  return chooseVoiceFont(v, q, languageChanged, vfKey, size);
}

QxResult checkVoice(Validation& v, const char* voice, uint32_t* languageChanged, Text* code, uint32_t* kinds,
                    long priorities[2]) {
  Table t(v.broker, "vf/*");
  if (t.result() != 0) return t.result();
  // Once both kinds have been seen nothing more can be learned, so the search ends at 3.
  for (ComponentNode* n = t.head(); n && *kinds != 3; n = n->next) {
    if (!equalNoCase(n->name, voice) || !equalNoCase(n->comptype, "VOICEFONT")) continue;
    // With a changed language only fonts of exactly that language count. This also takes effect
    // for the rest of the loop once a font below has switched the language.
    if (*languageChanged && !(code->present && equalNoCase(n->language, code->s))) continue;
    Text reduction;
    QxResult r = readTag(v.broker, n->key, "REDUCTIONTYPE", &reduction);
    if (r != 0) return r;
    const uint32_t kind = same(reduction, "red") ? 1 : same(reduction, "full") ? 2 : 0;
    if (!kind) continue;
    if ((r = readPriority(v.broker, n->key, &priorities[kind - 1])) != 0) return r;
    if (*languageChanged) {
      *kinds |= kind;
      continue;
    }
    char fontCode[4];
    codeAfter(n->key, "vf/", fontCode);
    // A font in the current language just adds its kind. Otherwise its own language is tried:
    // ttseg_CheckLangCode stores language and code into P, and on success the request moves to
    // that language. A language it refuses leaves the font out.
    if (code->present && equalNoCase(fontCode, code->s)) {
      *kinds |= kind;
    } else if (ttseg_CheckLangCode(v, fontCode) == 0) {
      *languageChanged = 1;
      copyTruncated(code->s, sizeof code->s, fontCode);
      code->present = true;
      *kinds |= kind;
    } else {
      priorities[kind - 1] = -1;
    }
  }
  // No usable font is a bad argument if the language was changed, since voice and language do not
  // go together, and otherwise a voice that was not found.
  if (*kinds == 0) return qx::result(*languageChanged ? kBadArgument : kNotFound);
  return 0;
}

}  // namespace

}  // namespace ttseg

using namespace ttseg;

QxResult ttseg_CheckVoiceParams(Validation& v, uint32_t* languageChanged, uint32_t* vfParamsChanged, char* vfKey,
                                size_t vfKeySize) {
  TTSEG_LOG(v.record, kLogTrace, "ttseg_CheckVoiceParams");
  QxResult r = checkVoiceParams(v, languageChanged, vfParamsChanged, vfKey, vfKeySize);
  if (r != 0) TTSEG_LOG(v.record, kLogError, "ttseg_CheckVoiceParams : Error End");
  return r;
}

QxResult ttseg_CheckVoice(Validation& v, const char* voice, uint32_t* languageChanged, Text* code, uint32_t* kinds,
                          long priorities[2]) {
  *kinds = 0;
  // No voice is not an error: kinds stays 0 and the caller picks a voice by priority.
  if (!voice) return 0;
  TTSEG_LOG(v.record, kLogTrace, "ttseg_CheckVoice");
  QxResult r = checkVoice(v, voice, languageChanged, code, kinds, priorities);
  if (r != 0) TTSEG_LOG(v.record, kLogError, "ttseg_CheckVoice : Error End");
  return r;
}
