// CtxBufObject: the class, Term, the tables and the context class
// operations. Loading, the empty context, editing and the image copies
// have files of their own.
#include "recognizer/api/context/ctx_buf_object.h"

#include <cstring>

#include "recognizer/api/api_ids.h"
#include "runtime/qx_heap.h"

using ctxbuf::self;

namespace ctxbuf {

// Both outputs are optional; a caller that passes them gets an empty list, not untouched
// variables.
QxResult noActiveRules(void*, uint32_t** indices, uint32_t* count) {
  if (indices) *indices = nullptr;
  if (count) *count = 0;
  return 0;
}
QxResult noRulesToFree(void*, uint32_t*) { return 0; }
QxResult noRuleSwitch(void*, const void*) { return 0; }

void initFields(CtxBufObject* s) {
  // Clearing starts at the first field after the CtxObject part, so what CtxObject_Init set up
  // survives. The zeroed pointers let Term run on an object whose loading stopped early.
  constexpr size_t kOwnFields = offsetof(CtxBufObject, ctxBufIface);
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(CtxBufObject) - kOwnFields);
  // Must come after the memset, since ctxBufIface lies in the cleared range.
  installCtxBufClass(s);
}

#if !QX_EDITION_CE5
void installCtxBufClass(CtxBufObject* s) {
  s->ctx.asr.baseIface = &CtxBufObject_Class.base;
  s->ctx.ctxIface = &CtxBufObject_Class.ctx;
  s->ctxBufIface = &CtxBufObject_Class.ctxBuf;
  ooc::setClass(s, &CtxBufObject_Class);
}
#endif

QxResult createEngineContext(CtxBufObject* s) {
  const uint32_t c = ctxdata_ContextCreate(ooc::heapOf(s), s->image, s->imageSize, nullptr, &s->engineContext);
  // The low 13 bits of the status are put into the result word: status 0x12 becomes 0x85F02012.
  return c == kCtxOk ? 0 : engineFailure(c);
}

}  // namespace ctxbuf

extern "C" {

#if !QX_EDITION_CE5
using ctxbuf::noActiveRules;
using ctxbuf::noRulesToFree;
using ctxbuf::noRuleSwitch;

constexpr CtxBufObjectClass CtxBufObject_Class = {
    {sizeof(CtxBufObject), &CtxObject_Class.desc, "CtxBufObject"},
    ooc::heapSlotsWithTerm(CtxBufObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, CtxBufObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, CtxBufObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {CtxObject_Acquire, CtxObject_Release, noActiveRules, noRulesToFree, CtxObject_GetBlob, CtxObject_FreeBlob,
     CtxObject_GetBlobEx, CtxObject_FreeBlob, CtxObject_GetGrammarContext, CtxObject_ReleaseGrammarContext,
     CtxObject_GetGrammarKindFlag, noRuleSwitch, noRuleSwitch, offsetof(CtxObject, ctxIface)},
    {CtxObject_CreateResult, CtxBufObject_GetEngineContext, CtxObject_GetContextObject, CtxBufObject_HasDataVersion,
     CtxBufObject_GetImageSizes, CtxBufObject_WriteImage, CtxBufObject_GetImageSizesEx, CtxBufObject_WriteImageEx},
    {CtxBufObject_GetTexts, CtxBufObject_GetValues, CtxBufObject_AddEntry, CtxBufObject_InsertItems,
     CtxBufObject_RemoveEntry, CtxBufObject_AddEntries, CtxBufObject_GetImage, CtxBufObject_AddEntriesSkipping,
     CtxBufObject_Reserved8, CtxBufObject_Reserved9, offsetof(CtxBufObject, ctxBufIface)}};

const ClassDescriptor* CtxBufObject_GetClass(void) { return &CtxBufObject_Class.desc; }

void* CtxBufObject_GetInterface(void* object, uint32_t id) {
  // The interface is the address of the field inside the object, not the object itself; the
  // offsetof that closes the ctxBuf slots records the distance between the two.
  if (id == kCtxBufInterfaceId) return &self(object)->ctxBufIface;
  return CtxObject_GetInterface(object, id);
}
#endif

QxResult CtxBufObject_Term(void* object) {
  CtxBufObject* s = self(object);
  const HeapHandle heap = ooc::heapOf(object);
  // The engine context lies over the image and has to go first. If the engine refuses, Term
  // returns with tables and image intact, so it can be called again later.
  if (s->engineContext) {
    const uint32_t c = ctxdata_ContextDestroy(s->engineContext);
    if (c != kCtxOk) return ctxbuf::engineFailure(c);
    s->engineContext = nullptr;
  }
  // Only an editable context owns these; otherwise values and image point into the caller's blob.
  if (s->editable) {
    ctxbuf::freeTextPool(s);
    heap_Free(heap, s->values);
    heap_Free(heap, s->image);
  }
  s->values = nullptr;
  s->image = nullptr;
  // The pointer table is a heap block in both modes, even where the texts themselves lie in a
  // blob.
  heap_Free(heap, s->texts);
  s->texts = nullptr;
  s->entryCount = 0;
  return CtxObject_Term(object);
}

int CtxBufObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeBufferContext, CtxObject_IsKindOf>(object, code);
}

QxResult CtxBufObject_GetTexts(void* object, const char16_t* const** texts, uint32_t* count) {
  const CtxBufObject* s = self(object);
  if (texts) *texts = s->texts;
  // Without a table the count is 0 although entries exist: a context of 5 entries with values only
  // reports 0 texts and 5 values. The table handed out is the context's own, and removing an entry
  // shifts it.
  if (count) *count = s->texts ? s->entryCount : 0;
  return 0;
}

QxResult CtxBufObject_GetValues(void* object, const uint32_t** values, uint32_t* count) {
  const CtxBufObject* s = self(object);
  if (values) *values = s->values;
  if (count) *count = s->values ? s->entryCount : 0;
  return 0;
}

// Fills its slot in the interface table and answers a non-zero result without touching the object.
QxResult CtxBufObject_Reserved8(void*) { return 1; }

QxResult CtxBufObject_Reserved9(void*, const void*, const CtxBufEntryList*, uint32_t, const uint32_t*, uint32_t,
                                const uint32_t*, uint32_t) {
  return 1;
}

CtxContextHandle* CtxBufObject_GetEngineContext(void* object) { return self(object)->engineContext; }

uint32_t CtxBufObject_HasDataVersion(void* object) {
  // Once engineDataDependent is set the answer is 1, whatever the base class would say.
  return self(object)->engineDataDependent ? 1 : CtxObject_HasDataVersion(object);
}

}  // extern "C"
