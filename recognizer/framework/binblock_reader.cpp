// BinBlockReader: reads a binary block in memory, in either byte order.
#include "recognizer/framework/binblock_layout.h"

namespace binblock {
// Checks a block's header once in Con and then walks its chunks in place, handing out pointers
// into the caller's memory instead of copies. The header is converted to host order anew for each
// query, while the swap flag found by Con steers the reading of chunk heads. Chunks are reached
// either one after another, with Rewind before the first NextChunk, or by id, where FindChunk
// passes the whole chunk area to FindChunkIn. The block has to stay in place as long as the reader
// or a payload pointer is used.
QxResult notFound() { return qx::result(0x80003654); }
QxResult crossesEnd() { return qx::result(0x8000210A); }
}  // namespace binblock

namespace {

using namespace binblock;

BinBlockReader* self(void* object) { return static_cast<BinBlockReader*>(object); }

// Without a header, as after a failed Con, the fields are all zero, and so are the answers of the
// getters built on this.
BinBlockHeader headerOf(void* object) {
  const BinBlockReader* r = self(object);
  if (!r->header) return BinBlockHeader{};
  return hostHeader(r->header);
}

// Offset of the end from the block's start, so the header counts even for the kind whose stored
// size leaves it out.
uint64_t endOf(void* object) {
  if (!self(object)->header) return 0;
  return chunkAreaEnd(headerOf(object));
}

// Callers may pass null for results they don't want.
void clear(uint32_t* id, uint32_t* size, void** payload) {
  if (id) *id = 0;
  if (size) *size = 0;
  if (payload) *payload = nullptr;
}

}  // namespace

extern "C" {

constexpr BinBlockReaderClass BinBlockReader_Class = {
    {sizeof(BinBlockReader), &HeapObject_Class.desc, "BinBlockReader"},
    ooc::heapSlotsWithTerm(BinBlockReader_Term),
    readerSlotsWith(BinBlockReader_FindChunk, BinBlockReader_GetHeader)};

const ClassDescriptor* BinBlockReader_GetClass(void) { return &BinBlockReader_Class.desc; }

QxResult BinBlockReader_Con(void* object, const void* block, size_t length) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  BinBlockReader* reader = self(object);
  reader->block = reader->header = nullptr;
  reader->swap = 0;
  reader->cursor = nullptr;
  reader->length = 0;
  ooc::setClass(object, &BinBlockReader_Class);
  // hostHeader copies 24 bytes, so the length must be known to cover them first.
  if (!block || length < kBinBlockHeaderBytes) return qx::result(0x80002006);
  const auto* bytes = static_cast<const unsigned char*>(block);
  const BinBlockHeader h = hostHeader(bytes);
  if (h.platform > 1) return qx::result(0x8000210B);
  // Has to come before headerSize and chunkAreaEnd, whose rounding needs a power of two.
  if (!validAlignment(h.alignment)) return qx::result(0x80002012);
  const uint64_t end = chunkAreaEnd(h);
  // The chunk area may be empty but must not start past its end, and the block may be shorter than
  // length. A headerless block with stored size 40 at alignment 4 ends at 64 and so needs a length
  // of at least 64.
  if (end < headerSize(h.alignment) || end > length) return qx::result(0x80002106);
  reader->block = reader->header = bytes;
  reader->swap = h.marker != kMarker;
  reader->length = length;
  return 0;
}

QxResult BinBlockReader_Term(void* object) { return HeapObject_Term(object); }

// Calls through the slot, so a derived class searches in its own way. A walk stopped by a chunk
// that crosses the end also counts as not found.
int BinBlockReader_HasChunk(void* object, uint32_t id) {
  void* payload;
  uint32_t size;
  return readerSlots(object).FindChunk(object, id, &payload, &size) == 0;
}

uint32_t BinBlockReader_GetSize(void* object) { return uint32_t(endOf(object)); }

uint32_t BinBlockReader_GetHeaderSize(void* object) {
  if (!self(object)->header) return 0;
  return uint32_t(headerSize(headerOf(object).alignment));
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

// Con leaves the cursor null, so this must run before the first NextChunk.
QxResult BinBlockReader_Rewind(void* object) {
  BinBlockReader* r = self(object);
  r->cursor = r->header ? r->block + headerSize(headerOf(object).alignment) : nullptr;
  return 0;
}

QxResult BinBlockReader_NextChunk(void* object, uint32_t* id, uint32_t* size, void** payload) {
  BinBlockReader* r = self(object);
  clear(id, size, payload);
  if (!r->cursor || !r->header) return notFound();
  const BinBlockHeader h = headerOf(object);
  const ChunkStep c = chunkAt(r->block, uint64_t(r->cursor - r->block), chunkAreaEnd(h), h.alignment, r->swap);
  if (c.result != 0) {
    // Ends the walk for good: after the last chunk or a damaged one, further calls answer notFound
    // until Rewind.
    r->cursor = nullptr;
    return c.result;
  }
  if (id) *id = c.id;
  if (size) *size = c.size;
  if (payload) *payload = const_cast<unsigned char*>(r->block + c.payload);
  const uint64_t end = chunkAreaEnd(h);
  // The last payload may lack its padding, which puts next past the end. With alignment 4, a head
  // at 24 and 5 payload bytes at 32, the area can end at 37 while next is 40. The first test keeps
  // the subtraction from wrapping.
  r->cursor = c.next <= end && end - c.next >= kBinBlockChunkHeadBytes ? r->block + c.next : nullptr;
  return 0;
}

QxResult BinBlockReader_FindChunk(void* object, uint32_t id, void** payload, uint32_t* size) {
  BinBlockReader* r = self(object);
  clear(nullptr, size, payload);
  if (!r->header) return notFound();
  const BinBlockHeader h = headerOf(object);
  const uint64_t start = headerSize(h.alignment);
  // Con made sure that the area's end is not before start, so the length cannot wrap.
  return BinBlockReader_FindChunkIn(object, r->block + start, size_t(chunkAreaEnd(h) - start), id, payload, size);
}

// Searches a run of chunks that begins at start. Offsets and alignment count from there, not from
// the block's start.
QxResult BinBlockReader_FindChunkIn(void* object, const void* start, size_t length, uint32_t id, void** payload,
                                    uint32_t* size) {
  BinBlockReader* r = self(object);
  clear(nullptr, size, payload);
  if (!start) return qx::result(0x80002006);
  const auto* base = static_cast<const unsigned char*>(start);
  // A range must lie inside the block the reader was given.
  if (r->block && !rangeInside(r->block, r->length, base, length)) return qx::result(0x80002006);
  const uint32_t alignment = r->header ? headerOf(object).alignment : 4;
  // The first chunk with the id wins. A chunk crossing the end stops the search only if it comes
  // before the match.
  const ChunkWalk c = findChunk(base, length, id, alignment, r->swap);
  if (c.stop == ChunkWalk::kNoMore) return notFound();
  if (c.stop == ChunkWalk::kCrossesEnd) return crossesEnd();
  if (payload) *payload = const_cast<unsigned char*>(base + c.payload);
  if (size) *size = c.size;
  return 0;
}

// Fails without a header, unlike the single getters, which answer zeros.
QxResult BinBlockReader_GetHeader(void* object, BinBlockHeader* out) {
  if (!out) return qx::result(0x80002006);
  if (!self(object)->header) return qx::result(0x80002006);
  *out = headerOf(object);
  return 0;
}

}  // extern "C"
