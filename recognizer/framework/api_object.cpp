// ApiObject: an outer object and interface lookup by id.
#include "recognizer/framework/api_object.h"

extern "C" {

constexpr ApiObjectClass ApiObject_Class = {
    {sizeof(ApiObject), &HeapObject_Class.desc, "ApiObject"},
    ooc::heapSlotsWithTerm(ApiObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, ApiObject_GetInterface}};

const ClassDescriptor* ApiObject_GetClass(void) { return &ApiObject_Class.desc; }

QxResult ApiObject_Con(void* object) {
  QxResult r = HeapObject_Con(object);
  // On failure neither outer nor the class is set here. A subclass constructor does the same in
  // turn and sets its own class last, as AsrObject_Con does.
  if (r != 0) return r;
  static_cast<ApiObject*>(object)->outer = nullptr;
  ooc::setClass(object, &ApiObject_Class);
  return 0;
}

QxResult ApiObject_Term(void* object) { return HeapObject_Term(object); }

uintptr_t ApiObject_Reserved(void* object, void*) { return OOC_Abstract(object); }

void* ApiObject_GetOuter(void* object) { return static_cast<ApiObject*>(object)->outer; }

// Only stores the pointer, and Term does not release it, so an object can be its own outer object.
QxResult ApiObject_SetOuter(void* object, void* outer) {
  static_cast<ApiObject*>(object)->outer = outer;
  return 0;
}

// The end of the lookup chain: AsrObject_GetInterface comes here for an id it does not know.
void* ApiObject_GetInterface(void*, uint32_t) { return nullptr; }

}  // extern "C"
