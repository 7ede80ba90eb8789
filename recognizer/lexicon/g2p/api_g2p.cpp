// ApiG2P: the G2P interface's array answers over the primitive methods.
#include <cstring>

#include "recognizer/lexicon/g2p/g2p.h"

namespace {

// Answers a word's transcriptions or pronunciations as one array, built from primitive methods
// that a derived class supplies. Both list methods go through buildAnswer, which has the object
// transcribe the word, measures the results, copies them into a single block and then releases
// them in the object. They differ only in the element type and in the fill function that writes
// it. Because elements and bytes share the block, each Free method needs just one call.
QxResult outOfMemory() { return qx::result(0x85F0200A); }

// One block of `n` elements of Element followed by every result's bytes,
// each with one zero byte after it; `fill` writes element i over its copy.
template <class Element, class Fill>
QxResult buildAnswer(void* object, const char16_t* word, Element** out, uint32_t* count, Fill fill) {
  if (!out || !count) return qx::result(0x85F02006);
  const G2pIface& m = g2p::methods(object);
  // The result calls below refer to what this call produced, so it must come first and
  // ReleaseResult last.
  QxResult r = m.Transcribe(object, word);
  if (r != 0) return r;
  const uint32_t n = m.GetResultCount(object);
  size_t total = size_t(n) * sizeof(Element);
  // Results of 3 and 5 bytes need two elements plus 4 + 6 bytes.
  for (uint32_t i = 0; i < n; ++i) total += size_t(m.GetResultLength(object, i)) + 1;
  // At least one byte is asked for, so a word with no results still gets a block and null can be
  // taken as a failure.
  auto* block = static_cast<unsigned char*>(ooc::slots(object).Alloc(object, total ? total : 1));
  if (!block) return outOfMemory();
  auto* elements = reinterpret_cast<Element*>(block);
  // The elements come first, at the block's start, because the bytes behind them need no
  // alignment.
  unsigned char* bytes = block + size_t(n) * sizeof(Element);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t length = m.GetResultLength(object, i);
    if (length) std::memcpy(bytes, m.GetResult(object, i), length);
    // The closing zero is not counted in the length given to fill.
    bytes[length] = 0;
    fill(elements[i], bytes, length);
    bytes += length + 1;
  }
  *out = elements;
  *count = n;
  return m.ReleaseResult(object);
}

}  // namespace

extern "C" {

// The abstract slots are the primitives a derived class must replace before the list methods can
// work.
constexpr ApiG2PClass ApiG2P_Class = {
    {sizeof(ApiG2P), &AsrObject_Class.desc, "ApiG2P"},
    ooc::kHeapObjectSlots,
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, ApiG2P_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, AsrObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {ooc::abstractSlot<QxResult, const char16_t*>, ooc::abstractSlot<uint32_t, uint32_t>,
     ooc::abstractSlot<uint32_t>, ooc::abstractSlot<const void*, uint32_t>, ooc::abstractSlot<QxResult>,
     ApiG2P_GetTranscriptions, ApiG2P_FreeTranscriptions, ooc::abstractSlot<const char16_t*>,
     ApiG2P_GetPronunciationList, ApiG2P_FreePronunciationList, offsetof(ApiG2P, g2pIface)}};

const ClassDescriptor* ApiG2P_GetClass(void) { return &ApiG2P_Class.desc; }

// The base is constructed first; only when that succeeds are this class's interface table and
// class set.
QxResult ApiG2P_Con(void* object, void* factory, ResourceHandle resource) {
  QxResult r = AsrObject_Con(object, factory, resource);
  if (r != 0) return r;
  static_cast<ApiG2P*>(object)->g2pIface = &ApiG2P_Class.g2p;
  ooc::setClass(object, &ApiG2P_Class);
  return 0;
}

void* ApiG2P_GetInterface(void* object, uint32_t id) {
  // The caller gets the address of the field, not the table it points to; the field's offset is
  // recorded in the class table.
  if (id == kG2pInterfaceId) return &static_cast<ApiG2P*>(object)->g2pIface;
  return AsrObject_GetInterface(object, id);
}

QxResult ApiG2P_GetTranscriptions(void* object, const char16_t* word, PublicTranscription** array,
                                  uint32_t* count) {
  // Fetched before the word is transcribed; the pointer is used again for each element.
  const char16_t* language = g2p::methods(object).GetLanguage(object);
  return buildAnswer(object, word, array, count, [language](PublicTranscription& e, const void* data, uint32_t size) {
    e = PublicTranscription{1, data, size, {0, 0, 0, 0}, nullptr, nullptr, -1};
    // At most 3 units are copied, so the fourth stays 0 as terminator: "enus" becomes "enu". A
    // null language leaves all four at 0.
    for (int i = 0; i < 3 && language && language[i]; ++i) e.language[i] = language[i];
  });
}

// Frees the result bytes too, so no data pointer from the array may be used afterwards.
QxResult ApiG2P_FreeTranscriptions(void* object, PublicTranscription* array) {
  ooc::slots(object).Free(object, array);
  return 0;
}

// The elements carry only the data pointer and its length, without the language and other fields
// of a transcription.
QxResult ApiG2P_GetPronunciationList(void* object, const char16_t* word, G2pPronunciation** list, uint32_t* count) {
  return buildAnswer(object, word, list, count, [](G2pPronunciation& e, const void* data, uint32_t length) {
    e = G2pPronunciation{data, length};
  });
}

QxResult ApiG2P_FreePronunciationList(void* object, G2pPronunciation* list) {
  ooc::slots(object).Free(object, list);
  return 0;
}

}  // extern "C"
