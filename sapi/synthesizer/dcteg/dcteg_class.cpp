// dcteg's function table, its class (which holds the transcoder's table)
// and its objects.
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/dcteg/dcteg_object.h"

namespace dcteg {

// The handle must pass the check against the tag and structure size before its pointer is cast; on
// failure *out is not written.
QxResult checkObject(SafeHandle handle, Object** out) {
  QxResult r = safeh_HandleCheck(handle, kDctegObjectTag, sizeof(Object));
  if (r != 0) return r;
  *out = static_cast<Object*>(handle.ptr);
  return 0;
}

QxResult checkDictionary(SafeHandle handle, Dictionary** out) {
  QxResult r = safeh_HandleCheck(handle, kDctegDictionaryTag, sizeof(Dictionary));
  if (r != 0) return r;
  *out = static_cast<Dictionary*>(handle.ptr);
  return 0;
}

// The object is checked first and its error wins. *o may already be set when the dictionary check
// fails.
QxResult checkBoth(SafeHandle object, SafeHandle dictionary, Object** o, Dictionary** d) {
  QxResult r = checkObject(object, o);
  return r != 0 ? r : checkDictionary(dictionary, d);
}

namespace {

QxResult checkClass(SafeHandle handle, Class** out) {
  QxResult r = safeh_HandleCheck(handle, kDctegClassTag, sizeof(Class));
  if (r != 0) return r;
  *out = static_cast<Class*>(handle.ptr);
  return 0;
}

// Filled by position, so the order must match the fields of DctegInterface.
constexpr DctegInterface kInterface = {
    {0, 0},
    dcteg_ClassOpen,     dcteg_ClassClose,     dcteg_ObjOpen,     dcteg_ObjClose,
    dcteg_DctLoad,       dcteg_DctUnload,      dcteg_SetLookupCallBack, dcteg_DctReload,
    dcteg_DctEnable,     dcteg_DctDisable,     dcteg_DctDisableAll, dcteg_Lookup,
};

}  // namespace

}  // namespace dcteg

using namespace dcteg;

extern "C" {

QxResult dcteg_GetInterface(uint32_t version, void** table) {
  // The CE 5 edition compares only the low 8 bits of the version.
  const uint32_t v = qx::kCe5 ? (version & 0xFF) : version;
  // Version 0x101, for example, is masked to 1 and accepted in the CE 5 edition, but refused in
  // the other.
  if (v > 1) return qx::result(0x8DC3E001);
  if (!table) return qx::result(0x85002007);
  *table = const_cast<DctegInterface*>(&kInterface);
  return 0;
}

QxResult dcteg_ClassOpen(BrokerObject* broker, HeapHandle heap, SafeHandle* out) {
  if (!out) return qx::result(0x85002007);
  // From here on a failure leaves the caller with a null handle.
  safeh_GetNullHandle(out);
  SafeHandle xcoderClass{};
  void* table = nullptr;
  QxResult r = brk_InterfaceQuery(broker, "xcoder", 1, &xcoderClass, &table);
  if (r != 0) return r;
  auto* c = static_cast<Class*>(heap_Calloc(heap, 1, sizeof(Class)));
  if (!c) {
    // The query's hold on the transcoder must be given back, as no class exists to release it
    // later.
    brk_InterfaceRelease(broker, table);
    return qx::result(0x8500200A);
  }
  c->broker = broker;
  c->heap = heap;
  c->xcoder = static_cast<const XcoderInterface*>(table);
  *out = SafeHandle{c, kDctegClassTag};
  return 0;
}

QxResult dcteg_ClassClose(SafeHandle cls) {
  if (!cls.ptr) return 0;
  Class* c = nullptr;
  QxResult r = checkClass(cls, &c);
  if (r != 0) return r;
  // The broker pointer is read from the class, so the release comes before the free.
  if (c->xcoder) brk_InterfaceRelease(c->broker, const_cast<XcoderInterface*>(c->xcoder));
  heap_Free(c->heap, c);
  return 0;
}

QxResult dcteg_ObjOpen(SafeHandle cls, ResourceHandle resource, SafeHandle* out) {
  ResourceRecord* record = nullptr;
  // InitRsrcFunction also fills record, whose heap holds the object and its list.
  if (!out || !resource.ptr || InitRsrcFunction(resource, &record) != 0) return qx::result(0x85002007);
  safeh_GetNullHandle(out);
  Class* c = nullptr;
  QxResult r = checkClass(cls, &c);
  if (r != 0) return r;
  // Zeroed memory matters: ObjClose takes a null transcoder handle to mean that none was opened.
  auto* o = static_cast<Object*>(heap_Calloc(record->heap, 1, sizeof(Object)));
  if (!o) return qx::result(0x8500200A);
  o->cls = c;
  o->resource = resource;
  o->record = record;
  o->list.heap = record->heap;
  *out = SafeHandle{o, kDctegObjectTag};
  return 0;
}

QxResult dcteg_ObjClose(SafeHandle object) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  // Releasing a dictionary must leave its node intact, because n->next is read afterwards;
  // listFree then takes the nodes.
  for (Node* n = o->list.head; n; n = n->next) releaseDictionary(o, n->dictionary);
  listFree(&o->list);
  heap_Free(o->record->heap, o->access);
  // The object only borrows its class, so the class must stay open until its objects are closed.
  if (o->cls->xcoder) {
    if (o->engineToUcs.ptr) o->cls->xcoder->ObjClose(o->engineToUcs);
    if (o->ucsToEngine.ptr) o->cls->xcoder->ObjClose(o->ucsToEngine);
  }
  // Freed last, since the heap is found through the object's own record.
  heap_Free(o->record->heap, o);
  return 0;
}

QxResult dcteg_SetLookupCallBack(SafeHandle object, DctegLookupCallback callback, void* user) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  // There is one callback per object; a later call replaces both it and its user data.
  o->callback = callback;
  o->callbackUser = user;
  return 0;
}

}  // extern "C"
