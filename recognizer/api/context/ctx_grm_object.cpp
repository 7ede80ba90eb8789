// CtxGrmObject: a context over grammar objects: construction compiles
// their grammars into a grammar context and makes the engine's context
// data over the image; Term undoes it; the rule methods switch rules and
// tell the recognizer.
#include <cstring>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_object.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/api/recognizer/rec_notify_iface.h"
#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "runtime/qx_heap.h"

namespace {

// Builds a context from a list of grammars, takes it down again and switches its rules.
// Construction goes through the base Init, the class tables, the checks and the compilation, which
// leaves a grammar context and engine context data made from its image; a failure at any step ends
// in Term. Term goes the other way, engine data first. The rule methods work on the grammar
// context and then tell the recognizer, if one is given. The object owns its array of grammar
// interfaces but not the grammars, which must outlive it.
CtxGrmObject* cg(void* object) { return static_cast<CtxGrmObject*>(object); }

// An interface pointer yields both the method table and the object, and each call needs the two:
// the method from one, its first argument from the other.
const GrmIface& grmTable(const void* iface) { return *ooc::interfaceTable<GrmIface>(iface); }
void* grmObject(const void* iface) { return ooc::interfaceObject<GrmIface>(iface); }

bool sameText(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  // Equal only if both stopped at their NUL: "ab" against "abc" stops at NUL against 'c' and
  // differs.
  return *a == *b;
}

// Step 2: no two grammars of one name. The CE 5 edition's recognizer
// server names every grammar it makes "SAPI Grammar", and a context uses a
// grammar's name for nothing else (rules are found by their own names, in
// the grammars' order, results by the grammar itself): this edition lets
// grammars of one name share a context, so that such a server can listen
// to two grammars at once.
QxResult checkNames(const void* const* grammars, uint32_t count) {
  if (qx::kCe5) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const char16_t* a = nullptr;
    QxResult r = grmTable(grammars[i]).GetName(grmObject(grammars[i]), &a);
    if (r != 0) return r;
    // Compares each pair once: 0-1, 0-2 and 1-2 for three grammars. A grammar with a null name
    // clashes with no other.
    for (uint32_t j = i + 1; a && j < count; ++j) {
      const char16_t* b = nullptr;
      if ((r = grmTable(grammars[j]).GetName(grmObject(grammars[j]), &b)) != 0) return r;
      if (b && sameText(a, b)) return ctxobject::kSameGrammarNames;
    }
  }
  return 0;
}

// Step 3: every grammar that names a data version names the context's.
QxResult checkDataVersions(CtxGrmObject* s, const void* const* grammars, uint32_t count) {
  const char* own = s->ctx.dataVersion;
  for (uint32_t i = 0; i < count; ++i) {
    const char* version = grmTable(grammars[i]).GetDataVersion(grmObject(grammars[i]));
    if (!version) continue;
    // A context without a data version refuses any grammar that names one.
    if (!own || std::strcmp(version, own) != 0) return ctxobject::kDataVersionMismatch;
    // One matching grammar is enough for the flag, which HasDataVersion answers from; grammars
    // that name no version leave it alone.
    s->grammarDataVersionMatch = 1;
  }
  return 0;
}

