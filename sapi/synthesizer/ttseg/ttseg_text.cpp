// Bounded text work of TTSEG.
#include "sapi/synthesizer/ttseg/ttseg_text.h"

#include <cstdio>
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_osspi_ptr.h"
#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace ttseg {

// Moves parameter values between containers and fixed buffers, with the copy and number helpers
// beneath. Values are read into a Text, whose present flag tells a missing parameter from an empty
// one, and numbers are stored as decimal text through storeText. Lengths are measured with a bound
// before a copy into a fixed field, so a text without a NUL is not read past that bound.
QxResult readText(ParamContainer* c, const char* name, Text* out) {
  out->s[0] = 0;
  out->present = false;
  const void* value = nullptr;
  uint32_t size = 0;
  QxResult r = paramc_ParamGet(c, name, &value, &size);
  if (r != 0) return qx::resultNumber(r) == qx::generic(0x14) ? 0 : r;
  if (!value) return 0;
  // A value need not end in a NUL: it is taken up to its first NUL or size.
  const auto* text = static_cast<const char*>(value);
  const size_t length = strnlen(text, size);
  if (length >= kTextBytes) return qx::result(kBadArgument);
  std::memcpy(out->s, text, length);
  out->s[length] = 0;
  out->present = true;
  return 0;
}

QxResult storeText(ParamContainer* c, const char* name, const char* text, int32_t mode) {
  // The stored size counts the NUL, so "abc" is stored as 4 bytes.
  return paramc_ParamSetWithMode(c, name, text, uint32_t(std::strlen(text) + 1), mode == kModeOverride ? 1 : 2);
}

QxResult storeNumber(ParamContainer* c, const char* name, long value, int32_t mode) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", value);
  return storeText(c, name, text, mode);
}

QxResult copyParam(ParamContainer* from, ParamContainer* to, const char* name, int32_t mode) {
  Text t;
  QxResult r = readText(from, name, &t);
  // A parameter the source lacks returns 0 and leaves the target's own value as it was.
  if (r != 0 || !t.present) return r;
  return storeText(to, name, t.s, mode);
}

bool parseNumber(const char* text, long* value) {
  const char* p = text;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > 0x7FFFFFFFL) return false;
  }
  // Trailing characters refuse the whole text: "12a" returns false and *value keeps what it held.
  if (*p) return false;
  *value = negative ? -v : v;
  return true;
}

bool copyFitting(char* field, size_t size, const char* text) {
  const size_t length = strnlen(text, size);
  // strnlen returns size when it meets no NUL, so a 4-byte field takes "abc" but refuses "abcd".
  if (length >= size) {
    field[0] = 0;
    return false;
  }
  std::memcpy(field, text, length + 1);
  return true;
}

void copyTruncated(char* field, size_t size, const char* text) {
  if (size == 0) return;
  // One byte is held back for the NUL: size 4 turns "abcdef" into "abc", and a null text gives an
  // empty field.
  const size_t length = text ? strnlen(text, size - 1) : 0;
  if (length) std::memcpy(field, text, length);
  field[length] = 0;
}

bool boundedLength(const char* text, size_t limit, size_t* length) {
  if (osspi_IsGoodReadPtr(text, 1) != 0) return false;
  *length = strnlen(text, limit + 1);
  // With limit 3, "abcd" measures 4 and is refused, though *length has been written.
  return *length <= limit;
}

void lowerCase(char* text) {
  for (; *text; ++text) *text = tts::asciiLower(*text);
}

}  // namespace ttseg
