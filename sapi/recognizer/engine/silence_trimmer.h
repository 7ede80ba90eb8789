#pragma once
// The CE 5 edition's trimmer of leading digital silence (nothing calls it):
// while active it drops the samples of a stream's start whose first
// differences are mostly zero, up to the first sample at which more than
// 10 of the last 20 differences are nonzero, or up to its limit of samples,
// after which it passes everything through.
#include <cstdint>

#include "runtime/qx_edition.h"

#if QX_EDITION_CE5
struct SilenceTrimmer {
  static constexpr uint32_t kRing = 20;
  static constexpr uint32_t kFill = 10;
  static constexpr uint32_t kShortFirstBuffer = 1003;
  static constexpr uint32_t kNoMemory = 1002;

  uint32_t position = 0;
  uint32_t limit = 0;
  uint32_t value = 0;
  uint8_t active = 0;
  uint8_t firstSample = 0;
  uint8_t windowFilled = 0;
  int16_t previous = 0;
  uint16_t ring[kRing] = {};
  uint32_t ringIndex = 0;
  uint32_t nonzero = 0;
};

// Active, with a limit of twice `count` (count x 2000 / 1000) samples.
void SilenceTrimmerSetUp(SilenceTrimmer* trimmer, uint32_t count, uint32_t value);

// Trims the buffer of *count samples in place (*count becomes what is left);
// 0, or 1003 for a first buffer of fewer than 10 samples, 1002 without
// memory for the working copy. An inactive trimmer leaves it as it is.
uint32_t SilenceTrimmerProcess(SilenceTrimmer* trimmer, int16_t* samples, uint32_t* count);
#endif
