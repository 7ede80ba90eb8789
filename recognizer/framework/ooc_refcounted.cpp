// RefCounted: a HeapObject with a reference count that deletes itself when
// the last reference goes.
#include "recognizer/framework/ooc_object.h"

extern "C" {

constexpr HeapObjectClass RefCounted_Class = {
    {sizeof(RefCounted), &HeapObject_Class.desc, "RefCounted"}, ooc::kHeapObjectSlots};

const ClassDescriptor* RefCounted_GetClass(void) { return &RefCounted_Class.desc; }

QxResult RefCounted_Con(void* object, int32_t initialCount) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  static_cast<RefCounted*>(object)->refCount = initialCount;
  ooc::setClass(object, &RefCounted_Class);
  return 0;
}

int32_t RefCounted_AddRef(void* object) { return ++static_cast<RefCounted*>(object)->refCount; }

QxResult RefCounted_Release(void* object) {
  auto* self = static_cast<RefCounted*>(object);
  if (--self->refCount == 0) return HeapObject__Delete(object);
  return 0;
}

}  // extern "C"
