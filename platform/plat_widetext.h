#pragma once
// The C runtime's 16-bit text functions that the servers use: length,
// comparison (exact and ignoring the case of ASCII letters), bounded copy
// and formatting into a caller's buffer, and the number parser.
// Open a file by 16-bit name with openStreamWide (plat_file.h).
#include <cstddef>
#include <cstdint>

namespace plat {

size_t wideLength(const char16_t* text);
// <0, 0 or >0 like the 8-bit comparison, unit by unit.
int wideCompare(const char16_t* a, const char16_t* b);
int wideCompareNoCase(const char16_t* a, const char16_t* b);
// Copies text with its terminator into a buffer of `count` units. When it
// does not fit, the buffer holds as much as fits, terminated, and the answer
// is false (a count of 0 writes nothing).
bool wideCopy(char16_t* buffer, size_t count, const char16_t* text);

// Formats (the conversions of plat_wideformat.h) into a buffer of `count`
// units and answers the units written without the terminator; -1 when the
// text did not fit (the buffer then holds as much as fits, terminated).
int formatWideInto(char16_t* buffer, size_t count, const char16_t* format, ...);

// The platform's long is 32 bits. Leading white space, an optional sign, in
// base 16 an optional "0x", then digits of the base (2 to 36; 0 chooses 16
// after "0x", 8 after a "0", else 10). A value out of range answers the
// nearest limit. *end (when given) is set after the last digit used, or to
// the start when there was no number. Another base answers 0 with the end at
// the start.
int32_t wideToLong(const char16_t* text, const char16_t** end, int base);

}  // namespace plat
