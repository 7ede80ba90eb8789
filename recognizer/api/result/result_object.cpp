// ResultObject: the base of the result classes, holding the engine result
// it took from its recognizer until it is deleted.
#include <cstring>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/recognizer/rec_iface.h"
#include "recognizer/api/result/result_object.h"

namespace {

ResultObject* self(void* object) { return static_cast<ResultObject*>(object); }

const RecIface& rec(const void* iface) { return *ooc::interfaceTable<RecIface>(iface); }
void* recObject(const void* iface) { return ooc::interfaceObject<RecIface>(iface); }

}  // namespace

extern "C" {

// The Result methods are abstract here, so a derived class must install its own table before its
// results are read.
constexpr ResultObjectClass ResultObject_Class = {
    {sizeof(ResultObject), &AsrObject_Class.desc, "ResultObject"},
    ooc::heapSlotsWithTerm(ResultObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, ResultObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, ResultObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {ooc::abstractSlot<QxResult, uint32_t*>, ooc::abstractSlot<QxResult, uint32_t*>,
     ooc::abstractSlot<QxResult, uint32_t, ResultInfo*>,
     ooc::abstractSlot<QxResult, uint32_t, uint32_t*, char16_t*, uint32_t*>, offsetof(ResultObject, resultIface)}};

const ClassDescriptor* ResultObject_GetClass(void) { return &ResultObject_Class.desc; }

// Builds the base part and takes the engine result from the recognizer. Derived constructors call
// this first and install their own class afterwards, as it sets the class and both interface
// fields.
QxResult ResultObject_Init(void* object, void* owner, ResourceHandle resource, const void* recognizer,
                           LowLevelResult** engineResult) {
  QxResult r = AsrObject_Con(object, owner, resource);
  if (r != 0) return r;
  ResultObject* s = self(object);
  s->asr.baseIface = &ResultObject_Class.base;
  s->resultIface = &ResultObject_Class.result;
  s->recognizer = recognizer;
  // Cleared before the recognizer is asked, so that after a failure Term sees nothing to give
  // back.
  s->engineResult = nullptr;
  ooc::setClass(object, &ResultObject_Class);
  if (!recognizer) return qx::result(0x85F02012);
  void* handle = nullptr;
  if ((r = rec(recognizer).GetEngineResult(recObject(recognizer), &handle)) != 0) return r;
  s->engineResult = static_cast<LowLevelResult*>(handle);
  if (engineResult) *engineResult = s->engineResult;
  return 0;
}

// Gives the engine result back through the recognizer it came from, so the recognizer must still
// exist. If it refuses, the pointer is kept and the base is not torn down, and the caller can try
// again.
QxResult ResultObject_Term(void* object) {
  ResultObject* s = self(object);
  if (s->engineResult) {
    const QxResult r = rec(s->recognizer).FreeEngineResult(recObject(s->recognizer), s->engineResult);
    if (r != 0) return r;
    s->engineResult = nullptr;
  }
  return AsrObject_Term(object);
}

// Answers the address of the field, not its content; ids it does not know go up to AsrObject.
void* ResultObject_GetInterface(void* object, uint32_t id) {
  if (id == kResultInterfaceId) return &self(object)->resultIface;
  return AsrObject_GetInterface(object, id);
}

int ResultObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeResult, AsrObject_IsKindOf>(object, code);
}

}  // extern "C"
