#pragma once
// The encodings in which a context hands its state texts out: with
// platform code 1 as wide characters of 2 bytes (UTF-16 units as they are)
// or 4 bytes (each unit widened), in the requested byte order; with any
// other platform code as UTF-8. Each text keeps its terminator.
#include <cstdint>
#include <cstring>
#include <string>

#include "recognizer/framework/binblock_format.h"
#include "runtime/qx_utf8.h"

namespace ctxtext {

inline constexpr uint32_t kWidePlatform = 1;

// The bytes of one text (null: an empty one) in the encoding.
inline uint64_t encodedSize(const char16_t* text, uint32_t charWidth, uint32_t platform) {
  if (!text) text = u"";
  if (platform == kWidePlatform) return uint64_t(std::char_traits<char16_t>::length(text) + 1) * charWidth;
  return utf8_16BitNbrOfUtf8Chars(text);
}

// Writes the text at `out`, which holds encodedSize bytes; answers them.
inline uint32_t encode(const char16_t* text, uint32_t charWidth, uint32_t platform, bool foreign,
                       unsigned char* out) {
  if (!text) text = u"";
  if (platform != kWidePlatform) return utf8_16bitToUtf8(text, reinterpret_cast<char*>(out));
  const size_t units = std::char_traits<char16_t>::length(text) + 1;
  for (size_t i = 0; i < units; ++i) {
    if (charWidth == 4) {
      binblock::store32(out + 4 * i, text[i], foreign);
    } else {
      uint16_t v = foreign ? binblock::swap16(text[i]) : uint16_t(text[i]);
      std::memcpy(out + 2 * i, &v, 2);
    }
  }
  return uint32_t(units * charWidth);
}

}  // namespace ctxtext
