#pragma once
// Small 8-bit string helpers. Case folding is that of ASCII letters.
#include <cstddef>

#include "runtime/qx_edition.h"

#if !QX_EDITION_CE5
extern "C" {

// 0 when equal ignoring case, else the difference of the first pair of
// lower-cased characters that differ.
int QX_stricmp(const char* a, const char* b);
// The same over at most n characters.
int QX_strnicmp(const char* a, const char* b, size_t n);
// Writes value in the radix (2 to 36; lower-case letters above 9) with its
// terminator and answers dest. A negative value has a "-" in radix 10 and is
// written as its 32-bit two's complement in other radices; another radix
// writes the empty text.
char* QX_itoa(int value, char* dest, int radix);
// The decimal value after leading blanks and tabs and one optional sign;
// 0 without digits; no overflow check (the value wraps).
int QX_atoi(const char* text);

}  // extern "C"
#endif