// Steps 4 to 8.
QxResult compile(CtxGrmObject* s, const void* const* grammars, uint32_t count, uint32_t options,
                 GrmMessageCallback callback, void* callbackContext) {
  const HeapHandle heap = ooc::heapOf(s);
  // An empty list still gets one slot, so a null block can only mean that memory ran out. The
  // array is a copy, and the caller's need not outlive the call.
  s->grammars = static_cast<const void**>(heap_Calloc(heap, count ? count : 1, sizeof(void*)));
  if (!s->grammars) return ctxobject::kNoMemory;
  if (count) std::memcpy(s->grammars, grammars, count * sizeof(void*));
  s->grammarCount = count;
  if (count) s->firstGrammarKind = grmTable(grammars[0]).GetKind(grmObject(grammars[0]));
  auto* handles = static_cast<GrmHandle**>(heap_Calloc(heap, count ? count : 1, sizeof(GrmHandle*)));
  if (!handles) return ctxobject::kNoMemory;
  for (uint32_t i = 0; i < count; ++i) handles[i] = grmTable(grammars[i]).GetHandle(grmObject(grammars[i]));
  void* image = nullptr;
  QxResult r = GrmCtxCreate(s->ctx.asr.resource, 1, handles, count, 0, options, callback, callbackContext, &image,
                            &s->grammarContext);
  // Freed before the result is looked at, so that success and failure both give the array back.
  heap_Free(heap, handles);
  if (r != 0) return r;
  // With kGrmCtxResolveOnly a missing image is expected: the context is then complete with a null
  // engineContext.
  if (!image) return (options & kGrmCtxResolveOnly) ? 0 : ctxobject::kNoMemory;
  const uint32_t c = ctxdata_ContextCreate(heap, image, s->grammarContext->imageSize, nullptr, &s->engineContext);
  // Keeps the low 13 bits of the engine's number: 5 becomes 0x80002005. The grammar context stays
  // set, for Term to destroy.
  if (c != kCtxOk) return qx::result(0x80002000 | (c & 0x1FFF));
  return 0;
}

// Every grammar's rules switched, then every rule state of the context
// set, and the recognizer told.
template <class GrammarSwitch, class Notice>
QxResult switchAll(void* object, const void* recNotify, uint32_t state, GrammarSwitch grammarSwitch, Notice notice) {
  CtxGrmObject* s = cg(object);
  for (uint32_t i = 0; i < s->grammarCount; ++i) {
    const QxResult r = grammarSwitch(grmTable(s->grammars[i]), grmObject(s->grammars[i]), &s->ctxGrmIface);
    // Stops at the first failure; the grammars before it stay switched, and the context's rule
    // states are not touched.
    if (r != 0) return r;
  }
  GrmRuleStatePair* pairs = nullptr;
  uint32_t count = 0;
  QxResult r = GrmCtxGetRuleStates(s->grammarContext, &pairs, &count);
  if (r != 0) return r;
  for (uint32_t i = 0; i < count; ++i) pairs[i].state = state;
  // This already reports the single states to the recognizer; the notice below follows it and says
  // that all rules were switched.
  r = CtxGrmObject_SetRuleStates(object, pairs, count, recNotify);
  if (r == 0 && recNotify) {
    r = notice(*ooc::interfaceTable<RecNotifyIface>(recNotify), ooc::interfaceObject<RecNotifyIface>(recNotify),
               &s->ctxGrmIface);
  }
  // Reached whether or not the switch succeeded, as the state list belongs to the caller of
  // GrmCtxGetRuleStates.
  GrmCtxFreeMemory(s->grammarContext, pairs);
  return r;
}

}  // namespace

