#pragma once
// The parts of a RIFF WAVE file that the reader checks and the writer
// writes: the fmt chunk's fields and the format codes they use.
#include <cstdint>

namespace wav {

inline constexpr uint16_t kFormatPcm = 1;
inline constexpr uint16_t kFormatFloat = 3;
inline constexpr uint16_t kFormatALaw = 6;
inline constexpr uint16_t kFormatMuLaw = 7;
// The fmt chunk then carries a sub-format GUID whose first two bytes are
// one of the codes above and whose other fourteen are kGuidTail.
inline constexpr uint16_t kFormatExtensible = 0xFFFE;
inline constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The only input the recognizer takes.
inline constexpr uint32_t kSampleRate = 16000;

struct Format {
  uint16_t tag = kFormatPcm;  // kFormatExtensible: the code is in subFormat
  uint16_t channels = 1;
  uint32_t sampleRate = kSampleRate;
  uint16_t bitsPerSample = 16;
  uint16_t blockAlign = 0;      // 0 to the writer: channels x bytes per sample
  uint16_t validBits = 16;      // extensible only
  uint16_t subFormat = kFormatPcm;  // extensible only
};

}  // namespace wav
