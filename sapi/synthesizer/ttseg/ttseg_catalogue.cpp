// Catalogue queries: what the broker configuration installs, listed into
// arrays of fixed-size records the caller supplies, or counted (a null
// array). Products come from the class's "eng/*" table; the other lists
// from a broker object named by the product's key. Comparisons here are
// case-sensitive.
#include <cstring>

#include "runtime/qx_osspi_ptr.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_object.h"
#include "sapi/synthesizer/ttseg/ttseg_tags.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

namespace ttseg {

namespace {

// A field of a table node, empty for a tag the component lacks.
const char* field(const char* value) { return hasField(value) ? value : ""; }

// An absent field matches nothing, not even an empty string, so an empty language code does not
// select components that lack a language tag. The second argument must not be null.
bool equal(const char* a, const char* b) { return hasField(a) && std::strcmp(a, b) == 0; }

// The array size is deduced from the record's field, so the bound follows the declaration if a
// field in ttseg.h changes size.
template <size_t N>
void put(char (&out)[N], const char* text) {
  copyTruncated(out, N, text);
}

// A caller's fixed field as text: at most its size, with a NUL.
template <size_t N>
struct Field {
  explicit Field(const char (&in)[N]) { copyTruncated(s, N + 1, in); }
  // One byte longer than the field: a language code that uses all 12 bytes keeps its last
  // character and has its NUL in the 13th.
  char s[N + 1];
};

// What differs between the queries before any listing starts: the log lines and which of the
// caller's records must be readable.
struct Frame {
  const char* begin;
  const char* end;
  const char* badArray;
  const char* badProduct;  // null: no product is given
  bool needsLanguage;
  bool needsVoice;
};

// The only frame without a product message, which makes query skip the product check.
constexpr Frame kProducts{"Get Product List : Begin", "Get Product List : End", "Pointer to product parameters is not OK",
                          nullptr, false, false};
constexpr Frame kLanguages{"Get Language List : Begin", "Get Language List : End",
                           "Pointer to language parameter is not OK", "Pointer to product parameter is not OK", false, false};
constexpr Frame kVoices{"Get Voice List : Begin", "Get Voice List : End", "Pointer to voice parameters is not OK",
                        "Pointer to product info. is not OK", true, false};
constexpr Frame kDocuments{"Get Document List : Begin", "Get Document List : End",
                           "Pointer to document parameter is not OK", "Pointer to product parameter is not OK", true, false};
constexpr Frame kCustomG2p{"Get Custom G2P List : Begin", "Get Custom G2P List : End",
                           "Pointer to custom G2P parameter is not OK", "Pointer to product info. is not OK", true, false};
// The only frame that asks for a voice as well as a language.
constexpr Frame kSpeechDbs{"Get Speech DB List : Begin", "Get Speech DB List : End",
                           "Pointer to speech DB List is not OK", "Pointer to product info. is not OK", true, true};

// What a fill sees: the table, its broker object, and the caller's array
// (null to count) with its capacity.
template <typename Record>
struct Fill {
  // The class's own product list or a table opened for one query; the fill only walks it and must
  // not free it.
  ComponentNode* head;
  BrokerObject* broker;
  Record* array;
  uint32_t capacity;
  // Records written or counted so far; query hands it back through *count.
  uint32_t n = 0;
  // Never true while counting, as there is no array to overrun. With an array of capacity 0 it is
  // true at once, so the walk ends before the first node.
  bool full() const { return array && n == capacity; }
};

// The checks and the broker work every query shares; `fill` lists or counts.
template <typename Record, typename Fn>
QxResult query(SafeHandle cls, const Frame& frame, const ProductInfo* product, const LanguageInfo* language,
               const VoiceInfo* voice, Record* array, uint32_t* count, const char* pattern, Fn fill) {
  // Checks run from the class handle to the count, the array, the voice, the product and the
  // language, and the first failure decides the result and the log line. *count is the array's
  // capacity on entry and the number of records on return; on an error it keeps its old value.
  Class* c = nullptr;
  if (checkClass(cls, &c) != 0) return qx::result(kBadHandle);
  ResourceRecord* record = c->record;
  TTSEG_LOG(record, kLogTrace, "%s", frame.begin);
  auto refuse = [record](QxResult r, const char* line) {
    TTSEG_LOG(record, kLogError, "%s", line);
    return r;
  };
  // Comes before the array check, which reads *count to work out how many bytes must be writable.
  QxResult r = osspi_IsGoodWritePtr(count, sizeof *count);
  if (r != 0) return refuse(r, "Pointer to parameter number is not OK");
  // A capacity of 0 leaves nothing to write, so the array pointer is not tested then.
  if (array && *count != 0 && (r = osspi_IsGoodWritePtr(array, *count * sizeof(Record))) != 0)
    return refuse(r, frame.badArray);
  if (frame.needsVoice && (r = osspi_IsGoodReadPtr(voice, sizeof *voice)) != 0)
    return refuse(r, "Pointer to voice info. is not OK");
  if (frame.badProduct && (r = osspi_IsGoodReadPtr(product, sizeof *product)) != 0)
    return refuse(r, frame.badProduct);
  if (frame.needsLanguage && (r = osspi_IsGoodReadPtr(language, sizeof *language)) != 0)
    return refuse(r, "Pointer to language info. is not OK");
  // Starts on the class's product table and broker, which is all the product query needs; a query
  // for one product replaces both below.
  Fill<Record> f{c->products, c->broker, array, array ? *count : 0};
  if (!product) {
    fill(f);
  } else {
    // A product the class does not list has nothing installed.
    const Field key(product->key);
    bool listed = false;
    for (ComponentNode* n = c->products; n && !listed; n = n->next) listed = std::strcmp(n->key, key.s) == 0;
    // An unlisted key is not an error: the fill is skipped and the caller gets a count of 0 with
    // result 0.
    if (listed) {
      BrokerObject* object = nullptr;
      // On failure the object pointer tells the two steps apart for the log: still null means the
      // broker object did not open, otherwise the component query failed.
      if ((r = openTable(c->brokerClass, key.s, pattern, &object, &f.head)) != 0) {
        TTSEG_LOG(record, kLogError, object ? "Broker components query failure (%d)" : "Broker object open failure (%d)",
                  int(qx::resultNumber(r)));
        return r;
      }
      // The fills read further tags by component key, and those keys belong to this product's
      // object, not to the class's broker.
      f.broker = object;
      fill(f);
      // The nodes and their strings end here, so a fill has to copy whatever the caller is to
      // keep.
      closeTable(object, f.head);
    }
  }
  *count = f.n;
  TTSEG_LOG(record, kLogTrace, "%s", frame.end);
  return 0;
}

// A failed read counts as an absent tag, so one bad component does not end the whole query.
bool tagPresent(BrokerObject* broker, const char* key, const char* tag, Text* out) {
  return readTag(broker, key, tag, out) == 0 && out->present;
}

}  // namespace

}  // namespace ttseg

