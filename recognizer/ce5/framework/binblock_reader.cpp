// BinBlockReader of the older framework variant.
#include "recognizer/ce5/framework/binblock.h"
#include "runtime/qx_edition.h"

namespace {

using namespace binblock;

// Reads chunks out of a finished block, by id or one after another. The reader keeps the caller's
// pointer and copies nothing, so the bytes must outlive it, and the payloads it returns point into
// them. The header is decoded again on each use, while the swap flag is fixed when the block is
// opened. NextChunk keeps its place in cursor and iteration; searches by id leave both untouched
// and can be mixed with a walk.
BinBlockReaderClass g_readerClass;

BinBlockReader* self(void* object) { return static_cast<BinBlockReader*>(object); }

QxResult notFound() { return qx::result(0x80002014); }
QxResult nullArgument() { return qx::result(0x80002006); }

// The header in host order; all zero without a block.
BinBlockHeader headerOf(void* object) {
  const BinBlockReader* r = self(object);
  return r->block ? hostHeader(r->block) : BinBlockHeader{};
}

// Where the chunk area ends: as the header says, but never past the bytes
// the reader was given. 0 when the alignment cannot be walked.
uint64_t walkEnd(void* object) {
  const BinBlockReader* r = self(object);
  if (!r->block) return 0;
  const BinBlockHeader h = headerOf(object);
  if (!validAlignment(h.alignment)) return 0;
  const uint64_t end = chunkAreaEnd(h);
  // A header that puts the end at 200 in a buffer of 120 bytes gives 120, so a truncated block is
  // walked only as far as its bytes go.
  return end < r->length ? end : r->length;
}

void clear(uint32_t* id, uint32_t* size, void** payload) {
  if (id) *id = 0;
  if (size) *size = 0;
  if (payload) *payload = nullptr;
}

QxResult construct(void* object) {
  QxResult r = HeapObject_Con(object);
  if (r & 0x80000000u) return r;
  if (g_readerClass.object.instanceSize == 0) BinBlockReader_InitClass(object);
  ooc5::setClass(object, &g_readerClass);
  BinBlockReader* reader = self(object);
  reader->block = reader->cursor = nullptr;
  reader->swap = 0;
  reader->iteration = 0;
  reader->length = 0;
  return 0;
}

}  // namespace

