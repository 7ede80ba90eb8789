#pragma once
// The context interfaces of the CE 5 edition. Ctx (getter position 6) holds
// in one table what the CE 6 edition splits between its Ctx interface and
// its context class operations, plus the search setting the recognizer
// server reads; CtxGrm (position 7) repeats Ctx methods 0 to 13 after an
// empty entry and adds the rule states and rule ids. Every table starts
// with its offset word; every method takes the context object first.
#include <cstdint>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "runtime/qx_types.h"

extern "C" {

typedef struct CtxImageSizes CtxImageSizes;
typedef struct CtxContextHandle CtxContextHandle;

// Ctx methods 0 to 13, which CtxGrm repeats at entries 1 to 14.
#define QOLM_CTX_METHODS_0_TO_13                                                                                \
  QxResult (*ActivateAllRules)(void* context, const void* recNotify);                                           \
  QxResult (*DeactivateAllRules)(void* context, const void* recNotify);                                         \
  QxResult (*FreeActiveRules)(void* context, uint32_t* indices);                                                \
  QxResult (*FreeBlob)(void* context, void* blob);                                                              \
  QxResult (*FreeBlobEx)(void* context, void* blob);                                                            \
  QxResult (*ReleaseGrammarContext)(void* context, GrmCtxHandle* grammarContext);                               \
  QxResult (*GetActiveRules)(void* context, uint32_t** indices, uint32_t* count);                               \
  QxResult (*GetBlob)(void* context, uint32_t includeNames, uint32_t includeValues, void** blob, uint32_t* size); \
  QxResult (*GetBlobEx)(void* context, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,                \
                        uint32_t includeNames, uint32_t includeValues, void** blob, uint32_t* size);             \
  void* (*Acquire)(void* context);                                                                              \
  GrmCtxHandle* (*GetGrammarContext)(void* context);                                                            \
  /* 200 for a context compiled from a word list, else 700 */                                                   \
  QxResult (*GetSearchSettingA)(void* context, uint32_t* value);                                                \
  uint32_t (*GetGrammarKindFlag)(void* context);                                                                \
  QxResult (*Release)(void* context);

typedef struct CtxIface {
  uintptr_t offset;
  QOLM_CTX_METHODS_0_TO_13
  // 14 to 21: what the CE 6 edition keeps as context class operations.
  QxResult (*CreateResult)(void* context, const void* recognizer, uint32_t maxNBest, uint32_t time, void** result);
  void* (*GetContextObject)(void* context);
  CtxContextHandle* (*GetEngineContext)(void* context);
  uint32_t (*HasDataVersion)(void* context);
  QxResult (*GetImageSizesEx)(void* context, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                              void* calculator, uint32_t includeNames, uint32_t includeValues, CtxImageSizes* sizes);
  QxResult (*GetImageSizes)(void* context, void* calculator, uint32_t includeNames, uint32_t includeValues,
                            CtxImageSizes* sizes);
  QxResult (*WriteImageEx)(void* context, uint32_t byteOrder, uint32_t charWidth, uint32_t platform, void* editor,
                           const CtxImageSizes* sizes);
  QxResult (*WriteImage)(void* context, void* editor, const CtxImageSizes* sizes);
} CtxIface;

// The position of GetEngineContext in Ctx, where the recognizer reads it
// (from the class descriptor's entry for that method).
enum { kCtxGetEngineContextPosition = 16 };

typedef struct CtxGrmIface {
  uintptr_t offset;
  void* empty;  // entry 0: null
  QOLM_CTX_METHODS_0_TO_13
  QxResult (*SetRuleStates)(void* context, const GrmRuleStatePair* pairs, uint32_t count, const void* recNotify);
  QxResult (*FreeRuleIds)(void* context, const char16_t** ids);
  QxResult (*GetRuleIds)(void* context, const char16_t*** ids, uint32_t* count);
} CtxGrmIface;

#undef QOLM_CTX_METHODS_0_TO_13

}  // extern "C"
