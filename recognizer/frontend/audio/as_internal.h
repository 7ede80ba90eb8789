/*
 * Gives the audio source's two classes one set of operations and error codes, and the class table
 * that binds them. BufAsObject's Start and SupplyData add their own steps around the versions
 * declared here, working on the same state word and sink pointer. Advance is shared unchanged: it
 * gets its frames through nextFrame, which looks up NextFrame in the object's class. Outside the
 * CE 5 edition the macro lays out that constant table, with the differing entries as arguments.
 */
#pragma once
// The AsObject methods that BufAsObject's tables reuse or extend.
#include "recognizer/frontend/audio/as_object.h"
#include "runtime/qx_edition.h"

namespace as {

enum : uint32_t {
  kErrOutOfMemory = 0x85f0200a,
  kErrNotInThisState = 0x85f02011,
  kErrParamId = 0x85f02012,
};

// The cast needs the address of the object itself, not of an interface field inside it. It serves
// BufAsObject too, whose AsObject is the first member.
inline AsObject* self(void* object) { return static_cast<AsObject*>(object); }

QxResult Start(void* object);
QxResult SupplyData(void* object, const void* buffer, uint32_t bytes);
// Asks the sink on each call instead of returning the frameBytes that Start stored.
QxResult GetFrameBytes(void* object, uint32_t* bytes);

}  // namespace as

#if !QX_EDITION_CE5
// The two classes share every entry but Term, Start, SupplyData and NextFrame.
#define QOLM_AS_OBJECT_CLASS(name, term, start, supply, next)                                                   \
  {                                                                                                             \
    {sizeof(name), &AsrObject_Class.desc, #name}, ooc::heapSlotsWithTerm(term),                                 \
        {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, as::GetInterface},     \
        {AsrObject_GetInfo, as::GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, as::IsKindOf,          \
         offsetof(AsrObject, baseIface)},                                                                       \
        {start,        as::Break,     supply,        as::NoMoreData, as::Advance, as::IsStopped,                \
         as::GetFrameBytes, as::GetParams, as::SetParams, as::Control, offsetof(AsObject, audioIface)},          \
        {as::Connect, as::Disconnect, offsetof(AsObject, dataIface)}, next                                      \
  }
#endif

namespace as {
#if !QX_EDITION_CE5
void* GetInterface(void* object, uint32_t id);
#endif
// The next whole frame, through the class.
const void* nextFrame(void* object, uint32_t* lastOfBuffer);
QxResult GetStatus(void* object, uint32_t* value);
int IsKindOf(void* object, uint32_t code);
QxResult Break(void* object);
QxResult NoMoreData(void* object);
QxResult Advance(void* object, FxEvent* event, uint32_t* finished, uint32_t* noMoreData);
QxResult IsStopped(void* object, uint32_t* stopped);
QxResult GetParams(void* object, FxParam* pairs, uint32_t count);
QxResult SetParams(void* object, const FxParam* pairs, uint32_t count);
QxResult Control(void* object, const AsControl* control);
QxResult Connect(void* object, void* sink);
QxResult Disconnect(void* object);
}  // namespace as
