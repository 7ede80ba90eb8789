// RecObject's context blobs: a copy of the attached context's blob, its
// image in the engine's compact form, with the engine's search network
// added as chunk 0x200.
#include <cstring>

#include "recognizer/api/context/ctx_object.h"
#include "recognizer/api/recognizer/rec_parts.h"
#include "recognizer/framework/binblock.h"
#include "runtime/qx_heap.h"

using recobject::self;

namespace {

constexpr uint32_t kNoNetworkStatus = 18;
// The sizing call and the writing call have to pass the same flags, or the space reserved for the
// image would not match what is written into it.
constexpr uint32_t kKeepEntryFlags = 1;

// How the copy is written: the context's own format or an explicit one,
// on the heap or into the caller's buffer.
struct Format {
  // When false, the other three fields are ignored: the context writes its blob through GetBlob
  // and the network is saved without swapping.
  bool explicitFormat;
  uint32_t byteOrder, charWidth, platform;
};

QxResult networkStatus(const RecObject* s, uint32_t status) {
  // Status 18 means a missing network only while the memory flag is clear; otherwise mapStatus
  // reports kNoMemory.
  if (status == kNoNetworkStatus && !s->engine->system.outOfMemory) return recobject::kNoNetwork;
  return recobject::mapStatus(s, status);
}

QxResult compactSize(void* image, uint32_t* size) {
  *size = 0;
  // A null target makes the call report only the size needed. A failure of the compaction is
  // answered as kNoNetwork.
  return ctxdata_CompactImage(image, nullptr, size, kKeepEntryFlags) == kCtxOk ? 0 : recobject::kNoNetwork;
}

// The copy's size: every chunk of the context's blob (the image compacted)
// and the network.
QxResult measure(BinBlockReader* reader, uint32_t networkSize, uint32_t* total) {
  BinBlockSizeCalc calc;
  QxResult r = BinBlockSizeCalc_Con(&calc, BinBlockReader_GetAlignment(reader));
  if (r != 0) return r;
  bool image = false;
  // The same reader is walked twice, here and in copyChunks, so each walk starts by rewinding it.
  BinBlockReader_Rewind(reader);
  uint32_t id = 0, size = 0;
  void* payload = nullptr;
  while (BinBlockReader_NextChunk(reader, &id, &size, &payload) == 0) {
    if (id == kCtxBlobChunkImage) {
      // The compacted size replaces the stored one before it is counted, so the total matches what
      // copyChunks will add.
      if ((r = compactSize(payload, &size)) != 0) return r;
      image = true;
    }
    BinBlockSizeCalc_AddChunk(&calc, size);
  }
  // A blob without an image chunk is refused here, before an editor is opened.
  if (!image) return recobject::kNoNetwork;
  BinBlockSizeCalc_AddChunk(&calc, networkSize);
  *total = BinBlockSizeCalc_GetTotalSize(&calc);
  return 0;
}

QxResult copyChunks(BinBlockReader* reader, BinBlockEditor* editor) {
  BinBlockReader_Rewind(reader);
  uint32_t id = 0, size = 0;
  void* payload = nullptr;
  while (BinBlockReader_NextChunk(reader, &id, &size, &payload) == 0) {
    uint32_t bytes = size;
    // The editor needs a chunk's size before it hands out the space, so the image is measured
    // again here and compacted straight into that space below.
    QxResult r = id == kCtxBlobChunkImage ? compactSize(payload, &bytes) : 0;
    void* into = nullptr;
    if (r == 0) r = BinBlockEditor_AddChunk(editor, id, &into, bytes);
    if (r != 0) return r;
    if (id != kCtxBlobChunkImage) {
      // An empty chunk is still added, but nothing is copied for it.
      if (bytes) std::memcpy(into, payload, bytes);
    } else if (ctxdata_CompactImage(payload, into, &bytes, kKeepEntryFlags) != kCtxOk) {
      return recobject::kNoNetwork;
    }
  }
  return 0;
}

QxResult openEditor(BinBlockEditor* editor, BinBlockReader* reader, const Format& f, void* buffer, uint32_t size,
                    uint32_t total) {
  const uint32_t alignment = BinBlockReader_GetAlignment(reader);
  const uint32_t type = BinBlockReader_GetType(reader), version = BinBlockReader_GetVersion(reader);
  // The editors that allocate take the size without the header: a total of 1000 with a header of
  // 24 asks for 976.
  const uint32_t chunks = total - BinBlockReader_GetHeaderSize(reader);
  if (buffer) return BinBlockEditor_ConBuffer(editor, buffer, size, alignment, type, version);
  if (!f.explicitFormat) return BinBlockEditor_ConNew(editor, chunks, alignment, type, version);
  return BinBlockEditor_ConNewEx(editor, chunks, alignment, type, f.byteOrder != 0, f.charWidth, f.platform,
                                 version);
}

// Builds the copy; `buffer` (with *size bytes) for the caller's storage, else a heap block in *blob.
QxResult build(RecObject* s, const Format& f, uint32_t includeNames, uint32_t includeValues, void* buffer,
               uint32_t* size, void** blob) {
  if (!s->context) return recobject::kWrongState;
  // The network is swapped only for an explicit format with a nonzero byte order, the same test
  // that openEditor passes on. Both SaveNetwork calls use this value.
  const bool swap = f.explicitFormat && f.byteOrder != 0;
  uint32_t networkSize = 0;
  // A null target asks for the network's size. This comes before the context's blob is fetched, so
  // a failure here has nothing to give back.
  QxResult r = networkStatus(s, asrspill_SaveNetwork(s->engine, nullptr, &networkSize, swap));
  if (r != 0) return r;
  const CtxIface& ctx = recobject::ctx(s);
  void* ctxObj = recobject::ctxObject(s);
  void* source = nullptr;
  uint32_t sourceSize = 0;
  r = f.explicitFormat
          ? ctx.GetBlobEx(ctxObj, f.byteOrder, f.charWidth, f.platform, includeNames, includeValues, &source,
                          &sourceSize)
          : ctx.GetBlob(ctxObj, includeNames, includeValues, &source, &sourceSize);
  if (r != 0) return r;
  // From here on the source blob is held, so the steps below chain on r instead of returning, and
  // all paths reach the Term and FreeBlob calls at the end.
  BinBlockReader reader;
  r = BinBlockReader_Con(&reader, source, sourceSize);
  uint32_t total = 0;
  if (r == 0) r = measure(&reader, networkSize, &total);
  // Only callers that pass no blob pointer can ask for the size alone. A buffer with *size 0 gets
  // the size and success; a buffer of 10 bytes for a copy of 500 gets kBufferTooSmall.
  const bool sizeOnly = blob == nullptr && (!buffer || *size == 0);
  if (r == 0 && !sizeOnly && buffer && *size < total) r = recobject::kBufferTooSmall;
  if (r == 0 && !sizeOnly) {
    BinBlockEditor editor;
    r = openEditor(&editor, &reader, f, buffer, buffer ? *size : 0, total);
    if (r == 0) r = copyChunks(&reader, &editor);
    void* network = nullptr;
    if (r == 0) r = BinBlockEditor_AddChunk(&editor, kCtxBlobChunkNetwork, &network, networkSize);
    // The second SaveNetwork call gets its own copy of the size, already reserved as the chunk's
    // length.
    uint32_t written = networkSize;
    if (r == 0) r = networkStatus(s, asrspill_SaveNetwork(s->engine, network, &written, swap));
    void* block = nullptr;
    uint32_t blockSize = 0;
    if (r == 0) r = BinBlockEditor_Finish(&editor, &block, &blockSize);
    BinBlockEditor_Term(&editor);
    if (r == 0) {
      if (blob) *blob = block;
      // The finished block's size replaces the measured one, so the caller is told what was really
      // produced.
      total = blockSize;
    } else if (block && !buffer) {
      // Only a block the editor allocated is freed on failure; the caller's buffer stays the
      // caller's.
      heap_Free(OOC_GetHeap(), block);
    }
  }
  // The reader works on the source blob, so it is closed before the context takes the blob back.
  BinBlockReader_Term(&reader);
  ctx.FreeBlob(ctxObj, source);
  // The size is also stored when the buffer was too small, so the caller can allocate that much
  // and call again.
  if (r == 0 || r == recobject::kBufferTooSmall) *size = total;
  return r;
}

}  // namespace

