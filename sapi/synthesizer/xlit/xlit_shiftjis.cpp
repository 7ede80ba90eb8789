// The Japanese transliterator "2022": Shift_JIS form of JIS X 0208 with
// half-width katakana.
#include <algorithm>

#include "sapi/synthesizer/xlit/xlit_page.h"

namespace xlit {
namespace {

// Converts between Shift_JIS bytes and UTF-16 units one character at a time. Decoding settles the
// single bytes first and then indexes a table by row and trail byte, while encoding searches pairs
// sorted by character. Both are reached through the kShiftJis record, from which the exported
// getter's function tables are made.
bool oneByteUndecoded(uint8_t b) { return (b >= 0xA0 && b <= 0xDF) || (b >= 0xF0 && b <= 0xF9) || b >= 0xFD; }

// The table row of a lead byte, or -1 outside the JIS X 0208 rows.
int rowOf(uint8_t lead) {
  // Lead 0x9F gives row 30 and 0xE0 goes on at row 31, so the table keeps no rows for 0xA0 to
  // 0xDF.
  if (lead >= 0x81 && lead <= 0x9F) return lead - 0x81;
  if (lead >= 0xE0 && lead <= 0xEA) return (0xA0 - 0x81) + (lead - 0xE0);
  return -1;
}

Decoded decodeShiftJis(const uint8_t* p, size_t avail) {
  const uint8_t b = p[0];
  if (b < 0x80) return {Decoded::kChar, 1, char16_t(b)};
  if (oneByteUndecoded(b)) return {Decoded::kBad, 1, 0};
  // Tested before the row, so a lone final 0x80 counts as incomplete, not bad.
  if (avail < 2) return {Decoded::kIncomplete, 0, 0};
  const int row = rowOf(b);
  const uint8_t trail = p[1];
  if (row < 0 || trail < kShiftJisTrailFirst || trail >= kShiftJisTrailFirst + kShiftJisTrailCount)
    return {Decoded::kBad, 1, 0};
  // Bytes 0x88 0x9F give row 7 and trail offset 95, so index 7 * 189 + 95 = 1418.
  const uint16_t u = kShiftJisDecode[row * kShiftJisTrailCount + (trail - kShiftJisTrailFirst)];
  if (u == 0) return {Decoded::kBad, 1, 0};
  return {Decoded::kChar, 2, char16_t(u)};
}

Encoded encodeShiftJis(char16_t c) {
  if (c < 0x7F) return {{uint8_t(c), 0}, 1};
  const DoubleBytePair* end = kShiftJisEncode + kShiftJisEncodeCount;
  const DoubleBytePair* p =
      std::lower_bound(kShiftJisEncode, end, c, [](const DoubleBytePair& e, char16_t u) { return e.unicode < u; });
  if (p == end || p->unicode != c) return {{0, 0}, 0};
  if (p->code < 0x100) return {{uint8_t(p->code), 0}, 1};
  return {{uint8_t(p->code >> 8), uint8_t(p->code)}, 2};
}

constexpr Page kShiftJis = {decodeShiftJis, encodeShiftJis, 0x03236004, 0x83236009, 0x03232004, 0x83232009,
                            0x83232007};

}  // namespace
}  // namespace xlit

extern "C" QxResult xlit_2022_GetInterface(uint32_t version, void** table) {
  return xlit::Tables<xlit::kShiftJis>::get(version, table);
}
