// CtxBufObject_Con: a buffer context loaded from context blobs. Each blob's
// chunks are checked against the blob's length and its image against the
// chunk before anything is read from them.
#include <cstring>
#include <string>

#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/framework/binblock.h"
#include "runtime/qx_heap.h"

using ctxbuf::self;

namespace {

using Traits = std::char_traits<char16_t>;

// What one blob holds, checked.
struct BlobParts {
  // load takes its array of these from heap_Calloc, so the initialisers here do not run there: the
  // empty state of a field added later must be all zero bytes. The pointers lead into the caller's
  // blob and own nothing.
  void* image = nullptr;
  uint32_t imageSize = 0;  // the image's size word
  uint32_t entries = 0;
  const unsigned char* names = nullptr;  // entries NUL-terminated UTF-16 texts
  const unsigned char* values = nullptr;  // entries u32
  const void* network = nullptr;          // chunk 0x200
  bool hasNames = false, hasValues = false;
};

bool aligned(const void* p, size_t a) { return reinterpret_cast<uintptr_t>(p) % a == 0; }

// The image of chunk 0: its layout must hold inside the chunk.
QxResult checkImage(HeapHandle heap, void* image, uint32_t chunkSize, BlobParts* parts) {
  CtxContextHandle* probe = nullptr;
  // The layout check is left to the engine: a throwaway context is created over the chunk and
  // destroyed again. The size and entry count are read only once that has succeeded.
  const uint32_t c = ctxdata_ContextCreate(heap, image, chunkSize, nullptr, &probe);
  // Kept apart from the other statuses, so that a full heap is not reported as a bad blob.
  if (c == kCtxOutOfMemory) return ctxbuf::kNoMemory;
  if (c != kCtxOk) return ctxbuf::kBadRecord;
  ctxdata_ContextDestroy(probe);
  ContextImageAccessor accessor;
  ctxdata_InitImageAccessor(&accessor);
  accessor.image = image;
  parts->image = image;
  // This size word, not the chunk length, decides how many bytes load and merge copy later.
  parts->imageSize = ctxdata_ImageGetSize(&accessor);
  parts->entries = ctxdata_ImageGetEntryCount(&accessor);
  return 0;
}

// The names chunk holds one NUL-terminated text per entry.
bool namesFit(const unsigned char* names, uint32_t bytes, uint32_t entries) {
  if (!aligned(names, alignof(char16_t))) return false;
  const auto* text = reinterpret_cast<const char16_t*>(names);
  // An odd last byte is dropped: 7 bytes give 3 units.
  const size_t units = bytes / 2;
  size_t at = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    while (at < units && text[at]) ++at;
    // The chunk ended before this entry's NUL. With the units a,0,b,0 two entries pass, leaving at
    // on 4; a third finds at == units at once and fails.
    if (at == units) return false;
    ++at;
  }
  return true;
}

QxResult readBlob(CtxBufObject* s, const void* blob, uint32_t size, BlobParts* parts) {
  BinBlockReader reader;
  ooc::placeOn(&reader, ooc::heapOf(s));
  QxResult r = BinBlockReader_Con(&reader, blob, size);
  if (r != 0) return r;
  // From here on a failure is kept in r instead of returned, so that the reader, now constructed,
  // reaches its Term at the end.
  void* p = nullptr;
  uint32_t bytes = 0;
  // Chunk payloads are read as they are: the blob must be in this machine's byte order.
  if (BinBlockReader_GetType(&reader) != kCtxBlobType || BinBlockReader_IsForeignOrder(&reader)) r = ctxbuf::kBadRecord;
  // A blob without this chunk is accepted and leaves dataVersionMatch as it was.
  if (r == 0 && BinBlockReader_FindChunk(&reader, kCtxBlobChunkDataVersion, &p, &bytes) == 0) {
    const char* own = s->ctx.dataVersion;
    const size_t length = own ? std::strlen(own) : 0;
    // The length test comes first to keep memcmp inside the chunk. The NUL is compared too, so an
    // own version "1.2" does not match a blob's "1.20". A context without a version refuses a blob
    // that names one.
    if (!own || bytes < length + 1 || std::memcmp(p, own, length + 1) != 0) r = ctxobject::kDataVersionMismatch;
    else s->ctx.dataVersionMatch = 1;
  }
  // Only noted here; whether a network is allowed depends on the blob count and the edit mode,
  // which load tests.
  if (r == 0 && BinBlockReader_FindChunk(&reader, kCtxBlobChunkNetwork, &p, &bytes) == 0) parts->network = p;
  // The one chunk that must be present. It is looked up before names and values because their
  // checks need the entry count that checkImage takes from it.
  if (r == 0 && BinBlockReader_FindChunk(&reader, kCtxBlobChunkImage, &p, &bytes) != 0) r = ctxbuf::kBadRecord;
  if (r == 0) r = checkImage(ooc::heapOf(s), p, bytes, parts);
  if (r == 0 && BinBlockReader_FindChunk(&reader, kCtxBlobChunkNames, &p, &bytes) == 0) {
    parts->hasNames = true;
    parts->names = static_cast<const unsigned char*>(p);
    if (!namesFit(parts->names, bytes, parts->entries)) r = ctxbuf::kBadRecord;
  }
  if (r == 0 && BinBlockReader_FindChunk(&reader, kCtxBlobChunkValues, &p, &bytes) == 0) {
    parts->hasValues = true;
    parts->values = static_cast<const unsigned char*>(p);
    // Dividing avoids the 32-bit overflow that entries * 4 could have. Three entries need 12
    // bytes: 11 / 4 is 2 and fails. Surplus bytes are accepted.
    if (bytes / 4 < parts->entries || !aligned(p, alignof(uint32_t))) r = ctxbuf::kBadRecord;
  }
  BinBlockReader_Term(&reader);
  return r;
}

