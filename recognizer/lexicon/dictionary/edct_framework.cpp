// The dictionary service's seam over the recognizer library's framework and
// binary blocks.
#include "recognizer/lexicon/dictionary/edct_framework.h"

#include "recognizer/framework/binblock.h"
#include "recognizer/lexicon/dictionary/edct_results.h"

namespace edct::framework {

namespace {

constexpr uint32_t kBlockType = 64;
constexpr uint32_t kBlockVersion = 0x10000;
constexpr uint32_t kDataChunk = 256;
constexpr uint32_t kAlignment = 4;
constexpr uint32_t kPlatform = 1;

}  // namespace

QxResult start() { return OOC_INIT(); }

QxResult stop() { return OOC_TERMINATE(); }

QxResult unwrap(uint8_t* data, uint32_t length, uint8_t** payload, uint32_t* payloadLength) {
  *payload = data;
  *payloadLength = length;
  BinBlockReader reader;
  if (BinBlockReader_Con(&reader, data, length) != 0) {
    BinBlockReader_Term(&reader);
    return 0;  // not a block: bare dictionary data
  }
  QxResult r = 0;
  if (BinBlockReader_GetType(&reader) == kBlockType) {
    void* chunk = nullptr;
    uint32_t size = 0;
    if (!BinBlock_IsVersionCompatible(BinBlockReader_GetVersion(&reader), BinBlock_GetRequiredVersion(kBlockType)) ||
        BinBlockReader_FindChunk(&reader, kDataChunk, &chunk, &size) != 0) {
      r = kBlockFailed;
    } else {
      *payload = static_cast<uint8_t*>(chunk);
      *payloadLength = size;
    }
  }
  if (BinBlockReader_Term(&reader) != 0) r = kBlockFailed;
  return r;
}

uint32_t blockSize(uint32_t dataBytes) {
  BinBlockSizeCalc calc;
  if (BinBlockSizeCalc_Con(&calc, kAlignment) != 0) return 0;
  BinBlockSizeCalc_AddChunk(&calc, dataBytes);
  return BinBlockSizeCalc_GetTotalSize(&calc);
}

QxResult writeBlock(void* buffer, uint32_t bufferSize, bool foreignOrder, uint32_t charWidth, uint32_t dataBytes,
                    uint8_t** payload) {
  BinBlockEditor editor;
  QxResult r = BinBlockEditor_ConBufferEx(&editor, buffer, bufferSize, kAlignment, kBlockType, foreignOrder ? 1 : 0,
                                          charWidth, kPlatform, kBlockVersion);
  void* chunk = nullptr;
  if (r == 0) {
    // An editor out of room reports it as out of memory, which is passed on.
    r = BinBlockEditor_AddChunk(&editor, kDataChunk, &chunk, dataBytes);
    if (r != 0 && r != qx::result(0x8000200A)) r = kBlockFailed;
  } else {
    r = kBlockFailed;
  }
  if (r == 0 && BinBlockEditor_Finish(&editor, nullptr, nullptr) != 0) r = kBlockFailed;
  if (BinBlockEditor_Term(&editor) != 0 && r == 0) r = kBlockFailed;
  *payload = static_cast<uint8_t*>(chunk);
  return r;
}

}  // namespace edct::framework
