// CtxObject: the base of the context classes: construction, Term, the Ctx
// methods they share and the class operations with a base answer.
#include <cstring>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_object.h"
#include "recognizer/api/result/result_iface.h"
#include "runtime/qx_heap.h"

using ctxobject::self;

extern "C" {

// Gives the context classes their common part: a table of default methods, with abstract slots
// where a derived class must answer, and the construction and Term of the shared fields. A derived
// constructor calls CtxObject_Init first and then puts its own tables over the ones set here; its
// Term calls CtxObject_Term last. The data version copy is allocated and freed on the shared heap,
// while the result factory and the language are only borrowed.
constexpr CtxObjectClass CtxObject_Class = {
    {sizeof(CtxObject), &AsrObject_Class.desc, "CtxObject"},
    ooc::heapSlotsWithTerm(CtxObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, CtxObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, CtxObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {CtxObject_Acquire, CtxObject_Release, ooc::abstractSlot<QxResult, uint32_t**, uint32_t*>,
     ooc::abstractSlot<QxResult, uint32_t*>, CtxObject_GetBlob, CtxObject_FreeBlob, CtxObject_GetBlobEx,
     CtxObject_FreeBlob, CtxObject_GetGrammarContext, CtxObject_ReleaseGrammarContext, CtxObject_GetGrammarKindFlag,
     ooc::abstractSlot<QxResult, const void*>, ooc::abstractSlot<QxResult, const void*>,
     offsetof(CtxObject, ctxIface)},
    {CtxObject_CreateResult, ooc::abstractSlot<CtxContextHandle*>, CtxObject_GetContextObject,
     CtxObject_HasDataVersion, ooc::abstractSlot<QxResult, void*, uint32_t, uint32_t, CtxImageSizes*>,
     ooc::abstractSlot<QxResult, void*, const CtxImageSizes*>,
     ooc::abstractSlot<QxResult, uint32_t, uint32_t, uint32_t, void*, uint32_t, uint32_t, CtxImageSizes*>,
     ooc::abstractSlot<QxResult, uint32_t, uint32_t, uint32_t, void*, const CtxImageSizes*>}};

const ClassDescriptor* CtxObject_GetClass(void) { return &CtxObject_Class.desc; }

QxResult CtxObject_Init(void* object, void* owner, ResourceHandle resource, const void* resultFactory,
                        LngObject* language, const char* dataVersion) {
  QxResult r = AsrObject_Con(object, owner, resource);
  if (r != 0) return r;
  CtxObject* s = self(object);
  constexpr size_t kOwnFields = offsetof(CtxObject, ctxIface);
  // Clears from ctxIface on, which keeps what AsrObject_Con set up. It ends at sizeof(CtxObject),
  // so a derived class must clear its own fields.
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(CtxObject) - kOwnFields);
  s->asr.baseIface = &CtxObject_Class.base;
  s->ctxIface = &CtxObject_Class.ctx;
  s->resultFactory = resultFactory;
  s->language = language;
  // Set before the copy that can fail, so that running out of memory leaves a complete CtxObject
  // with a null dataVersion for Term to take down.
  ooc::setClass(object, &CtxObject_Class);
  if (dataVersion) {
    // One more for the NUL: "abc" takes 4 bytes. A null version is not copied and stays null.
    const size_t bytes = std::strlen(dataVersion) + 1;
    s->dataVersion = static_cast<char*>(heap_Alloc(OOC_GetHeap(), bytes));
    if (!s->dataVersion) return ctxobject::kNoMemory;
    std::memcpy(s->dataVersion, dataVersion, bytes);
  }
  return 0;
}

QxResult CtxObject_Term(void* object) {
  CtxObject* s = self(object);
  heap_Free(OOC_GetHeap(), s->dataVersion);
  // Nulled so that a second Term does not free the copy again.
  s->dataVersion = nullptr;
  return AsrObject_Term(object);
}

void* CtxObject_GetInterface(void* object, uint32_t id) {
  if (id == kCtxInterfaceId) return &self(object)->ctxIface;
  return AsrObject_GetInterface(object, id);
}

int CtxObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeContext, AsrObject_IsKindOf>(object, code);
}

const char* CtxObject_GetLanguageName(void* object) {
  const LngObject* language = self(object)->language;
  return language ? lng::languageName(&language->lngIface) : nullptr;
}

// No count is kept, here or in Release, so acquiring does not keep the context alive; the users'
// order of release and deletion has to.
void* CtxObject_Acquire(void* object) { return object; }

QxResult CtxObject_Release(void*) { return 0; }

// The block goes to the shared heap, not to the heap of the object, which is not looked at.
QxResult CtxObject_FreeBlob(void*, void* blob) {
  heap_Free(OOC_GetHeap(), blob);
  return 0;
}

// The answer for a context without grammars; CtxGrmObject overrides it but keeps the empty release
// below, as its grammar context is lent and stays owned.
GrmCtxHandle* CtxObject_GetGrammarContext(void*) { return nullptr; }

QxResult CtxObject_ReleaseGrammarContext(void*, GrmCtxHandle*) { return 0; }

uint32_t CtxObject_GetGrammarKindFlag(void*) { return 0; }

QxResult CtxObject_CreateResult(void* object, const void* recognizer, uint32_t maxNBest, uint32_t time,
                                void** result) {
  const void* factory = self(object)->resultFactory;
  // A context may be built without a factory; it then fails only here, when a result is asked for.
  if (!factory) return qx::result(0x85F02012);
  return ooc::interfaceTable<ResultFactoryIface>(factory)->CreateResult(
      ooc::interfaceObject<ResultFactoryIface>(factory), recognizer, object, maxNBest, time, result);
}

void* CtxObject_GetContextObject(void* object) { return object; }

// Init clears this flag, and CtxGrmObject falls back on it when none of its grammars matched.
uint32_t CtxObject_HasDataVersion(void* object) { return self(object)->dataVersionMatch; }

}  // extern "C"
