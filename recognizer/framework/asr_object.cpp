// AsrObject: the base of the engine objects, with owner, resource handle,
// user data and the base interface.
#include "recognizer/framework/api_object.h"

extern "C" {

constexpr AsrObjectClass AsrObject_Class = {
    {sizeof(AsrObject), &ApiObject_Class.desc, "AsrObject"},
    ooc::heapSlotsWithTerm(AsrObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, AsrObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, AsrObject_IsKindOf,
     offsetof(AsrObject, baseIface)}};

const ClassDescriptor* AsrObject_GetClass(void) { return &AsrObject_Class.desc; }

QxResult AsrObject_Con(void* object, void* owner, ResourceHandle resource) {
  QxResult r = ApiObject_Con(object);
  if (r != 0) return r;
  auto* self = static_cast<AsrObject*>(object);
  self->owner = owner;
  self->resource = resource;
  self->userData = 0;
  self->baseIface = &AsrObject_Class.base;
  ooc::setClass(object, &AsrObject_Class);
  // A bare object is its own outer object.
  return ooc::apiSlots(object).SetOuter(object, object);
}

// The base of every engine class's Term: nothing of its own to release.
QxResult AsrObject_Term(void* object) { return ApiObject_Term(object); }

void* AsrObject_GetInterface(void* object, uint32_t id) {
  if (id == kAsrBaseInterfaceId) return &static_cast<AsrObject*>(object)->baseIface;
  return ApiObject_GetInterface(object, id);
}

QxResult AsrObject_GetInfo(void*, uint32_t, uint32_t* value) {
  if (value) *value = 0;
  return 0;
}

QxResult AsrObject_GetStatus(void*, uint32_t* value) {
  if (value) *value = 0;
  return 0;
}

QxResult AsrObject_GetUserData(void* object, uintptr_t* value) {
  if (!value) return qx::result(0x80002006);
  *value = static_cast<AsrObject*>(object)->userData;
  return 0;
}

QxResult AsrObject_SetUserData(void* object, uintptr_t value) {
  static_cast<AsrObject*>(object)->userData = value;
  return 0;
}

int AsrObject_IsKindOf(void*, uint32_t) { return 0; }

}  // extern "C"
