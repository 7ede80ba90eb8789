#pragma once
// The context interfaces. Ctx (interface 10) is what a recognizer listens
// to and the recognizer server serialises; CtxGrm (interface 9) is the
// grammar context's own: grammar objects reach the grammar context through
// it when they switch rules, and the server reads and sets rule states.
// Every method takes the context object (the interface pointer less the
// offset word) first; methods answer result words unless said otherwise.
#include <cstdint>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_types.h"

#if QX_EDITION_CE5
#include "recognizer/ce5/api/ctx_ifaces.h"
#else
extern "C" {

typedef struct CtxIface {
  void* (*Acquire)(void* context);  // the context object itself
  QxResult (*Release)(void* context);
  QxResult (*GetActiveRules)(void* context, uint32_t** indices, uint32_t* count);
  QxResult (*FreeActiveRules)(void* context, uint32_t* indices);
  QxResult (*GetBlob)(void* context, uint32_t includeNames, uint32_t includeValues, void** blob, uint32_t* size);
  QxResult (*FreeBlob)(void* context, void* blob);
  QxResult (*GetBlobEx)(void* context, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                        uint32_t includeNames, uint32_t includeValues, void** blob, uint32_t* size);
  QxResult (*FreeBlobEx)(void* context, void* blob);
  // The grammar context (a value): null for a context without grammars.
  GrmCtxHandle* (*GetGrammarContext)(void* context);
  QxResult (*ReleaseGrammarContext)(void* context, GrmCtxHandle* grammarContext);
  uint32_t (*GetGrammarKindFlag)(void* context);  // a value
  QxResult (*ActivateAllRules)(void* context, const void* recNotify);
  QxResult (*DeactivateAllRules)(void* context, const void* recNotify);
  uintptr_t offset;
} CtxIface;

typedef struct CtxGrmIface {
  const void* (*GetCtx)(void* context);  // the context's Ctx interface
  QxResult (*GetRuleIds)(void* context, const char16_t*** ids, uint32_t* count);
  QxResult (*FreeRuleIds)(void* context, const char16_t** ids);
  QxResult (*SetRuleStates)(void* context, const GrmRuleStatePair* pairs, uint32_t count, const void* recNotify);
  uintptr_t offset;
} CtxGrmIface;

}  // extern "C"
#endif  // QX_EDITION_CE5
