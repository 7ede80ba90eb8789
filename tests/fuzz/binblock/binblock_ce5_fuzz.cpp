// Feeds arbitrary bytes to the CE 5 edition's block reader, which checks
// only the byte-order marker when it opens a block: every walk and search
// must stay inside the bytes given and end. A block it reads is written
// again chunk by chunk with that edition's editor into a buffer its size
// calculator sized, and reads back with the same chunks.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognizer/ce5/framework/binblock.h"
#include "tests/fuzz/fuzz_heap.h"

namespace {

uint32_t touch(const void* p, uint32_t size) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += static_cast<const uint8_t*>(p)[i];
  return sum;
}

struct Chunk {
  uint32_t id;
  const void* payload;
  uint32_t size;
};

// Every chunk of the walk (at most `limit`), searched for again on the way.
std::vector<Chunk> walk(BinBlockReader* r, size_t limit) {
  std::vector<Chunk> chunks;
  BinBlockReader_Rewind(r);
  uint32_t id, size;
  void* payload;
  while (chunks.size() < limit && BinBlockReader_NextChunk(r, &id, &size, &payload) == 0) {
    touch(payload, size);
    chunks.push_back({id, payload, size});
    void* found;
    uint32_t foundSize;
    if (BinBlockReader_FindChunk(r, id, &found, &foundSize) == 0) touch(found, foundSize);
    if (BinBlockReader_FindChunkIn(r, payload, size, 1, &found, &foundSize) == 0) touch(found, foundSize);
  }
  return chunks;
}

void rewrite(const BinBlockHeader& h, const std::vector<Chunk>& chunks) {
  BinBlockSizeCalc calc;
  calc.heapObject.heap = qfuzz::heap();
  if (BinBlockSizeCalc_Con(&calc, h.alignment) != 0) return;
  for (const Chunk& c : chunks) BinBlockSizeCalc_AddChunk(&calc, c.size);
  const uint64_t total = BinBlockSizeCalc_GetTotalSize(&calc);
  if (total > (1u << 20)) return;
  std::vector<uint8_t> buffer(total ? total : 1);
  BinBlockEditor e;
  e.reader.heapObject.heap = qfuzz::heap();
  if (BinBlockEditor_ConBuffer(&e, buffer.data(), uint32_t(total), h.alignment, h.type, h.version) != 0) {
    BinBlockEditor_Term(&e);
    return;
  }
  for (const Chunk& c : chunks) {
    void* at = nullptr;
    if (BinBlockEditor_AddChunk(&e, c.id, &at, c.size) != 0) std::abort();  // sized for every chunk
    if (c.size) std::memcpy(at, c.payload, c.size);
  }
  void* block = nullptr;
  uint32_t size = 0;
  if (BinBlockEditor_Finish(&e, &block, &size) != 0 || size != total) std::abort();
  BinBlockEditor_Term(&e);
  BinBlockReader again;
  again.heapObject.heap = qfuzz::heap();
  if (BinBlockReader_Con(&again, block, size) != 0) std::abort();
  const std::vector<Chunk> back = walk(&again, chunks.size() + 1);
  if (back.size() != chunks.size()) std::abort();
  for (size_t i = 0; i < back.size(); ++i) {
    if (back[i].id != chunks[i].id || back[i].size != chunks[i].size ||
        std::memcmp(back[i].payload, chunks[i].payload, back[i].size) != 0)
      std::abort();
  }
  BinBlockReader_Term(&again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto copy = qfuzz::copy(data, size);
  BinBlockReader r;
  r.heapObject.heap = qfuzz::heap();
  if (BinBlockReader_Con(&r, copy.get(), size) != 0) {
    BinBlockReader_Term(&r);
    return 0;
  }
  BinBlockHeader h{};
  BinBlockReader_GetHeader(&r, &h);
  BinBlockReader_GetSize(&r);
  BinBlockReader_GetHeaderSize(&r);
  BinBlockReader_GetEncoding(&r, nullptr, nullptr);
  BinBlock_IsVersionCompatible(h.version, BinBlock_GetRequiredVersion(h.type));
  // Chunks are at least a head long, so a walk of the bytes given has no
  // more than size / 8 of them; a longer walk would not end.
  const std::vector<Chunk> chunks = walk(&r, size / 8 + 2);
  if (chunks.size() > size / 8 + 1) std::abort();
  // Written again in host order, the block holds the same chunks.
  if (!BinBlockReader_IsForeignOrder(&r)) rewrite(h, chunks);
  BinBlockReader_Term(&r);
  return 0;
}
