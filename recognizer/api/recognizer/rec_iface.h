#pragma once
// Rec (interface 26): the recognizer object as the recognizer server drives
// it, apart from the frames, which reach it through its DataSink (interface
// 7, fe_data_sink.h). Every method takes the recognizer object (the
// interface pointer less the offset word) first and answers a result word
// unless said otherwise.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

// One {id, value} pair of SetParams, GetParams and GetActiveParams.
typedef struct RecParam {
  uint32_t id;
  uint32_t value;
} RecParam;

// The parameter ids and the names under which the server reads them.
enum RecParamId : uint32_t {
  kRecParamTrailingSilenceDetectionMode = 0,  // 0, 1 or 2 (2: hold mode)
  kRecParamMinTrailingSilence = 1,
  kRecParamAccuracy = 2,
  kRecParamGarbage = 3,
  kRecParamMaxNBest = 4,  // kept by the recognizer, 3 at first
  kRecParamSecondPassEnable = 5,
  kRecParamMaxNBestSecondPass = 6,
  kRecParamExtraEventEnable = 7,
  kRecParamInitBeamWidth = 8,
  kRecParam9 = 9,
  kRecParamFirstPassDistanceApproximation = 10,
  kRecParam11 = 11,
  kRecParamCount = 12,
};

// A component that hands out engine results of its own (GetResultEx's
// source): its fourth method stores an engine result handle.
typedef struct RecResultSourceIface {
  QxResult (*Reserved0)(void* source);
  QxResult (*Reserved1)(void* source);
  QxResult (*Reserved2)(void* source);
  QxResult (*GetEngineResult)(void* source, void** handle);
  uintptr_t offset;
} RecResultSourceIface;

typedef struct RecIface {
  // A result object over the engine result the source hands out.
  QxResult (*GetResultEx)(void* rec, const void* source, void** result);
  // Attaches a context object; search mode 0 takes the mode from the
  // context's image; the mode argument is the engine's.
  QxResult (*SetContext)(void* rec, void* context, const uint32_t* rules, uint32_t searchMode,
                         const void* modeArgument);
  QxResult (*ReleaseContext)(void* rec);
  // Restores the engine's state from `size` bytes of a state block (null:
  // the empty state).
  QxResult (*SetStateBlock)(void* rec, const void* block, uint32_t size);
  QxResult (*GetContext)(void* rec, void** context);
  QxResult (*GetParams)(void* rec, RecParam* pairs, uint32_t count);
  QxResult (*SetParams)(void* rec, const RecParam* pairs, uint32_t count);
  QxResult (*Commit)(void* rec);
  QxResult (*GetActiveParams)(void* rec, RecParam* pairs, uint32_t count);
  // Two calls: a null buffer or a size of 0 asks for the size.
  QxResult (*GetStateBlock)(void* rec, void* buffer, uint32_t* size);
  QxResult (*SetActiveRules)(void* rec, const uint32_t* ids, uint32_t count);
  QxResult (*GetActiveRules)(void* rec, uint32_t** ids, uint32_t* count);
  QxResult (*FreeRuleIds)(void* rec, uint32_t* ids);
  QxResult (*GetEngineResult)(void* rec, void** handle);
  QxResult (*FreeEngineResult)(void* rec, void* handle);
  // The result object of the utterance (a ResGrmObject for a grammar context).
  QxResult (*GetResult)(void* rec, void** result);
  uint32_t (*GetContextKind)(void* rec);  // the search mode given to SetContext (a value)
  QxResult (*Reserved17)(void* rec, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f,
                         uintptr_t* out);
  const char* (*GetLanguageName)(void* rec);  // a value, null without a language object
  QxResult (*GetContextBlob)(void* rec, uint32_t includeNames, uint32_t includeValues, void** blob, uint32_t* size);
  QxResult (*FreeContextBlob)(void* rec, void* blob);
  QxResult (*GetContextBlobEx)(void* rec, uint32_t ignored, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                               uint32_t includeNames, uint32_t includeValues, void** blob, uint32_t* size);
  QxResult (*FreeContextBlobEx)(void* rec, void* blob);
  QxResult (*Reserved23)(void* rec, uint32_t option);
  // Into the caller's buffer; a null buffer with a size of 0 asks for the size.
  QxResult (*GetContextBlobV)(void* rec, uint32_t includeNames, uint32_t includeValues, void* buffer,
                              uint32_t* size);
  QxResult (*SetNamedData)(void* rec, const char* name, const void* data, uint32_t size);
  uintptr_t offset;
} RecIface;

}  // extern "C"
