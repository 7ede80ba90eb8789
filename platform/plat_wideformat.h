#pragma once
// A small printf for 16-bit format strings, which the C library lacks.
//
// Conversions: d i u x X o c s S p % with the flags - 0 + space #, a width
// and a precision (either may be *), and the length modifiers h, l, ll, z.
// Lengths follow this host's C types: no modifier reads int, l reads long
// (64 bits here), ll long long, z size_t. %s takes a UTF-16 string
// (const char16_t*), %S an 8-bit string, %c a UTF-16 unit passed as int;
// a null string prints "(null)".
#include <cstdarg>
#include <string>

namespace plat {

std::u16string formatWide(const char16_t* format, ...);
std::u16string formatWideV(const char16_t* format, va_list args);

}  // namespace plat
