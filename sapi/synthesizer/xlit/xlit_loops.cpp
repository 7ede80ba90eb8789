// The conversion loops shared by every code page: plain (NUL-terminated,
// with the terminator written) and sized (by length, no terminators).
#include <algorithm>
#include <cstring>

#include "runtime/qx_edition.h"
#include "sapi/synthesizer/xlit/xlit_page.h"
#include "sapi/synthesizer/xlit/xlit_units.h"

namespace xlit {

namespace {

// Encodes the characters [0, count) of text (count = npos: up to the NUL),
// writing while the bytes so far and `reserve` more fit into cap.
struct EncodeRun {
  uint32_t length = 0;     // bytes the whole text needs
  uint32_t units = 0;      // characters read
  bool written = true;     // every byte fitted
  bool unmapped = false;   // a character had no output
};

EncodeRun encode(const Page& page, const void* text, size_t count, uint8_t* out, uint32_t cap,
                 uint32_t reserve, int32_t* map) {
  EncodeRun run;
  if (!out) run.written = false;
  for (size_t i = 0; count == size_t(-1) ? unitAt(text, i) != 0 : i < count; ++i) {
    const Encoded e = page.encode(unitAt(text, i));
    if (map) map[2 * i] = map[2 * i + 1] = e.count ? int32_t(run.length) : -1;
    if (e.count == 0) run.unmapped = true;
    if (run.written && uint64_t(run.length) + e.count + reserve <= cap) {
      std::memcpy(out + run.length, e.bytes, e.count);
    } else {
      run.written = false;
    }
    run.length += e.count;
    run.units = uint32_t(i + 1);
  }
  return run;
}

struct DecodeRun {
  uint32_t chars = 0;      // characters the whole text gives
  uint32_t consumed = 0;   // bytes read
  bool written = true;
  bool unmapped = false;
};

// Decodes bytes [0, count) (count = npos: up to the NUL); in the sized form
// an incomplete last unit is left unread for the next call.
DecodeRun decode(const Page& page, const uint8_t* text, size_t count, void* out, uint32_t cap,
                 uint32_t reserve, int32_t* map) {
  DecodeRun run;
  if (!out) run.written = false;
  const bool plain = count == size_t(-1);
  size_t pos = 0, entry = 0;
  while (plain ? text[pos] != 0 : pos < count) {
    const size_t avail = plain ? (text[pos + 1] != 0 ? 2 : 1) : count - pos;
    Decoded d = page.decode(text + pos, avail);
    if (d.kind == Decoded::kIncomplete) {
      if (!plain) break;
      d.kind = Decoded::kBad;  // a lead byte just before the terminator
    }
    if (d.kind == Decoded::kBad) {
      if (map) map[entry++] = -1;
      run.unmapped = true;
      pos += 1;
      continue;
    }
    if (map) map[entry++] = int32_t(run.chars);
    if (run.written && 2 * (uint64_t(run.chars) + 1) + reserve <= cap) storeUnit(out, run.chars, d.unicode);
    else run.written = false;
    ++run.chars;
    pos += d.length;
  }
  run.consumed = uint32_t(pos);
  return run;
}

}  // namespace

QxResult fromUnicodePlain(const Page& page, const char16_t* text, uint32_t* size, uint8_t* out, int32_t* map) {
  if (!text || !size) return qx::result(page.nullInput);
  const uint32_t cap = *size;
  const EncodeRun run = encode(page, text, size_t(-1), out, cap, 1, map);
  *size = run.length + 1;
  if (!run.written) {
    // Nothing partial may be mistaken for a result.
    if (out) std::memset(out, 0, cap);
    return qx::result(page.fromError);
  }
  out[run.length] = 0;
  return run.unmapped ? page.fromWarning : 0;
}

QxResult toUnicodePlain(const Page& page, const uint8_t* text, uint32_t* size, char16_t* out, int32_t* map) {
  if (!text || !size) return qx::result(page.nullInput);
  const uint32_t cap = *size;
  const DecodeRun run = decode(page, text, size_t(-1), out, cap, 2, map);
  *size = 2 * (run.chars + 1);
  if (!run.written) {
    if (out) std::memset(out, 0, cap & ~1u);
    return qx::result(page.toError);
  }
  out[run.chars] = 0;
  return run.unmapped ? page.toWarning : 0;
}

QxResult fromUnicodeSized(const Page& page, const void* input, uint32_t* inBytes, void* out, uint32_t* outBytes,
                          int32_t* map) {
  if (!input || !inBytes || !outBytes) return qx::result(page.nullInput);
  const EncodeRun run = encode(page, input, *inBytes / 2, static_cast<uint8_t*>(out), *outBytes, 0, map);
  *inBytes = run.units * 2;
  *outBytes = run.length;
  if (!run.written && run.length > 0) return qx::result(kSizedErrorCe6);
  return run.unmapped ? kSizedWarning : 0;
}

QxResult toUnicodeSized(const Page& page, const void* input, uint32_t* inBytes, void* out, uint32_t* outBytes,
                        int32_t* map) {
  if (!input || !inBytes || !outBytes) return qx::result(page.nullInput);
  const DecodeRun run = decode(page, static_cast<const uint8_t*>(input), *inBytes, out, *outBytes, 0, map);
  *outBytes = run.chars * 2;
  // On overflow the whole input counts as used.
  if (!run.written && run.chars > 0) return qx::result(kSizedErrorCe6);
  *inBytes = run.consumed;
  return run.unmapped ? kSizedWarning : 0;
}

Decoded decodeSingle(const uint16_t* table, uint8_t b) { return {Decoded::kChar, 1, char16_t(table[b])}; }

Encoded encodeSingle(const SingleBytePair* pairs, uint32_t count, char16_t c) {
  const SingleBytePair* end = pairs + count;
  const SingleBytePair* p =
      std::lower_bound(pairs, end, c, [](const SingleBytePair& e, char16_t u) { return e.unicode < u; });
  if (p == end || p->unicode != c) return {{0, 0}, 0};
  return {{p->byte, 0}, 1};
}

}  // namespace xlit
