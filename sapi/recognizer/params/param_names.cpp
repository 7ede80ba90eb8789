#include "sapi/recognizer/params/param_names.h"

#include "platform/plat_widetext.h"
#include "recognizer/frontend/fxobject/fx_object.h"
#include "platform/sapi/sapi_types.h"

const EngineParamName kRecParams[10] = {
    {u"RecTrailingSilenceDetectionMode", kRecTrailingSilenceDetectionMode},
    {u"MinTrailingSilenceRec", kRecMinTrailingSilence},
    {u"Accuracy", kRecAccuracy},
    {u"Garbage", kRecGarbage},
    {u"MaxNBest", kRecMaxNBest},
    {u"SecondPassEnable", kRecSecondPassEnable},
    {u"MaxNBestSecondPass", kRecMaxNBestSecondPass},
    {u"ExtraEventEnable", kRecExtraEventEnable},
    {u"InitBeamWidth", kRecInitBeamWidth},
    {u"FirstPassDistanceApproximation", kRecFirstPassDistanceApproximation},
};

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