extern "C" {

QxResult RecObject_GetContextBlob(void* object, uint32_t includeNames, uint32_t includeValues, void** blob,
                                  uint32_t* size) {
  if (!blob || !size) return recobject::kBadArgument;
  *blob = nullptr;
  return build(self(object), Format{false, 0, 0, 0}, includeNames, includeValues, nullptr, size, blob);
}

QxResult RecObject_GetContextBlobEx(void* object, uint32_t, uint32_t byteOrder, uint32_t charWidth,
                                    uint32_t platform, uint32_t includeNames, uint32_t includeValues, void** blob,
                                    uint32_t* size) {
  if (!blob || !size) return recobject::kBadArgument;
  *blob = nullptr;
  return build(self(object), Format{true, byteOrder, charWidth, platform}, includeNames, includeValues, nullptr, size,
               blob);
}

QxResult RecObject_GetContextBlobV(void* object, uint32_t includeNames, uint32_t includeValues, void* buffer,
                                   uint32_t* size) {
  if (!size) return recobject::kBadArgument;
  // The null blob pointer is what lets build treat a null buffer or a size of 0 as a question for
  // the size.
  return build(self(object), Format{false, 0, 0, 0}, includeNames, includeValues, buffer, size, nullptr);
}

QxResult RecObject_FreeContextBlob(void*, void* blob) {
  heap_Free(OOC_GetHeap(), blob);
  return 0;
}

}  // extern "C"
