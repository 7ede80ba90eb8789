// BinBlockEditor of the older framework variant: chunks are written one
// after another into a single buffer, their heads at once and the header at
// Finish.
#include <cstring>

#include "recognizer/ce5/framework/binblock.h"
#include "runtime/qx_edition.h"

namespace {

using namespace binblock;

// Builds a binary block inside one buffer that never grows, taken from the caller or allocated on
// the object's heap. Construction leaves room for the header, each added chunk moves writePos
// forward, and Finish writes the header and points the inherited reader fields at the result.
// Until then the header lives only in words, which also supplies the alignment and byte order for
// each chunk head. The callerOwned flag decides whether Term frees the buffer.
BinBlockEditorClass g_editorClass;

// Finish stores and returns the size in 32 bits, so a larger buffer is refused before it is
// allocated.
constexpr uint64_t kMaxBlock = 0xFFFFFFFFu;

BinBlockEditor* self(void* object) { return static_cast<BinBlockEditor*>(object); }

QxResult outOfMemory() { return qx::result(0x8000200A); }
QxResult wrongKind() { return qx::result(0x8000210E); }

// The fields are set before the alignment is checked, so an object whose construction fails there
// still has a null buffer and Term finds nothing to free.
QxResult construct(void* object, uint32_t alignment, uint32_t type, int foreignOrder, uint32_t charWidth,
                   uint32_t platform, uint32_t version) {
  QxResult r = BinBlockReader_ConEmpty(object);
  if (r & 0x80000000u) return r;
  // An instance size of 0 marks a descriptor that has not been filled yet, so the setup runs for
  // the first editor only.
  if (g_editorClass.reader.object.instanceSize == 0) BinBlockEditor_InitClass(object);
  ooc5::setClass(object, &g_editorClass);
  BinBlockEditor* e = self(object);
  e->words = BinBlockHeader{type, version, 0, uint16_t(alignment), foreignOrder ? kForeignMarker : kMarker,
                            charWidth, platform};
  e->buffer = e->writePos = e->bufferEnd = e->lastChunk = nullptr;
  e->callerOwned = 0;
  if (!validAlignment(alignment)) return qx::result(0x80002012);
  return 0;
}

// The marker is kept as it will be stored, so comparing it with the host's marker tells whether
// numbers must be swapped on writing.
bool swapOf(const BinBlockEditor* e) { return e->words.marker != kMarker; }
uint32_t alignmentOf(const BinBlockEditor* e) { return e->words.alignment; }

}  // namespace

