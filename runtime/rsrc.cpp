// Resource records: the bundle of heap, lock class, broker and log object
// that a client opens once and passes by handle to every family.
#include "runtime/qx_heap.h"
#include "runtime/qx_osspi_ptr.h"
#include "runtime/qx_rsrc.h"

namespace {

// The record behind the null handle: the process heap, no lock class (so
// locks cannot be made), no broker and no log object.
const ResourceRecord kDefaultRecord{qx::kResourceMagic, nullptr, 0, nullptr, nullptr, nullptr, nullptr};

bool isNullHandle(ResourceHandle h) { return h.ptr == nullptr && h.tag == 0; }

}  // namespace

extern "C" {

QxResult rsrc_Open(HeapHandle heap, CritsecClass lockClass, void* brokerObject, void* logObject,
                   ResourceHandle* out) {
  QxResult r = osspi_IsGoodWritePtr(out, sizeof(ResourceHandle));
  if (r != 0) return r;
  auto* rec = static_cast<ResourceRecord*>(heap_Calloc(heap, 1, sizeof(ResourceRecord)));
  if (!rec) return qx::result(0x8160600A);
  rec->magic = qx::kResourceMagic;
  rec->heap = heap;
  rec->lockClass = lockClass;
  rec->brokerObject = brokerObject;
  rec->logObject = logObject;
  rec->paramContainer = nullptr;
  rec->objectRegistry = nullptr;
  out->ptr = rec;
  out->tag = qx::kResourceTag;
  return 0;
}

QxResult InitRsrcFunction(ResourceHandle handle, ResourceRecord** out) {
  if (isNullHandle(handle)) {
    // Callers never write through the default record: the library reads it
    // and clients store their slots only into records they opened.
    *out = const_cast<ResourceRecord*>(&kDefaultRecord);
    return 0;
  }
  QxResult r = safeh_HandleCheck(handle, qx::kResourceTag, sizeof(ResourceRecord));
  if (r != 0) {
    if (qx::resultNumber(r) == qx::generic(8)) return qx::result(0x81606008);
    return r;
  }
  auto* rec = static_cast<ResourceRecord*>(handle.ptr);
  if ((rec->magic & 0xFFFF) != qx::kResourceMagic) return qx::result(0x81606008);
  *out = rec;
  return 0;
}

QxResult rsrc_Close(ResourceHandle handle) {
  ResourceRecord* rec = nullptr;
  QxResult r = InitRsrcFunction(handle, &rec);
  if (r != 0 || isNullHandle(handle)) return r;
  rec->magic = 0;
  heap_Free(rec->heap, rec);
  return 0;
}

QxResult safeh_HandleCheck(SafeHandle handle, uint32_t expectedTag, size_t objectSize) {
  if (handle.tag != expectedTag || !handle.ptr || (uintptr_t(handle.ptr) & 3) != 0) return qx::result(0x81706008);
  QxResult r = osspi_IsGoodReadPtr(handle.ptr, objectSize);
  if (r != 0) return r;
  return osspi_IsGoodWritePtr(handle.ptr, objectSize);
}

int safeh_HandlesEqual(SafeHandle a, SafeHandle b) { return a.ptr == b.ptr && a.tag == b.tag ? 1 : 0; }

SafeHandle* safeh_GetNullHandle(SafeHandle* out) {
  out->ptr = nullptr;
  out->tag = 0;
  return out;
}

const char* qx_ErrorGetString(QxResult word) { return word == 0 ? " Success" : "NO ERROR STRINGS SUPPORTED"; }

const char* qx_ErrorGetModuleName(void) { return "NO ERROR STRINGS SUPPORTED"; }

}  // extern "C"
