/*
 * Writes and reads back the bracketed hexadecimal names that tie a defined rule to its handle.
 */
#include "sapi/recognizer/grammar/rule_names.h"

void FormatRuleName(char16_t letter, uint32_t handle, char16_t* name) {
  char16_t digits[8];
  int n = 0;
  // Digits come out lowest first and are copied in reverse below: 0x1f yields f, 1 and becomes
  // <R1f>. The do loop gives handle 0 its one digit, as in <R0>.
  do {
    digits[n++] = u"0123456789abcdef"[handle & 15u];
    handle >>= 4;
  } while (handle);
  int at = 0;
  name[at++] = u'<';
  name[at++] = letter;
  while (n) name[at++] = digits[--n];
  name[at++] = u'>';
  name[at] = 0;
}

bool ParseRuleName(const char16_t* name, uint32_t* handle) {
  if (!name || name[0] != u'<' || name[1] != kRuleNameLetter) return false;
  uint32_t value = 0;
  int digits = 0;
  const char16_t* p = name + 2;
  for (; *p && *p != u'>'; ++p, ++digits) {
    const char16_t c = *p;
    uint32_t d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return false;
    // A ninth digit would shift the top bits out of the 32-bit value.
    if (digits == 8) return false;
    value = value << 4 | d;
  }
  // Refuses <R>, a missing bracket and text after the bracket; *handle is left unchanged then.
  if (digits == 0 || p[0] != u'>' || p[1] != 0) return false;
  *handle = value;
  return true;
}
