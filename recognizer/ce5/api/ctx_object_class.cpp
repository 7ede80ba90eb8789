// The context classes of the CE 5 edition. CtxObject's Ctx table leaves
// the rule, blob, engine-context, search-setting and image entries abstract;
// CtxGrmObject fills them and repeats Ctx entries 0 to 13 in CtxGrm after
// an empty entry.
#include "recognizer/api/context/ctx_object.h"

namespace {

// The abstract entries of CtxObject's Ctx table.
template <class R, class... Args>
constexpr R (*abstract())(void*, Args...) {
  // The arguments name the entry's parameters after the context object, so abstract<QxResult,
  // void*>() has the type of FreeBlob. A changed signature in CtxIface therefore has to be changed
  // here too, or the assignment does not compile.
  return ooc::abstractSlot<R, Args...>;
}

// Ctx entries 0 to 13 of a class, in the table order, into a table that has
// them (Ctx itself, or CtxGrm).
template <class Table>
void fillFirstFourteen(Table& t, const CtxIface& from) {
  // Copying by member name works although the two tables are unrelated types and CtxGrm holds each
  // method one entry later. A method added to the shared macro needs a line here as well, or
  // CtxGrm's entry is not filled.
  t.ActivateAllRules = from.ActivateAllRules;
  t.DeactivateAllRules = from.DeactivateAllRules;
  t.FreeActiveRules = from.FreeActiveRules;
  t.FreeBlob = from.FreeBlob;
  t.FreeBlobEx = from.FreeBlobEx;
  t.ReleaseGrammarContext = from.ReleaseGrammarContext;
  t.GetActiveRules = from.GetActiveRules;
  t.GetBlob = from.GetBlob;
  t.GetBlobEx = from.GetBlobEx;
  t.Acquire = from.Acquire;
  t.GetGrammarContext = from.GetGrammarContext;
  t.GetSearchSettingA = from.GetSearchSettingA;
  t.GetGrammarKindFlag = from.GetGrammarKindFlag;
  t.Release = from.Release;
}

}  // namespace

extern "C" {

// The tables are writable globals that start zeroed and are filled at run time by the InitClass
// functions handed to ooc5::installClass.
CtxObjectClass CtxObject_Class;
CtxGrmObjectClass CtxGrmObject_Class;

// This hands out the address of the descriptor inside the table and does not itself set the table
// up.
const ClassDescriptor* CtxObject_GetClass(void) { return &CtxObject_Class.asr.api.object; }
const ClassDescriptor* CtxGrmObject_GetClass(void) { return &CtxGrmObject_Class.ctx.asr.api.object; }

// Entries a plain context can answer by itself get real functions; the others get abstract ones,
// which a derived class has to replace before they are of use.
static void CtxObject_InitClass(void* object) {
  CtxObjectClass& c = CtxObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsrObjectClass), sizeof(CtxObject), "CtxObject", CtxObject_Term);
  // Getter positions count from 1 and the array from 0, so position 6 is stored at index 5.
  c.asr.api.api.getters[ooc5::kCtxPosition - 1] = ooc5::fieldAt<offsetof(CtxObject, ctxIface)>;
  c.asr.asr.base.IsKindOf = CtxObject_IsKindOf;
  CtxIface& t = c.own.ctx;
  // The table's first word records where the field pointing to this table lies in the object.
  ooc5::setOffset(t, offsetof(CtxObject, ctxIface));
  t.ActivateAllRules = abstract<QxResult, const void*>();
  t.DeactivateAllRules = abstract<QxResult, const void*>();
  t.FreeActiveRules = abstract<QxResult, uint32_t*>();
  t.FreeBlob = abstract<QxResult, void*>();
  t.FreeBlobEx = abstract<QxResult, void*>();
  t.ReleaseGrammarContext = CtxObject_ReleaseGrammarContext;
  t.GetActiveRules = abstract<QxResult, uint32_t**, uint32_t*>();
  t.GetBlob = abstract<QxResult, uint32_t, uint32_t, void**, uint32_t*>();
  t.GetBlobEx = abstract<QxResult, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, void**, uint32_t*>();
  t.Acquire = CtxObject_Acquire;
  t.GetGrammarContext = CtxObject_GetGrammarContext;
  t.GetSearchSettingA = abstract<QxResult, uint32_t*>();
  t.GetGrammarKindFlag = CtxObject_GetGrammarKindFlag;
  t.Release = CtxObject_Release;
  t.CreateResult = CtxObject_CreateResult;
  t.GetContextObject = CtxObject_GetContextObject;
  t.GetEngineContext = abstract<CtxContextHandle*>();
  t.HasDataVersion = CtxObject_HasDataVersion;
  t.GetImageSizesEx = abstract<QxResult, uint32_t, uint32_t, uint32_t, void*, uint32_t, uint32_t, CtxImageSizes*>();
  t.GetImageSizes = abstract<QxResult, void*, uint32_t, uint32_t, CtxImageSizes*>();
  t.WriteImageEx = abstract<QxResult, uint32_t, uint32_t, uint32_t, void*, const CtxImageSizes*>();
  t.WriteImage = abstract<QxResult, void*, const CtxImageSizes*>();
}

