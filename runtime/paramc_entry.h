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

// One layer about to take `valueSize` bytes from `value`. A layer keeps its
// buffer while the new bytes fit in it, so that a pointer handed out by a read
// stays valid until the value changes; a layer that already holds the bytes is
// not touched at all, and a size of 0 frees the layer.
struct LayerWrite {
  HeapHandle heap;
  void** buffer;
  uint32_t* size;
  const void* value;
  uint32_t valueSize;
  void* chosen;  // the buffer that will hold the bytes, set by prepareLayers
};

// Chooses every write's buffer, allocating the ones that must grow; false,
// with nothing allocated and nothing changed, when out of memory.
bool prepareLayers(LayerWrite* writes, size_t count);
// Frees what prepareLayers allocated, for writes that will not be made.
void abandonLayers(LayerWrite* writes, size_t count);
// Makes the prepared writes in order. Each value is read before the buffer it
// replaces is freed, so it may lie in that buffer; it must not lie in a buffer
// that an earlier write of the same call replaces.
void commitLayers(LayerWrite* writes, size_t count);

// Writes one layer as above; false, and the layer unchanged, when out of memory.
bool storeOverride(HeapHandle heap, ParamEntry* e, const void* value, uint32_t size);
bool storeDefault(HeapHandle heap, ParamEntry* e, const void* value, uint32_t size);
// A default set: the default takes the bytes and the override is dropped. An
// override that already holds those bytes becomes the default, so the
// effective value keeps its buffer. False, nothing changed, when out of memory.
bool setDefaultDroppingOverride(HeapHandle heap, ParamEntry* e, const void* value, uint32_t size);
void dropOverride(HeapHandle heap, ParamEntry* e);
// A heap copy of a layer's bytes; an empty layer gives null and true.
bool copyLayer(HeapHandle heap, const void* value, uint32_t size, void** out);

// The effective value: the override when set, else the default, else none.
const void* effective(const ParamEntry* e, uint32_t* size);
bool equalBytes(const void* a, uint32_t aSize, const void* b, uint32_t bSize);

uint32_t listenerCount(const ParamEntry* e);
ParamListener* listenerAt(const ParamEntry* e, uint32_t index);

}  // namespace qx::paramc
