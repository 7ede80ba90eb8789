// Whole-container copies and swaps, without asking or telling listeners.
// Both lock the source before the other container.
#include "runtime/qx_paramc.h"

#include "runtime/paramc_entry.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_lockscope.h"

using namespace qx::paramc;

namespace {

// A copy of the record's name and both layers, without its listeners.
bool addWithoutListeners(ParamContainer* c, const ParamEntry& from) {
  ParamEntry record = from;
  record.listeners = nullptr;
  return add(c, record);
}

// Both layers of `from` into `to`, or neither when out of memory.
bool copyLayers(HeapHandle heap, ParamEntry* to, const ParamEntry* from) {
  LayerWrite writes[] = {
      {heap, &to->overrideValue, &to->overrideSize, from->overrideValue, from->overrideSize, nullptr},
      {heap, &to->defaultValue, &to->defaultSize, from->defaultValue, from->defaultSize, nullptr},
  };
  if (!prepareLayers(writes, 2)) return false;
  commitLayers(writes, 2);
  return true;
}

// The target takes the source's effective value in the mode's layer and the
// source takes the target's previous two layers; nothing changes when out of
// memory. The target's layers are copied aside first, because the target is
// written before the source gives up the value it reads from.
bool swapValues(HeapHandle targetHeap, ParamEntry* target, HeapHandle sourceHeap, ParamEntry* source, int32_t mode) {
  void* savedOverride = nullptr;
  void* savedDefault = nullptr;
  if (!copyLayer(sourceHeap, target->overrideValue, target->overrideSize, &savedOverride)) return false;
  if (!copyLayer(sourceHeap, target->defaultValue, target->defaultSize, &savedDefault)) {
    heap_Free(sourceHeap, savedOverride);
    return false;
  }
  LayerWrite toSource[] = {
      {sourceHeap, &source->overrideValue, &source->overrideSize, savedOverride, target->overrideSize, nullptr},
      {sourceHeap, &source->defaultValue, &source->defaultSize, savedDefault, target->defaultSize, nullptr},
  };
  bool ok = prepareLayers(toSource, 2);
  if (ok) {
    uint32_t size = 0;
    const void* value = effective(source, &size);
    ok = mode == 1 ? storeOverride(targetHeap, target, value, size)
                   : setDefaultDroppingOverride(targetHeap, target, value, size);
    if (ok) {
      commitLayers(toSource, 2);
    } else {
      abandonLayers(toSource, 2);
    }
  }
  heap_Free(sourceHeap, savedOverride);
  heap_Free(sourceHeap, savedDefault);
  return ok;
}

}  // namespace

extern "C" {

QxResult paramc_ParamSilentCopy(ParamContainer* destination, ParamContainer* source) {
  if (!destination || !source) return qx::result(0x80002007);
  if (destination == source) return 0;
  qx::LockScope sourceGuard(source->lock);
  qx::LockScope destinationGuard(destination->lock);
  for (uint32_t i = recarr_Count(source->params); i > 0; --i) {
    const ParamEntry* from = at(source, i - 1);
    int64_t found = indexOf(destination, from->name);
    bool ok = found < 0 ? addWithoutListeners(destination, *from)
                        : copyLayers(destination->heap, at(destination, uint32_t(found)), from);
    if (!ok) return qx::result(0x80002000);
  }
  return 0;
}

QxResult paramc_ParamSilentBackupThenSet(ParamContainer* target, ParamContainer* source, int32_t mode) {
  if (!target || !source) return qx::result(0x80002007);
  if (target == source) return 0;
  qx::LockScope sourceGuard(source->lock);
  qx::LockScope targetGuard(target->lock);
  for (uint32_t i = recarr_Count(source->params); i > 0; --i) {
    ParamEntry* from = at(source, i - 1);
    int64_t found = indexOf(target, from->name);
    if (found >= 0) {
      if (!swapValues(target->heap, at(target, uint32_t(found)), source->heap, from, mode)) {
        return qx::result(0x80002000);
      }
    } else if (!add(target, *from) || !recarr_RemoveAt(source->params, i - 1)) {
      return qx::result(0x80002000);
    }
  }
  for (uint32_t i = 0; i < recarr_Count(target->params); ++i) {
    const ParamEntry* e = at(target, i);
    if (indexOf(source, e->name) < 0 && !addWithoutListeners(source, *e)) return qx::result(0x80002000);
  }
  return 0;
}

}  // extern "C"
