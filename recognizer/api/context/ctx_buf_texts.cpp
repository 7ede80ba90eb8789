// CtxBufObject: the text pool, a list of blocks of NUL-terminated texts.
// A removed text is overwritten with 0xFF bytes and counted free in its
// block; a block with nothing left in use goes.
#include <cstring>
#include <string>

#include "recognizer/api/context/ctx_buf_object.h"
#include "runtime/qx_heap.h"

namespace ctxbuf {

namespace {

using Traits = std::char_traits<char16_t>;

// The NUL is included: "ab" counts 6 bytes.
uint32_t textBytes(const char16_t* t) { return uint32_t(Traits::length(t) + 1) * 2; }

bool inside(const CtxBufTextBlock* b, const char16_t* t) {
  const auto* at = reinterpret_cast<const unsigned char*>(t);
  const auto* start = reinterpret_cast<const unsigned char*>(b->data);
  return at >= start && at < start + b->size;
}

void unlink(CtxBufObject* s, CtxBufTextBlock* block) {
  CtxBufTextBlock* previous = nullptr;
  for (CtxBufTextBlock* b = s->firstBlock; b; previous = b, b = b->next) {
    // The block must be in this context's list: it is freed after the loop whether or not it was
    // found.
    if (b != block) continue;
    (previous ? previous->next : s->firstBlock) = b->next;
    if (s->lastBlock == b) s->lastBlock = previous;
    break;
  }
  heap_Free(ooc::heapOf(s), block->data);
  heap_Free(ooc::heapOf(s), block);
}

}  // namespace

QxResult appendTexts(CtxBufObject* s, const char16_t* const* in, uint32_t count, const char16_t** out) {
  if (count == 0) return 0;
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < count; ++i) bytes += textBytes(in[i] ? in[i] : u"");
  // Summed in 64 bits, so that neither the block size nor the running textBytes can wrap.
  if (bytes > 0x7FFFFFFFu || uint64_t(s->textBytes) + bytes > 0xFFFFFFFFu) return kNoMemory;
  const HeapHandle heap = ooc::heapOf(s);
  auto* block = static_cast<CtxBufTextBlock*>(heap_Calloc(heap, 1, sizeof(CtxBufTextBlock)));
  if (!block) return kNoMemory;
  block->data = static_cast<char16_t*>(heap_Alloc(heap, size_t(bytes)));
  if (!block->data) {
    heap_Free(heap, block);
    return kNoMemory;
  }
  block->size = uint32_t(bytes);
  char16_t* at = block->data;
  for (uint32_t i = 0; i < count; ++i) {
    // in and out may be the same array, as when a context is loaded: in[i] is read before out[i]
    // is written.
    const char16_t* t = in[i] ? in[i] : u"";
    const size_t units = Traits::length(t) + 1;
    Traits::copy(at, t, units);
    out[i] = at;
    at += units;
  }
  (s->lastBlock ? s->lastBlock->next : s->firstBlock) = block;
  // The block is linked only after both allocations succeeded, so a failure leaves the list
  // unchanged.
  s->lastBlock = block;
  s->textBytes += uint32_t(bytes);
  return 0;
}

void removeText(CtxBufObject* s, uint32_t index) {
  const char16_t* t = s->texts[index];
  // Measured before the text is overwritten, since that destroys its NUL.
  const uint32_t bytes = textBytes(t);
  for (CtxBufTextBlock* b = s->firstBlock; b; b = b->next) {
    if (!inside(b, t)) continue;
    std::memset(const_cast<char16_t*>(t), 0xFF, bytes);
    // NULs count as well, so the sum reaches the block size when the last text goes: "ab" and "c"
    // take 6 + 4 = 10 bytes. unlink then frees b, and the loop must end without reading b->next.
    b->freeBytes += bytes;
    b->flags |= kCtxBufTextHoles;
    if (b->freeBytes >= b->size) unlink(s, b);
    break;
  }
  // With 5 entries, removing index 1 moves 3 pointers. entryCount is not changed here, so the
  // caller must lower it afterwards. The index must be below entryCount, otherwise the length
  // wraps.
  std::memmove(&s->texts[index], &s->texts[index + 1], (s->entryCount - index - 1) * sizeof *s->texts);
  s->textBytes -= bytes < s->textBytes ? bytes : s->textBytes;
}

// Pointers in s->texts are left dangling, so the caller must drop that table too, as Term does.
void freeTextPool(CtxBufObject* s) {
  while (s->firstBlock) unlink(s, s->firstBlock);
}

}  // namespace ctxbuf