using namespace ttseg;

extern "C" {

QxResult ttseg_GetProductList(SafeHandle cls, uintptr_t, uintptr_t, ProductInfo* products, uint32_t* count) {
  return query(cls, kProducts, nullptr, nullptr, nullptr, products, count, nullptr, [](Fill<ProductInfo>& f) {
    for (ComponentNode* n = f.head; n && !f.full(); n = n->next) {
      // Nodes of another component type are neither listed nor counted.
      if (!equal(n->comptype, "TTSENGINE")) continue;
      if (f.array) {
        ProductInfo& p = f.array[f.n];
        put(p.name, field(n->name));
        // The key links the queries: the other lists look it up in the class's table and open the
        // product's broker object with it, so callers must hand it back unchanged.
        put(p.key, n->key);
        put(p.version, field(n->version));
      }
      ++f.n;
    }
  });
}

QxResult ttseg_GetLanguageList(SafeHandle cls, const ProductInfo* product, uintptr_t, uintptr_t,
                               LanguageInfo* languages, uint32_t* count) {
  // Each node of the table counts as a language; no type or name is tested, so counting and
  // listing agree.
  return query(cls, kLanguages, product, nullptr, nullptr, languages, count, "lng/*", [](Fill<LanguageInfo>& f) {
    for (ComponentNode* n = f.head; n && !f.full(); n = n->next) {
      if (f.array) {
        LanguageInfo& l = f.array[f.n];
        put(l.name, field(n->name));
        // Later queries compare this code with each component's language field, case included.
        put(l.code, field(n->language));
        put(l.version, field(n->version));
      }
      ++f.n;
    }
  });
}

// Several components can share a voice name, and each name is reported once: fonts named A, B, A
// count as 2.
QxResult ttseg_GetVoiceList(SafeHandle cls, const ProductInfo* product, const LanguageInfo* language, uintptr_t,
                            uintptr_t, VoiceInfo* voices, uint32_t* count) {
  return query(cls, kVoices, product, language, nullptr, voices, count, "vf/*", [language](Fill<VoiceInfo>& f) {
    // Read inside the fill because the caller's language record is only checked in query, just
    // before the fill runs.
    const Field code(language->code);
    const Field languageName(language->name);
    constexpr uint32_t kMostCounted = 25;
    const char* counted[kMostCounted];
    for (ComponentNode* n = f.head; n && !f.full(); n = n->next) {
      if (!equal(n->language, code.s) || !equal(n->comptype, "VOICEFONT") || !hasField(n->name)) continue;
      bool seen = false;
      // Looks for the name among the voices taken so far: in the caller's array when listing, in
      // the local pointers when counting.
      for (uint32_t i = 0; i < f.n && !seen; ++i) seen = f.array ? std::strcmp(f.array[i].name, n->name) == 0
                                                                  : std::strcmp(counted[i], n->name) == 0;
      if (seen) continue;
      if (!f.array) {
        // Counting stops at 25 distinct names, the size of the local table; listing is bounded
        // only by the caller's capacity.
        if (f.n == kMostCounted) break;
        counted[f.n++] = n->name;
        continue;
      }
      Text age, type;
      // Skipped before a slot is taken, so a later component of the same name that has both tags
      // can still supply the voice. Counting does not read these tags and may therefore give more
      // than a listing fills.
      if (!tagPresent(f.broker, n->key, "VOICEAGE", &age) || !tagPresent(f.broker, n->key, "VOICETYPE", &type))
        continue;
      VoiceInfo& v = f.array[f.n++];
      put(v.name, n->name);
      // The language name is the caller's own, copied back; the component is matched by code
      // alone.
      put(v.languageName, languageName.s);
      put(v.age, age.s);
      put(v.type, type.s);
      put(v.version, field(n->version));
    }
  });
}

QxResult ttseg_GetDocumentList(SafeHandle cls, const ProductInfo* product, const LanguageInfo* language, uintptr_t,
                               uintptr_t, DocumentInfo* documents, uint32_t* count) {
  // Missing tags leave empty fields instead of dropping the entry, so the count equals the number
  // listed when the array is large enough.
  return query(cls, kDocuments, product, language, nullptr, documents, count, "pp/*", [language](Fill<DocumentInfo>& f) {
    const Field code(language->code);
    const Field languageName(language->name);
    for (ComponentNode* n = f.head; n && !f.full(); n = n->next) {
      if (!equal(n->language, code.s)) continue;
      if (f.array) {
        DocumentInfo& d = f.array[f.n];
        put(d.name, field(n->name));
        put(d.languageName, languageName.s);
        Text command, manufacturer;
        // Without a manufacturer the command is not listed either.
        const bool made = tagPresent(f.broker, n->key, "MANUFACTURER", &manufacturer);
        // The short circuit leaves the command tag unread when there is no manufacturer.
        const bool commanded = made && tagPresent(f.broker, n->key, "COMMAND", &command);
        put(d.manufacturer, made ? manufacturer.s : "");
        put(d.command, commanded ? command.s : "");
        put(d.version, field(n->version));
      }
      ++f.n;
    }
  });
}

QxResult ttseg_GetCustomG2PList(SafeHandle cls, const ProductInfo* product, const LanguageInfo* language, uintptr_t,
                                uintptr_t, CustomG2PInfo* dictionaries, uint32_t* count) {
  // Language is the only filter: each matching component gives one record, and two of the same
  // name are both listed.
  return query(cls, kCustomG2p, product, language, nullptr, dictionaries, count, "cg2p/*",
               [language](Fill<CustomG2PInfo>& f) {
                 const Field code(language->code);
                 const Field languageName(language->name);
                 for (ComponentNode* n = f.head; n && !f.full(); n = n->next) {
                   if (!equal(n->language, code.s)) continue;
                   if (f.array) {
                     CustomG2PInfo& g = f.array[f.n];
                     put(g.name, field(n->name));
                     put(g.languageName, languageName.s);
                     put(g.version, field(n->version));
                   }
                   ++f.n;
                 }
               });
}

QxResult ttseg_GetSpeechDBList(SafeHandle cls, const ProductInfo* product, const LanguageInfo* language,
                               const VoiceInfo* voice, uintptr_t, uintptr_t, SpeechDBInfo* databases,
                               uint32_t* count) {
  // Walks the same voice font table as the voice list but takes the data components of one voice.
  // Names are not merged, so a voice with two databases gives two records.
  return query(cls, kSpeechDbs, product, language, voice, databases, count, "vf/*",
               [language, voice](Fill<SpeechDBInfo>& f) {
                 const Field code(language->code);
                 const Field languageName(language->name);
                 const Field voiceName(voice->name);
                 for (ComponentNode* n = f.head; n && !f.full(); n = n->next) {
                   // The voice is matched by its name and language code; the age, type and version
                   // in the caller's record play no part.
                   if (!equal(n->language, code.s) || !equal(n->name, voiceName.s) ||
                       !equal(n->comptype, "TONALITHDATA"))
                     continue;
                   // Counts before any tag is read, so the count is an upper bound for the
                   // listing, which drops components lacking one of the three tags.
                   if (!f.array) {
                     ++f.n;
                     continue;
                   }
                   Text coder, reduction, frequency;
                   if (!tagPresent(f.broker, n->key, "CODER", &coder) ||
                       !tagPresent(f.broker, n->key, "REDUCTIONTYPE", &reduction) ||
                       !tagPresent(f.broker, n->key, "VOICEFREQUENCY", &frequency))
                     continue;
                   // The slot is taken only once all three tags are there, which keeps the array
                   // free of half-filled records.
                   SpeechDBInfo& d = f.array[f.n++];
                   put(d.languageName, languageName.s);
                   put(d.name, n->name);
                   put(d.version, field(n->version));
                   put(d.coder, coder.s);
                   put(d.reduction, reduction.s);
                   long hz = 0;
                   // The range test protects the narrowing to 16 bits: "22050" is stored as 22050,
                   // while "70000", a negative number or text that does not parse gives 0 and the
                   // record is still listed.
                   d.frequency = parseNumber(frequency.s, &hz) && hz >= 0 && hz <= 0xFFFF ? uint16_t(hz) : 0;
                 }
               });
}

}  // extern "C"
