// UTF-16 to UCS-2, the same step for every transliterator: characters
// outside the basic plane (surrogate pairs) have no UCS-2 form and are
// dropped.
#include <cstring>

#include "runtime/qx_edition.h"
#include "sapi/synthesizer/xlit/xlit.h"
#include "sapi/synthesizer/xlit/xlit_units.h"

namespace {

constexpr QxResult kDropped = 0x0324A004;
constexpr uint32_t kTooSmall = 0x8324A009;
constexpr uint32_t kNullInput = 0x8324A007;

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

struct Run {
  uint32_t kept = 0;
  uint32_t consumed = 0;  // units
  bool dropped = false;
  bool written = true;
};

// count = npos: up to the NUL. A high surrogate drops the unit after it too,
// but never a terminator or a unit past the input; in the sized form a high
// surrogate that ends the input is left for the next call.
using xlit::storeUnit;
using xlit::unitAt;

Run convert(const void* text, size_t count, void* out, uint32_t cap, uint32_t reserve, int32_t* map) {
  Run run;
  if (!out) run.written = false;
  const bool plain = count == size_t(-1);
  size_t i = 0, entry = 0;
  while (plain ? unitAt(text, i) != 0 : i < count) {
    if (isHigh(unitAt(text, i))) {
      const bool hasNext = plain ? unitAt(text, i + 1) != 0 : i + 1 < count;
      if (!hasNext && !plain) break;
      if (map) map[entry++] = -1, map[entry++] = -1;
      run.dropped = true;
      i += hasNext ? 2 : 1;
      continue;
    }
    if (map) map[entry++] = int32_t(i);
    if (run.written && 2 * (uint64_t(run.kept) + 1) + reserve <= cap) storeUnit(out, run.kept, unitAt(text, i));
    else run.written = false;
    ++run.kept;
    ++i;
  }
  run.consumed = uint32_t(i);
  return run;
}

}  // namespace

extern "C" {

QxResult xlit_Utf16ToUcs2(const char16_t* text, uint32_t* size, char16_t* out, int32_t* map) {
  if (!text || !size) return qx::result(kNullInput);
  const uint32_t cap = *size;
  const Run run = convert(text, size_t(-1), out, cap, 2, map);
  *size = 2 * (run.kept + 1);
  if (out) {
    if (!run.written) {
      std::memset(out, 0, cap & ~1u);
      return qx::result(kTooSmall);
    }
    out[run.kept] = 0;
  }
  // Without a buffer the call only asks for the size.
  return run.dropped ? kDropped : 0;
}

QxResult xlit_Utf16ToUcs2Sized(const void* input, uint32_t* inBytes, void* out, uint32_t* outBytes, int32_t* map) {
  if (!input || !inBytes || !outBytes) return qx::result(kNullInput);
  const Run run = convert(input, *inBytes / 2, out, *outBytes, 0, map);
  *outBytes = 2 * run.kept;
  if (!run.written && run.kept > 0) return qx::result(kTooSmall);
  *inBytes = 2 * run.consumed;
  return run.dropped ? kDropped : 0;
}

}  // extern "C"
