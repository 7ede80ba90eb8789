#pragma once
// CConfidenceThresholds: the confidences (in units of 1/10000, 0 to 10000)
// that decide which results are rejected and which confidence class the
// speech runtime sees. Tokens and properties give low, normal and high in
// hundredths (the value times 100) and the absolute rejection as it is.
//
// Open validates the order low <= normal <= high: a set that breaks it
// answers E_FAIL and the object marks itself closed. The numeric
// properties of the four values keep the order and their range: a value
// that would break either answers E_FAIL and changes nothing.
#include <cstdint>

#include "sapi/recognizer/wrappers/engine_object.h"

class CConfidenceThresholds : public virtual CEngineObject {
 public:
  static constexpr uint32_t kDefaultLow = 2000;
  static constexpr uint32_t kDefaultNormal = 5000;
  static constexpr uint32_t kDefaultHigh = 8000;
  static constexpr uint32_t kDefaultAbsoluteRejection = 4000;
  static constexpr uint32_t kMaximum = 10000;
  static constexpr uint32_t kScale = 100;

  CConfidenceThresholds() = default;
  CConfidenceThresholds(uint32_t low, uint32_t normal, uint32_t high, uint32_t absoluteRejection)
      : low_(low), normal_(normal), high_(high), absoluteRejection_(absoluteRejection) {}

  HRESULT Open() override;

  // A token's or property's hundredths in confidence units; false for a
  // value above 100, whose product would leave the range (or overflow).
  static bool FromHundredths(uint32_t value, uint32_t* units);

  // The numeric properties "HighConfidenceThreshold",
  // "NormalConfidenceThreshold", "LowConfidenceThreshold" (in hundredths)
  // and "AbsoluteRejectionThreshold" (in units). S_FALSE, with nothing
  // changed (and the value read 0), for any other name.
  HRESULT SetProperty(const char16_t* name, int32_t value);
  HRESULT GetProperty(const char16_t* name, int32_t* value) const;

  // Takes the four values of another set.
  void CopyFrom(const CConfidenceThresholds& other);

  uint32_t Low() const { return low_; }
  uint32_t Normal() const { return normal_; }
  uint32_t High() const { return high_; }
  uint32_t AbsoluteRejection() const { return absoluteRejection_; }

 private:
  uint32_t low_ = kDefaultLow;
  uint32_t normal_ = kDefaultNormal;
  uint32_t high_ = kDefaultHigh;
  uint32_t absoluteRejection_ = kDefaultAbsoluteRejection;
};
