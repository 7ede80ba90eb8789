// Sapi5ResGrmFactory: the result factory of the contexts the engine factory
// makes with method 8; its results belong to the owning factory.
#include "recognizer/api/factory/factory_parts.h"
#include "recognizer/api/result/result_object.h"

extern "C" {

// Makes result objects on behalf of another factory, whose pointer the constructor stores.
// CreateResult, reached through the results interface, passes that factory as owner together with
// its resource handle, so the stored factory must outlive this object.
constexpr Sapi5ResGrmFactoryClass Sapi5ResGrmFactory_Class = {
    {sizeof(Sapi5ResGrmFactory), &HeapObject_Class.desc, "Sapi5ResGrmFactory"},
    ooc::kHeapObjectSlots,
    {Sapi5ResGrmFactory_CreateResult, offsetof(Sapi5ResGrmFactory, resultsIface)}};

const ClassDescriptor* Sapi5ResGrmFactory_GetClass(void) { return &Sapi5ResGrmFactory_Class.desc; }

QxResult Sapi5ResGrmFactory_Con(void* object, Sapi5Factory* factory) {
  const QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  auto* s = static_cast<Sapi5ResGrmFactory*>(object);
  // Follows HeapObject_Con so that the derived class replaces the base class set up there.
  ooc::setClass(object, &Sapi5ResGrmFactory_Class);
  s->resultsIface = &Sapi5ResGrmFactory_Class.results;
  s->factory = factory;
  return 0;
}

QxResult Sapi5ResGrmFactory_CreateResult(void* object, const void* recognizer, void* context, uint32_t maxNBest,
                                         uint32_t time, void** result) {
  // Refused before anything is built. When construction fails later, *result keeps its old value.
  if (!result) return qx::result(0x87602006);
  Sapi5Factory* owner = static_cast<Sapi5ResGrmFactory*>(object)->factory;
  ResGrmObject* o = nullptr;
  const QxResult r = factory::make<ResGrmObject>(&o, [&](ResGrmObject* g) {
    return ResGrmObject_Con(g, owner, owner->resource, recognizer, context, maxNBest, time);
  });
  if (r == 0) *result = o;
  return r;
}

}  // extern "C"
