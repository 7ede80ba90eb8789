// DctObject: construction over binary or text data or empty, the language
// check, and the class.
#include <cstring>

#include "recognizer/lexicon/dctobject/dct_convert.h"
#include "recognizer/lexicon/dictionary/edct_memory_text.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_osspi_ptr.h"

using dct::self;

namespace {

// The encoding of a text dictionary from its byte-order mark. Without one,
// the text is UTF-8 unless it holds a zero byte: the format's text never
// contains NUL, while its 16-bit form has a zero byte in every ASCII unit.
uint32_t textEncoding(const uint8_t* b, uint32_t size) {
  if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) return kEdctTextUtf16Le;
  if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) return kEdctTextUtf16Be;
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kEdctTextUtf8;
  // Only text without a mark gets here. Bytes 61 00 62 00 hold a zero and are read as 16-bit units
  // in the host's order, while 61 62 is read as UTF-8.
  return std::memchr(b, 0, size) ? dct::kHostUtf16 : uint32_t(kEdctTextUtf8);
}

// A null code counts as success and leaves the language null, so false means only that the
// allocation failed. For a two-unit code n ends at 2, and three units (6 bytes) are copied, the
// closing zero included.
bool copyLanguage(DctObject* s, const char16_t* code) {
  if (!code) return true;
  size_t n = 0;
  while (code[n]) ++n;
  s->language = static_cast<char16_t*>(heap_Alloc(ooc::heapOf(s), sizeof(char16_t) * (n + 1)));
  if (!s->language) return false;
  std::memcpy(s->language, code, sizeof(char16_t) * (n + 1));
  return true;
}

// Every sub-dictionary must carry the reference language: the object's, or
// the first sub-dictionary's, which the object then adopts.
QxResult checkLanguage(DctObject* s) {
  EdctSubDctInfo* info = nullptr;
  uint32_t count = 0;
  QxResult r = edct_DctGetSubDctInfo(s->dictionary, &info, &count);
  if (r != 0) return r;
  if (count > 0) {
    char* reference = nullptr;
    // The sub-dictionaries carry UTF-8 and the object UTF-16, so the object's language is
    // converted once for the comparisons. Without one, reference stays null and the first
    // sub-dictionary serves as the measure.
    bool ok = s->language ? dct::toUtf8(ooc::heapOf(s), s->language, &reference) : true;
    if (ok && !s->language) ok = dct::toUtf16(ooc::heapOf(s), info[0].language, &s->language);
    const char* wanted = reference ? reference : info[0].language;
    if (!ok) r = dct::kOutOfMemory;
    // The loop ends at the first mismatch and does not start after a failed conversion. A null
    // language matches an empty one, as sameText treats them alike.
    for (uint32_t i = 0; r == 0 && i < count; ++i) {
      if (!dct::sameText(info[i].language, wanted)) r = dct::kLanguageMismatch;
    }
    dct::release(ooc::heapOf(s), reference);
  }
  // The descriptions are freed only now because wanted may point into them. This also runs after a
  // mismatch, and that earlier error is the one returned even if freeing fails too.
  const QxResult freed = edct_DctFreeSubDctInfo(s->dictionary, info, count);
  if (r == 0) r = freed;
  // Reached without a language when there are no sub-dictionaries to adopt one from and the object
  // has none of its own.
  if (r == 0 && !s->language) r = dct::kNoLanguage;
  return r;
}

QxResult importText(DctObject* s, const uint8_t* bytes, uint32_t size) {
  edct::MemoryText source{bytes, size, 0};
  return edct_DctImportText(s->dictionary, edct::readMemoryText, textEncoding(bytes, size), &source);
}

