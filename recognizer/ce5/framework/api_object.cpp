// ApiObject and AsrObject descriptors, filled on first construction.
#include "recognizer/ce5/framework/api_object.h"

namespace {

// Fills the descriptors of two classes and constructs the object parts that go with them. Each
// constructor runs its base constructor first, then passes its own InitClass to installClass, and
// only after that sets its fields. Calls reach an object through the slots of its descriptor, so a
// class changes behaviour by replacing slots, as AsrObject does for getter position 1. The
// descriptors are shared between instances, while outer, owner, resource and user data belong to
// the single object.
ApiObjectClass g_apiObjectClass;
AsrObjectClass g_asrObjectClass;

// Positions ApiObject leaves empty: only the lexicon object fills 22, no
// class fills 20 or 21.
bool leftEmpty(uint32_t position) { return position >= 20 && position <= 22; }

uintptr_t doNothing(void* object) { return reinterpret_cast<uintptr_t>(object); }

QxResult abstractInfo(void* object, uint32_t, uint32_t*) { return QxResult(OOC_Abstract(object)); }
QxResult abstractStatus(void* object, uint32_t*) { return QxResult(OOC_Abstract(object)); }


}  // namespace

extern "C" {

const ApiObjectClass* ApiObject_GetClass(void) { return &g_apiObjectClass; }
const AsrObjectClass* AsrObject_GetClass(void) { return &g_asrObjectClass; }

void* ApiObject_NullGetter(void*) { return nullptr; }
void* ApiObject_GetOuter(void* object) { return static_cast<ApiObject*>(object)->outer; }
void ApiObject_SetOuter(void* object, void* outer) { static_cast<ApiObject*>(object)->outer = outer; }
QxResult ApiObject_Term(void* object) { return HeapObject_Term(object); }

void ApiObject_InitClass(void* object) {
  ooc5::beginSetup(&g_apiObjectClass, sizeof g_apiObjectClass, object, sizeof(ClassDescriptor), sizeof(ApiObject),
                   "ApiObject", ApiObject_Term);
  ApiObjectPart& p = g_apiObjectClass.api;
  p.Reserved1 = doNothing;
  p.Reserved2 = doNothing;
  p.GetOuter = ApiObject_GetOuter;
  p.SetOuter = ApiObject_SetOuter;
  // Positions count from 1 and the array from 0, so position 19 is getters[18]. Positions 20 to 22
  // hold a null pointer, not a getter that returns null, so a caller must test the slot before
  // calling it, as interfaceAt does.
  for (uint32_t pos = 1; pos <= kOocGetterPositions; ++pos)
    p.getters[pos - 1] = leftEmpty(pos) ? nullptr : ApiObject_NullGetter;
}

QxResult ApiObject_Con(void* object) {
  QxResult r = HeapObject_Con(object);
  if (r & 0x80000000u) return r;
  ooc5::installClass(object, &g_apiObjectClass, ApiObject_InitClass);
  static_cast<ApiObject*>(object)->outer = nullptr;
  return 0;
}

// Returns the address of the field, not the table pointer stored in it, so a caller dereferences
// once to reach the table.
void* AsrObject_GetBaseInterface(void* object) { return &static_cast<AsrObject*>(object)->baseIface; }
uintptr_t AsrObject_GetUserData(void* object) { return static_cast<AsrObject*>(object)->userData; }
void AsrObject_SetUserData(void* object, uintptr_t value) { static_cast<AsrObject*>(object)->userData = value; }
// Ends the isKindOf chain: a class compares its own code, then asks its base, and the last answer
// is 0.
int AsrObject_IsKindOf(void*, uint32_t) { return 0; }

QxResult AsrObject_GetStatusZero(void*, uint32_t* value) {
  if (value) *value = 0;
  return 0;
}
QxResult AsrObject_Term(void* object) { return ApiObject_Term(object); }

void AsrObject_InitClass(void* object) {
  // The outer slots are not set again here: AsrObject_Con calls SetOuter through this descriptor
  // and relies on the ApiObject level for it.
  ooc5::beginSetup(&g_asrObjectClass, sizeof g_asrObjectClass, object, sizeof(ApiObjectClass), sizeof(AsrObject),
                   "AsrObject", AsrObject_Term);
  g_asrObjectClass.api.api.getters[ooc5::kBaseInterfacePosition - 1] = AsrObject_GetBaseInterface;
  AsrBaseInterface& t = g_asrObjectClass.asr.base;
  ooc5::setOffset(t, offsetof(AsrObject, baseIface));
  t.GetInfo = abstractInfo;
  t.GetStatus = abstractStatus;
  t.GetUserData = AsrObject_GetUserData;
  t.SetUserData = AsrObject_SetUserData;
  t.IsKindOf = AsrObject_IsKindOf;
}

QxResult AsrObject_Con(void* object, void* owner, ResourceHandle resource) {
  QxResult r = ApiObject_Con(object);
  if (r & 0x80000000u) return r;
  ooc5::installClass(object, &g_asrObjectClass, AsrObject_InitClass);
  auto* o = static_cast<AsrObject*>(object);
  o->baseIface = &g_asrObjectClass.asr.base;
  o->owner = owner;
  o->resource = resource;
  o->userData = 0;
  // An object starts as its own outer. This must follow ApiObject_Con, which sets outer to null,
  // and installClass, since the call goes through the object's descriptor.
  ooc5::classAs<ApiObjectClass>(object)->api.SetOuter(object, object);
  return 0;
}

}  // extern "C"
