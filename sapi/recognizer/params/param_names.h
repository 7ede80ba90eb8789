#pragma once
// The names under which the server offers the numbered parameters of the
// recognizer and of the front end: in object tokens (Parameters\Overrides)
// and as numeric properties. Names compare exactly (case included). Ids
// without a name (recognizer 9 and 11, front end 11 to 15) cannot be
// reached through the server.
#include <cstdint>

#include "platform/com/com_types.h"

// The recognizer's parameters (the front end's are FxParamId of the front
// end object, recognizer/frontend/fxobject/fx_object.h).
enum RecParamId : int32_t {
  kRecTrailingSilenceDetectionMode = 0,
  kRecMinTrailingSilence = 1,
  kRecAccuracy = 2,
  kRecGarbage = 3,
  kRecMaxNBest = 4,
  kRecSecondPassEnable = 5,
  kRecMaxNBestSecondPass = 6,
  kRecExtraEventEnable = 7,
  kRecInitBeamWidth = 8,
  kRecFirstPassDistanceApproximation = 10,
};

struct EngineParamName {
  const char16_t* name;
  int32_t id;
};

// The tables, in id order.
extern const EngineParamName kRecParams[10];
extern const EngineParamName kFxParams[11];

// The id of a recognizer (front-end) parameter's name: S_OK, or -1 with
// SPERR_NOT_FOUND for a name the table lacks (a null name included).
HRESULT FindRecParam(const char16_t* name, int32_t* id);
HRESULT FindFxParam(const char16_t* name, int32_t* id);
