// GrmIsBnfText: whether a text grammar buffer is written in the "#BNF+AM"
// notation, after its byte-order mark.
#include <bit>
#include <cstring>

#include "recognizer/api/grammar/grm_object.h"

namespace {

// Classifies the opening bytes as a mark, then compares the text after it with the sign, one
// 16-bit unit at a time. Units are swapped when the mark's byte order differs from the host's;
// text without a mark is read in host order.
constexpr char16_t kSign[] = u"#BNF+AM";
constexpr uint32_t kSignUnits = 7;
constexpr uint32_t kShortest = 16;  // bytes; a buffer must be longer

enum class Mark { kNone, kUtf16Big, kUtf16Little, kRefused };

Mark markOf(const uint8_t* p, uint32_t size) {
  if (size < 4) return Mark::kNone;
  if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return Mark::kRefused;
  if (p[0] == 0x00 && p[1] == 0x00 && p[2] == 0xFE && p[3] == 0xFF) return Mark::kRefused;
  // Must be tested before the UTF-16 little-endian mark, which is the first two bytes of this one.
  if (p[0] == 0xFF && p[1] == 0xFE && p[2] == 0x00 && p[3] == 0x00) return Mark::kRefused;
  if (p[0] == 0xFE && p[1] == 0xFF) return Mark::kUtf16Big;
  if (p[0] == 0xFF && p[1] == 0xFE) return Mark::kUtf16Little;
  return Mark::kNone;
}

}  // namespace

extern "C" QxResult GrmIsBnfText(const void* buffer, uint32_t size, uint32_t* result) {
  *result = 0;
  if (!buffer) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  const Mark mark = markOf(p, size);
  if (mark == Mark::kRefused) return grmobject::kNotUtf16Text;
  constexpr bool kHostIsBig = std::endian::native == std::endian::big;
  const bool swapped = (mark == Mark::kUtf16Big && !kHostIsBig) || (mark == Mark::kUtf16Little && kHostIsBig);
  const uint32_t skip = mark == Mark::kNone ? 0 : 2;
  // Comes after the mark test, so even a 4-byte buffer with a refused mark reports the error. Past
  // it, the loop's last read ends at byte 16 at most.
  if (size <= kShortest) return 0;
  for (uint32_t i = 0; i < kSignUnits; ++i) {
    char16_t unit;
    std::memcpy(&unit, p + skip + 2 * i, sizeof unit);
    if (swapped) unit = char16_t(__builtin_bswap16(unit));
    if (unit != kSign[i]) return 0;
  }
  *result = 1;
  return 0;
}
