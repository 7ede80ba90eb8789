#pragma once
// What the recognizer objects' files share: the Rec and DataSink tables both
// classes carry, and helpers over the attached context.
#include "recognizer/api/context/ctx_iface.h"
#include "recognizer/api/recognizer/rec_object.h"

namespace recobject {

// Rec's SetContext: the class's, which RecGrmObject extends.
inline QxResult setContext(void* object, void* context, const uint32_t* rules, uint32_t searchMode,
                           const void* modeArgument) {
  return recClass(object).SetContext(object, context, rules, searchMode, modeArgument);
}

inline constexpr RecIface kRecMethods = {
    RecObject_GetResultEx,     setContext,                 RecObject_ReleaseContext, RecObject_SetStateBlock,
    RecObject_GetContext,      RecObject_GetParams,        RecObject_SetParams,      RecObject_Commit,
    RecObject_GetActiveParams, RecObject_GetStateBlock,    RecObject_SetActiveRules, RecObject_GetActiveRules,
    RecObject_FreeRuleIds,     RecObject_GetEngineResult,  RecObject_FreeEngineResult, RecObject_GetResult,
    RecObject_GetContextKind,  RecObject_Reserved17,       RecObject_GetLanguageName, RecObject_GetContextBlob,
    RecObject_FreeContextBlob, RecObject_GetContextBlobEx, RecObject_FreeContextBlob, RecObject_Reserved23,
    RecObject_GetContextBlobV, RecObject_SetNamedData,     offsetof(RecObject, recIface)};

inline constexpr DataSinkIface kSinkMethods = {
    {RecObject_Start, RecObject_ProcessData, RecObject_Stop, RecObject_SetFrameOffset, RecObject_SetTiming,
     RecObject_AttachSource, RecObject_DetachSource, RecObject_Notify, RecObject_GetFrameFormat},
    offsetof(RecObject, sinkIface)};

// A context-data function's failure number as a result word.
QxResult contextDataFailure(uint32_t number);

// The attached context's Ctx table and object (a context must be attached).
inline const CtxIface& ctx(const RecObject* s) { return *ooc::interfaceTable<CtxIface>(s->contextIface); }
inline void* ctxObject(const RecObject* s) { return ooc::interfaceObject<CtxIface>(s->contextIface); }

// Runs the class's re-reading of the active rules (nothing for RecObject).
inline QxResult resync(void* object) { return recClass(object).Resync(object); }

}  // namespace recobject
