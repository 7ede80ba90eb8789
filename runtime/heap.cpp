// The CE 6 edition's heap: one growable platform heap per process, counted
// opens, one lock, and a memory-status report for every failed allocation.
#include "runtime/qx_heap.h"

#if !QX_EDITION_CE5

#include <atomic>

#include "platform/plat_debug.h"
#include "platform/plat_heap.h"
#include "platform/plat_system.h"
#include "runtime/qx_critsec.h"

namespace {

// The open count and the open marker change under the heap lock once the
// heap exists; the marker is atomic because every call reads it before it
// takes the lock.
struct HeapState {
  std::atomic<uint32_t> openMarker{0};
  int32_t openCount = 0;
  alignas(CritsecLock) unsigned char lockStorage[sizeof(CritsecLock)];
  CritsecLock* lock = nullptr;
  plat::Heap* platformHeap = nullptr;
  std::atomic<int> failed{0};
};

HeapState g_heap;

constexpr size_t kInitialPages = 64;

const char16_t kRule[] = u"=====================================\n";

// Written inside the heap lock after an allocation returned NULL.
void reportFailure(uint64_t requested) {
  plat::MemoryStatus m = plat::memoryStatus();
  const int w = 7;
  const char16_t* none = u"";
  plat::debugWrite(kRule);
  plat::debugPrintf(u"HEAP returned NULL, requested size %*lu %sbytes\n", w, (unsigned long)requested, none);
  plat::debugWrite(kRule);
  plat::debugPrintf(u"%ld percent of memory is in use.\n", (long)m.memoryLoad);
  plat::debugPrintf(u"There are %*ld total %sbytes of physical memory.\n", w, (long)m.totalPhys, none);
  plat::debugPrintf(u"There are %*ld free %sbytes of physical memory.\n", w, (long)m.availPhys, none);
  plat::debugPrintf(u"There are %*ld total %sbytes of paging file.\n", w, (long)m.totalPageFile, none);
  plat::debugPrintf(u"There are %*ld free %sbytes of paging file.\n", w, (long)m.availPageFile, none);
  plat::debugPrintf(u"There are %*lx total %sbytes of virtual memory.\n", w, (long)m.totalVirtual, none);
  plat::debugPrintf(u"There are %*lx free %sbytes of virtual memory.\n", w, (long)m.availVirtual, none);
  plat::debugWrite(kRule);
}

void* finishAllocation(void* p, uint64_t requested) {
  if (p) {
    g_heap.failed.store(0, std::memory_order_relaxed);
  } else {
    g_heap.failed.store(1, std::memory_order_relaxed);
    reportFailure(requested);
  }
  return p;
}

bool isOpen() { return g_heap.openMarker.load(std::memory_order_acquire) == qx::kHeapOpenMarker; }

}  // namespace

extern "C" {

QxResult heap_Open2(HeapHandle* out) {
  if (!out) return qx::result(0x80B06006);
  if (isOpen()) {
    // Another client may close at the same time: the count changes under
    // the lock, as in heap_Close. A last close whose destroy the platform
    // refused left the heap, its blocks and its lock in place: this open
    // takes them up again rather than building a second heap over them.
    critsec_Enter(g_heap.lock);
    *out = ++g_heap.openCount > 1 ? static_cast<HeapHandle>(&g_heap) : g_heap.platformHeap;
    critsec_Leave(g_heap.lock);
    return 0;
  }
  // The first open: there is no lock yet, so clients open the heap before
  // they start concurrent work. A failure leaves the count at 0.
  long page = plat::pageSize();
  if (page <= 0) return qx::result(0x80B06007);
  plat::Heap* heap = plat::heapCreate(size_t(page) * kInitialPages, 0);
  if (!heap) return qx::result(0x80B0600A);
  CritsecLock* lock = nullptr;
  if (critsec_ObjOpen2(qx::kCritsecClass, &g_heap, g_heap.lockStorage, sizeof g_heap.lockStorage, &lock) != 0 ||
      !lock) {
    plat::heapDestroy(heap);
    return qx::result(0x80B0600A);
  }
  g_heap.platformHeap = heap;
  g_heap.lock = lock;
  g_heap.openCount = 1;
  g_heap.openMarker.store(qx::kHeapOpenMarker, std::memory_order_release);
  *out = heap;
  return 0;
}

QxResult heap_Open(uint32_t, uint32_t, HeapHandle* out) { return heap_Open2(out); }

QxResult heap_Close(HeapHandle) {
  if (!isOpen()) return qx::result(0x80B06007);
  critsec_Enter(g_heap.lock);
  if (g_heap.openCount > 0 && --g_heap.openCount > 0) {
    critsec_Leave(g_heap.lock);
    return 0;
  }
  if (!plat::heapDestroy(g_heap.platformHeap)) {
    // Refused: the heap and its marker stay and the next close tries again.
    critsec_Leave(g_heap.lock);
    return 0;
  }
  g_heap.platformHeap = nullptr;
  g_heap.openMarker.store(0, std::memory_order_release);
  CritsecLock* lock = g_heap.lock;
  g_heap.lock = nullptr;
  critsec_Leave(lock);
  critsec_ObjClose(lock);
  return 0;
}

void* heap_Alloc(HeapHandle, size_t size) {
  if (!isOpen()) return nullptr;
  if (size == 0) size = 1;
  critsec_Enter(g_heap.lock);
  if (g_heap.openCount == 0) {
    critsec_Leave(g_heap.lock);
    return nullptr;
  }
  void* p = finishAllocation(plat::heapAlloc(g_heap.platformHeap, size, false), size);
  critsec_Leave(g_heap.lock);
  return p;
}

void* heap_Calloc(HeapHandle, size_t count, size_t elementSize) {
  if (!isOpen()) return nullptr;
  critsec_Enter(g_heap.lock);
  if (g_heap.openCount == 0) {
    critsec_Leave(g_heap.lock);
    return nullptr;
  }
  // Sizes are 32-bit quantities: a product beyond 32 bits fails like any
  // allocation the platform cannot satisfy, reported with the full product.
  unsigned __int128 product = (unsigned __int128)count * elementSize;
  void* p = nullptr;
  if (product <= 0xFFFFFFFFu) p = plat::heapAlloc(g_heap.platformHeap, size_t(product), true);
  uint64_t requested = product > UINT64_MAX ? UINT64_MAX : uint64_t(product);
  p = finishAllocation(p, requested);
  critsec_Leave(g_heap.lock);
  return p;
}

void* heap_Realloc(HeapHandle, void* block, size_t size) {
  if (!isOpen()) return nullptr;
  critsec_Enter(g_heap.lock);
  if (g_heap.openCount == 0) {
    critsec_Leave(g_heap.lock);
    return nullptr;
  }
  void* p = finishAllocation(plat::heapRealloc(g_heap.platformHeap, block, size), size);
  critsec_Leave(g_heap.lock);
  return p;
}

void heap_Free(HeapHandle, void* block) {
  if (!isOpen()) return;
  critsec_Enter(g_heap.lock);
  if (block) plat::heapFree(g_heap.platformHeap, block);
  critsec_Leave(g_heap.lock);
}

uint32_t heap_GetError(void) { return g_heap.failed.load(std::memory_order_relaxed) ? 0xA : 0x100; }

QxResult heap_GetVersion(uint32_t* out) {
  if (!out) return qx::result(0x80B06006);
  *out = qx::kHeapVersion;
  return 0;
}

}  // extern "C"

#endif  // !QX_EDITION_CE5
