/*
 * Translates parameter names into the numbers that the recognizer and the front end take. Each
 * side has its own constant table, and one search serves both lookups. The ids belong to separate
 * sets, so an id found in one table must go to that side's setter only.
 */
#include "sapi/recognizer/params/param_names.h"

#include "platform/plat_widetext.h"
#include "recognizer/api/recognizer/rec_iface.h"
#include "recognizer/frontend/fxobject/fx_object.h"
#include "platform/sapi/sapi_types.h"

// No name stands in both tables; trailing silence, which both sides have, is told apart by Rec and
// Fx in the name.
const EngineParamName kRecParams[10] = {
    {u"RecTrailingSilenceDetectionMode", int32_t(kRecParamTrailingSilenceDetectionMode)},
    {u"MinTrailingSilenceRec", int32_t(kRecParamMinTrailingSilence)},
    {u"Accuracy", int32_t(kRecParamAccuracy)},
    {u"Garbage", int32_t(kRecParamGarbage)},
    {u"MaxNBest", int32_t(kRecParamMaxNBest)},
    {u"SecondPassEnable", int32_t(kRecParamSecondPassEnable)},
    {u"MaxNBestSecondPass", int32_t(kRecParamMaxNBestSecondPass)},
    {u"ExtraEventEnable", int32_t(kRecParamExtraEventEnable)},
    {u"InitBeamWidth", int32_t(kRecParamInitBeamWidth)},
    {u"FirstPassDistanceApproximation", int32_t(kRecParamFirstPassDistanceApproximation)},
};

// The size is also declared in the header. Removing a row without lowering both would leave an
// entry with a null name for the search to compare.
const EngineParamName kFxParams[11] = {
    {u"BOSEnable", int32_t(kFxBOSEnable)},
    {u"FxTrailingSilenceDetectionMode", int32_t(kFxTrailingSilenceDetectionMode)},
    {u"Sensitivity", int32_t(kFxSensitivity)},
    {u"AbsoluteThreshold", int32_t(kFxAbsoluteThreshold)},
    {u"MinSpeech", int32_t(kFxMinSpeech)},
    {u"MaxJumpBack", int32_t(kFxMaxJumpBack)},
    {u"MinTrailingSilenceFx", int32_t(kFxMinTrailingSilence)},
    {u"FarTalk", int32_t(kFxFarTalk)},
    {u"AutomaticGainControl", int32_t(kFxAutomaticGainControl)},
    {u"TimeoutSilence", int32_t(kFxTimeoutSilence)},
    {u"TimeoutSpeech", int32_t(kFxTimeoutSpeech)},
};

namespace {

// Taking the array by reference keeps its length, so the loop covers whole tables of either size.
template <size_t N>
HRESULT find(const EngineParamName (&table)[N], const char16_t* name, int32_t* id) {
  if (name) {
    for (const EngineParamName& entry : table) {
      if (plat::wideCompare(entry.name, name) == 0) {
        *id = entry.id;
        return S_OK;
      }
    }
  }
  *id = -1;
  return SPERR_NOT_FOUND;
}

}  // namespace

HRESULT FindRecParam(const char16_t* name, int32_t* id) { return find(kRecParams, name, id); }
HRESULT FindFxParam(const char16_t* name, int32_t* id) { return find(kFxParams, name, id); }
