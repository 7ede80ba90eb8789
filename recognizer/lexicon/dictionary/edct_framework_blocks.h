#pragma once
// The binary-block half of the dictionary service's seam, written once for
// both object-framework variants: the seam of each variant includes its own
// binblock.h (recognizer/framework or recognizer/ce5/framework, whose reader,
// editor and size calculator take the same arguments) and then this header.
// The functions are defined here, not inline: one source file of each
// deliverable includes the header.
#include "recognizer/lexicon/dictionary/edct_framework.h"
#include "recognizer/lexicon/dictionary/edct_results.h"

// The platform code of the blocks the service saves: 1 from the recognizer
// library, 0 from the text-to-speech server.
#ifndef QOLM_BINBLOCK_PLATFORM
#define QOLM_BINBLOCK_PLATFORM 1
#endif

namespace edct::framework {

namespace blocks {

inline constexpr uint32_t kBlockType = 64;
inline constexpr uint32_t kBlockVersion = 0x10000;
inline constexpr uint32_t kDataChunk = 256;
inline constexpr uint32_t kAlignment = 4;

}  // namespace blocks

QxResult unwrap(uint8_t* data, uint32_t length, uint8_t** payload, uint32_t* payloadLength) {
  using namespace blocks;
  *payload = data;
  *payloadLength = length;
  BinBlockReader reader;
  reader.heapObject.heap = nullptr;  // a reader allocates nothing
  if (BinBlockReader_Con(&reader, data, length) != 0) {
    BinBlockReader_Term(&reader);
    return 0;  // not a block: bare dictionary data
  }
  QxResult r = 0;
  if (BinBlockReader_GetType(&reader) == kBlockType) {
    void* chunk = nullptr;
    uint32_t size = 0;
    // A block cut short of the size its header declares is refused (the CE 5
    // reader walks only the bytes given and would find what remains).
    if (BinBlockReader_GetSize(&reader) > length ||
        !BinBlock_IsVersionCompatible(BinBlockReader_GetVersion(&reader), BinBlock_GetRequiredVersion(kBlockType)) ||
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
  calc.heapObject.heap = nullptr;
  if (BinBlockSizeCalc_Con(&calc, blocks::kAlignment) != 0) return 0;
  BinBlockSizeCalc_AddChunk(&calc, dataBytes);
  return BinBlockSizeCalc_GetTotalSize(&calc);
}

QxResult writeBlock(void* buffer, uint32_t bufferSize, bool foreignOrder, uint32_t charWidth, uint32_t dataBytes,
                    uint8_t** payload) {
  using namespace blocks;
  BinBlockEditor editor;
  editor.reader.heapObject.heap = nullptr;  // over the caller's buffer: nothing is allocated
  QxResult r = BinBlockEditor_ConBufferEx(&editor, buffer, bufferSize, kAlignment, kBlockType, foreignOrder ? 1 : 0,
                                          charWidth, QOLM_BINBLOCK_PLATFORM, kBlockVersion);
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
