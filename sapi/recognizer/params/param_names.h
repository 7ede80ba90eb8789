#pragma once
// The names under which the server offers the numbered parameters of the
// recognizer and of the front end: in object tokens (Parameters\Overrides)
// and as numeric properties. Names compare exactly (case included). Ids
// without a name (recognizer 9 and 11, front end 11 to 15) cannot be
// reached through the server. The ids are the recognizer's RecParamId
// (recognizer/api/recognizer/rec_iface.h) and the front end's FxParamId
// (recognizer/frontend/fxobject/fx_object.h).
#include <cstdint>

#include "platform/com/com_types.h"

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
