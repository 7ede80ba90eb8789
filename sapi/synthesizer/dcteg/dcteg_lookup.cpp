// The core's word lookup: the word in the engine's character set is looked
// up in every enabled dictionary in search order, then handed to the
// caller's callback.
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_paramc.h"
#include "runtime/qx_rsrc.h"
#include "runtime/qx_utf8.h"
#include "sapi/synthesizer/common/ascii_text.h"
#include "sapi/synthesizer/dcteg/dcteg_object.h"

namespace dcteg {

namespace {

constexpr QxResult kFailure = 0x85002000;
constexpr char kPhonemeMark[] = "\x11/+";  // dcteg's own wrapping of a phoneme answer
constexpr size_t kMarkBytes = 3;
// The engine text's control byte: a dictionary answer must not carry it.
constexpr uint8_t kEsc = 0x1B;
constexpr char16_t kWideEsc = 0x1B;

bool failed(QxResult r) { return (r & 0x80000000u) != 0; }

QxResult openConverters(Object* o) {
  if (o->engineToUcs.ptr && o->ucsToEngine.ptr) return 0;
  const XcoderInterface* x = o->cls->xcoder;
  if (!x) return qx::result(0x8500200E);
  if (o->engineToUcs.ptr) x->ObjClose(o->engineToUcs);
  if (o->ucsToEngine.ptr) x->ObjClose(o->ucsToEngine);
  o->engineToUcs = o->ucsToEngine = SafeHandle{};
  const SafeHandle noClass{};
  if (x->ObjOpen(noClass, o->resource, nullptr, "typeofchar", &o->ucsToEngine) != 0 ||
      x->SetInputType(o->ucsToEngine, "UCS_PlatformEndian") != 0 ||
      x->ObjOpen(noClass, o->resource, "typeofchar", nullptr, &o->engineToUcs) != 0 ||
      x->SetOutputType(o->engineToUcs, "UCS_PlatformEndian") != 0)
    return qx::result(0x8500200E);
  return 0;
}

// Converts with one of the object's transcoders into a heap buffer (size
// query first); *out is the caller's to free.
QxResult convertAll(Object* o, SafeHandle converter, const void* in, uint32_t inBytes, uint8_t** out,
                    uint32_t* outBytes) {
  const XcoderInterface* x = o->cls->xcoder;
  const void* p = in;
  uint32_t used = inBytes, needed = 0;
  QxResult r = x->Convert(converter, &p, &used, nullptr, &needed, nullptr);
  if (failed(r)) return r;
  auto* buffer = static_cast<uint8_t*>(heap_Alloc(o->record->heap, needed ? needed : 1));
  if (!buffer) return qx::result(0x8500200A);
  p = in;
  used = inBytes;
  *outBytes = needed;
  r = x->Convert(converter, &p, &used, buffer, outBytes, nullptr);
  if (failed(r)) {
    heap_Free(o->record->heap, buffer);
    return r;
  }
  *out = buffer;
  return 0;
}

// A phoneme string (content 0): the entry's bytes up to their first NUL,
// between two marks, without control bytes.
QxResult phonemeAnswer(const EdctEntry& e, uint16_t* size, char* text) {
  if (uint32_t(*size) < uint64_t(e.size) + 7) return qx::result(0x85002009);
  const auto* bytes = static_cast<const uint8_t*>(e.data);
  const void* nul = e.size ? std::memchr(bytes, 0, e.size) : nullptr;
  const uint32_t length = nul ? uint32_t(static_cast<const uint8_t*>(nul) - bytes) : e.size;
  size_t n = 0;
  std::memcpy(text, kPhonemeMark, kMarkBytes);
  n += kMarkBytes;
  for (uint32_t i = 0; i < length; ++i) {
    if (bytes[i] != kEsc) text[n++] = char(bytes[i]);
  }
  std::memcpy(text + n, kPhonemeMark, kMarkBytes);
  n += kMarkBytes;
  text[n] = 0;
  *size = uint16_t(n);
  return 0;
}

// A replacement text (contents 2, 4 and 5): UTF-16 units, or UTF-8 text in
// the 8-bit string representation, as UCS with its NUL and without control
// characters, converted into the engine's character set.
QxResult textAnswer(Object* o, const EdctEntry& e, uint16_t* size, char* text) {
  HeapHandle heap = o->record->heap;
  char16_t* ucs = nullptr;
  uint32_t units = 0;
  if (e.representation == EDCT_REPR_SZ_STRING) {
    // The UTF-8 bytes up to their NUL, widened.
    auto* narrow = static_cast<char*>(heap_Calloc(heap, 1, size_t(e.size) + 1));
    if (!narrow) return qx::result(0x8500200A);
    std::memcpy(narrow, e.data, e.size);
    if (utf8_CheckValid(narrow)) {
      ucs = static_cast<char16_t*>(heap_Alloc(heap, size_t(Utf8_Utf8NbrOfSymbols(narrow)) * 2));
      if (ucs) units = utf8_Utf8To16bit(narrow, ucs) - 1;
    }
    heap_Free(heap, narrow);
    if (!ucs) return qx::result(kFailure);
  } else {
    ucs = static_cast<char16_t*>(heap_Alloc(heap, size_t(e.size / 2 + 1) * 2));
    if (!ucs) return qx::result(0x8500200A);
    std::memcpy(ucs, e.data, size_t(e.size / 2) * 2);
    while (units < e.size / 2 && ucs[units]) ++units;
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < units; ++i) {
    if (ucs[i] != kWideEsc) ucs[kept++] = ucs[i];
  }
  ucs[kept] = 0;
  const XcoderInterface* x = o->cls->xcoder;
  const void* p = ucs;
  uint32_t used = (kept + 1) * 2, produced = *size;
  const QxResult r = x->Convert(o->ucsToEngine, &p, &used, text, &produced, nullptr);
  heap_Free(heap, ucs);
  if (failed(r)) return r;
  *size = uint16_t(produced);
  return r;
}

QxResult lookupIn(Object* o, Dictionary* d, const char* word, const char* langcode, uint16_t* size, char* text) {
  HeapHandle heap = o->record->heap;
  uint8_t* key = nullptr;
  uint32_t keyBytes = 0;
  QxResult r = convertAll(o, o->engineToUcs, word, uint32_t(std::strlen(word) + 1), &key, &keyBytes);
  if (r != 0) return r;
  // The key is UCS with its NUL: a conversion without one is no key.
  if (keyBytes < 2 || key[keyBytes - 1] != 0 || key[keyBytes - 2] != 0) {
    heap_Free(heap, key);
    return qx::result(kFailure);
  }
  const EdctInterface* e = o->access->edct;
  EdctEntry* entries = nullptr;
  uint32_t count = 0;
  r = e->DctLookup(d->edct, reinterpret_cast<const char16_t*>(key), nullptr, &entries, &count);
  heap_Free(heap, key);
  if (r != 0) return r;
  if (count == 0 || !entries) return qx::result(0x85002014);
  const EdctEntry& first = entries[0];
  if (!tts::equalNoCase(first.language ? first.language : "", langcode)) {
    r = qx::result(0x85002014);
  } else if (first.content == 0) {
    r = phonemeAnswer(first, size, text);
  } else if (first.content == 2 || first.content == 4 || first.content == 5) {
    r = textAnswer(o, first, size, text);
  } else {
    // A value of no text kind answers nothing: the search goes on.
    r = qx::result(0x85002014);
  }
  e->DctFreeEntries(d->edct, entries, count);
  return r;
}

// The "WORD_DCTEG" object of the record's registry, when it is a dcteg object
// opened on that very record.
QxResult findObject(ResourceRecord* record, ObjectRegistry** registry, Object** out) {
  *registry = record ? static_cast<ObjectRegistry*>(record->objectRegistry) : nullptr;
  RegisteredObject* registered = nullptr;
  if (!*registry || objc_GetObject(*registry, kRegistryName, &registered) != 0) return qx::result(kFailure);
  ResourceRecord* own = nullptr;
  if (!registered || checkObject(registered->object, out) != 0 || InitRsrcFunction((*out)->resource, &own) != 0 ||
      own != record) {
    objc_ReleaseObject(*registry, kRegistryName);
    return qx::result(kFailure);
  }
  return 0;
}

}  // namespace

}  // namespace dcteg

