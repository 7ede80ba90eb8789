#pragma once
// The generated code-page tables (xlit_table_*.cpp, written by
// tools/codepages/gen_codepage_tables.py, which states the rules applied).
#include <cstdint>

namespace xlit {

struct SingleBytePair {
  uint16_t unicode;
  uint8_t byte;
};

struct DoubleBytePair {
  uint16_t unicode;
  uint16_t code;  // below 0x100: one byte
};

extern const uint16_t kCp1250Decode[256];
extern const SingleBytePair kCp1250Encode[];
extern const uint32_t kCp1250EncodeCount;
extern const uint16_t kCp1252Decode[256];
extern const SingleBytePair kCp1252Encode[];
extern const uint32_t kCp1252EncodeCount;
extern const uint16_t kCp1254Decode[256];
extern const SingleBytePair kCp1254Encode[];
extern const uint32_t kCp1254EncodeCount;

// Shift_JIS two-byte units by row: lead bytes 0x81-0x9F, then 0xE0-0xEA;
// trail bytes 0x40-0xFC.
inline constexpr uint32_t kShiftJisTrailFirst = 0x40;
inline constexpr uint32_t kShiftJisTrailCount = 0xFD - 0x40;
inline constexpr uint32_t kShiftJisRows = (0xA0 - 0x81) + (0xEB - 0xE0);
extern const uint16_t kShiftJisDecode[kShiftJisRows * kShiftJisTrailCount];
extern const DoubleBytePair kShiftJisEncode[];
extern const uint32_t kShiftJisEncodeCount;

}  // namespace xlit
