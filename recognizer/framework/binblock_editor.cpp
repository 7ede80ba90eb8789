// BinBlockEditor: builds a new binary block or extends an existing one,
// either keeping its chunks apart until Finish (mode 0) or writing them into
// one buffer (mode 1).
#include <cstring>

#include "recognizer/framework/binblock_layout.h"
#include "runtime/qx_heap.h"

namespace {

using namespace binblock;

// Collects chunks as a linked list of records and holds the header words in host order until
// Finish turns both into a block. The constructors choose the mode: payloads lying apart from each
// other, or payloads placed straight into one buffer behind space left for the header and the
// chunk heads. Each constructor runs construct first, which puts the fields into an empty state
// that Term can handle. AddChunk hands out a payload address for the caller to fill before Finish.
// FindChunk and GetHeader answer from the records and words, so they also work on an unfinished
// block.
constexpr uint32_t kApart = 0, kOneBuffer = 1;
// The header's size field and the size Finish hands out are 32 bits wide, so totals are summed in
// 64 bits and checked against this.
constexpr uint64_t kMaxBlock = 0xFFFFFFFFu;

BinBlockEditor* self(void* object) { return static_cast<BinBlockEditor*>(object); }

// Answered not only when the heap fails but also when a chunk does not fit the one buffer or a
// block would pass kMaxBlock.
QxResult outOfMemory() { return qx::result(0x8000200A); }
QxResult wrongMode() { return qx::result(0x8000210E); }

QxResult construct(void* object, uint32_t alignment, uint32_t type, int foreignOrder, uint32_t charWidth,
                   uint32_t platform, uint32_t version);

// The records keep the order of adding. In one buffer that is also the order of the payloads in
// memory.
void append(BinBlockEditor* e, BinBlockChunkRecord* c) {
  c->next = nullptr;
  if (e->last) e->last->next = c;
  else e->first = c;
  e->last = c;
}

// Bit 0 of owned tells Term and RemoveChunk to free the payload along with its record; 0 means it
// lies in a buffer or block that is not the record's to free.
BinBlockChunkRecord* newRecord(uint32_t id, uint32_t size, unsigned char* payload, uint32_t owned) {
  auto* c = static_cast<BinBlockChunkRecord*>(OOC_Alloc(sizeof(BinBlockChunkRecord)));
  if (c) *c = {id, size, payload, owned, nullptr};
  return c;
}

}  // namespace

