#pragma once
// The roots of every object the library hands to its clients. ApiObject gives
// an object an outer object (the outermost wrapper a client should address)
// and interface lookup by numeric id; AsrObject adds the owner, the object's
// resource handle, a caller's user-data word and the base interface (id 4)
// with its kind test; Decorator wraps an inner object and forwards to it.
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

enum { kAsrBaseInterfaceId = 4 };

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

// Object type codes: family in the high byte, subclass in the second.
typedef enum ObjectTypeCode {
  kTypeAudioSource = 0x02000000,
  kTypeG2P = 0x03000000,
  kTypeContext = 0x05000000,
  kTypeBufferContext = 0x05010000,
  kTypeGrammarContext = 0x05020000,
  kTypeDictionary = 0x06000000,
  kTypeFrontEnd = 0x07000000,
  kTypeGrammar = 0x08000000,
  kTypeEngineModeGrammar = 0x08020000,
  kTypeJumpBackBuffer = 0x09000000,
  kTypeLexicon = 0x0A000000,
  kTypeMThreadBufReader = 0x0C000000,
  kTypeMThreadBufWriter = 0x0D000000,
  kTypeRecognizer = 0x0E000000,
  kTypeGrammarRecognizer = 0x0E010000,
  kTypeResult = 0x0F000000,
  kTypeBufferResult = 0x0F010000,
  kTypeGrammarResult = 0x0F020000,
} ObjectTypeCode;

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

// A class's kind test: its own code, else its base's answer.
template <uint32_t Code, int (*BaseIsKindOf)(void*, uint32_t)>
int isKindOf(void* object, uint32_t code) {
  return code == Code ? 1 : BaseIsKindOf(object, code);
}

}  // namespace ooc
