#pragma once
// The runtime library's chief types: the result word, the handle shapes and
// the resource record that every family takes first.
#include <cstddef>
#include <cstdint>

#include "runtime/qx_edition.h"

extern "C" {

// The 32-bit status nearly every function returns: 0 success, bit 31
// failure, bits 20-30 the reporting component, bits 16-19 a sub-component,
// bits 13-15 a class, bits 0-12 the number.
typedef uint32_t QxResult;

// One heap per process; the handle is opaque and ignored by the heap
// functions. Pointer-sized on this host.
typedef void* HeapHandle;

// The lock class id handed out by critsec_ClassOpen (always 11).
typedef uint32_t CritsecClass;
typedef struct CritsecLock CritsecLock;

// Two words passed by value: the object pointer, then a per-kind tag.
typedef struct SafeHandle {
  void* ptr;
  uint32_t tag;
} SafeHandle;

// A SafeHandle with tag 7777 addressing a ResourceRecord; {0, 0} stands for
// the built-in default record.
typedef SafeHandle ResourceHandle;

typedef struct ResourceRecord {
  uint32_t magic;  // 7777 in the low 16 bits, the high 16 bits zero
  HeapHandle heap;
  CritsecClass lockClass;
  void* brokerObject;
  void* logObject;
  void* paramContainer;  // the client's shared ParamContainer, 0 at open
  void* objectRegistry;  // the client's shared ObjectRegistry, 0 at open
} ResourceRecord;

}  // extern "C"

namespace qx {
inline constexpr uint32_t kResourceTag = 7777;
inline constexpr uint32_t kResourceMagic = 7777;
}  // namespace qx
