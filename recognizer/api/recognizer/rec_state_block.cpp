// RecObject's state block: a binary block of type 96 with the language name
// (chunk 0xDDDD) and the engine's state data (chunk 0x300), written into
// the caller's buffer and read back into the engine.
#include <initializer_list>

#include "recognizer/api/recognizer/rec_parts.h"
#include "recognizer/framework/binblock.h"
#include "recognizer/framework/binblock_layout.h"

using recobject::self;

namespace {

constexpr uint32_t kStateKind = kAsrDataStateBlob;
// The engine's empty state record {kind 4, size 8}.
alignas(4) constexpr uint32_t kEmptyState[2] = {kAsrDataStateBlob, 8};

// The state record's own size word, read in whichever order its kind word
// tells; 0 when the record is not one.
uint32_t recordSize(const void* record, uint32_t bytes) {
  if (bytes < sizeof kEmptyState) return 0;
  const auto* p = static_cast<const unsigned char*>(record);
  for (const bool swap : {false, true}) {
    if (binblock::load32(p, swap) == kStateKind) return binblock::load32(p + 4, swap);
  }
  return 0;
}

// The state record inside the block's chunk 0x300, which must hold the
// whole record it declares.
QxResult findRecord(const void* block, uint32_t size, const void** record) {
  BinBlockReader reader;
  QxResult r = BinBlockReader_Con(&reader, block, size);
  void* payload = nullptr;
  uint32_t bytes = 0;
  if (r == 0) r = BinBlockReader_FindChunk(&reader, kRecStateChunk, &payload, &bytes);
  BinBlockReader_Term(&reader);
  if (r != 0) return recobject::kEngineFailed;
  if (bytes == 0) {
    *record = kEmptyState;
    return 0;
  }
  const uint32_t declared = recordSize(payload, bytes);
  if (declared < sizeof kEmptyState || declared > bytes) return recobject::kEngineFailed;
  *record = payload;
  return 0;
}

const char* languageName(const RecObject* s) { return s->language ? s->language->languageName : nullptr; }

}  // namespace

extern "C" {

QxResult RecObject_SetStateBlock(void* object, const void* block, uint32_t size) {
  RecObject* s = self(object);
  const void* record = kEmptyState;
  if (block) {
    const QxResult r = findRecord(block, size, &record);
    if (r != 0) return r;
  }
  CtxDataHandle* handle = nullptr;
  if (ctxdata_DataCreate(OOC_GetHeap(), record, &handle) != kCtxOk) return recobject::kEngineFailed;
  const QxResult r = recobject::mapStatus(s, asrspill_SetData(s->engine, handle));
  ctxdata_DataDestroy(handle);
  return r;
}

QxResult RecObject_GetStateBlock(void* object, void* buffer, uint32_t* size) {
  RecObject* s = self(object);
  if (!size) return recobject::kBadArgument;
  uint32_t stateBytes = 0;
  QxResult r = recobject::mapStatus(s, asrspill_GetStateData(s->engine, kStateKind, nullptr, &stateBytes));
  if (r != 0) return r;
  const uint32_t entryBytes = BinBlock_WriteStringEntry(kBinBlockNameEntryId, languageName(s), nullptr);
  BinBlockSizeCalc calc;
  if ((r = BinBlockSizeCalc_Con(&calc, kRecStateBlockAlignment)) != 0) return r;
  BinBlockSizeCalc_AddChunk(&calc, entryBytes);
  BinBlockSizeCalc_AddChunk(&calc, stateBytes);
  const uint32_t needed = BinBlockSizeCalc_GetTotalSize(&calc);
  if (!buffer || *size == 0) {
    *size = needed;
    return 0;
  }
  if (*size < needed) {
    *size = needed;
    return recobject::kBufferTooSmall;
  }
  BinBlockEditor editor;
  r = BinBlockEditor_ConBuffer(&editor, buffer, *size, kRecStateBlockAlignment, kRecStateBlockType,
                               kRecStateBlockVersion);
  void* p = nullptr;
  if (r == 0 && (r = BinBlockEditor_AddChunk(&editor, kBinBlockNameTableId, &p, entryBytes)) == 0 && entryBytes)
    BinBlock_WriteStringEntry(kBinBlockNameEntryId, languageName(s), p);
  uint32_t rest = 0;
  if (r == 0) r = BinBlockEditor_AddChunkRest(&editor, kRecStateChunk, &p, &rest);
  if (r == 0) r = recobject::mapStatus(s, asrspill_GetStateData(s->engine, kStateKind, p, &rest));
  void* written = nullptr;
  uint32_t writtenSize = 0;
  if (r == 0) r = BinBlockEditor_Finish(&editor, &written, &writtenSize);
  BinBlockEditor_Term(&editor);
  if (r == 0) *size = writtenSize;
  return r;
}

}  // extern "C"
