#pragma once
// What the grammar objects' files share: the Grm interface table both
// classes carry, the two-call queries into shared-heap blocks and the
// grammar context behind a CtxGrm interface.
#include "recognizer/api/context/ctx_iface.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace grmobject {

#if !QX_EDITION_CE5
// The Grm interface's methods in order, with the field's offset.
inline constexpr GrmIface kGrmMethods = {
    GrmObject_GetName,           GrmObject_GetKind,
    GrmObject_IsSpelling,        GrmObject_GetRuleContent,
    GrmObject_FreeBlock,         GrmObject_GetRuleNames,
    GrmObject_FreeBlock,         GrmObject_GetWords,
    GrmObject_FreeBlock,         GrmObject_DefineRule,
    GrmObject_ClearRule,         GrmObject_AddToRule,
    GrmObject_RemoveFromRule,    GrmObject_DeleteWord,
    GrmObject_GetWordTranscriptions, GrmObject_FreeWordTranscriptions,
    GrmObject_ActivateAllRules,  GrmObject_DeactivateAllRules,
    GrmObject_ActivateRules,     GrmObject_DeactivateRules,
    GrmObject_GetRuleIds,        GrmObject_FreeRuleIds,
    GrmObject_SaveBinary,        GrmObject_FreeBlock,
    GrmObject_SaveBinaryEx,      GrmObject_FreeBlock,
    GrmObject_GetHandle,         GrmObject_GetLanguageName,
    GrmObject_GetDataVersion,    GrmObject_SetWordTranscriptions,
    offsetof(GrmObject, grmIface)};
#endif

// A two-call query: `query(buffer, &size)` first with a null buffer for the
// size, then into a block of that size on the shared heap, which *buffer
// receives. A failing second call frees the block and hands out null.
template <class Query>
QxResult intoSharedBlock(HeapHandle heap, Query query, void** buffer) {
  *buffer = nullptr;
  uint32_t size = 0;
  QxResult r = query(nullptr, &size);
  if (grm::failed(r)) return r;
  void* block = heap_Alloc(heap, size);
  if (!block) return kNoMemory;
  r = query(block, &size);
  if (grm::failed(r)) {
    heap_Free(heap, block);
    return r;
  }
  *buffer = block;
  return r;
}

// Runs `op` on the grammar context of the context behind a CtxGrm
// interface, and gives the grammar context back in every outcome.
template <class Op>
QxResult inGrammarContext(const void* ctxGrm, Op op) {
#if QX_EDITION_CE5
  // CtxGrm carries the Ctx methods itself.
  const CtxGrmIface* table = ooc::interfaceTable<CtxGrmIface>(ctxGrm);
  void* context = ooc::interfaceObject<CtxGrmIface>(ctxGrm);
#else
  const void* ctx = ooc::interfaceTable<CtxGrmIface>(ctxGrm)->GetCtx(ooc::interfaceObject<CtxGrmIface>(ctxGrm));
  const CtxIface* table = ooc::interfaceTable<CtxIface>(ctx);
  void* context = ooc::interfaceObject<CtxIface>(ctx);
#endif
  GrmCtxHandle* grammarContext = table->GetGrammarContext(context);
  const QxResult r = op(grammarContext);
  table->ReleaseGrammarContext(context, grammarContext);
  return r;
}

// The language object's 128-byte block, or 128 zero bytes without one.
const uint8_t* languageBlock(const GrmObject* s);

// Gives an initialised GrmObject the EngineModeGrammar class with no
// parsers yet.
void becomeEngineMode(void* object);

// Runs the object's own Term after a failed construction, so that only
// its storage is left; the construction's failure is returned.
QxResult undo(void* object, QxResult failure);

}  // namespace grmobject