extern "C" {

const BinBlockEditorClass* BinBlockEditor_GetClass(void) { return &g_editorClass; }

void BinBlockEditor_InitClass(void* object) {
  ooc5::beginSetup(&g_editorClass, sizeof g_editorClass, object, sizeof(BinBlockReaderClass), sizeof(BinBlockEditor),
                   "BinBlockEditor", BinBlockEditor_Term);
  // These two reader slots are replaced because the reader's versions work on reader.block, which
  // stays null until Finish.
  g_editorClass.reader.reader.GetHeader = BinBlockEditor_GetHeader;
  g_editorClass.reader.reader.FindChunk = BinBlockEditor_FindChunk;
  g_editorClass.editor.Finish = BinBlockEditor_Finish;
  g_editorClass.editor.AddChunkRest = BinBlockEditor_AddChunkRest;
  g_editorClass.editor.AddChunk = BinBlockEditor_AddChunk;
  g_editorClass.editor.RemoveChunk = BinBlockEditor_RemoveChunk;
}

QxResult BinBlockEditor_ConBuffer(void* object, void* buffer, uint32_t bufferSize, uint32_t alignment, uint32_t type,
                                  uint32_t version) {
  return BinBlockEditor_ConBufferEx(object, buffer, bufferSize, alignment, type, 0, 2, QOLM_BINBLOCK_PLATFORM,
                                    version);
}

QxResult BinBlockEditor_ConBufferEx(void* object, void* buffer, uint32_t bufferSize, uint32_t alignment,
                                    uint32_t type, int foreignOrder, uint32_t charWidth, uint32_t platform,
                                    uint32_t version) {
  QxResult r = construct(object, alignment, type, foreignOrder, charWidth, platform, version);
  if (r != 0) return r;
  BinBlockEditor* e = self(object);
  // A buffer of exactly the header size is accepted and can be finished as a block without chunks.
  if (!buffer || bufferSize < headerSize(alignment)) return qx::result(0x80002006);
  // Set only once the buffer has passed the check; from here on Term leaves the memory to the
  // caller.
  e->callerOwned = 1;
  e->buffer = static_cast<unsigned char*>(buffer);
  e->writePos = e->buffer + headerSize(alignment);
  e->bufferEnd = e->buffer + bufferSize;
  return 0;
}

QxResult BinBlockEditor_ConNew(void* object, uint32_t initialSize, uint32_t alignment, uint32_t type,
                               uint32_t version) {
  return BinBlockEditor_ConNewEx(object, initialSize, alignment, type, 0, 2, QOLM_BINBLOCK_PLATFORM, version);
}

QxResult BinBlockEditor_ConNewEx(void* object, uint32_t initialSize, uint32_t alignment, uint32_t type,
                                 int foreignOrder, uint32_t charWidth, uint32_t platform, uint32_t version) {
  QxResult r = construct(object, alignment, type, foreignOrder, charWidth, platform, version);
  if (r != 0) return r;
  BinBlockEditor* e = self(object);
  // The requested size has to cover chunk heads and padding as well as payloads. It is rounded up
  // to the alignment: 10 bytes at alignment 4 become 12. The sum is held in 64 bits so that the
  // limit test sees the true value.
  const uint64_t bytes = headerSize(alignment) + roundUp(initialSize, alignment);
  if (bytes > kMaxBlock) return outOfMemory();
  e->buffer = static_cast<unsigned char*>(HeapObject_Alloc(object, size_t(bytes)));
  if (!e->buffer) return outOfMemory();
  e->writePos = e->buffer + headerSize(alignment);
  e->bufferEnd = e->buffer + bytes;
  return 0;
}

QxResult BinBlockEditor_Term(void* object) {
  BinBlockEditor* e = self(object);
  // A buffer of the editor's own that no Finish handed out.
  if (!e->callerOwned && e->buffer) HeapObject_Free(object, e->buffer);
  // Cleared so that a second Term cannot free the buffer again. The free has to come before the
  // base Term because it goes through the object's heap.
  e->buffer = e->writePos = e->bufferEnd = e->lastChunk = nullptr;
  return BinBlockReader_Term(object);
}

// Works before Finish too, but the size field is still 0 then, since only Finish computes it.
QxResult BinBlockEditor_GetHeader(void* object, BinBlockHeader* out) {
  if (!out) return qx::result(0x80002006);
  *out = self(object)->words;
  return 0;
}

QxResult BinBlockEditor_FindChunk(void* object, uint32_t id, void** payload, uint32_t* size) {
  BinBlockEditor* e = self(object);
  if (payload) *payload = nullptr;
  if (size) *size = 0;
  if (!e->buffer) return qx::result(0x80002014);
  const uint64_t start = headerSize(alignmentOf(e));
  // Only the bytes between the header and writePos are searched, so the unwritten tail of the
  // buffer is never taken for a chunk.
  const ChunkWalk c = findChunk(e->buffer + start, uint64_t(e->writePos - e->buffer) - start, id, alignmentOf(e),
                                swapOf(e));
  if (c.stop != ChunkWalk::kChunk) return qx::result(0x80002014);
  // The payload offset found counts from the first chunk, not from the buffer, so the header size
  // is added back.
  if (payload) *payload = e->buffer + start + c.payload;
  if (size) *size = c.size;
  return 0;
}

// Reserves the chunk and hands out its payload address; the caller fills in the payload bytes
// afterwards.
QxResult BinBlockEditor_AddChunk(void* object, uint32_t id, void** payload, uint32_t size) {
  BinBlockEditor* e = self(object);
  if (payload) *payload = nullptr;
  if (!e->buffer) return outOfMemory();
  const uint32_t alignment = alignmentOf(e);
  const uint64_t needed = chunkBytes(size, alignment);
  // Tested before anything is written, so a chunk that does not fit leaves the block as it was and
  // a smaller one can still be added.
  if (needed > uint64_t(e->bufferEnd - e->writePos)) return outOfMemory();
  storeChunkHead(e->writePos, id, size, alignment, swapOf(e));
  unsigned char* data = e->writePos + chunkHeadSize(alignment);
  std::memset(data + size, kPadByte, size_t(needed - chunkHeadSize(alignment) - size));
  // Must be taken before writePos moves on: RemoveChunk sets writePos back to this head.
  e->lastChunk = e->writePos;
  e->writePos += needed;
  if (payload) *payload = data;
  return 0;
}

QxResult BinBlockEditor_AddChunkRest(void* object, uint32_t id, void** payload, uint32_t* size) {
  BinBlockEditor* e = self(object);
  if (payload) *payload = nullptr;
  if (size) *size = 0;
  if (!e->callerOwned || !e->buffer) return wrongKind();
  const uint32_t alignment = alignmentOf(e);
  const uint64_t room = uint64_t(e->bufferEnd - e->writePos);
  if (room < chunkHeadSize(alignment)) return outOfMemory();
  // The payload is whole multiples of the alignment, so that the block ends
  // on its alignment too.
  const uint64_t rest = (room - chunkHeadSize(alignment)) & ~uint64_t(alignment - 1);
  // With alignment 4 and 30 bytes behind the head, rest is 28; the last 2 bytes stay outside the
  // block and Finish does not count them. If only the head fits, the chunk is added with an empty
  // payload.
  storeChunkHead(e->writePos, id, uint32_t(rest), alignment, swapOf(e));
  e->lastChunk = e->writePos;
  if (payload) *payload = e->writePos + chunkHeadSize(alignment);
  if (size) *size = uint32_t(rest);
  e->writePos += chunkHeadSize(alignment) + rest;
  return 0;
}

// Undoes a single step. lastChunk becomes null, so a second removal fails until another chunk is
// added. The old bytes remain in the buffer until they are overwritten.
QxResult BinBlockEditor_RemoveChunk(void* object, uint32_t id) {
  BinBlockEditor* e = self(object);
  if (!e->lastChunk || load32(e->lastChunk, swapOf(e)) != id) return wrongKind();
  e->writePos = e->lastChunk;
  e->lastChunk = nullptr;
  return 0;
}

QxResult BinBlockEditor_Finish(void* object, void** block, uint32_t* size) {
  BinBlockEditor* e = self(object);
  if (block) *block = nullptr;
  if (size) *size = 0;
  if (!e->buffer) return outOfMemory();
  const uint64_t total = uint64_t(e->writePos - e->buffer);
  const uint64_t header = headerSize(alignmentOf(e));
  // For a header that headerless accepts, the stored size leaves the header out: if it took 32 of
  // 100 bytes, 68 would be stored, otherwise 100. The size output gives all 100 in both cases.
  e->words.size = uint32_t(total - (headerless(e->words) ? header : 0));
  storeHeader(e->buffer, e->words);
  // Alignment can make the header area longer than the header's own fields; the gap is zeroed so
  // that no leftover buffer contents end up in the block.
  std::memset(e->buffer + kBinBlockHeaderBytes, 0, size_t(header - kBinBlockHeaderBytes));
  // The editor reads the finished block from now on; a buffer of its own is
  // the caller's.
  e->callerOwned = 1;
  // Makes the inherited walk and size functions work on this block. The length is the written
  // part, not the whole buffer. A chunk added later is covered by the header and by these fields
  // only after another Finish.
  e->reader.block = e->reader.cursor = e->buffer;
  e->reader.swap = swapOf(e);
  e->reader.iteration = 0;
  e->reader.length = size_t(total);
  if (block) *block = e->buffer;
  if (size) *size = uint32_t(total);
  return 0;
}

}  // extern "C"