extern "C" {

// The inherited getters such as GetType read the reader part, whose header pointer stays null
// until Finish, or until ConBlock without extra room, sets it; up to then they answer zeros.
// HasChunk goes through the FindChunk slot and so sees the records at once.
constexpr BinBlockEditorClass BinBlockEditor_Class = {
    {sizeof(BinBlockEditor), &BinBlockReader_Class.desc, "BinBlockEditor"},
    ooc::heapSlotsWithTerm(BinBlockEditor_Term),
    readerSlotsWith(BinBlockEditor_FindChunk, BinBlockEditor_GetHeader),
    {BinBlockEditor_AddChunk, BinBlockEditor_AddChunkRest, BinBlockEditor_RemoveChunk, BinBlockEditor_Finish}};

const ClassDescriptor* BinBlockEditor_GetClass(void) { return &BinBlockEditor_Class.desc; }

QxResult BinBlockEditor_ConBuffer(void* object, void* buffer, uint32_t bufferSize, uint32_t alignment, uint32_t type,
                                  uint32_t version) {
  return BinBlockEditor_ConBufferEx(object, buffer, bufferSize, alignment, type, 0, 2, 1, version);
}

QxResult BinBlockEditor_ConBufferEx(void* object, void* buffer, uint32_t bufferSize, uint32_t alignment,
                                    uint32_t type, int foreignOrder, uint32_t charWidth, uint32_t platform,
                                    uint32_t version) {
  QxResult r = construct(object, alignment, type, foreignOrder, charWidth, platform, version);
  if (r != 0) return r;
  BinBlockEditor* e = self(object);
  // The space for the aligned header is set aside first: 24 bytes at alignment 4, 32 at alignment
  // 16.
  if (!buffer || bufferSize < e->headerSize) return qx::result(0x80002006);
  e->mode = kOneBuffer;
  // Keeps Finish from reallocating the buffer and Term from freeing it.
  e->callerOwned = 1;
  e->buffer = static_cast<unsigned char*>(buffer);
  e->writePos = e->buffer + e->headerSize;
  e->bufferEnd = e->buffer + bufferSize;
  return 0;
}

QxResult BinBlockEditor_ConNew(void* object, uint32_t initialSize, uint32_t alignment, uint32_t type,
                               uint32_t version) {
  return BinBlockEditor_ConNewEx(object, initialSize, alignment, type, 0, 2, 1, version);
}

QxResult BinBlockEditor_ConNewEx(void* object, uint32_t initialSize, uint32_t alignment, uint32_t type,
                                 int foreignOrder, uint32_t charWidth, uint32_t platform, uint32_t version) {
  QxResult r = construct(object, alignment, type, foreignOrder, charWidth, platform, version);
  if (r != 0) return r;
  // Without an initial size the editor stays in the apart mode that construct set.
  if (initialSize == 0) return 0;
  BinBlockEditor* e = self(object);
  // initialSize has to cover chunk heads and padding as well as payloads; only the header is added
  // here. With 20 at alignment 4 the buffer takes 24 + 20 = 44 bytes, which one chunk of 12
  // payload bytes (8 + 12) fills.
  const uint64_t bytes = e->headerSize + roundUp(initialSize, alignment);
  if (bytes > kMaxBlock) return outOfMemory();
  e->buffer = static_cast<unsigned char*>(heap_Alloc(OOC_GetHeap(), size_t(bytes)));
  if (!e->buffer) return outOfMemory();
  e->mode = kOneBuffer;
  e->writePos = e->buffer + e->headerSize;
  e->bufferEnd = e->buffer + bytes;
  return 0;
}

// Takes over the chunks of an existing block. Without extra room the records point into that
// block, which must then outlive their use; with extra room everything moves into a new buffer
// that AddChunk can go on filling.
static QxResult conBlock(void* object, const void* block, size_t length, uint32_t extraRoom,
                         uint32_t newAlignment) {
  BinBlockReader source;
  // This reader only serves to check the header and that the chunk area fits into length, so the
  // walk below stays inside the block.
  QxResult r = BinBlockReader_Con(&source, block, length);
  if (r != 0) return r;
  const auto* bytes = static_cast<const unsigned char*>(block);
  const BinBlockHeader h = hostHeader(bytes);
  const uint32_t alignment = newAlignment ? newAlignment : h.alignment;
  if (!validAlignment(alignment)) return qx::result(0x80002012);
  BinBlockEditor* e = self(object);
  // The marker is kept, so a block in foreign byte order is also finished in that order. The size
  // stays 0 until Finish.
  e->words = BinBlockHeader{h.type, h.version, 0, uint16_t(alignment), h.marker, h.charWidth, h.platform};
  e->chunkHeadSize = uint32_t(chunkHeadSize(alignment));
  e->headerSize = uint32_t(headerSize(alignment));
  const bool swap = h.marker != kMarker;

  // The chunks, read with the block's own alignment, must end exactly at
  // the end of its chunk area.
  const uint64_t end = chunkAreaEnd(h);
  uint64_t pos = headerSize(h.alignment);
  while (pos != end) {
    const ChunkStep c = chunkAt(bytes, pos, end, h.alignment, swap);
    // A rest too short for a chunk head and a last chunk whose padding would pass the end are both
    // refused, since pos could then never equal end.
    if (c.result != 0 || c.next > end) return crossesEnd();
    BinBlockChunkRecord* rec = newRecord(c.id, c.size, const_cast<unsigned char*>(bytes + c.payload), 0);
    if (!rec) return outOfMemory();
    append(e, rec);
    pos = c.next;
  }

  // Nothing is copied here and the mode stays apart, so chunks can still be added and removed. A
  // new alignment takes effect when Finish lays the chunks out.
  if (extraRoom == 0) {
    e->reader.block = e->reader.header = bytes;
    e->reader.swap = swap;
    e->reader.length = length;
    return 0;
  }
  const bool sameAlignment = alignment == h.alignment;
  // Another alignment changes the place of each chunk: 5 payload bytes take 8 + 8 = 16 bytes at
  // alignment 4, but 16 + 16 = 32 at alignment 16.
  const uint64_t content = sameAlignment ? roundUp(end, alignment) : e->headerSize + chunksSize(e->first, alignment);
  const uint64_t bytesNeeded = content + roundUp(extraRoom, alignment);
  if (bytesNeeded > kMaxBlock) return outOfMemory();
  auto* buffer = static_cast<unsigned char*>(heap_Alloc(OOC_GetHeap(), size_t(bytesNeeded)));
  if (!buffer) return outOfMemory();
  if (sameAlignment) {
    std::memcpy(buffer, bytes, size_t(end));
    std::memset(buffer + end, kPadByte, size_t(content - end));
    // The copy has the same layout, so each payload keeps its offset from the start.
    for (BinBlockChunkRecord* c = e->first; c; c = c->next) c->payload = buffer + (c->payload - bytes);
  } else {
    std::memset(buffer, 0, e->headerSize);
    layOutChunks(e->first, buffer, e->headerSize, alignment, swap);
  }
  e->mode = kOneBuffer;
  e->buffer = buffer;
  e->writePos = buffer + content;
  e->bufferEnd = buffer + bytesNeeded;
  return 0;
}

QxResult BinBlockEditor_ConBlock(void* object, const void* block, size_t length, uint32_t extraRoom,
                                 uint32_t newAlignment) {
  // Set up empty first; the block's header words replace the defaults.
  QxResult r = construct(object, 4, 0, 0, 2, 1, 0);
  if (r != 0) return r;
  r = conBlock(object, block, length, extraRoom, newAlignment);
  // A failed constructor releases what it took: its creator only frees the object.
  if (r != 0) BinBlockEditor_Term(object);
  return r;
}

QxResult BinBlockEditor_Term(void* object) {
  BinBlockEditor* e = self(object);
  for (BinBlockChunkRecord* c = e->first; c;) {
    // Read before the record is freed.
    BinBlockChunkRecord* next = c->next;
    if (c->owned & 1u) heap_Free(OOC_GetHeap(), c->payload);
    heap_Free(OOC_GetHeap(), c);
    c = next;
  }
  e->first = e->last = nullptr;
  // A buffer of the editor's own that no Finish handed out.
  if (e->mode == kOneBuffer && !e->callerOwned && e->buffer) heap_Free(OOC_GetHeap(), e->buffer);
  e->buffer = e->writePos = e->bufferEnd = nullptr;
  return BinBlockReader_Term(object);
}

// Answers the first record with the id, so a later duplicate stays hidden until the earlier one is
// removed.
QxResult BinBlockEditor_FindChunk(void* object, uint32_t id, void** payload, uint32_t* size) {
  if (payload) *payload = nullptr;
  if (size) *size = 0;
  for (const BinBlockChunkRecord* c = self(object)->first; c; c = c->next) {
    if (c->id == id) {
      if (payload) *payload = c->payload;
      if (size) *size = c->size;
      return 0;
    }
  }
  return qx::result(0x80002014);
}

// The words come in host order whatever the block's byte order, with size 0 before the first
// successful Finish.
QxResult BinBlockEditor_GetHeader(void* object, BinBlockHeader* out) {
  if (!out) return qx::result(0x80002006);
  *out = self(object)->words;
  return 0;
}

QxResult BinBlockEditor_AddChunk(void* object, uint32_t id, void** payload, uint32_t size) {
  BinBlockEditor* e = self(object);
  if (payload) *payload = nullptr;
  if (e->mode != kApart && e->mode != kOneBuffer) return wrongMode();
  const uint32_t alignment = e->words.alignment;
  // The record is taken first and freed again on failure, so a refused chunk leaves the list and
  // writePos as they were.
  BinBlockChunkRecord* c = newRecord(id, size, nullptr, 0);
  if (!c) return outOfMemory();
  if (e->mode == kOneBuffer) {
    const uint64_t room = uint64_t(e->bufferEnd - e->writePos);
    // At alignment 4 a payload of 5 bytes needs 8 + 8 = 16: the head space, the payload and 3 pad
    // bytes. The head itself is written by Finish.
    const uint64_t needed = e->chunkHeadSize + roundUp(size, alignment);
    if (needed > room) {
      heap_Free(OOC_GetHeap(), c);
      return outOfMemory();
    }
    c->payload = e->writePos + e->chunkHeadSize;
    e->writePos += needed;
    std::memset(c->payload + size, kPadByte, size_t(e->writePos - (c->payload + size)));
  } else {
    c->payload = static_cast<unsigned char*>(heap_Alloc(OOC_GetHeap(), size));
    if (!c->payload) {
      heap_Free(OOC_GetHeap(), c);
      return outOfMemory();
    }
    c->owned = 1;
  }
  append(e, c);
  if (payload) *payload = c->payload;
  return 0;
}

// Gives all the space left in the buffer to one chunk. Later adds then find no room.
QxResult BinBlockEditor_AddChunkRest(void* object, uint32_t id, void** payload, uint32_t* size) {
  BinBlockEditor* e = self(object);
  if (payload) *payload = nullptr;
  if (size) *size = 0;
  if (e->mode != kOneBuffer) return wrongMode();
  // Without room for the head, start would lie past bufferEnd and the size below would wrap. In a
  // fresh 100-byte buffer at alignment 4 the payload starts at 24 + 8 = 32 and gets 68 bytes.
  if (uint64_t(e->bufferEnd - e->writePos) < e->chunkHeadSize) return outOfMemory();
  unsigned char* start = e->writePos + e->chunkHeadSize;
  BinBlockChunkRecord* c = newRecord(id, uint32_t(e->bufferEnd - start), start, 0);
  if (!c) return outOfMemory();
  append(e, c);
  e->writePos = e->bufferEnd;
  if (payload) *payload = c->payload;
  if (size) *size = c->size;
  return 0;
}

QxResult BinBlockEditor_RemoveChunk(void* object, uint32_t id) {
  BinBlockEditor* e = self(object);
  // In one buffer a removed chunk would leave a gap that the heads written
  // by Finish could not describe.
  if (e->mode != kApart) return wrongMode();
  BinBlockChunkRecord* prev = nullptr;
  // Only the first record with the id goes; prev is needed to close the list around it.
  for (BinBlockChunkRecord* c = e->first; c; prev = c, c = c->next) {
    if (c->id != id) continue;
    if (prev) prev->next = c->next;
    else e->first = c->next;
    // Removing the only chunk leaves both first and last null, the empty state append expects.
    if (e->last == c) e->last = prev;
    if (c->owned & 1u) heap_Free(OOC_GetHeap(), c->payload);
    heap_Free(OOC_GetHeap(), c);
    return 0;
  }
  return qx::result(0x80002014);
}

}  // extern "C"

