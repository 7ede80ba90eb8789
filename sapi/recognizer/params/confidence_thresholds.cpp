/*
 * Keeps the limits that sort confidences into classes, and guards every change made by name. A
 * name is first turned into an enum value, so that writing and reading share one lookup. Each
 * write is checked against the neighbouring limits as they stand at that moment, so a caller that
 * moves several limits has to choose the order of its calls.
 */
#include "sapi/recognizer/params/confidence_thresholds.h"

#include "platform/plat_widetext.h"

namespace {

enum class Threshold { kNone, kHigh, kNormal, kLow, kAbsolute };

Threshold thresholdOf(const char16_t* name) {
  if (!name) return Threshold::kNone;
  if (plat::wideCompare(name, u"HighConfidenceThreshold") == 0) return Threshold::kHigh;
  if (plat::wideCompare(name, u"NormalConfidenceThreshold") == 0) return Threshold::kNormal;
  if (plat::wideCompare(name, u"LowConfidenceThreshold") == 0) return Threshold::kLow;
  if (plat::wideCompare(name, u"AbsoluteRejectionThreshold") == 0) return Threshold::kAbsolute;
  return Threshold::kNone;
}

}  // namespace

HRESULT CConfidenceThresholds::Open() {
  CEngineObject::Open();
  if (normal_ < low_ || high_ < normal_) {
    CEngineObject::Close();
    return E_FAIL;
  }
  return S_OK;
}

bool CConfidenceThresholds::FromHundredths(uint32_t value, uint32_t* units) {
  if (value > kMaximum / kScale) return false;
  *units = value * kScale;
  return true;
}

HRESULT CConfidenceThresholds::SetProperty(const char16_t* name, int32_t value) {
  const Threshold which = thresholdOf(name);
  if (which == Threshold::kNone) return S_FALSE;
  // The property's value is read unsigned, as every comparison here.
  const uint32_t v = uint32_t(value);
  if (which == Threshold::kAbsolute) {
    // A negative value fails here too: -1 reads as 4294967295.
    if (v > kMaximum) return E_FAIL;
    absoluteRejection_ = v;
    return S_OK;
  }
  uint32_t units = 0;
  if (!FromHundredths(v, &units)) return E_FAIL;
  // With the defaults, low = 60 gives 6000, above normal's 5000, and fails; setting normal to 70
  // first (7000, below 8000) lets it pass. Equal neighbours are allowed.
  switch (which) {
    case Threshold::kHigh:
      if (units < normal_) return E_FAIL;
      high_ = units;
      break;
    case Threshold::kNormal:
      if (units > high_ || units < low_) return E_FAIL;
      normal_ = units;
      break;
    default:
      if (units > normal_) return E_FAIL;
      low_ = units;
      break;
  }
  return S_OK;
}

HRESULT CConfidenceThresholds::GetProperty(const char16_t* name, int32_t* value) const {
  switch (thresholdOf(name)) {
    // The division drops what is below a hundredth: a high limit constructed as 8050 reads as 80.
    case Threshold::kHigh: *value = int32_t(high_ / kScale); return S_OK;
    case Threshold::kNormal: *value = int32_t(normal_ / kScale); return S_OK;
    case Threshold::kLow: *value = int32_t(low_ / kScale); return S_OK;
    case Threshold::kAbsolute: *value = int32_t(absoluteRejection_); return S_OK;
    default: *value = 0; return S_FALSE;
  }
}

// Copies without checking the order; only Open does that.
void CConfidenceThresholds::CopyFrom(const CConfidenceThresholds& other) {
  low_ = other.low_;
  normal_ = other.normal_;
  high_ = other.high_;
  absoluteRejection_ = other.absoluteRejection_;
}
