// Decorator: a wrapper in front of an inner object that it owns and forwards
// to. Wrapping makes the decorator the inner object's outer object, so engine
// code that hands out its outer object hands out the wrapper.
#include "recognizer/framework/api_object.h"

namespace {

void* innerOf(void* object) { return static_cast<Decorator*>(object)->inner; }

}  // namespace

extern "C" {

constexpr ApiObjectClass Decorator_Class = {
    {sizeof(Decorator), &ApiObject_Class.desc, "Decorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    {Decorator_Reserved1, Decorator_Reserved2, ApiObject_GetOuter, Decorator_SetOuter, Decorator_GetInterface}};

const ClassDescriptor* Decorator_GetClass(void) { return &Decorator_Class.desc; }

QxResult Decorator_Con(void* object, void* inner) {
  QxResult r = ApiObject_Con(object);
  if (r != 0) return r;
  if (!inner) return qx::result(0x80002006);
  static_cast<Decorator*>(object)->inner = inner;
  ooc::setClass(object, &Decorator_Class);
  return ooc::apiSlots(object).SetOuter(object, object);
}

QxResult Decorator_Term(void* object) {
  auto* self = static_cast<Decorator*>(object);
  if (self->inner) {
    QxResult r = HeapObject__Delete(self->inner);
    if (r != 0) return r;
    self->inner = nullptr;
  }
  return ApiObject_Term(object);
}

uintptr_t Decorator_Reserved1(void* object, void* argument) {
  void* inner = innerOf(object);
  return ooc::apiSlots(inner).Reserved1(inner, argument);
}

uintptr_t Decorator_Reserved2(void* object, void* argument) {
  void* inner = innerOf(object);
  return ooc::apiSlots(inner).Reserved2(inner, argument);
}

QxResult Decorator_SetOuter(void* object, void* outer) {
  void* inner = innerOf(object);
  QxResult r = ooc::apiSlots(inner).SetOuter(inner, outer);
  if (r != 0) return r;
  return ApiObject_SetOuter(object, outer);
}

void* Decorator_GetInterface(void* object, uint32_t id) {
  void* inner = innerOf(object);
  return ooc::apiSlots(inner).GetInterface(inner, id);
}

}  // extern "C"
