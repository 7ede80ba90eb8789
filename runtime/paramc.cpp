// The parameter container: open and close, the two layers with veto and
// notification, the ripple call, reads, removal and listeners.
#include "runtime/qx_paramc.h"

#include "runtime/paramc_entry.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_lockscope.h"
#include "runtime/qx_rsrc.h"

using namespace qx::paramc;

namespace {

// Stores named values in two layers, a default and an override, and reads return the one that
// `effective` picks. A set takes the lock, notes in runningSet which layer it writes, lets the
// listeners veto a differing value, stores it and then notifies them. From inside a notification a
// listener can change other parameters with paramc_ParamRipple, which writes the same layer. Since
// callbacks can move the records, the code holds on to indexes and fetches the entry again after a
// callback.
constexpr int32_t kOverrideSet = -1;
// Both sets are nonzero because a runningSet of 0 means that no set is under way.
constexpr int32_t kDefaultSet = 1;

// Only the top bit marks an error: 0x80002000 fails, while a result of 1 does not.
bool failed(QxResult r) { return (r & 0x80000000u) != 0; }

// Writes one layer of a known parameter (a default write drops the override);
// false, with both layers unchanged, when out of memory.
bool storeLayer(HeapHandle heap, ParamEntry* e, int32_t runningSet, const void* value, uint32_t size) {
  if (runningSet == kOverrideSet) return storeOverride(heap, e, value, size);
  return setDefaultDroppingOverride(heap, e, value, size);
}

// A new parameter holding the value in the layer of the running set.
bool addWithLayer(ParamContainer* c, const char* name, int32_t runningSet, const void* value, uint32_t size) {
  // Both layers start empty and just one is filled in below, so a parameter first written as an
  // override has no default yet.
  ParamEntry record{const_cast<char*>(name), nullptr, nullptr, nullptr, 0, 0};
  if (runningSet == kOverrideSet) {
    record.overrideValue = const_cast<void*>(value);
    record.overrideSize = size;
  } else {
    record.defaultValue = const_cast<void*>(value);
    record.defaultSize = size;
  }
  return add(c, record);
}

// Calls `fn(listener, record)` for every listener of the parameter at
// `index`, in order. Listeners may ripple values into the container, which
// can move its records and replace its buffers, so the record is looked up
// again for every listener.
template <typename Fn>
void forEachListener(ParamContainer* c, uint32_t index, Fn fn) {
  for (uint32_t i = 0;; ++i) {
    ParamEntry* e = at(c, index);
    // The count is read afresh in each round, and the walk stops if the record is gone.
    if (!e || i >= listenerCount(e)) return;
    // Copied out because the callback may move the storage that the listener lies in.
    ParamListener l = *listenerAt(e, i);
    fn(l, e);
  }
}

// Tells every listener the value just stored in the running set's layer. They
// are handed the container's copy, not the caller's bytes: the caller may have
// passed a pointer into a buffer that the set has freed.
void notifyAll(ParamContainer* c, uint32_t index, const char* name, const void* value, uint32_t size) {
  forEachListener(c, index, [&](const ParamListener& l, ParamEntry* e) {
    const void* stored = c->runningSet == kOverrideSet ? e->overrideValue : e->defaultValue;
    // With size 0 there are no stored bytes to show, so the caller's pointer is passed on as it
    // came.
    l.notify(l.user, name, size != 0 ? stored : value);
  });
}

// Asks every listener with a check; 0 when all allow the change.
QxResult askAll(ParamContainer* c, uint32_t index, const char* name, const void* value) {
  bool vetoed = false;
  forEachListener(c, index, [&](const ParamListener& l, ParamEntry*) {
    // The walk itself has no early exit, so after the first refusal the remaining listeners are
    // passed over here.
    if (vetoed || !l.check) return;
    // Starts as allowed, so a check that never writes it agrees, provided its result isn't a
    // failure.
    int allow = 1;
    QxResult r = l.check(l.user, name, value, &allow);
    vetoed = failed(r) || !allow;
  });
  return vetoed ? qx::result(0x80002000) : 0;
}

QxResult setLocked(ParamContainer* c, const char* name, const void* value, uint32_t size) {
  int64_t found = indexOf(c, name);
  // A new name has no listeners yet, so there is nobody to ask or tell.
  if (found < 0) return addWithLayer(c, name, c->runningSet, value, size) ? 0 : qx::result(0x80002000);
  auto index = uint32_t(found);
  uint32_t currentSize = 0;
  // The comparison is with the value in effect, not with the layer being written. With default 5
  // and override 7, setting the default to 7 is stored without asking or telling anyone, while
  // setting it to 5 counts as a change.
  const void* current = effective(at(c, index), &currentSize);
  bool differs = !equalBytes(current, currentSize, value, size);
  if (differs) {
    QxResult r = askAll(c, index, name, value);
    if (r != 0) return r;
  }
  // Fetched again because a check may have moved the records.
  ParamEntry* e = at(c, index);
  if (!e || !storeLayer(c->heap, e, c->runningSet, value, size)) return qx::result(0x80002000);
  if (differs) notifyAll(c, index, name, value, size);
  return 0;
}

QxResult set(ParamContainer* c, const char* name, const void* value, uint32_t size, int32_t runningSet) {
  // A null value is accepted only with size 0.
  if (!c || !name || (!value && size != 0)) return qx::result(0x80002007);
  qx::LockScope guard(c->lock);
  // The previous set is put back afterwards, whatever setLocked returns, so after the outermost
  // call runningSet is 0 again and ripples are refused.
  int32_t outer = c->runningSet;
  c->runningSet = runningSet;
  QxResult r = setLocked(c, name, value, size);
  c->runningSet = outer;
  return r;
}

// All three parts must match. `index` gets the position that paramc_ListenerRemove needs and is
// left alone when nothing matches.
ParamListener* findListener(ParamEntry* e, void* user, ParamCheckFn check, ParamNotifyFn notify, uint32_t* index) {
  for (uint32_t i = 0; i < listenerCount(e); ++i) {
    ParamListener* l = listenerAt(e, i);
    if (l->user == user && l->check == check && l->notify == notify) {
      *index = i;
      return l;
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

QxResult paramc_ObjOpen(uint32_t, ResourceHandle rsrc, ParamContainer** out) {
  if (!out) return qx::result(0x80002007);
  ResourceRecord* rec = nullptr;
  QxResult r = InitRsrcFunction(rsrc, &rec);
  if (r != 0) return r;
  auto* c = static_cast<ParamContainer*>(heap_Alloc(rec->heap, sizeof(ParamContainer)));
  if (!c) return qx::result(0x8000200A);
  *c = ParamContainer{rec->heap, nullptr, 0, nullptr, 0};
  r = critsec_ObjOpen(rec->lockClass, rec->heap, nullptr, &c->lock);
  if (r != 0) {
    heap_Free(rec->heap, c);
    return r;
  }
  if (!createParams(rec->heap, &c->params)) {
    critsec_ObjClose(c->lock);
    heap_Free(rec->heap, c);
    return qx::result(0x8000200A);
  }
  *out = c;
  return 0;
}

// Takes no lock, so the caller must make sure that no other thread is still using the container.
QxResult paramc_ObjClose(ParamContainer* c) {
  if (!c) return qx::result(0x80002007);
  recarr_Destroy(c->params);
  critsec_ObjClose(c->lock);
  heap_Free(c->heap, c);
  return 0;
}

QxResult paramc_ParamSetPersistency(ParamContainer* c, int32_t persistency) {
  if (!c) return qx::result(0x80002007);
  c->persistency = persistency;
  return 0;
}

QxResult paramc_ParamSetWithMode(ParamContainer* c, const char* name, const void* value, uint32_t size,
                                 int32_t mode) {
  // Only mode 1 selects the override; any other value, such as the initial persistency of 0,
  // writes the default.
  return set(c, name, value, size, mode == 1 ? kOverrideSet : kDefaultSet);
}

QxResult paramc_ParamSet(ParamContainer* c, const char* name, const void* value, uint32_t size) {
  // Checked here as well, because the persistency is read before `set` can test the container.
  if (!c) return qx::result(0x80002007);
  return paramc_ParamSetWithMode(c, name, value, size, c->persistency);
}

QxResult paramc_ParamSetTmpOverride(ParamContainer* c, const char* name, const void* value, uint32_t size) {
  return set(c, name, value, size, kOverrideSet);
}

QxResult paramc_ParamSetDefault(ParamContainer* c, const char* name, const void* value, uint32_t size) {
  return set(c, name, value, size, kDefaultSet);
}

// Takes no lock of its own and asks for no veto. An existing parameter's listeners are told even
// when the value is unchanged, so listeners that ripple into each other's parameters must stop by
// themselves.
QxResult paramc_ParamRipple(ParamContainer* c, const char* name, const void* value, uint32_t size) {
  if (!c || !name || (!value && size != 0)) return qx::result(0x80002007);
  // Runs inside a listener, on the thread that already holds the lock.
  if (c->runningSet == 0) return qx::result(0x80002000);
  int64_t found = indexOf(c, name);
  if (found < 0) return addWithLayer(c, name, c->runningSet, value, size) ? 0 : qx::result(0x80002000);
  if (!storeLayer(c->heap, at(c, uint32_t(found)), c->runningSet, value, size)) return qx::result(0x80002000);
  notifyAll(c, uint32_t(found), name, value, size);
  return 0;
}

QxResult paramc_ParamGet(ParamContainer* c, const char* name, const void** value, uint32_t* size) {
  // The outputs are cleared first, so a failed read leaves null and 0.
  if (value) *value = nullptr;
  if (size) *size = 0;
  if (!c || !name || !value) return qx::result(0x80002007);
  // The lock covers only the lookup. The pointer returned leads to the container's own bytes,
  // which a later set may free.
  qx::LockScope guard(c->lock);
  int64_t found = indexOf(c, name);
  if (found < 0) return qx::result(0x80002014);
  uint32_t n = 0;
  *value = effective(at(c, uint32_t(found)), &n);
  if (size) *size = n;
  return 0;
}

QxResult paramc_ParamRelease(ParamContainer*, const void*) { return 0; }

QxResult paramc_ParamResetAllToDefault(ParamContainer* c) {
  if (!c) return qx::result(0x80002007);
  qx::LockScope guard(c->lock);
  int32_t outer = c->runningSet;
  // Ripples from the listeners told below thus land in the default layer.
  c->runningSet = kDefaultSet;
  for (uint32_t i = recarr_Count(c->params); i > 0; --i) {
    ParamEntry* e = at(c, i - 1);
    if (!e) continue;
    // Listeners hear only of a visible change: with default "a", dropping override "b" tells them
    // "a", while dropping an override "a" is silent.
    bool differed = e->overrideSize != 0 &&
                    !equalBytes(e->overrideValue, e->overrideSize, e->defaultValue, e->defaultSize);
    // Dropped before the notification, so a listener that reads the parameter already gets the
    // default.
    dropOverride(c->heap, e);
    if (!differed) continue;
    forEachListener(c, i - 1, [](const ParamListener& l, ParamEntry* now) {
      // The name comes from the freshly fetched record, since an earlier listener may have moved
      // it.
      l.notify(l.user, now->name, now->defaultSize != 0 ? now->defaultValue : nullptr);
    });
  }
  c->runningSet = outer;
  return 0;
}

QxResult paramc_ParamRemove(ParamContainer* c, const char* name) {
  if (!c || !name) return qx::result(0x80002007);
  qx::LockScope guard(c->lock);
  int64_t found = indexOf(c, name);
  if (found < 0) return qx::result(0x80002014);
  // A parameter with listeners is refused, because its listener list is part of the record and
  // would go with it.
  if (listenerCount(at(c, uint32_t(found))) != 0) return qx::result(0x80002000);
  return recarr_RemoveAt(c->params, uint32_t(found)) ? 0 : qx::result(0x80002000);
}

QxResult paramc_ParamRemoveAll(ParamContainer* c) {
  if (!c) return qx::result(0x80002007);
  qx::LockScope guard(c->lock);
  // Going from the last to the first keeps the lower indexes valid.
  for (uint32_t n = recarr_Count(c->params); n > 0; --n) recarr_RemoveAt(c->params, n - 1);
  return 0;
}

QxResult paramc_ListenerAdd(ParamContainer* c, const char* name, void* user, ParamCheckFn check,
                            ParamNotifyFn notify) {
  if (!c || !name || !notify) return qx::result(0x80002007);
  qx::LockScope guard(c->lock);
  int64_t found = indexOf(c, name);
  // The parameter has to exist before it can be listened to. `check` may be null, but `notify` may
  // not.
  if (found < 0) return qx::result(0x80002014);
  ParamListener l{user, check, notify};
  return recarr_Add(at(c, uint32_t(found))->listeners, &l) ? 0 : qx::result(0x80002000);
}

QxResult paramc_ListenerRemove(ParamContainer* c, const char* name, void* user, ParamCheckFn check,
                               ParamNotifyFn notify) {
  if (!c || !name) return qx::result(0x80002007);
  qx::LockScope guard(c->lock);
  int64_t found = indexOf(c, name);
  if (found < 0) return qx::result(0x80002014);
  ParamEntry* e = at(c, uint32_t(found));
  uint32_t index = 0;
  // A listener added twice is stored twice, and one call takes off only the first match.
  if (!findListener(e, user, check, notify, &index)) return qx::result(0x80002014);
  return recarr_RemoveAt(e->listeners, index) ? 0 : qx::result(0x80002000);
}

QxResult paramc_ForceNotifyListeners(ParamContainer* c) {
  if (!c) return qx::result(0x80002007);
  qx::LockScope guard(c->lock);
  // runningSet is not changed here, so outside a set a ripple from one of these listeners is
  // refused.
  for (uint32_t p = 0; p < recarr_Count(c->params); ++p) {
    forEachListener(c, p, [](const ParamListener& l, ParamEntry* now) {
      uint32_t size = 0;
      l.notify(l.user, now->name, effective(now, &size));
    });
  }
  return 0;
}

}  // extern "C"