extern "C" {

#if !QX_EDITION_CE5
// Filled by position, so the entries must keep the order of the slot structs. The blob methods
// come from the base, while the image operations at the end are this class's own. Each interface
// table ends with its field's offset, which leads from an interface pointer back to the object.
constexpr CtxGrmObjectClass CtxGrmObject_Class = {
    {{sizeof(CtxGrmObject), &CtxObject_Class.desc, "CtxGrmObject"},
    ooc::heapSlotsWithTerm(CtxGrmObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, CtxGrmObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, CtxGrmObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {CtxObject_Acquire, CtxObject_Release, CtxGrmObject_GetActiveRules, CtxGrmObject_FreeActiveRules,
     CtxObject_GetBlob, CtxObject_FreeBlob, CtxObject_GetBlobEx, CtxObject_FreeBlob, CtxGrmObject_GetGrammarContext,
     CtxObject_ReleaseGrammarContext, CtxGrmObject_GetGrammarKindFlag, CtxGrmObject_ActivateAllRules,
     CtxGrmObject_DeactivateAllRules, offsetof(CtxObject, ctxIface)},
    {CtxObject_CreateResult, CtxGrmObject_GetEngineContext, CtxObject_GetContextObject, CtxGrmObject_HasDataVersion,
     CtxGrmObject_GetImageSizes, CtxGrmObject_WriteImage, CtxGrmObject_GetImageSizesEx, CtxGrmObject_WriteImageEx}},
    {CtxGrmObject_GetCtx, CtxGrmObject_GetRuleIds, CtxGrmObject_FreeRuleIds, CtxGrmObject_SetRuleStates,
     offsetof(CtxGrmObject, ctxGrmIface)}};

const ClassDescriptor* CtxGrmObject_GetClass(void) { return &CtxGrmObject_Class.ctx.desc; }

void* CtxGrmObject_GetInterface(void* object, uint32_t id) {
  // Answers the address of the field and not the table, since the object is found from that
  // address.
  if (id == kCtxGrmInterfaceId) return &cg(object)->ctxGrmIface;
  return CtxObject_GetInterface(object, id);
}
#endif

QxResult CtxGrmObject_Con(void* object, void* owner, ResourceHandle resource, const void* resultFactory,
                          LngObject* language, const void* const* grammars, uint32_t count, uint32_t options,
                          GrmMessageCallback callback, void* callbackContext, const char* dataVersion) {
  QxResult r = CtxObject_Init(object, owner, resource, resultFactory, language, dataVersion);
  CtxGrmObject* s = cg(object);
  constexpr size_t kOwnFields = offsetof(CtxGrmObject, ctxGrmIface);
  // Done even when the base Init failed, because Term below tests these fields and must find
  // nulls. The base's fields lie before the offset and are kept.
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(CtxGrmObject) - kOwnFields);
  // Must follow both Init, which installs the base tables, and the clearing, which wipes
  // ctxGrmIface.
  ctxobject::installCtxGrmClass(s);
  // A null list is accepted only with a count of 0.
  if (r == 0 && count && !grammars) r = qx::result(0x85F02012);
  if (r == 0) r = checkNames(grammars, count);
  if (r == 0) r = checkDataVersions(s, grammars, count);
  if (r == 0) r = compile(s, grammars, count, options, callback, callbackContext);
  if (r != 0) {
    // Nothing stays, the grammar context included: its grammars are free
    // to change and close again.
    CtxGrmObject_Term(object);
    // The caller gets the first failure; the result of Term is dropped.
    return r;
  }
  return 0;
}

QxResult CtxGrmObject_Term(void* object) {
  CtxGrmObject* s = cg(object);
  // The engine data goes before the grammar context whose image it was made from. Each field is
  // nulled only once its destroy succeeded, so after a failure Term can be called again and goes
  // on where it stopped.
  if (s->engineContext) {
    const uint32_t c = ctxdata_ContextDestroy(s->engineContext);
    if (c != kCtxOk) return qx::result(0x85F02000 | (c & 0x1FFF));
    s->engineContext = nullptr;
  }
  if (s->grammarContext) {
    const QxResult r = GrmCtxDestroy(s->grammarContext);
    // Moves the failure's low 13 bits into this module's range: 0x80002005 becomes 0x85F02005.
    if (r != 0) return qx::result(0x85F02000 | (r & 0x1FFF));
    s->grammarContext = nullptr;
  }
  heap_Free(ooc::heapOf(object), s->grammars);
  s->grammars = nullptr;
  s->grammarCount = 0;
  const QxResult r = CtxObject_Term(object);
  return r != 0 ? qx::result(0x85F02000 | (r & 0x1FFF)) : 0;
}

int CtxGrmObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeGrammarContext, CtxObject_IsKindOf>(object, code);
}

// The indices are the grammar context's memory, so they must go back through FreeActiveRules of
// the same context.
QxResult CtxGrmObject_GetActiveRules(void* object, uint32_t** indices, uint32_t* count) {
  return GrmCtxGetActiveRuleIndices(cg(object)->grammarContext, indices, count);
}

QxResult CtxGrmObject_FreeActiveRules(void* object, uint32_t* indices) {
  return GrmCtxFreeMemory(cg(object)->grammarContext, indices);
}

GrmCtxHandle* CtxGrmObject_GetGrammarContext(void* object) { return cg(object)->grammarContext; }

// Looks at the first grammar alone. Without grammars the kind stays 0 from construction, and so
// does the flag.
uint32_t CtxGrmObject_GetGrammarKindFlag(void* object) { return cg(object)->firstGrammarKind == 1 ? 1 : 0; }

