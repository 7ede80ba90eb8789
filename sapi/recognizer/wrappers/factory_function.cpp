/*
 * Allocates a factory on the given heap, runs the chosen constructor over the language data and
 * answers the address of the factory's createIface member, through which callers reach it.
 */
#include "sapi/recognizer/wrappers/factory_function.h"

#include "recognizer/api/factory/sapi5_factory.h"
#include "runtime/qx_heap.h"
#include "sapi/recognizer/wrappers/heap_object.h"

const void* MakeEngineFactory(HeapHandle heap, const void* data, uint32_t size, FactoryConstructor constructor) {
  auto* factory = static_cast<Sapi5Factory*>(srv::AllocObject(heap, kSapi5FactorySize));
  if (!factory) return nullptr;
  // Every nonzero word counts as failure, even one with bit 31 clear. The storage goes back by
  // heap_Free, without the class's Term.
  if (constructor(factory, data, size) != 0) {
    heap_Free(heap, factory);
    return nullptr;
  }
  return &factory->createIface;
}

const void* CreateSapi5Factory(HeapHandle heap, const void* data, uint32_t size, DataFileRecord*) {
  return MakeEngineFactory(heap, data, size, Sapi5Factory_Con);
}

#if QX_EDITION_CE5
const void* CreateLogSapi5Factory(HeapHandle heap, const void* data, uint32_t size, DataFileRecord*) {
  return MakeEngineFactory(heap, data, size, BrokeredLogFactory_Con);
}

FactoryFunction LoggingFactoryFunction() { return CreateLogSapi5Factory; }
#else
FactoryFunction LoggingFactoryFunction() { return CreateSapi5Factory; }
#endif