// The names of a blob, one pointer per entry.
void namePointers(const BlobParts& b, const char16_t** out) {
  // The walk has no bound of its own; it relies on namesFit having found a NUL for each entry.
  const auto* text = reinterpret_cast<const char16_t*>(b.names);
  for (uint32_t i = 0; i < b.entries; ++i) {
    out[i] = text;
    text += Traits::length(text) + 1;
  }
}

// The images merged one after another into a new heap image.
QxResult merge(HeapHandle heap, const BlobParts* parts, uint32_t count, void** image, uint32_t* size) {
  void* merged = heap_Alloc(heap, parts[0].imageSize);
  if (!merged) return ctxbuf::kNoMemory;
  // The first image is copied so that each round can free merged without touching a blob.
  std::memcpy(merged, parts[0].image, parts[0].imageSize);
  uint32_t mergedSize = parts[0].imageSize;
  for (uint32_t i = 1; i < count; ++i) {
    ContextImageAccessor accessor;
    ctxdata_InitImageAccessor(&accessor);
    accessor.image = merged;
    uint32_t bytes = 0;
    // A first call without a target yields the byte count, a second one writes into a block of
    // that size.
    uint32_t c = ctxdata_MergeImages(&accessor, parts[i].image, nullptr, &bytes);
    void* next = c == kCtxOk ? heap_Alloc(heap, bytes) : nullptr;
    if (c == kCtxOk && !next) c = kCtxOutOfMemory;
    if (c == kCtxOk) c = ctxdata_MergeImages(&accessor, parts[i].image, next, &bytes);
    // On success the old image has been replaced and goes; on failure the unfinished one goes, and
    // merged follows below. Either way one image at most is left.
    heap_Free(heap, c == kCtxOk ? merged : next);
    if (c != kCtxOk) {
      heap_Free(heap, merged);
      return c == kCtxOutOfMemory ? ctxbuf::kNoMemory : ctxbuf::kBadRecord;
    }
    merged = next;
    mergedSize = bytes;
  }
  *image = merged;
  *size = mergedSize;
  return 0;
}

