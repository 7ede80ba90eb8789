// Parameter records: deep copies of name, both layers and listener list.
#include "runtime/paramc_entry.h"

#include <cstring>

#include "runtime/qx_heapstr.h"

namespace qx::paramc {
namespace {

// Keeps named parameter values in two layers, where a non-empty override hides the default. The
// array callbacks give each stored record its own heap blocks and release them again. Layer writes
// run in two phases: prepareLayers does all the allocating and may fail, then commitLayers moves
// bytes and cannot fail, so a batch changes every layer or none. A layer's size field, not its
// pointer, decides whether it holds a value.
constexpr uint16_t kParamGrowth = 8;
constexpr uint16_t kListenerGrowth = 2;

bool copyListeners(HeapHandle heap, const RecordArray* from, RecordArray** out) {
  if (!recarr_Create(heap, sizeof(ParamListener), nullptr, nullptr, kListenerGrowth, out)) return false;
  for (uint32_t i = 0; i < recarr_Count(from); ++i) {
    void* p = nullptr;
    recarr_At(from, i, &p);
    if (!recarr_Add(*out, p)) {
      recarr_Destroy(*out);
      return false;
    }
  }
  return true;
}

void freeEntry(void* record, HeapHandle heap, uint16_t) {
  auto* e = static_cast<ParamEntry*>(record);
  heap_Free(heap, e->name);
  heap_Free(heap, e->overrideValue);
  heap_Free(heap, e->defaultValue);
  if (e->listeners) recarr_Destroy(e->listeners);
}

// The sizes are taken over first while the four pointers start as null, then each is filled by a
// copy, so the new record shares no name or layer buffer with its source.
int copyEntry(const void* source, HeapHandle heap, void* slot) {
  auto* from = static_cast<const ParamEntry*>(source);
  auto* to = static_cast<ParamEntry*>(slot);
  *to = ParamEntry{nullptr, nullptr, nullptr, nullptr, from->overrideSize, from->defaultSize};
  bool ok = (to->name = heapStrDup(heap, from->name)) != nullptr &&
            copyLayer(heap, from->overrideValue, from->overrideSize, &to->overrideValue) &&
            copyLayer(heap, from->defaultValue, from->defaultSize, &to->defaultValue) &&
            copyListeners(heap, from->listeners, &to->listeners);
  if (!ok) freeEntry(to, heap, sizeof(ParamEntry));
  return ok ? 1 : 0;
}

bool storeLayer(HeapHandle heap, void** buffer, uint32_t* size, const void* value, uint32_t valueSize) {
  LayerWrite write{heap, buffer, size, value, valueSize, nullptr};
  if (!prepareLayers(&write, 1)) return false;
  commitLayers(&write, 1);
  return true;
}

}  // namespace

bool copyLayer(HeapHandle heap, const void* value, uint32_t size, void** out) {
  *out = nullptr;
  // Null is the right result for an empty layer, so this case must leave before the test below,
  // which reads null as out of memory.
  if (size == 0) return true;
  *out = heapMemDup(heap, value, size);
  return *out != nullptr;
}

bool createParams(HeapHandle heap, RecordArray** out) {
  return recarr_Create(heap, sizeof(ParamEntry), copyEntry, freeEntry, kParamGrowth, out) != 0;
}

// Linear, case-sensitive search; the 64-bit result leaves room for -1 beside every 32-bit index.
int64_t indexOf(const ParamContainer* c, const char* name) {
  for (uint32_t i = 0; i < recarr_Count(c->params); ++i) {
    if (std::strcmp(at(c, i)->name, name) == 0) return i;
  }
  return -1;
}

ParamEntry* at(const ParamContainer* c, uint32_t index) {
  void* p = nullptr;
  return recarr_At(c->params, index, &p) ? static_cast<ParamEntry*>(p) : nullptr;
}

// Does not look for an existing name, so callers check indexOf first; a second record of the same
// name would never be found by it.
bool add(ParamContainer* c, const ParamEntry& record) { return recarr_Add(c->params, &record) != 0; }

bool prepareLayers(LayerWrite* writes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    LayerWrite& w = writes[i];
    if (w.valueSize == 0) {
      w.chosen = nullptr;
    } else if (*w.buffer && w.valueSize <= *w.size) {
      w.chosen = *w.buffer;
    } else if (!(w.chosen = heap_Alloc(w.heap, w.valueSize))) {
      // Passing i undoes just the writes before the failed one.
      abandonLayers(writes, i);
      return false;
    }
  }
  return true;
}

