// GrmObject: the class, construction and Term, and the methods that read
// the object's own fields.
#include <cstring>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/grammar/grm_object_parts.h"

using grmobject::self;

extern "C" {

#if !QX_EDITION_CE5
// Wraps one grammar handle and answers questions about it from its own fields or by passing them
// to the grammar store. GrmObject_Init leaves the handle null, and a derived constructor opens it.
// The last three slots are abstract, so a derived class must install its own table before they are
// called. Term closes the grammar first and releases the rest only if that worked.
constexpr GrmObjectClass GrmObject_Class = {
    {sizeof(GrmObject), &AsrObject_Class.desc, "GrmObject"},
    ooc::heapSlotsWithTerm(GrmObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, GrmObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, GrmObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    grmobject::kGrmMethods,
    {ooc::abstractSlot<QxResult, void**>, ooc::abstractSlot<QxResult, void**>, ooc::abstractSlot<uint32_t>}};

const ClassDescriptor* GrmObject_GetClass(void) { return &GrmObject_Class.desc; }

void* GrmObject_GetInterface(void* object, uint32_t id) {
  if (id == kGrmInterfaceId) return &self(object)->grmIface;
  return AsrObject_GetInterface(object, id);
}
#endif

QxResult GrmObject_Init(void* object, void* owner, ResourceHandle resource, LngObject* language,
                        const void* parserFactory, const char* dataVersion) {
  QxResult r = AsrObject_Con(object, owner, resource);
  if (r != 0) return r;
  GrmObject* s = self(object);
  constexpr size_t kOwnFields = offsetof(GrmObject, grmIface);
  // Clears from grmIface to the end and leaves the AsrObject part as its constructor made it. It
  // has to run before installGrmClass, which sets grmIface inside the cleared range.
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(GrmObject) - kOwnFields);
  grmobject::installGrmClass(s);
  s->parserFactory = parserFactory;
  s->language = language;
  if (dataVersion) {
    // The extra byte holds the terminator: "1.2" takes 4 bytes.
    const size_t bytes = std::strlen(dataVersion) + 1;
    s->dataVersion = static_cast<char*>(heap_Alloc(ooc::heapOf(object), bytes));
    if (!s->dataVersion) return grmobject::kNoMemory;
    std::memcpy(s->dataVersion, dataVersion, bytes);
  }
  return 0;
}

QxResult GrmObject_Term(void* object) {
  GrmObject* s = self(object);
  if (s->grammar) {
    const QxResult r = GrmClose(&s->grammar);
    // Leaving here keeps the data version and the base part intact, so the object stays usable and
    // Term can be called again.
    if (r != 0) return r;
  }
  heap_Free(ooc::heapOf(object), s->dataVersion);
  s->dataVersion = nullptr;
  return AsrObject_Term(object);
}

int GrmObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeGrammar, AsrObject_IsKindOf>(object, code);
}

uint32_t GrmObject_GetRevision(void* object) {
  GrmObject* s = self(object);
  // A base of 5 and a vocabulary revision of 3 give 8. Before a grammar is open, the base alone
  // counts.
  return s->revisionBase + (s->grammar ? GrmGetVocabularyRevision(s->grammar) : 0u);
}

QxResult GrmObject_GetName(void* object, const char16_t** name) { return GrmGetName(self(object)->grammar, name); }

// Goes through the object's class, so an EngineModeGrammar answers with its own kind.
uint32_t GrmObject_GetKind(void* object) { return grmobject::grammarSlots(object).GetKind(object); }

QxResult GrmObject_IsSpelling(void* object, uint32_t* flag) { return GrmIsSpelling(self(object)->grammar, flag); }

QxResult GrmObject_FreeBlock(void* object, void* block) {
  // The block must come from this object's heap.
  heap_Free(ooc::heapOf(object), block);
  return 0;
}

GrmHandle* GrmObject_GetHandle(void* object) { return self(object)->grammar; }

const char* GrmObject_GetLanguageName(void* object) {
  const LngObject* language = self(object)->language;
  return language ? lng::languageName(&language->lngIface) : nullptr;
}

const char* GrmObject_GetDataVersion(void* object) {
  // The text still belongs to the object and is freed by Term.
  return GrmObject_GetRevision(object) != 0 ? self(object)->dataVersion : nullptr;
}

}  // extern "C"

namespace grmobject {

const uint8_t* languageBlock(const GrmObject* s) {
  // Stands in both for a missing language and for a language without a block, so GrmOpen gets a
  // valid address either way. It is static because the pointer outlives this call.
  static const uint8_t kNone[kGrmLanguageBlockSize] = {};
  const uint8_t* block = s->language ? LngObject_GetLanguageBlock(s->language) : nullptr;
  return block ? block : kNone;
}

QxResult undo(void* object, QxResult failure) {
  // The result of the termination is dropped so that the caller sees the failure that caused it.
  ooc::term(object);
  return failure;
}

#if !QX_EDITION_CE5
void installGrmClass(GrmObject* s) {
  s->asr.baseIface = &GrmObject_Class.base;
  s->grmIface = &GrmObject_Class.grm;
  ooc::setClass(s, &GrmObject_Class);
}
#endif

}  // namespace grmobject
