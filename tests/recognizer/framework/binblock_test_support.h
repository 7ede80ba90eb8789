#pragma once
// Helpers of the binary block tests: building blocks with the editor and
// reading them back.
#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/framework/binblock.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

using Bytes = std::vector<uint8_t>;

struct Chunk {
  uint32_t id;
  std::string payload;
};

// A finished block built in mode 0 by BinBlockEditor_ConNewEx on the
// objects' heap. The CE 6 editor grows its buffer from nothing; the CE 5
// editor's buffer is fixed, so it is sized for the chunks up front.
inline Bytes buildBlock(uint32_t type, uint32_t version, uint32_t alignment, const std::vector<Chunk>& chunks,
                        bool foreign = false) {
  uint32_t initialSize = 0;
  BinBlockEditor editor;
#if QX_EDITION_CE5
  BinBlockSizeCalc calc;
  calc.heapObject.heap = qtest::objectHeap();
  if (BinBlockSizeCalc_Con(&calc, alignment) == 0) {
    for (const Chunk& c : chunks) BinBlockSizeCalc_AddChunk(&calc, uint32_t(c.payload.size()));
    initialSize = BinBlockSizeCalc_GetChunksSize(&calc);
  }
  editor.reader.heapObject.heap = qtest::objectHeap();
#endif
  Bytes out;
  if (BinBlockEditor_ConNewEx(&editor, initialSize, alignment, type, foreign, 2, 1, version) == 0) {
    for (const Chunk& c : chunks) {
      void* payload = nullptr;
      if (BinBlockEditor_AddChunk(&editor, c.id, &payload, uint32_t(c.payload.size())) != 0) break;
      std::copy(c.payload.begin(), c.payload.end(), static_cast<char*>(payload));
    }
    void* block = nullptr;
    uint32_t size = 0;
    if (BinBlockEditor_Finish(&editor, &block, &size) == 0) {
      out.assign(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
      heap_Free(qtest::objectHeap(), block);
    }
  }
  BinBlockEditor_Term(&editor);
  return out;
}

// Every chunk of a block in order, as the reader's iteration sees it.
inline std::vector<Chunk> readChunks(BinBlockReader* reader) {
  std::vector<Chunk> out;
#if QX_EDITION_CE5
  // Walking is a plain function of the CE 5 reader.
  const auto rewind = BinBlockReader_Rewind;
  const auto next = BinBlockReader_NextChunk;
#else
  const BinBlockReaderSlots& s = binblock::readerSlots(reader);
  const auto rewind = s.Rewind;
  const auto next = s.NextChunk;
#endif
  rewind(reader);
  uint32_t id, size;
  void* payload;
  while (next(reader, &id, &size, &payload) == 0)
    out.push_back({id, std::string(static_cast<char*>(payload), size)});
  return out;
}

inline bool operator==(const Chunk& a, const Chunk& b) { return a.id == b.id && a.payload == b.payload; }

}  // namespace qtest
