// The TTSEG class: one per process, over the process's broker class. It
// owns a broker object opened without a name, the catalogue of engine
// products (the "eng/*" components) and the list of open instances, which
// its lock guards together with the component loading of ttseg_ObjOpen.
#include <cstdint>

#include "runtime/qx_heap.h"
#include "runtime/qx_osspi_ptr.h"
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace ttseg {

// Builds the class object in steps (zeroed memory, lock, broker object with its component table)
// and undoes them through closeClass, which serves both a failed open and a normal close.
// openTable hands out the broker object only when the table query succeeded, and closeTable gives
// the two back together. ttseg_ClassClose refuses while the instance list is not empty, so
// instances have to be closed first. closeClass expects its caller to have entered the lock if
// there is one, and it frees the class, so afterwards only a resource record saved beforehand can
// still be used.
QxResult openTable(BrokerClass* brokerClass, const char* name, const char* pattern, BrokerObject** object,
                   ComponentNode** table) {
  *object = nullptr;
  *table = nullptr;
  BrokerObject* opened = nullptr;
  QxResult r = brk_ObjOpen(name, brokerClass, &opened);
  if (r != 0) return r;
  if ((r = brk_ComponentTableQuery(opened, pattern, table)) != 0) {
    brk_ObjClose(opened);
    return r;
  }
  *object = opened;
  return 0;
}

// The table came from this broker object, so it is released before the object closes. The object
// is closed even when the release fails, and the first failure is returned. A null object counts
// as success, which lets closeClass run on a class whose openTable never succeeded.
QxResult closeTable(BrokerObject* object, ComponentNode* table) {
  if (!object) return 0;
  QxResult r = brk_ComponentTableRelease(object, table);
  QxResult closed = brk_ObjClose(object);
  return r != 0 ? r : closed;
}

namespace {

// Releases what the class holds and frees it; the first failure.
QxResult closeClass(Class* c) {
  QxResult r = closeTable(c->broker, c->products);
  c->broker = nullptr;
  c->products = nullptr;
  if (c->lock) {
    // Both callers arrive with the lock entered, so it is left once here before the section is
    // closed.
    critsec_Leave(c->lock);
    if (QxResult closed = critsec_ObjClose(c->lock); closed != 0) {
      TTSEG_LOG(c->record, kLogError, "Critical section object (%d) close error", int(uintptr_t(c->lock)));
      if (r == 0) r = closed;
    }
  }
  heap_Free(c->record->heap, c);
  return r;
}

}  // namespace

}  // namespace ttseg

using namespace ttseg;

extern "C" {

QxResult ttseg_ClassOpen(BrokerClass* brokerClass, ResourceHandle resource, SafeHandle* out) {
  ResourceRecord* record = nullptr;
  if (osspi_IsGoodWritePtr(out, sizeof *out) != 0 || InitRsrcFunction(resource, &record) != 0)
    return qx::result(kBadArgument);
  TTSEG_LOG(record, kLogTrace, "TTSEG Class Open: Begin");
  // The zeroed memory leaves lock, broker, products and instances null, and closeClass depends on
  // that after a partial open.
  auto* c = static_cast<Class*>(heap_Calloc(record->heap, 1, sizeof(Class)));
  if (!c) {
    TTSEG_LOG(record, kLogError, "Memory allocation error");
    return qx::result(kNoMemory);
  }
  c->brokerClass = brokerClass;
  c->resource = resource;
  c->record = record;
  *out = SafeHandle{c, kTtsegClassTag};
  QxResult r = critsec_ObjOpen(record->lockClass, record->heap, nullptr, &c->lock);
  if (r != 0) {
    // A null lock tells the error path below that there is nothing to enter, leave or close.
    c->lock = nullptr;
    TTSEG_LOG(record, kLogError, "Critical section object open error");
  } else if ((r = openTable(brokerClass, nullptr, "eng/*", &c->broker, &c->products)) != 0) {
    TTSEG_LOG(record, kLogTrace, "TTSEG Class Open failed : End");
  }
  if (r != 0) {
    // The handle was already written to the caller's variable, so it is cleared before the class
    // it points to is freed.
    safeh_GetNullHandle(out);
    if (c->lock) critsec_Enter(c->lock);
    closeClass(c);
    TTSEG_LOG(record, kLogError, "TTSEG Class Open : Error End");
    return r;
  }
  TTSEG_LOG(record, kLogTrace, "TTSEG Class Open : End");
  return 0;
}

QxResult ttseg_ClassClose(SafeHandle cls) {
  Class* c = nullptr;
  QxResult r = checkClass(cls, &c);
  if (r != 0) return r;
  // Saved now because closeClass frees the class and the last log line still needs the record.
  ResourceRecord* record = c->record;
  TTSEG_LOG(record, kLogTrace, "TTSEG Class Close : Begin");
  critsec_Enter(c->lock);
  // Instances keep this class's handle and take its lock when they close. The refusal leaves the
  // class intact, so the close can be repeated once the list is empty.
  if (c->instances) {
    TTSEG_LOG(record, kLogError, "Some TTSEG objects not closed yet");
    critsec_Leave(c->lock);
    return qx::result(kBusy);
  }
  r = closeClass(c);
  TTSEG_LOG(record, kLogTrace, "TTSEG Class Close : End");
  return r;
}

}  // extern "C"
