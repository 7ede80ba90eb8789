// Broker objects: the per-client handle on a class through which queries run.
#include <cstring>

#include "runtime/broker_internal.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_heapstr.h"
#include "runtime/qx_osspi_ptr.h"
#include "runtime/qx_rsrc.h"

namespace qx::broker {

// Creates, validates and closes the objects that clients pass to the broker's queries. An object
// holds a magic value, a pointer to its class and an optional name, and its memory comes from the
// class's heap. checkObject tests the object before following its class pointer, then tests the
// class and refreshes the resource record from which heapOf takes the heap.
QxResult checkObject(BrokerObject* object) {
  if (osspi_IsGoodWritePtr(object, sizeof(BrokerObject)) != 0 || object->magic != qx::kBrokerMagic)
    return qx::result(0x81502007);
  BrokerClass* c = object->brokerClass;
  if (osspi_IsGoodWritePtr(c, sizeof(BrokerClass)) != 0 || c->magic != qx::kBrokerMagic)
    return qx::result(0x81502007);
  return InitRsrcFunction(c->resource, &c->record);
}

}  // namespace qx::broker

extern "C" {

QxResult brk_ObjOpen(const char* name, BrokerClass* brokerClass, BrokerObject** out) {
  QxResult r = qx::broker::checkClass(brokerClass);
  if (r != 0) return r;
  r = osspi_IsGoodWritePtr(out, sizeof *out);
  if (r != 0) return r;
  HeapHandle heap = qx::broker::heapOf(brokerClass);
  auto* o = static_cast<BrokerObject*>(heap_Alloc(heap, sizeof(BrokerObject)));
  if (!o) return qx::result(0x8150200A);
  *o = BrokerObject{qx::kBrokerMagic, brokerClass, nullptr};
  // A null name is allowed and stays null; only a failed copy undoes the object.
  if (name && !(o->name = qx::heapStrDup(heap, name))) {
    heap_Free(heap, o);
    return qx::result(0x8150200A);
  }
  *out = o;
  return 0;
}

QxResult brk_ObjClose(BrokerObject* object) {
  QxResult r = qx::broker::checkObject(object);
  if (r != 0) return r;
  HeapHandle heap = qx::broker::heapOf(object->brokerClass);
  heap_Free(heap, object->name);
  // Clears the mark checkObject looks for before the block goes back to the heap.
  object->magic = 0;
  heap_Free(heap, object);
  return 0;
}

}  // extern "C"
