// FxObject's saved adaptation state: a binary block of kind 96 holding the
// language tag, the sample rate and the modules' records.
#include <cstring>

#include "recognizer/framework/binblock.h"
#include "recognizer/frontend/fxobject/fx_internal.h"
#include "recognizer/frontend/graph/fe_module.h"
#include "recognizer/frontend/graph/fe_state_table.h"
#include "runtime/qx_edition.h"

namespace fx {

namespace {

enum : uint32_t {
  kImageType = 96,
  kImageVersion = 0x10000,
  kImageAlignment = 4,
  kRateChunk = 1024,
  kModuleChunk = 512,
  kLanguageBlockBytes = 128,
};

// The language tag: the language block's leading text, at most its 128 bytes.
struct Tag {
  char text[kLanguageBlockBytes + 1] = {};
  bool present = false;
};
Tag languageTag(const FxObject* s) {
  Tag t;
  const LangData* ld = s->langData;
  const uint8_t* block = ld ? ld->slots.languageBlock(ld) : nullptr;
  if (!block) return t;
  t.present = true;
  const void* nul = std::memchr(block, 0, kLanguageBlockBytes);
  const size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - block) : size_t{kLanguageBlockBytes};
  std::memcpy(t.text, block, n);
  return t;
}

// Every entry with id 16 of the string chunk against the tag; the walk
// stays inside the chunk.
QxResult checkTag(const uint8_t* p, uint32_t size, const char* tag) {
  for (uint32_t pos = 0; pos < size;) {
    if (size - pos < 5) return qx::result(kErrInternal);
    const void* nul = std::memchr(p + pos + 4, 0, size - pos - 4);
    if (!nul) return qx::result(kErrInternal);
    uint32_t id = 0;
    const char* text = nullptr;
    const uint32_t entry = BinBlock_ReadStringEntry(p + pos, &id, &text);
    if (id == kBinBlockNameEntryId && std::strcmp(text, tag) != 0) return qx::result(kErrOtherLanguage);
    if (entry > size - pos) return qx::result(kErrInternal);
    pos += entry;
  }
  return 0;
}

QxResult finishRestore(FxObject* s, BinBlockReader* reader, uint32_t bytes) {
  if (BinBlockReader_GetType(reader) != kImageType) return qx::result(kErrNotStateImage);
  if (!BinBlock_IsVersionCompatible(BinBlockReader_GetVersion(reader), kImageVersion) || bytes != s->stateImageBytes)
    return qx::result(kErrStateMismatch);
  void* payload = nullptr;
  uint32_t size = 0;
  const Tag tag = languageTag(s);
  if (tag.present && BinBlockReader_FindChunk(reader, kBinBlockNameTableId, &payload, &size) == 0) {
    const QxResult r = checkTag(static_cast<const uint8_t*>(payload), size, tag.text);
    if (r != 0) return r;
  }
  void* rate = nullptr;
  uint32_t rateSize = 0;
  void* modules = nullptr;
  uint32_t modulesSize = 0;
  if (BinBlockReader_FindChunk(reader, kRateChunk, &rate, &rateSize) != 0 ||
      BinBlockReader_FindChunk(reader, kModuleChunk, &modules, &modulesSize) != 0)
    return 1;
  uint16_t value = 0;
  if (rateSize < sizeof value) return qx::result(kErrOtherRate);
  std::memcpy(&value, rate, sizeof value);
  if (value != s->sampleRate) return qx::result(kErrOtherRate);
  FeRecordCursor cursor{0, modulesSize};
  return post(s, kFeEventRestoreState, reinterpret_cast<TosArg>(modules), reinterpret_cast<TosArg>(&cursor), true);
}

}  // namespace

QxResult SaveState(void* object, void* buffer, uint32_t* bytes) {
  FxObject* s = self(object);
  if (!bytes) return qx::result(kErrInternal);
  const bool query = !buffer || *bytes == 0;
  if (!query) std::memset(buffer, 0, *bytes);
  FeRecordCursor count{0, 0};
  QxResult r = post(s, kFeEventSaveState, 0, reinterpret_cast<TosArg>(&count));
  if (r != 0) return r;
  const Tag tag = languageTag(s);
  const uint32_t entryBytes = tag.present ? BinBlock_WriteStringEntry(kBinBlockNameEntryId, tag.text, nullptr) : 0;
  BinBlockSizeCalc calc;
  BinBlockSizeCalc_Con(&calc, kImageAlignment);
  if (tag.present) BinBlockSizeCalc_AddChunk(&calc, entryBytes);
  BinBlockSizeCalc_AddChunk(&calc, sizeof(uint16_t));
  BinBlockSizeCalc_AddChunk(&calc, count.bytes);
  const uint32_t size = BinBlockSizeCalc_GetTotalSize(&calc);
  if (query) {
    *bytes = size;
    return 0;
  }
  if (*bytes < size) return qx::result(kErrBufferTooSmall);
  BinBlockEditor editor;
  r = BinBlockEditor_ConBuffer(&editor, buffer, *bytes, kImageAlignment, kImageType, kImageVersion);
  if (r != 0) return r;
  void* payload = nullptr;
  if (tag.present && (r = BinBlockEditor_AddChunk(&editor, kBinBlockNameTableId, &payload, entryBytes)) == 0)
    BinBlock_WriteStringEntry(kBinBlockNameEntryId, tag.text, payload);
  if (r == 0 && (r = BinBlockEditor_AddChunk(&editor, kRateChunk, &payload, sizeof(uint16_t))) == 0)
    std::memcpy(payload, &s->sampleRate, sizeof s->sampleRate);
  if (r == 0 && (r = BinBlockEditor_AddChunk(&editor, kModuleChunk, &payload, count.bytes)) == 0) {
    FeRecordCursor cursor{0, count.bytes};
    r = post(s, kFeEventSaveState, reinterpret_cast<TosArg>(payload), reinterpret_cast<TosArg>(&cursor));
  }
  void* block = nullptr;
  uint32_t written = 0;
  if (r == 0) r = BinBlockEditor_Finish(&editor, &block, &written);
  BinBlockEditor_Term(&editor);
  if (r == 0) *bytes = written;
  return r;
}

QxResult RestoreState(void* object, const void* data, uint32_t bytes) {
  FxObject* s = self(object);
  if (!data) return post(s, kFeEventRestoreState);
  BinBlockReader reader;
  QxResult r = BinBlockReader_Con(&reader, data, bytes);
  if (r == 0) r = finishRestore(s, &reader, bytes);
  BinBlockReader_Term(&reader);
  return r;
}

uint32_t stateImageSize(FxObject* s) {
  uint32_t bytes = 0;
  return SaveState(s, nullptr, &bytes) == 0 ? bytes : 0;
}

}  // namespace fx
