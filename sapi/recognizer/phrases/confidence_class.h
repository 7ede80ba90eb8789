#pragma once
// How the engine's confidences (0 to 10000) reach the speech runtime: as a
// confidence class against the engine's thresholds, and as the engine's own
// confidence, a float from 0 to 1.
#include <cstdint>

#include "platform/sapi/sapi_types.h"
#include "sapi/recognizer/params/confidence_thresholds.h"

// SP_LOW_CONFIDENCE below the low or the normal threshold, else
// SP_HIGH_CONFIDENCE from the high threshold up, else SP_NORMAL_CONFIDENCE.
inline int8_t ConfidenceClass(uint32_t confidence, const CConfidenceThresholds& thresholds) {
  if (confidence < thresholds.Low() || confidence < thresholds.Normal()) return SP_LOW_CONFIDENCE;
  return confidence >= thresholds.High() ? SP_HIGH_CONFIDENCE : SP_NORMAL_CONFIDENCE;
}

inline float EngineConfidence(uint32_t confidence) { return float(confidence) * 0.0001f; }
