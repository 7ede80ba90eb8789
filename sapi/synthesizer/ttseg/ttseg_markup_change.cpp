// The changes a markup parser reports (language, document type, encoding,
// and voice by gender, age, variant or name, nested) turned into pending
// parameters. Language, document-type and encoding changes wait for the
// speak loop to reload the components; voice changes reload at once.
#include <cstdio>
#include <cstring>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_markup.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"
#include "sapi/synthesizer/ttseg/ttseg_tags.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"
#include "sapi/synthesizer/ttseg/ttseg_validation.h"

namespace ttseg {

namespace {

// Turns the change record left in the parser's message into pending parameters. applyMarkupChange
// clears the previous request, reads the record and picks a handler by kind. Language,
// document-type and encoding handlers return true when the input must stop for a reload; voice
// handlers search the fonts and open the parts themselves. Since the input step keeps such a
// change pending, the same record is read again afterwards, and the kReloaded marker makes the
// handler consume it instead of asking twice. Open voice elements form a list with the innermost
// at its tail.
constexpr uint32_t kChangeTag = 41;
constexpr uint32_t kChangeTextTag = 42;
constexpr uint32_t kChangeRecordBytes = 24;

// These values are compared with the first word of the parser's record, so they cannot be
// renumbered here alone.
enum : uint32_t {
  kLanguageKind = 1,
  kDocumentKind = 2,
  kGenderKind = 19,
  kAgeKind = 20,
  kVariantKind = 21,
  kNameKind = 22,
  kVoiceEndKind = 23,
  kEncodingKind = 38,
};

// Kinds of the voice-change entries.
enum : uint32_t { kByGender = 0, kByName = 1, kByAge = 2, kByVariant = 3 };

// The handled marker.
enum : uint32_t { kNothingWaiting = 0, kLanguageWaiting = 1, kDocumentWaiting = 3, kReloaded = 99 };

struct Change {
  uint32_t kind;
  uint32_t value;
  char text[kMarkupTextBytes];
};

bool beginsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

QxResult storePending(Object* o, const char* name, const char* value) {
  return storeText(o->pendingParams, name, value, kModeOverride);
}

// Records the type in both places a request is kept, the pending modes and the pending parameter
// store.
void pendingDocument(Object* o, const char* type) {
  copyTruncated(o->pending.documentType, sizeof o->pending.documentType, type);
  storePending(o, "typeofdoc", type);
}

Text currentText(Object* o, const char* name) {
  Text t;
  readText(o->current, name, &t);
  return t;
}

// The change text of block 42 (UTF-16 counted in bytes) in the engine's
// character set, at most 39 characters.
void changeText(Markup* m, const MessageBlock* block, uint32_t bytes, char* out) {
  // Set first so that an empty text or a failed conversion leaves an empty string.
  out[0] = 0;
  uint32_t units = bytes / 2;
  if (units == 0) return;
  // A block of 100 bytes holds 50 units and is cut to 39, which leaves copy[39] for the
  // terminator.
  if (units > kMarkupTextBytes - 1) units = kMarkupTextBytes - 1;
  char16_t copy[kMarkupTextBytes];
  std::memcpy(copy, block->data, units * 2);
  copy[units] = 0;
  char converted[4 * kMarkupTextBytes];
  const void* in = copy;
  uint32_t inSize = units * 2;
  uint32_t size = sizeof converted - 1;
  if (m->xcoder->Convert(m->xcoderObject, &in, &inSize, converted, &size, nullptr) != 0) return;
  converted[size < sizeof converted ? size : sizeof converted - 1] = 0;
  copyTruncated(out, kMarkupTextBytes, converted);
}

QxResult readChange(Markup* m, Change* c) {
  uint32_t records = 0, bytes = 0;
  const MessageBlock* list = blockOf(m->message, kChangeTag, kChangeRecordBytes, &records);
  const MessageBlock* text = blockOf(m->message, kChangeTextTag, 1, &bytes);
  // An empty text block is accepted, since gender, age and variant are carried by the value; a
  // missing block or an empty record list is not.
  if (!list || !text || records == 0) return qx::result(kFailed);
  uint32_t words[6];
  // Only the first record is used: its word 0 is the kind and its word 4 the value.
  std::memcpy(words, list->data, sizeof words);
  c->kind = words[0];
  c->value = words[4];
  changeText(m, text, bytes, c->text);
  return 0;
}

// Character-set families of the "MNC" rules: 1 the simplified Chinese
// names, 2 the traditional ones, 0 anything else.
int charsetFamily(const char* name) {
  // Entries are spelled without hyphens and underscores, because the name is stripped of them
  // before the comparison; a new entry must be spelled the same way.
  static const char* const kFamily1[] = {"windows936", "gb2312",     "gb231280",        "ibm1383P1102000", "ibm1383VPUA",
                                         "ibm1383",    "enuccn",     "ibmeuccn",        "chinese",         "gb",
                                         "gb18030",    "ibm1386P1002002", "gbk",        "cp936",           "ms936",
                                         "zhcn",       "ibm1386",    "ibm1386vsubvpua", "ibm1392"};
  static const char* const kFamily2[] = {"windows950", "big5",           "xbig5",  "csbig5",     "cp950",
                                         "ibm950",     "950",            "cns11643", "ibm964P1102000", "ibm964",
                                         "ibm964vpua", "euctw",          "ibmeuctw"};
  char normal[kMarkupTextBytes];
  size_t n = 0;
  // "GB-2312" becomes "gb2312" and falls in family 1; "Big5" becomes "big5" and falls in family 2.
  for (const char* p = name; *p && n + 1 < sizeof normal; ++p) {
    if (*p != '-' && *p != '_') normal[n++] = tts::asciiLower(*p);
  }
  normal[n] = 0;
  if (n == 0) return 0;
  for (const char* f : kFamily1) {
    if (equalNoCase(normal, f)) return 1;
  }
  for (const char* f : kFamily2) {
    if (equalNoCase(normal, f)) return 2;
  }
  return 0;
}

// The "MNC" rule on a document type: its 936 or 950 form, or nothing.
bool familyDocument(const Markup* m, const char* type, char* out, size_t size) {
  int family = 0;
  // m->languageCode is the code saved when the run started. A run begun in another language takes
  // the 936 form whatever its encoding; one begun in "MNC" follows the encoding, and an encoding
  // of neither family yields no type.
  if (std::strcmp(m->languageCode, "MNC") != 0 || charsetFamily(m->encoding) == 1) {
    family = 1;
  } else {
    family = charsetFamily(m->encoding);
  }
  if (family == 0) return false;
  std::snprintf(out, size, "%s%s", beginsWith(type, "Text") ? "Text" : "EMail", family == 1 ? "_win936" : "_win950");
  return true;
}

bool inCommaList(const char* list, const char* id) {
  const size_t n = std::strlen(id);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ',');
    const size_t len = end ? size_t(end - p) : std::strlen(p);
    // The length test stops "en" from matching the entry "en-us"; entries must match as a whole.
    if (len == n && tts::prefixNoCase(p, id, n)) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

// The "lng/*" component a language identifier names.
QxResult lookupLanguage(Object* o, Markup* m, const char* id, Text* name, char code[4]) {
  // An unknown language falls back to the code saved at the start of the run, used as both name
  // and code.
  if (equalNoCase(id, "unknown")) {
    copyTruncated(name->s, sizeof name->s, m->languageCode);
    copyTruncated(code, 4, m->languageCode);
    return 0;
  }
  Table t(brokerOf(o), "lng/*");
  if (t.result() != 0) return t.result();
  const size_t n = std::strlen(id);
  for (ComponentNode* c = t.head(); c; c = c->next) {
    Text iso;
    if (readTag(brokerOf(o), c->key, "ISOCODE", &iso) != 0 || !iso.present || !hasField(c->name)) continue;
    // A five-character identifier must equal the tag and a two-character one its first two
    // characters, both with case respected, so "en" finds "en-US". Tags holding a comma are also
    // searched entry by entry, ignoring case. The first matching component in table order wins.
    const bool match = (n == 5 && std::strcmp(id, iso.s) == 0) ||
                       (n == 2 && std::strlen(iso.s) >= 2 && std::strncmp(id, iso.s, 2) == 0) ||
                       (std::strchr(iso.s, ',') && inCommaList(iso.s, id));
    if (!match) continue;
    copyTruncated(name->s, sizeof name->s, c->name);
    codeAfter(c->key, "lng/", code);
    return 0;
  }
  return qx::result(kFailed);
}

bool languageChange(Object* o, Markup* m, const Change& c) {
  if (m->handled == kReloaded) {
    m->handled = kNothingWaiting;
    return false;
  }
  Text name;
  char code[4];
  // An identifier that matches no component leaves the language alone and lets the input go on.
  if (lookupLanguage(o, m, c.text, &name, code) != 0) return false;
  storePending(o, "language", name.s);
  copyTruncated(o->pending.languageName, sizeof o->pending.languageName, name.s);
  copyTruncated(o->pending.languageCode, sizeof o->pending.languageCode, code);
  // Plain "Text" is the default for the new language; the Chinese branches below may replace it.
  pendingDocument(o, "Text");
  const char* applied = o->applied.documentType;
  if (equalNoCase(name.s, "MNC") || equalNoCase(code, "MNC")) {
    // More than five characters means longer than "EMail", so plain "Text" and "EMail" are not
    // carried over, while "Text_win936" is.
    if (std::strlen(applied) > 5) pendingDocument(o, applied);
    char type[kModeTextBytes];
    if (familyDocument(m, applied, type, sizeof type))
      copyTruncated(o->pending.documentType, sizeof o->pending.documentType, type);
  } else if ((equalNoCase(name.s, "CAH") || equalNoCase(code, "CAH")) && std::strlen(applied) > 5) {
    pendingDocument(o, beginsWith(applied, "Text") ? "Text_win950" : "EMail_win950");
  }
  m->handled = kLanguageWaiting;
  return true;
}

bool chineseCode(const Text& code) { return equalNoCase(code.s, "mnc") || equalNoCase(code.s, "cah"); }

bool documentChange(Object* o, Markup* m, const Change& c) {
  if (m->handled == kReloaded) {
    m->handled = kNothingWaiting;
    return false;
  }
  if (!chineseCode(currentText(o, "langcode"))) {
    // "unknown" returns to the document type saved when the run started.
    pendingDocument(o, equalNoCase(c.text, "unknown") ? m->documentType : c.text);
  } else if (std::strlen(currentText(o, "typeofdoc").s) < 11) {
    m->handled = kNothingWaiting;
    return false;
  }
  m->handled = kDocumentWaiting;
  return true;
}

bool encodingChange(Object* o, Markup* m, const Change& c) {
  // Kept before the marker is tested, because familyDocument consults it on a later language
  // change.
  copyTruncated(m->encoding, sizeof m->encoding, c.text);
  if (m->handled == kReloaded) {
    m->handled = kNothingWaiting;
    return false;
  }
  const int family = charsetFamily(c.text);
  if (equalNoCase(currentText(o, "langcode").s, "mnc") && family != 0) {
    const bool text = beginsWith(currentText(o, "typeofdoc").s, "Text");
    // Only the suffix follows the encoding: with "EMail_win936" in force, "Big5" asks for
    // "EMail_win950".
    pendingDocument(o, family == 1 ? (text ? "Text_win936" : "EMail_win936") : (text ? "Text_win950" : "EMail_win950"));
    m->handled = kDocumentWaiting;
    return true;
  }
  m->handled = kNothingWaiting;
  return false;
}

VoiceChange* newestVoice(Markup* m) {
  VoiceChange* v = m->voices;
  while (v && v->next) v = v->next;
  return v;
}

const char* ageWord(uint32_t years) {
  // 11 gives "Child", 12 and 17 "Adolescence", 18 and 60 "Adult", 61 "Elderly". The words are
  // compared with the VOICEAGE tag by strcmp, so their spelling and case matter.
  if (years < 12) return "Child";
  if (years <= 17) return "Adolescence";
  if (years <= 60) return "Adult";
  return "Elderly";
}

// Pushes the entry of a voice element; false when its value names nothing.
bool pushVoice(Markup* m, const Change& c) {
  const char* requested = "";
  uint32_t kind = kByName;
  switch (c.kind) {
    case kGenderKind:
      // Refused before anything is allocated, so the list is unchanged.
      if (c.value != 1 && c.value != 2) return false;
      kind = kByGender;
      requested = c.value == 1 ? "Male" : "Female";
      break;
    case kAgeKind:
      kind = kByAge;
      requested = ageWord(c.value);
      break;
    case kVariantKind:
      // No text is requested: a variant is found by counting matching fonts.
      kind = kByVariant;
      break;
    default:
      requested = c.text;
      break;
  }
  auto* v = static_cast<VoiceChange*>(heap_Calloc(m->heap, 1, sizeof(VoiceChange)));
  if (!v) return false;
  v->kind = kind;
  v->variant = c.value;
  copyTruncated(v->requested, sizeof v->requested, requested);
  // Inherits the voice type of the enclosing element, so a variant inside a gender element counts
  // only fonts of that type. This must run before the new entry is linked, or newestVoice would
  // return the entry itself.
  if (VoiceChange* below = newestVoice(m)) copyTruncated(v->voiceType, sizeof v->voiceType, below->voiceType);
  VoiceChange** tail = &m->voices;
  while (*tail) tail = &(*tail)->next;
  *tail = v;
  return true;
}

void popVoice(Markup* m) {
  VoiceChange** at = &m->voices;
  if (!*at) return;
  while ((*at)->next) at = &(*at)->next;
  heap_Free(m->heap, *at);
  *at = nullptr;
}

// The voice font of the current language that the newest entry (or, for
// the end of a voice element, the name in force before it) asks for.
void voiceChange(Object* o, Markup* m, const Change& c) {
  const char* byName = nullptr;
  // The end of an element goes back to the voice recorded for the enclosing one, or to the voice
  // saved at the start of the run when none is left open.
  if (c.kind == kVoiceEndKind) {
    popVoice(m);
    VoiceChange* below = newestVoice(m);
    byName = below ? below->voiceName : m->voice;
  } else if (!pushVoice(m, c)) {
    return;
  }
  // Tested after the push or pop, so the nesting stays right even when the change itself is
  // skipped.
  if (m->handled == kReloaded) {
    m->handled = kNothingWaiting;
    return;
  }
  // After an element's end this is the enclosing entry or null, hence the null tests further down;
  // after a push it is the new entry.
  VoiceChange* entry = newestVoice(m);
  const uint32_t kind = byName ? kByName : entry->kind;
  const char* wanted = byName ? byName : entry->requested;
  const Text code = currentText(o, "langcode");
  BrokerObject* broker = brokerOf(o);
  const char* chosen = nullptr;
  const char* chosenKey = nullptr;
  Text chosenType;
  Table t(broker, "vf/*");
  uint32_t seen = 0;
  bool keepCurrent = false;
  // A loaded font that already has the wanted age is kept, rather than replaced by the first match
  // in the table.
  if (kind == kByAge && o->vf.table) {
    Text age;
    if (readTag(broker, o->vf.key, "VOICEAGE", &age) == 0 && age.present && std::strcmp(age.s, wanted) == 0)
      keepCurrent = true;
  }
  for (ComponentNode* n = keepCurrent ? nullptr : t.head(); n && !chosen; n = n->next) {
    // Only named fonts of the language in force are candidates, whatever the kind of request.
    if (!hasField(n->language) || !equalNoCase(n->language, code.s) || !hasField(n->name)) continue;
    Text type, age;
    readTag(broker, n->key, "VOICETYPE", &type);
    switch (kind) {
      case kByGender:
        if (type.present && std::strcmp(type.s, wanted) == 0) chosen = n->name;
        break;
      case kByName:
        if (std::strcmp(n->name, wanted) == 0) chosen = n->name;
        break;
      case kByAge:
        if (readTag(broker, n->key, "VOICEAGE", &age) == 0 && age.present && std::strcmp(age.s, wanted) == 0)
          chosen = n->name;
        break;
      default:
        // Variants count from 0: seen rises only for fonts that pass the tests before it, so
        // variant 2 picks the third of them.
        if (hasField(n->comptype) && std::strcmp(n->comptype, "VOICEFONT") == 0 &&
            (!entry->voiceType[0] || (type.present && std::strcmp(type.s, entry->voiceType) == 0)) &&
            seen++ == entry->variant)
          chosen = n->name;
        break;
    }
    if (chosen) {
      chosenKey = n->key;
      chosenType = type;
    }
  }
  if (keepCurrent) {
    copyTruncated(entry->voiceName, sizeof entry->voiceName, currentText(o, "voice").s);
  } else if (chosen) {
    storePending(o, "voice", chosen);
    // Remembered so that the end of an inner element can return to this voice; a return by name
    // leaves the enclosing entry untouched.
    if (entry && !byName) copyTruncated(entry->voiceName, sizeof entry->voiceName, chosen);
    copyTruncated(o->pending.languageName, sizeof o->pending.languageName, code.s);
    if (kind == kByName) codeAfter(chosenKey, "vf/", o->pending.languageCode);
    if (entry && !byName && (kind == kByGender || kind == kByName) && chosenType.present)
      copyTruncated(entry->voiceType, sizeof entry->voiceType, chosenType.s);
  }
  // Runs even when no font matched; the request then holds no new voice.
  ttseg_OpenParts(o, 0, nullptr, nullptr, kModeOverride);
}

}  // namespace

bool applyMarkupChange(Object* o) {
  Markup* m = o->markup;
  // Old requests are cleared first so that this one carries only the new change, plus the
  // frequency in force, which is copied after the clearing.
  unsetModes(&o->pending);
  paramc_ParamRemoveAll(o->pendingParams);
  copyParam(o->current, o->pendingParams, "frequency", kModeOverride);
  Change c;
  if (readChange(m, &c) != 0) return false;
  switch (c.kind) {
    case kLanguageKind:
      return languageChange(o, m, c);
    case kDocumentKind:
      return documentChange(o, m, c);
    case kEncodingKind:
      return encodingChange(o, m, c);
    case kGenderKind:
    case kAgeKind:
    case kVariantKind:
    case kNameKind:
    case kVoiceEndKind:
      voiceChange(o, m, c);
      return false;
    default:
      // A kind without a handler still opens the parts, with only the frequency in the request.
      ttseg_OpenParts(o, 0, nullptr, nullptr, kModeOverride);
      return false;
  }
}

void restoreMarkupDocumentType(Object* o) {
  Markup* m = o->markup;
  if (!m) return;
  unsetModes(&o->pending);
  paramc_ParamRemoveAll(o->pendingParams);
  clearCustomG2p(o);
  copyTruncated(o->pending.documentType, sizeof o->pending.documentType, m->documentType);
  // An empty saved type is not stored as a parameter.
  if (m->documentType[0]) storeText(o->pendingParams, "typeofdoc", m->documentType, kModeOverride);
  copyParam(o->current, o->pendingParams, "frequency", kModeOverride);
  // In the override layer: the validation completes the request from the
  // values in force, which are the markup's own until the instance
  // defaults come back; in the default layer they would become those.
  if (ttseg_OpenParts(o, 0, nullptr, nullptr, kModeOverride) == 0) applyPendingModes(o);
}

}  // namespace ttseg
