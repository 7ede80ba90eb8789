// Outside UTF-8 text, cut at its first zero byte: the counter must size the
// conversion exactly, the conversion must read nothing past the terminator
// (the sanitizer sees a read beyond the copy), and a valid text must come
// back unchanged through the 16-bit form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/qx_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t length = 0;
  while (length < size && data[length] != 0) ++length;
  std::vector<char> text(data, data + length);
  text.push_back(0);

  uint32_t units = Utf8_Utf8NbrOfSymbols(text.data());
  std::vector<char16_t> wide(units);
  if (utf8_Utf8To16bit(text.data(), wide.data()) != units || wide.back() != 0) std::abort();
  std::vector<uint32_t> wider(units);
  if (utf8_utf8stoqx_u32(text.data(), wider.data()) != units) std::abort();

  uint32_t bytes = utf8_16BitNbrOfUtf8Chars(wide.data());
  std::vector<char> back(bytes);
  if (utf8_16bitToUtf8(wide.data(), back.data()) != bytes) std::abort();

  // A text of well-formed shortest sequences round-trips byte for byte.
  bool canonical = utf8_CheckValid(text.data()) == 1;
  for (size_t i = 0; canonical && i < length;) {
    uint8_t lead = uint8_t(text[i]);
    size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
    if (n == 0 || i + n > length) {
      canonical = false;
      break;
    }
    for (size_t k = 1; k < n; ++k) canonical = canonical && (uint8_t(text[i + k]) & 0xC0) == 0x80;
    if (lead == 0xE0 && uint8_t(text[i + 1]) < 0xA0) canonical = false;
    i += n;
  }
  if (canonical && (back.size() != text.size() || std::memcmp(back.data(), text.data(), text.size()) != 0))
    std::abort();

  for (size_t i = 0; i < length;) {
    char16_t unit;
    uint32_t n = utf8_Utf8CharTo16bit(text.data() + i, &unit);
    if (n == 0 || i + n > length) std::abort();
    i += n;
  }
  return 0;
}