QxResult open(DctObject* s, const char16_t* code, uint32_t format, void* data, const uint32_t* size,
              uint32_t mode) {
  const ResourceHandle resource = s->asr.resource;
  if (!data) {
    // An empty dictionary may lack a language only when it is editable and its format is text. It
    // then opens with a null language, since this branch returns without going through
    // checkLanguage.
    if (!code && (format == kDctFormatBinary || mode != kDctModeEditable)) return dct::kBadSize;
    if (mode != kDctModeEditable) return dct::kNeedsBinaryData;
    QxResult r = edct_DctOpen(resource, nullptr, 0, kDctModeEditable, nullptr, nullptr, &s->dictionary);
    if (r == 0 && !copyLanguage(s, code)) r = dct::kOutOfMemory;
    return r;
  }
  // The size word is tested before it is read, and then the whole range it gives, so the service
  // and textEncoding get only bytes that passed the test.
  if (osspi_IsGoodReadPtr(size, sizeof *size) != 0 || *size == 0) return dct::kBadSize;
  QxResult r = osspi_IsGoodReadPtr(data, *size);
  if (r != 0) return r;
  if (format == kDctFormatBinary) {
    r = edct_DctOpen(resource, data, *size, mode, nullptr, nullptr, &s->dictionary);
    if (r == 0 && !copyLanguage(s, code)) r = dct::kOutOfMemory;
  } else {
    // Text is parsed into a new editable dictionary and cannot be read in place, so the view mode
    // is refused before anything is opened.
    if (mode == kDctModeView) return dct::kNeedsBinaryData;
    r = edct_DctOpen(resource, nullptr, 0, kDctModeEditable, nullptr, nullptr, &s->dictionary);
    if (r == 0) r = importText(s, static_cast<const uint8_t*>(data), *size);
  }
  return r == 0 ? checkLanguage(s) : r;
}

// Gives back what a construction or a Term holds; the close's failure keeps it.
QxResult releaseAll(DctObject* s) {
  // Closing comes first: if it fails, handle and language both stay and the call can be repeated.
  // The cleared handle and null language let a later Term run over an object that was already
  // released.
  if (s->dictionary.ptr) {
    const QxResult r = edct_DctClose(s->dictionary);
    if (r != 0) return r;
    s->dictionary = EdctHandle{};
  }
  dct::release(ooc::heapOf(s), s->language);
  s->language = nullptr;
  return 0;
}

}  // namespace

extern "C" {

#if !QX_EDITION_CE5
// Each interface table carries the offset of the object field that points to it, from which a
// method called through an interface pointer finds the object. Moving a field is covered by
// offsetof, but the initializers must follow the slot order of the structs.
constexpr DctObjectClass DctObject_Class = {
    {sizeof(DctObject), &AsrObject_Class.desc, "DctObject"},
    ooc::heapSlotsWithTerm(DctObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, DctObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, DctObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {DctObject_Lookup, DctObject_FreeEntries, DctObject_GetInfo, DctObject_GetKeys, DctObject_GetSubDctInfo,
     DctObject_FreeSubDctInfo, offsetof(DctObject, dctIface)},
    {DctObject_Save, DctObject_AddEntry, DctObject_DeleteEntry, DctObject_Merge, offsetof(DctObject, editIface)}};

const ClassDescriptor* DctObject_GetClass(void) { return &DctObject_Class.desc; }

void* DctObject_GetInterface(void* object, uint32_t id) {
  // The result is the address of the field, not the table itself, because the object is recovered
  // from that address.
  if (id == kDctInterfaceId) return &self(object)->dctIface;
  if (id == kDctEditInterfaceId) return &self(object)->editIface;
  return AsrObject_GetInterface(object, id);
}
#endif

QxResult DctObject_Con(void* object, void* factory, ResourceHandle resource, const char16_t* languageCode,
                       uint32_t format, void* data, const uint32_t* size, uint32_t mode) {
  QxResult r = AsrObject_Con(object, factory, resource);
  if (r != 0) return r;
  DctObject* s = self(object);
  dct::installClass(s);
  // Both fields must be empty before open, since a failure in it leads to releaseAll, which reads
  // them.
  s->language = nullptr;
  s->dictionary = EdctHandle{};
  r = open(s, languageCode, format, data, size, mode);
  if (r != 0) releaseAll(s);
  return r;
}

QxResult DctObject_Term(void* object) {
  const QxResult r = releaseAll(self(object));
  return r != 0 ? r : AsrObject_Term(object);
}

int DctObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeDictionary, AsrObject_IsKindOf>(object, code);
}

}  // extern "C"

#if !QX_EDITION_CE5
void dct::installClass(DctObject* s) {
  s->asr.baseIface = &DctObject_Class.base;
  s->dctIface = &DctObject_Class.dct;
  s->editIface = &DctObject_Class.edit;
  ooc::setClass(s, &DctObject_Class);
}
#endif
