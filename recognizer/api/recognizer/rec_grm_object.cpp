// RecGrmObject: the recognizer the engine factory creates. Grammars and
// grammar contexts tell it of every rule change through RecNotify; it then
// re-reads the active rules from the attached context before the engine
// needs them.
#include "recognizer/api/api_ids.h"
#include "recognizer/api/recognizer/rec_parts.h"

namespace {

RecGrmObject* recGrm(void* object) { return static_cast<RecGrmObject*>(object); }

// Every notice only marks the rules for re-reading.
template <class... Args>
QxResult noteChange(void* object, Args...) {
  // The arguments are ignored because the context is asked for its full list later. However many
  // notices arrive before the next resync, they cost one re-read.
  recGrm(object)->resync = 1;
  return 0;
}

// The entries follow the slot order of RecNotifyIface. Several slots share a signature, so
// swapping two of them would still compile. The last entry is the distance from the object to its
// interface field, by which callers get back to the object.
constexpr RecNotifyIface kNotifyMethods = {
    noteChange<const void*>,
    noteChange<const void*>,
    noteChange<const void*, const void*>,
    noteChange<const void*, const void*>,
    noteChange<const void*, const void*, const char16_t* const*, uint32_t>,
    noteChange<const void*, const void*, const char16_t* const*, uint32_t>,
    noteChange<const void*, const GrmRuleStatePair*, uint32_t>,
    offsetof(RecGrmObject, notifyIface)};

}  // namespace

extern "C" {

// The method and sink tables are RecObject's own; this class replaces GetInterface, IsKindOf,
// SetContext and the resync step, and adds the notify table.
constexpr RecGrmObjectClass RecGrmObject_Class = {
    {{sizeof(RecGrmObject), &RecObject_Class.desc, "RecGrmObject"},
    ooc::heapSlotsWithTerm(RecObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, RecGrmObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, RecGrmObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    recobject::kRecMethods,
    recobject::kSinkMethods,
    RecGrmObject_SetContext,
    RecGrmObject_Resync},
    kNotifyMethods};

const ClassDescriptor* RecGrmObject_GetClass(void) { return &RecGrmObject_Class.rec.desc; }

QxResult RecGrmObject_Con(void* object, void* owner, ResourceHandle resource, uint32_t engineKind,
                          LngObject* language) {
  const QxResult r = RecObject_Con(object, owner, resource, engineKind, language);
  if (r != 0) return r;
  RecGrmObject* s = recGrm(object);
  // RecObject_Con has pointed these fields at its own class's tables. Without the redirection,
  // calls through the base interface would still reach RecObject_IsKindOf.
  s->rec.asr.baseIface = &RecGrmObject_Class.rec.base;
  s->rec.recIface = &RecGrmObject_Class.rec.rec;
  s->rec.sinkIface = &RecGrmObject_Class.rec.sink;
  s->notifyIface = &RecGrmObject_Class.notify;
  // This field lies behind the RecObject part, which is all that the base constructor clears.
  s->resync = 0;
  ooc::setClass(object, &RecGrmObject_Class);
  return 0;
}

void* RecGrmObject_GetInterface(void* object, uint32_t id) {
  // The answer is the address of the field inside the object, not the table, since the methods
  // find the object by subtracting the offset from it.
  if (id == kRecNotifyInterfaceId) return &recGrm(object)->notifyIface;
  return RecObject_GetInterface(object, id);
}

int RecGrmObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeGrammarRecognizer, RecObject_IsKindOf>(object, code);
}

QxResult RecGrmObject_SetContext(void* object, void* context, const uint32_t* rules, uint32_t searchMode,
                                 const void* modeArgument) {
  const QxResult r = RecObject_SetContext(object, context, rules, searchMode, modeArgument);
  RecObject* s = &recGrm(object)->rec;
  // A caller that names its rules keeps them; only an attach without a list goes on to switch
  // rules off. The code below relies on the context that the successful call has just stored.
  if (r != 0 || rules) return r;
  const CtxIface& ctx = recobject::ctx(s);
  void* ctxObj = recobject::ctxObject(s);
  GrmCtxHandle* grammarContext = ctx.GetGrammarContext(ctxObj);
  ctx.ReleaseGrammarContext(ctxObj, grammarContext);
  if (!grammarContext) return 0;
  // The server switches on the rules it wants: until then none is active.
  return ctx.DeactivateAllRules(ctxObj, &recGrm(object)->notifyIface);
}

QxResult RecGrmObject_Resync(void* object) {
  RecGrmObject* g = recGrm(object);
  RecObject* s = &g->rec;
  // Without a context the mark stays set, so a change noted while detached is handled once one is
  // attached.
  if (!g->resync || !s->context) return 0;
  const CtxIface& ctx = recobject::ctx(s);
  void* ctxObj = recobject::ctxObject(s);
  uint32_t* indices = nullptr;
  uint32_t count = 0;
  QxResult r = ctx.GetActiveRules(ctxObj, &indices, &count);
  if (r != 0) return r;
  r = RecObject_SetActiveRules(object, indices, count);
  // The mark is cleared only when the engine took the rules, so a failed activation is tried again
  // at the next resync. The list goes back to the context in both cases.
  if (r == 0) g->resync = 0;
  ctx.FreeActiveRules(ctxObj, indices);
  return r;
}

}  // extern "C"
