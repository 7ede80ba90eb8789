#pragma once
// Parameter records inside a container: lookup, the two layers and the
// record array callbacks. Callers hold the container's lock.
#include "runtime/qx_paramc.h"

namespace qx::paramc {

// The record array of a new container.
bool createParams(HeapHandle heap, RecordArray** out);

// The index of the parameter of that name, or -1.
int64_t indexOf(const ParamContainer* c, const char* name);
ParamEntry* at(const ParamContainer* c, uint32_t index);

// Appends a parameter with copies of the name and of both layers given here;
// `listeners` null gives it an empty listener list, else a copy of that one.
bool add(ParamContainer* c, const ParamEntry& record);

// Replaces one layer with a copy of `size` bytes (0 drops the layer);
// false, and the layer unchanged, when out of memory.
bool storeOverride(HeapHandle heap, ParamEntry* e, const void* value, uint32_t size);
bool storeDefault(HeapHandle heap, ParamEntry* e, const void* value, uint32_t size);
void dropOverride(HeapHandle heap, ParamEntry* e);
// A heap copy of a layer's bytes; an empty layer gives null and true.
bool copyLayer(HeapHandle heap, const void* value, uint32_t size, void** out);

// The effective value: the override when set, else the default, else none.
const void* effective(const ParamEntry* e, uint32_t* size);
bool equalBytes(const void* a, uint32_t aSize, const void* b, uint32_t bSize);

uint32_t listenerCount(const ParamEntry* e);
ParamListener* listenerAt(const ParamEntry* e, uint32_t index);

}  // namespace qx::paramc
