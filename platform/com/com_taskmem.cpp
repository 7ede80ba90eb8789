#include "platform/com/com_taskmem.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/com/com_checks.h"
#include "platform/plat_faults.h"

namespace {

// Keeps the caller's block aligned as malloc's is.
struct alignas(std::max_align_t) Header {
  uint64_t mark;
  size_t size;
};

constexpr uint64_t kLiveMark = 0x6B736174'6D656D01ull;  // a live task-memory block
constexpr uint64_t kFreedMark = 0x6B736174'6D656D02ull;  // one freed (while the C library leaves it so)

std::atomic<size_t> liveBlocks{0};

Header* headerOf(void* block) { return static_cast<Header*>(block) - 1; }

// The header of a block that CoTaskMemAlloc made and that is still live;
// null (with the error reported) for anything else.
Header* liveHeader(void* block) {
  Header* h = headerOf(block);
  if (h->mark == kLiveMark) return h;
  com::programmingError(h->mark == kFreedMark ? u"task memory freed twice"
                                              : u"memory that is not task memory freed as task memory");
  return nullptr;
}

}  // namespace

void* CoTaskMemAlloc(size_t size) {
  if (size > SIZE_MAX - sizeof(Header) || plat::faults::allocationShouldFail()) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (!h) return nullptr;
  *h = Header{kLiveMark, size};
  ++liveBlocks;
  return h + 1;
}

void* CoTaskMemRealloc(void* block, size_t size) {
  if (!block) return CoTaskMemAlloc(size);
  if (size == 0) {
    CoTaskMemFree(block);
    return nullptr;
  }
  Header* h = liveHeader(block);
  if (!h || size > SIZE_MAX - sizeof(Header) || plat::faults::allocationShouldFail()) return nullptr;
  auto* moved = static_cast<Header*>(std::realloc(h, sizeof(Header) + size));
  if (!moved) return nullptr;
  moved->size = size;
  return moved + 1;
}

void CoTaskMemFree(void* block) {
  if (!block) return;
  Header* h = liveHeader(block);
  if (!h) return;
  h->mark = kFreedMark;
  --liveBlocks;
  std::free(h);
}

namespace com {

size_t taskMemoryBlocks() { return liveBlocks.load(); }

}  // namespace com