using namespace dcteg;

extern "C" QxResult dcteg_Lookup(ResourceRecord* record, const char* word, uint16_t* size, char* text) {
  ObjectRegistry* registry = nullptr;
  Object* o = nullptr;
  if (!word || !size || !text) return qx::result(kFailure);
  if (findObject(record, &registry, &o) != 0) return qx::result(kFailure);
  QxResult answer = kNotFound;
  QxResult r = openConverters(o);
  if (r != 0) {
    objc_ReleaseObject(registry, kRegistryName);
    return r;
  }
  auto* params = static_cast<ParamContainer*>(record->paramContainer);
  const void* langValue = nullptr;
  uint32_t langSize = 0;
  char langcode[64] = {};
  bool haveLang = false;
  bool found = false;
  for (Node* n = o->list.head; n && !found; n = n->next) {
    Dictionary* d = n->dictionary;
    if (!isBinary(d->mimeType) && !isText(d->mimeType)) {
      answer = qx::result(kFailure);
      break;
    }
    if (!haveLang) {
      if (!params || paramc_ParamGet(params, "langcode", &langValue, &langSize) != 0 || !langValue) {
        answer = qx::result(kFailure);
        break;
      }
      const char* text8 = static_cast<const char*>(langValue);
      std::memcpy(langcode, text8, strnlen(text8, langSize < sizeof langcode - 1 ? langSize : sizeof langcode - 1));
      paramc_ParamRelease(params, langValue);
      haveLang = true;
    }
    if (!d->enabled || !d->edct.ptr) continue;
    uint16_t capacity = *size;
    if (lookupIn(o, d, word, langcode, &capacity, text) == 0) {
      *size = capacity;
      answer = 0;
      found = true;
    }
  }
  if (!found && answer == kNotFound && o->callback && o->callback(o->callbackUser, word, size, text) >= 0) answer = 0;
  objc_ReleaseObject(registry, kRegistryName);
  return answer;
}
