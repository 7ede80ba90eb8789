// BinBlockEditor's Finish: writes the header, the chunk heads and padding and
// hands out the finished block.
#include <cstring>

#include "recognizer/framework/binblock_layout.h"
#include "runtime/qx_heap.h"

namespace {

using namespace binblock;

// Turns the editor's records into a finished block along one of two paths: copying payloads that
// lie apart into a new allocation, or completing the single buffer in place. Both store the header
// words, and adopt then points the reader part at the result so the inherited reading methods work
// on it. The editor's records refer to the block as well, so it has to stay alive while the editor
// is used for reading.
constexpr uint64_t kMaxBlock = 0xFFFFFFFFu;

// The editor reads the finished block from now on.
void adopt(BinBlockEditor* e, unsigned char* block, uint64_t total) {
  e->reader.block = e->reader.header = block;
  e->reader.swap = e->words.marker != kMarker;
  // NextChunk finds nothing until Rewind sets the cursor.
  e->reader.cursor = nullptr;
  e->reader.length = size_t(total);
}

void storeHeaderWords(BinBlockEditor* e, unsigned char* block, uint64_t total) {
  // For the headerless kind the aligned header is left out: a total of 100 bytes at alignment 4 is
  // stored as 76.
  e->words.size = uint32_t(total - (headerless(e->words) ? e->headerSize : 0));
  storeHeader(block, e->words);
  // Clears the gap up to the aligned header size: 8 bytes at alignment 16, none at alignment 4.
  std::memset(block + kBinBlockHeaderBytes, 0, e->headerSize - kBinBlockHeaderBytes);
}

// Laying out moves the payloads, so addresses that AddChunk gave out for payloads of the editor's
// own no longer hold afterwards.
QxResult finishApart(BinBlockEditor* e, unsigned char** out, uint64_t* outTotal) {
  const uint64_t total = e->headerSize + chunksSize(e->first, e->words.alignment);
  if (total > kMaxBlock) return qx::result(0x8000200A);
  auto* block = static_cast<unsigned char*>(heap_Alloc(OOC_GetHeap(), size_t(total)));
  if (!block) return qx::result(0x8000200A);
  storeHeaderWords(e, block, total);
  layOutChunks(e->first, block, e->headerSize, e->words.alignment, e->words.marker != kMarker);
  *out = block;
  *outTotal = total;
  return 0;
}

QxResult finishOneBuffer(BinBlockEditor* e, unsigned char** out, uint64_t* outTotal) {
  const uint64_t total = uint64_t(e->writePos - e->buffer);
  const bool swap = e->words.marker != kMarker;
  // The payloads are already in place; each head goes into the space AddChunk left in front of its
  // payload.
  for (const BinBlockChunkRecord* c = e->first; c; c = c->next)
    storeChunkHead(c->payload - e->chunkHeadSize, c->id, c->size, e->words.alignment, swap);
  if (!e->callerOwned) {
    // Gives back the unused end: a 124-byte buffer holding one 12-byte chunk at alignment 4
    // shrinks to 24 + 8 + 12 = 44. The buffer may move, so the records and pointers are rebased
    // before the header is stored.
    auto* shrunk = static_cast<unsigned char*>(heap_Realloc(OOC_GetHeap(), e->buffer, size_t(total)));
    if (!shrunk) return qx::result(0x8000200A);
    for (BinBlockChunkRecord* c = e->first; c; c = c->next) c->payload = shrunk + (c->payload - e->buffer);
    e->buffer = shrunk;
    e->writePos = e->bufferEnd = shrunk + total;
    // The block is the caller's from now on.
    e->callerOwned = 1;
  }
  storeHeaderWords(e, e->buffer, total);
  *out = e->buffer;
  *outTotal = total;
  return 0;
}

}  // namespace

extern "C" QxResult BinBlockEditor_Finish(void* object, void** block, uint32_t* size) {
  BinBlockEditor* e = static_cast<BinBlockEditor*>(object);
  // Cleared first, so a failed call leaves null and 0 behind.
  if (block) *block = nullptr;
  if (size) *size = 0;
  unsigned char* finished = nullptr;
  uint64_t total = 0;
  QxResult r;
  if (e->mode == 0) r = finishApart(e, &finished, &total);
  else if (e->mode == 1) r = finishOneBuffer(e, &finished, &total);
  else r = qx::result(0x8000210E);
  if (r != 0) return r;
  adopt(e, finished, total);
  if (block) *block = finished;
  if (size) *size = uint32_t(total);
  return 0;
}