namespace {

// Shared start of the constructors. The fields and the class are set before the alignment is
// judged, so an object refused for its alignment is still in a consistent empty state.
QxResult construct(void* object, uint32_t alignment, uint32_t type, int foreignOrder, uint32_t charWidth,
                   uint32_t platform, uint32_t version) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  BinBlockEditor* e = self(object);
  e->reader.block = e->reader.header = e->reader.cursor = nullptr;
  e->reader.swap = 0;
  e->reader.length = 0;
  e->mode = kApart;
  e->first = e->last = nullptr;
  e->buffer = e->writePos = e->bufferEnd = nullptr;
  e->callerOwned = 0;
  e->words = BinBlockHeader{type, version, 0, uint16_t(alignment), foreignOrder ? kForeignMarker : kMarker,
                            charWidth, platform};
  e->chunkHeadSize = e->headerSize = 0;
  ooc::setClass(object, &BinBlockEditor_Class);
  // The sizes below round by masking, which works only for a power of two. The limit of 0xFFFF
  // also ensures that the 16-bit header field holds the alignment in full.
  if (!validAlignment(alignment)) return qx::result(0x80002012);
  e->chunkHeadSize = uint32_t(chunkHeadSize(alignment));
  e->headerSize = uint32_t(headerSize(alignment));
  return 0;
}

}  // namespace