QxResult CtxGrmObject_ActivateAllRules(void* object, const void* recNotify) {
  return switchAll(
      object, recNotify, kGrmRuleEnable,
      [&](const GrmIface& t, void* g, const void* ctxGrm) { return t.ActivateAllRules(g, ctxGrm, recNotify); },
      [](const RecNotifyIface& n, void* rec, const void* ctxGrm) { return n.OnCtxActivateAllRules(rec, ctxGrm); });
}

QxResult CtxGrmObject_DeactivateAllRules(void* object, const void* recNotify) {
  return switchAll(
      object, recNotify, kGrmRuleDisable,
      [&](const GrmIface& t, void* g, const void* ctxGrm) { return t.DeactivateAllRules(g, ctxGrm, recNotify); },
      [](const RecNotifyIface& n, void* rec, const void* ctxGrm) { return n.OnCtxDeactivateAllRules(rec, ctxGrm); });
}

const void* CtxGrmObject_GetCtx(void* object) { return &cg(object)->ctx.ctxIface; }

QxResult CtxGrmObject_GetRuleIds(void* object, const char16_t*** ids, uint32_t* count) {
  CtxGrmObject* s = cg(object);
  if (!ids || !count) return qx::result(0x85F02012);
  GrmRuleStatePair* pairs = nullptr;
  uint32_t n = 0;
  QxResult r = GrmCtxGetRuleStates(s->grammarContext, &pairs, &n);
  if (r != 0) return r;
  // The word before the names keeps the state list, for FreeRuleIds.
  auto* words = static_cast<const char16_t**>(heap_Calloc(ooc::heapOf(object), size_t(n) + 1, sizeof(char16_t*)));
  if (!words) {
    GrmCtxFreeMemory(s->grammarContext, pairs);
    return ctxobject::kNoMemory;
  }
  // For two rules the block holds the state list, name 0 and name 1, and the caller gets the
  // address of the second word. The list must live as long as the names taken from it.
  words[0] = reinterpret_cast<const char16_t*>(pairs);
  for (uint32_t i = 0; i < n; ++i) words[i + 1] = pairs[i].name;
  *ids = words + 1;
  *count = n;
  return 0;
}

QxResult CtxGrmObject_FreeRuleIds(void* object, const char16_t** ids) {
  if (!ids) return 0;
  const char16_t** words = ids - 1;
  // Needs the very pointer that GetRuleIds gave, as the state list is read from the word before
  // it, and read before the block is freed.
  GrmCtxFreeMemory(cg(object)->grammarContext, const_cast<char16_t*>(words[0]));
  heap_Free(ooc::heapOf(object), words);
  return 0;
}

QxResult CtxGrmObject_SetRuleStates(void* object, const GrmRuleStatePair* pairs, uint32_t count,
                                    const void* recNotify) {
  CtxGrmObject* s = cg(object);
  const QxResult r = GrmCtxSetRuleStates(s->grammarContext, pairs, count);
  if (r != 0 || !recNotify) return r;
  // The states are already changed here, so a failure from the recognizer does not mean that they
  // were left as they were.
  return ooc::interfaceTable<RecNotifyIface>(recNotify)->OnCtxSetRuleStates(
      ooc::interfaceObject<RecNotifyIface>(recNotify), &s->ctxGrmIface, pairs, count);
}

CtxContextHandle* CtxGrmObject_GetEngineContext(void* object) { return cg(object)->engineContext; }

QxResult CtxGrmObject_GetSearchSettingA(void* object, uint32_t* value) {
  GrmCtxGetSearchSettingA(cg(object)->grammarContext, value);
  return 0;
}

uint32_t CtxGrmObject_HasDataVersion(void* object) {
  return cg(object)->grammarDataVersionMatch ? 1 : CtxObject_HasDataVersion(object);
}

}  // extern "C"

#if !QX_EDITION_CE5
// Repoints the two inherited interface fields as well: left on the base tables, calls such as
// GetActiveRules would land in abstract slots.
void ctxobject::installCtxGrmClass(CtxGrmObject* s) {
  s->ctx.asr.baseIface = &CtxGrmObject_Class.ctx.base;
  s->ctx.ctxIface = &CtxGrmObject_Class.ctx.ctx;
  s->ctxGrmIface = &CtxGrmObject_Class.ctxGrm;
  ooc::setClass(s, &CtxGrmObject_Class);
}
#endif
