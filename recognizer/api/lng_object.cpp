// LngObject: the engine's language, built over the language data block.
#include <cstddef>
#include <cstring>

#include "recognizer/api/lng_chunks.h"
#include "recognizer/api/lng_object.h"
#include "recognizer/engine/langdata/langdata_chunks.h"
#include "recognizer/framework/binblock.h"

namespace {

LngObject* self(void* object) { return static_cast<LngObject*>(object); }

QxResult unusable() { return qx::result(0x85F03600); }

// The sample rate in hertz as a rate code in kilohertz.
bool rateCodeOf(uint32_t hertz, uint32_t* code) {
  switch (hertz) {
    case 8000: *code = 8; return true;
    case 11000: *code = 11; return true;
    case 16000: *code = 16; return true;
    default: return false;
  }
}

// Everything after the type check, with the block reader open. The
// object's own chunks are checked before the accessor is opened, so that
// unusable data is refused as such and costs no allocation.
QxResult readBlock(LngObject* s, BinBlockReader* reader) {
  // The CE 5 edition makes no version check on the engine data.
  if (!qx::kCe5 &&
      !BinBlock_IsVersionCompatible(BinBlockReader_GetVersion(reader), BinBlock_GetRequiredVersion(kLdBlockType)))
    return qx::result(0x85F03648);
  QxResult r = lng::readLanguageName(reader, &s->languageName);
  if (r != 0) return r;
  void* dictionary = nullptr;
  if (BinBlockReader_FindChunk(reader, kLdDictionary, &dictionary, &s->dictionarySize) != 0) s->dictionarySize = 0;
  s->dictionary = static_cast<const uint8_t*>(dictionary);
  r = lng::readPhonemeTables(reader, s);
  if (r == 0) r = lng::readLanguageCode(reader, s->languageCode);
  if (r == 0) r = lng::readTranscriptionKind(reader, &s->transcriptionKind);
  if (r != 0) return r;
  s->langData = langdata_Open(s->heap, s->data, s->size);
  if (!s->langData) return qx::result(0x85F0200A);
  const LangDataSlots& slots = s->langData->slots;
  if (!rateCodeOf(slots.sampleRate(s->langData), &s->rateCode)) return unusable();
  s->frameShift = slots.frameShift(s->langData);
  s->frontEndOption = slots.frontEndOption(s->langData);
  s->noiseOption = slots.value220(s->langData);
  return 0;
}

}  // namespace

extern "C" {

#if !QX_EDITION_CE5
constexpr LngObjectClass LngObject_Class = {
    {sizeof(LngObject), &AsrObject_Class.desc, "LngObject"},
    ooc::heapSlotsWithTerm(LngObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, AsrObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, AsrObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {LngObject_GetLanguageCode, LngObject_GetLanguageName, offsetof(LngObject, lngIface)}};

const ClassDescriptor* LngObject_GetClass(void) { return &LngObject_Class.desc; }
#endif

QxResult LngObject_Con(void* object, void* owner, ResourceHandle resource, const void* data, uint32_t size) {
  QxResult r = AsrObject_Con(object, owner, resource);
  if (r != 0) return r;
  LngObject* s = self(object);
  constexpr size_t kOwnFields = offsetof(LngObject, lngIface);
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(LngObject) - kOwnFields);
  lng::installClass(s);
  s->heap = ooc::heapOf(object);
  s->data = s->frontEndData = static_cast<const uint8_t*>(data);
  s->size = s->frontEndSize = size;

  uint32_t type = 0;
  if (!data || size < sizeof type) return unusable();
  std::memcpy(&type, data, sizeof type);
  if (type != kLdBlockType) return unusable();
  BinBlockReader reader;
  ooc::placeOn(&reader, s->heap);
  r = BinBlockReader_Con(&reader, data, size);
  if (r == 0) r = readBlock(s, &reader);
  const QxResult closed = BinBlockReader_Term(&reader);
  if (r == 0) r = closed;
  if (r != 0 && s->langData) {
    // Nothing stays open after a failure, whether the caller then frees the
    // storage or deletes the object.
    langdata_Close(s->heap, s->langData);
    s->langData = nullptr;
  }
  return r;
}

QxResult LngObject_Term(void* object) {
  LngObject* s = self(object);
  if (s->langData) {
    langdata_Close(s->heap, s->langData);
    s->langData = nullptr;
  }
  return AsrObject_Term(object);
}

const char16_t* LngObject_GetLanguageCode(void* object) { return self(object)->languageCode; }

const char* LngObject_GetLanguageName(void* object) { return self(object)->languageName; }

const uint8_t* LngObject_GetLanguageBlock(void* object) {
  const LangData* ld = self(object)->langData;
  return ld ? ld->slots.languageBlock(ld) : nullptr;
}

}  // extern "C"

#if !QX_EDITION_CE5
void lng::installClass(LngObject* s) {
  s->asr.baseIface = &LngObject_Class.base;
  s->lngIface = &LngObject_Class.lng;
  ooc::setClass(s, &LngObject_Class);
}
#endif
