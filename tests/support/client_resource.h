#pragma once
// A resource record with a lock class on the open process heap, as a client
// of the runtime library holds one: for fuzzers and benchmarks, which have
// no test fixture. Opened on first use and kept for the process.
#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"

namespace qtest {

inline ResourceHandle clientResource() {
  static ResourceHandle handle = [] {
    ResourceHandle h{};
    HeapHandle heap = nullptr;
    CritsecClass locks = 0;
    if (heap_Open2(&heap) == 0 && critsec_ClassOpen(&locks) == 0) rsrc_Open(heap, locks, nullptr, nullptr, &h);
    return h;
  }();
  return handle;
}

}  // namespace qtest
