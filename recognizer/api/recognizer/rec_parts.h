#pragma once
// What the recognizer objects' files share: the Rec and DataSink tables both
// classes carry, and helpers over the attached context.
#include "recognizer/api/context/ctx_iface.h"
#include "recognizer/api/recognizer/rec_object.h"

namespace recobject {

#if !QX_EDITION_CE5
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
#endif

// A context-data function's failure number as a result word.
QxResult contextDataFailure(uint32_t number);

// Lets go of the attached context, through its Ctx Release (the engine's
// side is the caller's).
void forget(RecObject* s);

// The attached context's Ctx table and object (a context must be attached).
inline const CtxIface& ctx(const RecObject* s) { return *ooc::interfaceTable<CtxIface>(s->contextIface); }
inline void* ctxObject(const RecObject* s) { return ooc::interfaceObject<CtxIface>(s->contextIface); }

#if QX_EDITION_CE5
// RecObject re-reads nothing; RecGrmObject's overrides of the methods that
// need the rules re-read them before they call RecObject's.
inline QxResult resync(void*) { return 0; }
#else
// Runs the class's re-reading of the active rules (nothing for RecObject).
inline QxResult resync(void* object) { return recClass(object).Resync(object); }
#endif

}  // namespace recobject
