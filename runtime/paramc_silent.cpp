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

bool copyLayers(HeapHandle heap, ParamEntry* to, const ParamEntry* from) {
  return storeOverride(heap, to, from->overrideValue, from->overrideSize) &&
         storeDefault(heap, to, from->defaultValue, from->defaultSize);
}

// The target takes the source's effective value in the mode's layer and the
// source takes the target's previous two layers.
bool swapValues(HeapHandle heap, ParamEntry* target, ParamEntry* source, int32_t mode) {
  uint32_t size = 0;
  const void* value = effective(source, &size);
  void* taken = nullptr;
  if (!copyLayer(heap, value, size, &taken)) return false;
  void* previousDefault = target->defaultValue;
  if (mode == 1 && !copyLayer(heap, target->defaultValue, target->defaultSize, &previousDefault)) {
    heap_Free(heap, taken);
    return false;
  }
  heap_Free(heap, source->overrideValue);
  heap_Free(heap, source->defaultValue);
  source->overrideValue = target->overrideValue;
  source->overrideSize = target->overrideSize;
  source->defaultValue = previousDefault;
  source->defaultSize = target->defaultSize;
  target->overrideValue = nullptr;
  target->overrideSize = 0;
  if (mode == 1) {
    target->overrideValue = taken;
    target->overrideSize = size;
  } else {
    target->defaultValue = taken;
    target->defaultSize = size;
  }
  return true;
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
      if (!swapValues(target->heap, at(target, uint32_t(found)), from, mode)) return qx::result(0x80002000);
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