extern "C" {

const BinBlockReaderClass* BinBlockReader_GetClass(void) { return &g_readerClass; }

void BinBlockReader_InitClass(void* object) {
  ooc5::beginSetup(&g_readerClass, sizeof g_readerClass, object, sizeof(ClassDescriptor), sizeof(BinBlockReader),
                   "BinBlockReader", BinBlockReader_Term);
  g_readerClass.reader.GetHeader = BinBlockReader_GetHeader;
  g_readerClass.reader.FindChunk = BinBlockReader_FindChunk;
  g_readerClass.reader.FindChunkIn = BinBlockReader_FindChunkIn;
}

QxResult BinBlockReader_ConEmpty(void* object) { return construct(object); }

// When the block is refused, the object has already been constructed as a reader without one: its
// header fields read as 0 and NextChunk finds nothing.
QxResult BinBlockReader_Con(void* object, const void* block, size_t length) {
  QxResult r = construct(object);
  if (r & 0x80000000u) return r;
  // Only the byte-order marker is read here; a block too short to hold a
  // header counts as none.
  if (!block || length < kBinBlockHeaderBytes) return nullArgument();
  BinBlockReader* reader = self(object);
  reader->block = reader->cursor = static_cast<const unsigned char*>(block);
  // Any marker other than the host's counts as foreign order; there is no third case.
  reader->swap = hostHeader(reader->block).marker != kMarker;
  reader->length = length;
  return 0;
}

QxResult BinBlockReader_Term(void* object) { return HeapObject_Term(object); }

QxResult BinBlockReader_GetHeader(void* object, BinBlockHeader* out) {
  if (!out || !self(object)->block) return nullArgument();
  *out = headerOf(object);
  return 0;
}

// Asks through the slot, so an editor answers with its own search. Each failure gives 0, a damaged
// chunk list as well as a missing id.
int BinBlockReader_HasChunk(void* object, uint32_t id) {
  void* payload;
  uint32_t size;
  return readerPart(object).FindChunk(object, id, &payload, &size) == 0;
}

// This is the end the header claims, not limited to the length given, so it can be larger than
// what walkEnd allows.
uint32_t BinBlockReader_GetSize(void* object) { return self(object)->block ? uint32_t(chunkAreaEnd(headerOf(object))) : 0; }

uint32_t BinBlockReader_GetHeaderSize(void* object) {
  const BinBlockHeader h = headerOf(object);
  return self(object)->block && validAlignment(h.alignment) ? uint32_t(headerSize(h.alignment)) : 0;
}

uint32_t BinBlockReader_GetVersion(void* object) { return headerOf(object).version; }
uint32_t BinBlockReader_GetType(void* object) { return headerOf(object).type; }
uint32_t BinBlockReader_GetAlignment(void* object) { return headerOf(object).alignment; }
int BinBlockReader_IsForeignOrder(void* object) { return self(object)->swap != 0; }

uint32_t BinBlockReader_GetEncoding(void* object, uint32_t* platform, uint32_t* charWidth) {
  const BinBlockHeader h = headerOf(object);
  if (platform) *platform = h.platform;
  if (charWidth) *charWidth = h.charWidth;
  return h.charWidth;
}

// Also leaves the ended state, so a walk that reached the end or failed can start again.
QxResult BinBlockReader_Rewind(void* object) {
  BinBlockReader* r = self(object);
  r->cursor = r->block;
  r->iteration = 0;
  return 0;
}

QxResult BinBlockReader_NextChunk(void* object, uint32_t* id, uint32_t* size, void** payload) {
  BinBlockReader* r = self(object);
  clear(id, size, payload);
  const uint64_t end = walkEnd(object);
  // State 2 lasts until Rewind, so calls after the end keep answering not found.
  if (!r->block || r->iteration == 2 || end == 0) return notFound();
  // Until the first call the cursor stands on the header; only now is it moved to the first chunk.
  if (r->iteration == 0) {
    r->cursor = r->block + headerSize(headerOf(object).alignment);
    r->iteration = 1;
  }
  const ChunkWalk c = walkChunk(r->block, uint64_t(r->cursor - r->block), end, headerOf(object).alignment, r->swap);
  if (c.stop != ChunkWalk::kChunk) {
    // Ends the walk on an error too: a damaged chunk is reported once, and the next call answers
    // not found.
    r->iteration = 2;
    return c.stop == ChunkWalk::kNoMore ? notFound() : qx::result(0x8000210A);
  }
  if (id) *id = c.id;
  if (size) *size = c.size;
  if (payload) *payload = const_cast<unsigned char*>(r->block + c.payload);
  // The last chunk is still returned with success. If the end is 64 and next is 64, only the state
  // changes, and the following call reports not found.
  if (c.next < end) r->cursor = r->block + c.next;
  else r->iteration = 2;
  return 0;
}

QxResult BinBlockReader_FindChunk(void* object, uint32_t id, void** payload, uint32_t* size) {
  BinBlockReader* r = self(object);
  clear(nullptr, size, payload);
  const uint64_t end = walkEnd(object);
  const uint64_t start = r->block && end ? headerSize(headerOf(object).alignment) : 0;
  // Without a block, or with an alignment that cannot be walked, both values are 0 and this test
  // catches it before the null pointer is used.
  if (end <= start) return notFound();
  // A direct call, not one through the slot: a class that replaces FindChunkIn does not change
  // this search.
  return BinBlockReader_FindChunkIn(object, r->block + start, size_t(end - start), id, payload, size);
}

QxResult BinBlockReader_FindChunkIn(void* object, const void* start, size_t length, uint32_t id, void** payload,
                                    uint32_t* size) {
  BinBlockReader* r = self(object);
  clear(nullptr, size, payload);
  if (!start) return nullArgument();
  const auto* base = static_cast<const unsigned char*>(start);
  // A range must lie inside the block the reader was given.
  if (r->block && !rangeInside(r->block, r->length, base, length)) return nullArgument();
  // With no block there is no header to ask, so the range is walked with alignment 4 and in host
  // order, as construct left swap at 0.
  const uint32_t alignment = r->block ? headerOf(object).alignment : 4;
  if (!validAlignment(alignment)) return notFound();
  const ChunkWalk c = findChunk(base, length, id, alignment, r->swap);
  if (c.stop == ChunkWalk::kNoMore) return notFound();
  if (c.stop == ChunkWalk::kCrossesEnd) return qx::result(0x8000210A);
  // The offset counts from the start the caller passed, not from the block.
  if (payload) *payload = const_cast<unsigned char*>(base + c.payload);
  if (size) *size = c.size;
  return 0;
}

}  // extern "C"
