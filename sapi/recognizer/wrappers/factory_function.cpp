#include "sapi/recognizer/wrappers/factory_function.h"

#include "recognizer/api/factory/sapi5_factory.h"
#include "runtime/qx_heap.h"

const void* MakeEngineFactory(HeapHandle heap, const void* data, uint32_t size, FactoryConstructor constructor) {
  auto* factory = static_cast<Sapi5Factory*>(HeapObject__Alloc(heap, kSapi5FactorySize));
  if (!factory) return nullptr;
  if (constructor(factory, data, size) != 0) {
    heap_Free(heap, factory);
    return nullptr;
  }
  return &factory->createIface;
}

const void* CreateSapi5Factory(HeapHandle heap, const void* data, uint32_t size, DataFileRecord*) {
#if QX_EDITION_CE5
  (void)heap, (void)data, (void)size;
  return nullptr;
#else
  return MakeEngineFactory(heap, data, size, Sapi5Factory_Con);
#endif
}

FactoryFunction LoggingFactoryFunction() { return CreateSapi5Factory; }
