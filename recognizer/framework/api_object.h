#pragma once
// The roots of every object the library hands to its clients. ApiObject gives
// an object an outer object (the outermost wrapper a client should address)
// and interface lookup by numeric id; AsrObject adds the owner, the object's
// resource handle, a caller's user-data word and the base interface (id 4)
// with its kind test; Decorator wraps an inner object and forwards to it.
#include "runtime/qx_edition.h"

#if QX_EDITION_CE5
// The CE 5 edition runs on the older framework variant.
#include "recognizer/ce5/framework/api_object.h"
#else
#include "recognizer/framework/object_types.h"
#include "recognizer/framework/ooc_object.h"

extern "C" {

// Slots 6-10 after the HeapObject slots, inherited by every engine API class;
// a class's interface tables follow slot 10.
typedef struct ApiObjectSlots {
  uintptr_t (*Reserved1)(void* object, void* argument);
  uintptr_t (*Reserved2)(void* object, void* argument);
  void* (*GetOuter)(void* object);
  QxResult (*SetOuter)(void* object, void* outer);
  // The interface pointer for an id, or null.
  void* (*GetInterface)(void* object, uint32_t id);
} ApiObjectSlots;

typedef struct ApiObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
} ApiObjectClass;

typedef struct ApiObject {
  HeapObject heapObject;
  void* outer;
} ApiObject;

// The base interface (id 4).
typedef struct AsrBaseIface {
  QxResult (*GetInfo)(void* object, uint32_t selector, uint32_t* value);
  QxResult (*GetStatus)(void* object, uint32_t* value);
  QxResult (*GetUserData)(void* object, uintptr_t* value);
  QxResult (*SetUserData)(void* object, uintptr_t value);
  // 1 when the code is the class's own or one of its bases' codes.
  int (*IsKindOf)(void* object, uint32_t code);
  uintptr_t offset;
} AsrBaseIface;

typedef struct AsrObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
} AsrObjectClass;

typedef struct AsrObject {
  ApiObject apiObject;
  const AsrBaseIface* baseIface;
  void* owner;
  ResourceHandle resource;
  uintptr_t userData;
} AsrObject;

typedef struct Decorator {
  ApiObject apiObject;
  void* inner;  // owned
} Decorator;


extern const ApiObjectClass ApiObject_Class;
extern const AsrObjectClass AsrObject_Class;
extern const ApiObjectClass Decorator_Class;

QxResult ApiObject_Con(void* object);
QxResult ApiObject_Term(void* object);
uintptr_t ApiObject_Reserved(void* object, void* argument);
void* ApiObject_GetOuter(void* object);
QxResult ApiObject_SetOuter(void* object, void* outer);
void* ApiObject_GetInterface(void* object, uint32_t id);
const ClassDescriptor* ApiObject_GetClass(void);

QxResult AsrObject_Con(void* object, void* owner, ResourceHandle resource);
// What a subclass's Term ends with.
QxResult AsrObject_Term(void* object);
void* AsrObject_GetInterface(void* object, uint32_t id);
QxResult AsrObject_GetInfo(void* object, uint32_t selector, uint32_t* value);
QxResult AsrObject_GetStatus(void* object, uint32_t* value);
QxResult AsrObject_GetUserData(void* object, uintptr_t* value);
QxResult AsrObject_SetUserData(void* object, uintptr_t value);
int AsrObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* AsrObject_GetClass(void);

QxResult Decorator_Con(void* object, void* inner);
QxResult Decorator_Term(void* object);
uintptr_t Decorator_Reserved1(void* object, void* argument);
uintptr_t Decorator_Reserved2(void* object, void* argument);
QxResult Decorator_SetOuter(void* object, void* outer);
void* Decorator_GetInterface(void* object, uint32_t id);
const ClassDescriptor* Decorator_GetClass(void);

}  // extern "C"

namespace ooc {

inline const ApiObjectSlots& apiSlots(const void* object) { return classAs<ApiObjectClass>(object)->api; }

// An object's base interface table (every AsrObject class starts its tables with it).
inline const AsrBaseIface& asrBase(const void* object) { return classAs<AsrObjectClass>(object)->base; }

// An object's interface by id, and its outer object: the same calls in both
// framework variants.
inline void* interfaceOf(void* object, uint32_t id) { return apiSlots(object).GetInterface(object, id); }
inline void* outerOf(void* object) { return apiSlots(object).GetOuter(object); }
// The two reserved slots, which an object answers with itself (a decorator
// with its inner object's answer).
inline uintptr_t reserved1(void* object) { return apiSlots(object).Reserved1(object, nullptr); }
inline uintptr_t reserved2(void* object) { return apiSlots(object).Reserved2(object, nullptr); }

// A class's kind test: its own code, else its base's answer.
template <uint32_t Code, int (*BaseIsKindOf)(void*, uint32_t)>
int isKindOf(void* object, uint32_t code) {
  return code == Code ? 1 : BaseIsKindOf(object, code);
}

}  // namespace ooc

#endif  // QX_EDITION_CE5
