#pragma once
// The recognizer's interfaces in the CE 5 edition: Rec (getter position 8,
// eighteen methods in this edition's order; no context blobs, no result
// from an outside source, no named data) and RecNotify (position 30, the
// seven notices of the CE 6 edition). Tables start with their offset word.
#include <cstdint>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "runtime/qx_types.h"

extern "C" {

// One {id, value} pair of SetParams, GetParams and GetActiveParams.
typedef struct RecParam {
  uint32_t id;
  uint32_t value;
} RecParam;

// The parameter ids 0 to 10 of the CE 6 edition; this edition has no 11.
enum RecParamId : uint32_t {
  kRecParamTrailingSilenceDetectionMode = 0,
  kRecParamMinTrailingSilence = 1,
  kRecParamAccuracy = 2,
  kRecParamGarbage = 3,
  kRecParamMaxNBest = 4,
  kRecParamSecondPassEnable = 5,
  kRecParamMaxNBestSecondPass = 6,
  kRecParamExtraEventEnable = 7,
  kRecParamInitBeamWidth = 8,
  kRecParam9 = 9,
  kRecParamFirstPassDistanceApproximation = 10,
  kRecParamCount = 11,
};

typedef struct RecIface {
  uintptr_t offset;
  QxResult (*GetEngineResult)(void* rec, void** handle);
  QxResult (*GetResult)(void* rec, void** result);
  QxResult (*FreeEngineResult)(void* rec, void* handle);
  QxResult (*FreeRuleIds)(void* rec, uint32_t* ids);
  QxResult (*GetActiveRules)(void* rec, uint32_t** ids, uint32_t* count);
  uint32_t (*GetContextKind)(void* rec);
  const char* (*GetLanguageName)(void* rec);
  QxResult (*GetContext)(void* rec, void** context);
  QxResult (*GetActiveParams)(void* rec, RecParam* pairs, uint32_t count);
  QxResult (*GetParams)(void* rec, RecParam* pairs, uint32_t count);
  QxResult (*GetStateBlock)(void* rec, void* buffer, uint32_t* size);
  QxResult (*Reserved17)(void* rec, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f,
                         uintptr_t* out);
  // Takes the context's Ctx interface.
  QxResult (*SetContext)(void* rec, const void* ctx, const uint32_t* rules, uint32_t searchMode,
                         const void* modeArgument);
  QxResult (*SetStateBlock)(void* rec, const void* block, uint32_t size);
  QxResult (*SetActiveRules)(void* rec, const uint32_t* ids, uint32_t count);
  QxResult (*Commit)(void* rec);
  QxResult (*SetParams)(void* rec, const RecParam* pairs, uint32_t count);
  QxResult (*ReleaseContext)(void* rec);
} RecIface;

typedef struct RecNotifyIface {
  uintptr_t offset;
  QxResult (*OnCtxActivateAllRules)(void* recognizer, const void* ctxGrm);
  QxResult (*OnCtxDeactivateAllRules)(void* recognizer, const void* ctxGrm);
  QxResult (*OnGrmActivateAllRules)(void* recognizer, const void* grm, const void* ctxGrm);
  QxResult (*OnGrmDeactivateAllRules)(void* recognizer, const void* grm, const void* ctxGrm);
  QxResult (*OnGrmActivateRules)(void* recognizer, const void* grm, const void* ctxGrm, const char16_t* const* names,
                                 uint32_t count);
  QxResult (*OnGrmDeactivateRules)(void* recognizer, const void* grm, const void* ctxGrm,
                                   const char16_t* const* names, uint32_t count);
  QxResult (*OnCtxSetRuleStates)(void* recognizer, const void* ctxGrm, const GrmRuleStatePair* pairs,
                                 uint32_t count);
} RecNotifyIface;

}  // extern "C"