// The tables of the context from the blobs' names and values, in blob order.
QxResult tables(CtxBufObject* s, const BlobParts* parts, uint32_t count) {
  const HeapHandle heap = ooc::heapOf(s);
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) total += parts[i].entries;
  // Summed in 64 bits, then limited so that four bytes per entry still fit 32 bits: 0x3FFFFFFF * 4
  // is 0xFFFFFFFC.
  if (total > 0x3FFFFFFFu) return ctxbuf::kNoMemory;
  const uint32_t n = uint32_t(total);
  s->entryCount = n;
  // The first blob can speak for the others, as load has already refused blobs that disagree.
  if (parts[0].hasValues) {
    if (!s->editable) {
      // The table stays in the blob. Term frees values only for an editable context, so this
      // pointer is never given to the heap.
      s->values = reinterpret_cast<uint32_t*>(const_cast<unsigned char*>(parts[0].values));
    } else {
      // At least one element is requested, so that a table without entries is still non-null; null
      // means that there is no table.
      if (!(s->values = static_cast<uint32_t*>(heap_Alloc(heap, size_t(n ? n : 1) * 4)))) return ctxbuf::kNoMemory;
      uint32_t at = 0;
      // The step adds the entries of blob i before i moves on. Blobs of 3 and 2 entries are copied
      // to positions 0 and 3.
      for (uint32_t i = 0; i < count; at += parts[i].entries, ++i)
        std::memcpy(s->values + at, parts[i].values, size_t(parts[i].entries) * 4);
    }
  }
  if (!parts[0].hasNames) return 0;
  auto* texts = static_cast<const char16_t**>(heap_Alloc(heap, size_t(n ? n : 1) * sizeof(char16_t*)));
  if (!texts) return ctxbuf::kNoMemory;
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; at += parts[i].entries, ++i) namePointers(parts[i], texts + at);
  // Stored before the copying step, so that Term frees the table if that step fails.
  s->texts = texts;
  // An editable context keeps its own copies, in one text block.
  return s->editable ? ctxbuf::appendTexts(s, texts, n, texts) : 0;
}

QxResult load(CtxBufObject* s, const void* const* blobs, const uint32_t* sizes, uint32_t count) {
  if (count == 0 || !blobs || !sizes) return ctxbuf::kBadRecord;
  if (count > 1 && !s->editable) return ctxbuf::kBadRecord;
  const HeapHandle heap = ooc::heapOf(s);
  auto* parts = static_cast<BlobParts*>(heap_Calloc(heap, count, sizeof(BlobParts)));
  if (!parts) return ctxbuf::kNoMemory;
  QxResult r = 0;
  for (uint32_t i = 0; r == 0 && i < count; ++i) r = blobs[i] ? readBlob(s, blobs[i], sizes[i], &parts[i]) : ctxbuf::kBadRecord;
  for (uint32_t i = 0; r == 0 && i < count; ++i) {
    if (parts[i].network && (s->editable || count > 1)) r = ctxbuf::kNetworkNotAllowed;
  }
  for (uint32_t i = 1; r == 0 && i < count; ++i) {
    if (parts[i].hasNames != parts[0].hasNames || parts[i].hasValues != parts[0].hasValues) r = ctxbuf::kChunksDisagree;
  }
  if (r == 0 && count > 1) {
    // Several blobs imply an editable context, so Term frees the merged image if a later step
    // fails.
    r = merge(ooc::heapOf(s), parts, count, &s->image, &s->imageSize);
  } else if (r == 0 && s->editable) {
    s->imageSize = parts[0].imageSize;
    if (!(s->image = heap_Alloc(heap, s->imageSize))) r = ctxbuf::kNoMemory;
    else std::memcpy(s->image, parts[0].image, s->imageSize);
  } else if (r == 0) {
    // Read in place: image and network remain the blob's, and Term only forgets the image pointer.
    s->image = parts[0].image;
    s->imageSize = parts[0].imageSize;
    s->ctx.ownNetwork = parts[0].network;
  }
  if (r == 0) r = tables(s, parts, count);
  // Comes last because the engine context is created over s->image, which must be in its final
  // place.
  if (r == 0) r = ctxbuf::createEngineContext(s);
  // Only the descriptions go; the pointers taken from them lead into the blobs or to blocks of the
  // context.
  heap_Free(heap, parts);
  return r;
}

}  // namespace

extern "C" {

QxResult CtxBufObject_Con(void* object, void* owner, ResourceHandle resource, const void* resultFactory,
                          LngObject* language, uint32_t editable, const void* const* blobs, const uint32_t* sizes,
                          uint32_t count, const char* dataVersion) {
  CtxBufObject* s = self(object);
  QxResult r = CtxObject_Init(object, owner, resource, resultFactory, language, dataVersion);
  // Done even when CtxObject_Init failed, because the Term call below reads these fields.
  ctxbuf::initFields(s);
  // Must follow initFields, which clears it, and precede load, which chooses between copying and
  // reading in place by it.
  s->editable = editable ? 1 : 0;
  if (r == 0) r = load(s, blobs, sizes, count);
  if (r != 0) CtxBufObject_Term(object);
  return r;
}

}  // extern "C"