void abandonLayers(LayerWrite* writes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // A chosen buffer equal to the current one still holds the live value and must not be freed.
    if (writes[i].chosen != *writes[i].buffer) heap_Free(writes[i].heap, writes[i].chosen);
    writes[i].chosen = nullptr;
  }
}

void commitLayers(LayerWrite* writes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    LayerWrite& w = writes[i];
    // Equal sizes mean no buffer was allocated for this write, so skipping it leaks nothing.
    if (equalBytes(*w.buffer, *w.size, w.value, w.valueSize)) continue;
    // The value may overlap the kept buffer, hence memmove.
    if (w.valueSize != 0) std::memmove(w.chosen, w.value, w.valueSize);
    if (w.chosen != *w.buffer) heap_Free(w.heap, *w.buffer);
    *w.buffer = w.chosen;
    *w.size = w.valueSize;
  }
}

bool storeOverride(HeapHandle heap, ParamEntry* e, const void* value, uint32_t size) {
  return storeLayer(heap, &e->overrideValue, &e->overrideSize, value, size);
}

bool storeDefault(HeapHandle heap, ParamEntry* e, const void* value, uint32_t size) {
  return storeLayer(heap, &e->defaultValue, &e->defaultSize, value, size);
}

bool setDefaultDroppingOverride(HeapHandle heap, ParamEntry* e, const void* value, uint32_t size) {
  if (e->overrideSize != 0 && equalBytes(e->overrideValue, e->overrideSize, value, size)) {
    heap_Free(heap, e->defaultValue);
    // Ownership moves without allocating, so this path cannot fail. With override {1,2} and
    // default {3}, setting {1,2} frees {3} and leaves the default pointing at the old override
    // buffer.
    e->defaultValue = e->overrideValue;
    e->defaultSize = e->overrideSize;
    // Without this, both layers would own one block and it would be freed twice.
    e->overrideValue = nullptr;
    e->overrideSize = 0;
    return true;
  }
  // Storing comes first, so a failure keeps the override, and a value lying in the override's
  // buffer is read before that is freed.
  if (!storeDefault(heap, e, value, size)) return false;
  dropOverride(heap, e);
  return true;
}

void dropOverride(HeapHandle heap, ParamEntry* e) {
  heap_Free(heap, e->overrideValue);
  e->overrideValue = nullptr;
  e->overrideSize = 0;
}

const void* effective(const ParamEntry* e, uint32_t* size) {
  // An override of zero bytes counts as unset and lets the default show through.
  if (e->overrideSize != 0) {
    *size = e->overrideSize;
    return e->overrideValue;
  }
  *size = e->defaultSize;
  return e->defaultSize != 0 ? e->defaultValue : nullptr;
}

bool equalBytes(const void* a, uint32_t aSize, const void* b, uint32_t bSize) {
  // Empty layers may have null pointers, so memcmp is reached only for non-zero sizes.
  return aSize == bSize && (aSize == 0 || std::memcmp(a, b, aSize) == 0);
}

uint32_t listenerCount(const ParamEntry* e) { return recarr_Count(e->listeners); }

ParamListener* listenerAt(const ParamEntry* e, uint32_t index) {
  void* p = nullptr;
  return recarr_At(e->listeners, index, &p) ? static_cast<ParamListener*>(p) : nullptr;
}

}  // namespace qx::paramc
