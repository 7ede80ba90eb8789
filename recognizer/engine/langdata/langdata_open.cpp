// Opening and closing the language data object.
#include "recognizer/engine/langdata/langdata_internal.h"
#include "recognizer/framework/binblock.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace langdata {

namespace {

// The low bits of the reader's word past the last chunk: its not-found
// status, which the CE 5 edition's reader numbers 0x80002015.
enum : uint32_t { kChunkNotFound = qx::kCe5 ? 0x0015 : 0x1654 };

// Every chunk of the block lies inside it.
bool chunksFit(BinBlockReader* reader, size_t length) {
  // The chunk area the header declares lies within the bytes given: the CE 5
  // reader walks only the bytes it was given, so a cut block would otherwise
  // open with the chunks that remain.
  if (BinBlockReader_GetSize(reader) > length) return false;
  if (BinBlockReader_Rewind(reader) != 0) return false;
  for (;;) {
    uint32_t id, size;
    void* payload;
    const QxResult r = BinBlockReader_NextChunk(reader, &id, &size, &payload);
    if (r != 0) return (r & 0x1FFFu) == kChunkNotFound;
  }
}

void release(HeapHandle heap, LangData* ld) {
  if (ld->reader) HeapObject__Delete(ld->reader);
  if (ld->record.warp.memberLists) heap_Free(heap, ld->record.warp.memberLists);
  heap_Free(heap, ld);
}

}  // namespace

Span chunk(const LangData* ld, uint32_t id) {
  Span s;
  void* payload = nullptr;
  uint32_t size = 0;
  if (BinBlockReader_FindChunk(ld->reader, id, &payload, &size) == 0) {
    s.data = static_cast<const uint8_t*>(payload);
    s.size = size;
  }
  return s;
}

Span subChunk(const LangData* ld, Span in, uint32_t id) {
  Span s;
  if (!in) return s;
  void* payload = nullptr;
  uint32_t size = 0;
  if (BinBlockReader_FindChunkIn(ld->reader, in.data, in.size, id, &payload, &size) == 0) {
    s.data = static_cast<const uint8_t*>(payload);
    s.size = size;
  }
  return s;
}

}  // namespace langdata

extern "C" {

LangData* langdata_Open(HeapHandle heap, const void* block, size_t length) {
  if (!block) return nullptr;
  auto* ld = static_cast<LangData*>(heap_Calloc(heap, 1, sizeof(LangData)));
  if (!ld) return nullptr;
  ld->block = static_cast<const uint8_t*>(block);
  ld->length = length;
  langdata::fillSlots(&ld->slots);
  langdata::fillUnitSlots(&ld->slots);
  auto* reader = static_cast<BinBlockReader*>(HeapObject__Alloc(heap, sizeof(BinBlockReader)));
  if (!reader) {
    langdata::release(heap, ld);
    return nullptr;
  }
  if (BinBlockReader_Con(reader, block, length) != 0) {
    heap_Free(heap, reader);
    langdata::release(heap, ld);
    return nullptr;
  }
  ld->reader = reader;
  const bool sound = langdata::chunksFit(reader, length) && langdata::readAcoustic(ld) && langdata::readUnits(ld) &&
                     langdata::checkFrontEndChunks(ld) && langdata::readNearest(ld) &&
                     langdata::readWarp(ld, heap);
  if (!sound) {
    langdata::release(heap, ld);
    return nullptr;
  }
  return ld;
}

void langdata_Close(HeapHandle heap, LangData* ld) {
  if (ld) langdata::release(heap, ld);
}

}  // extern "C"