// ReleaseGrammarContext, Acquire, Release, CreateResult and GetContextObject are not assigned here
// and are CtxObject's. The set-up call therefore has to come first, before the overrides and
// before the copy into CtxGrm reads those entries.
static void CtxGrmObject_InitClass(void* object) {
  CtxGrmObjectClass& c = CtxGrmObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(CtxObjectClass), sizeof(CtxGrmObject), "CtxGrmObject",
                   CtxGrmObject_Term);
  c.ctx.asr.api.api.getters[ooc5::kCtxGrmPosition - 1] = ooc5::fieldAt<offsetof(CtxGrmObject, ctxGrmIface)>;
  c.ctx.asr.asr.base.IsKindOf = CtxGrmObject_IsKindOf;
  CtxIface& t = c.ctx.own.ctx;
  t.ActivateAllRules = CtxGrmObject_ActivateAllRules;
  t.DeactivateAllRules = CtxGrmObject_DeactivateAllRules;
  t.FreeActiveRules = CtxGrmObject_FreeActiveRules;
  // Both free entries share one function, so blobs from GetBlob and GetBlobEx are released the
  // same way.
  t.FreeBlob = CtxObject_FreeBlob;
  t.FreeBlobEx = CtxObject_FreeBlob;
  t.GetActiveRules = CtxGrmObject_GetActiveRules;
  t.GetBlob = CtxObject_GetBlob;
  t.GetBlobEx = CtxObject_GetBlobEx;
  // Unlike the rule and blob entries, this one, GetGrammarKindFlag and HasDataVersion replace
  // working CtxObject functions, so leaving one out would silently keep the base's answer instead
  // of an abstract entry.
  t.GetGrammarContext = CtxGrmObject_GetGrammarContext;
  t.GetSearchSettingA = CtxGrmObject_GetSearchSettingA;
  t.GetGrammarKindFlag = CtxGrmObject_GetGrammarKindFlag;
  t.GetEngineContext = CtxGrmObject_GetEngineContext;
  t.HasDataVersion = CtxGrmObject_HasDataVersion;
  t.GetImageSizesEx = CtxGrmObject_GetImageSizesEx;
  t.GetImageSizes = CtxGrmObject_GetImageSizes;
  t.WriteImageEx = CtxGrmObject_WriteImageEx;
  t.WriteImage = CtxGrmObject_WriteImage;
  CtxGrmIface& g = c.own.ctxGrm;
  // CtxGrm has its own pointer field in the object, so its offset differs from the one in the Ctx
  // table.
  ooc5::setOffset(g, offsetof(CtxGrmObject, ctxGrmIface));
  g.empty = nullptr;
  // This must follow the assignments to t: copied earlier, CtxGrm would receive the abstract
  // entries of CtxObject.
  fillFirstFourteen(g, t);
  g.SetRuleStates = CtxGrmObject_SetRuleStates;
  g.FreeRuleIds = CtxGrmObject_FreeRuleIds;
  g.GetRuleIds = CtxGrmObject_GetRuleIds;
}

}  // extern "C"

// The class is installed first; the object's interface fields are then pointed at the tables
// inside it.
void ctxobject::installCtxClass(CtxObject* s) {
  ooc5::installClass(s, &CtxObject_Class, CtxObject_InitClass);
  s->asr.baseIface = &CtxObject_Class.asr.asr.base;
  s->ctxIface = &CtxObject_Class.own.ctx;
}

void ctxobject::installCtxGrmClass(CtxGrmObject* s) {
  ooc5::installClass(s, &CtxGrmObject_Class, CtxGrmObject_InitClass);
  // The base and Ctx fields must point into this class's own copies of the tables. Left on
  // CtxObject's, calls through Ctx would reach abstract entries even though CtxGrm worked.
  s->ctx.asr.baseIface = &CtxGrmObject_Class.ctx.asr.asr.base;
  s->ctx.ctxIface = &CtxGrmObject_Class.ctx.own.ctx;
  s->ctxGrmIface = &CtxGrmObject_Class.own.ctxGrm;
}
