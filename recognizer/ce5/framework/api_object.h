#pragma once
// ApiObject and AsrObject of the older framework variant: the outer object,
// the 34 interface getter positions and the base interface (id 4).
#include "recognizer/ce5/framework/ooc_object.h"
#include "recognizer/framework/object_types.h"

extern "C" {

// A getter answers the object's interface pointer for its position, or null.
typedef void* (*OocGetterFn)(void* object);

typedef struct ApiObjectPart {
  uintptr_t reserved[kOocReservedWords];
  uintptr_t (*Reserved1)(void* object);
  uintptr_t (*Reserved2)(void* object);
  void* (*GetOuter)(void* object);
  void (*SetOuter)(void* object, void* outer);
  OocGetterFn getters[kOocGetterPositions];  // positions 1 to 34
} ApiObjectPart;

typedef struct ApiObjectClass {
  ClassDescriptor object;
  ApiObjectPart api;
} ApiObjectClass;

// The base interface's table: the offset word, then its methods, which
// receive the object.
typedef struct AsrBaseInterface {
  uintptr_t offset;
  QxResult (*GetInfo)(void* object, uint32_t selector, uint32_t* value);
  QxResult (*GetStatus)(void* object, uint32_t* value);
  uintptr_t (*GetUserData)(void* object);
  void (*SetUserData)(void* object, uintptr_t value);
  int (*IsKindOf)(void* object, uint32_t kind);
} AsrBaseInterface;

typedef struct AsrObjectPart {
  uintptr_t reserved[kOocReservedWords];
  AsrBaseInterface base;
} AsrObjectPart;

typedef struct AsrObjectClass {
  ApiObjectClass api;
  AsrObjectPart asr;
} AsrObjectClass;

typedef struct ApiObject {
  HeapObject heapObject;
  void* outer;
} ApiObject;

typedef struct AsrObject {
  ApiObject apiObject;
  const AsrBaseInterface* baseIface;  // the interface field of id 4
  void* owner;
  ResourceHandle resource;
  uintptr_t userData;
} AsrObject;

QxResult ApiObject_Con(void* object);
QxResult ApiObject_Term(void* object);
void ApiObject_InitClass(void* object);
void* ApiObject_GetOuter(void* object);
void ApiObject_SetOuter(void* object, void* outer);
// The getter of every position a class does not answer.
void* ApiObject_NullGetter(void* object);

QxResult AsrObject_Con(void* object, void* owner, ResourceHandle resource);
QxResult AsrObject_Term(void* object);
void AsrObject_InitClass(void* object);
// The getter of position 1 (interface id 4).
void* AsrObject_GetBaseInterface(void* object);
uintptr_t AsrObject_GetUserData(void* object);
void AsrObject_SetUserData(void* object, uintptr_t value);
int AsrObject_IsKindOf(void* object, uint32_t kind);
// The GetStatus of the classes that override the placeholder: 0 into value, 0.
QxResult AsrObject_GetStatusZero(void* object, uint32_t* value);

const ApiObjectClass* ApiObject_GetClass(void);
const AsrObjectClass* AsrObject_GetClass(void);

}  // extern "C"

namespace ooc5 {

// Getter positions of the interfaces (the same in every class).
enum GetterPosition : uint32_t {
  kBaseInterfacePosition = 1,  // id 4
  kFxPosition = 2,             // id 14
  kJumpbackBufCtlPosition = 4, // id 17
  kCtxBufPosition = 5,         // id 8
  kCtxPosition = 6,            // id 10
  kCtxGrmPosition = 7,         // id 9
  kRecPosition = 8,            // id 26
  kResultPosition = 9,         // id 30
  kResBufPosition = 10,        // id 27
  kResGrmPosition = 11,        // id 29
  kDataSinkPosition = 13,      // id 7
  kDataSourcePosition = 14,    // id 25
  kJumpbackBufPosition = 15,   // id 18
  kFxJumpbackPosition = 16,    // id 19
  kDctPosition = 19,           // id 12
  kLexPosition = 22,           // id 20
  kGrmPosition = 23,           // id 16
  kAudioSourcePosition = 25,   // id 3
  kRecNotifyPosition = 30,     // id 2
  kG2pPosition = 33,           // id 15
};

// The interface at a getter position (1 to 34) of an API object, or null
// when its class does not answer it (an empty position included). Inline,
// so that the recognizer server reaches the library's objects the same way
// without an export.
inline void* interfaceAt(void* object, uint32_t position) {
  if (!object || position < 1 || position > kOocGetterPositions) return nullptr;
  const OocGetterFn getter = classAs<ApiObjectClass>(object)->api.getters[position - 1];
  return getter ? getter(object) : nullptr;
}

// The getter position of an interface id; 0 for an id that has none.
inline uint32_t positionOf(uint32_t interfaceId) {
  struct IdPosition {
    uint32_t id, position;
  };
  static constexpr IdPosition kPositions[] = {
      {4, kBaseInterfacePosition}, {14, kFxPosition},          {17, kJumpbackBufCtlPosition},
      {10, kCtxPosition},          {9, kCtxGrmPosition},       {26, kRecPosition},
      {30, kResultPosition},       {29, kResGrmPosition},      {7, kDataSinkPosition},
      {25, kDataSourcePosition},   {18, kJumpbackBufPosition}, {19, kFxJumpbackPosition},
      {12, kDctPosition},          {20, kLexPosition},         {16, kGrmPosition},
      {3, kAudioSourcePosition},   {2, kRecNotifyPosition},    {15, kG2pPosition},
      {8, kCtxBufPosition},        {27, kResBufPosition},
  };
  for (const IdPosition& p : kPositions)
    if (p.id == interfaceId) return p.position;
  return 0;
}

// The descriptor of a class's own level: its part starts with the 8
// reserved words.
template <class Cls>
Cls& partOf(void* object) {
  return *const_cast<Cls*>(classAs<Cls>(object));
}

}  // namespace ooc5

// The calls that code shared by both editions makes on an API object.
namespace ooc {

// The interface of an id, through the getter position that the id has.
inline void* interfaceOf(void* object, uint32_t id) { return ooc5::interfaceAt(object, ooc5::positionOf(id)); }
inline void* outerOf(void* object) { return ooc5::classAs<ApiObjectClass>(object)->api.GetOuter(object); }
// The two reserved slots, which an object answers with itself.
inline uintptr_t reserved1(void* object) { return ooc5::classAs<ApiObjectClass>(object)->api.Reserved1(object); }
inline uintptr_t reserved2(void* object) { return ooc5::classAs<ApiObjectClass>(object)->api.Reserved2(object); }

// An AsrObject's base interface table (id 4), whose methods take the
// object; GetUserData and SetUserData have this variant's signatures.
inline const AsrBaseInterface& asrBase(const void* object) { return ooc5::classAs<AsrObjectClass>(object)->asr.base; }

// A class's kind test: its own code, else its base's answer.
template <uint32_t Code, int (*BaseIsKindOf)(void*, uint32_t)>
int isKindOf(void* object, uint32_t code) {
  return code == Code ? 1 : BaseIsKindOf(object, code);
}

}  // namespace ooc
