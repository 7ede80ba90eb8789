#pragma once
// Conversion between UTF-8 and the library's 16-bit text. Characters are
// those of the 16-bit plane (one to three UTF-8 bytes each). Conversions stop
// at the source's terminating zero and write one; every count includes it.
// A destination must have the room the matching count function reports.
#include <cstdint>

#include "runtime/qx_edition.h"

extern "C" {

// UTF-8 into 16-bit units; answers the units written.
uint32_t utf8_Utf8To16bit(const char* utf8, char16_t* dest);
// 16-bit units into UTF-8; answers the bytes written.
uint32_t utf8_16bitToUtf8(const char16_t* text, char* dest);
// The 16-bit units utf8_Utf8To16bit writes for the text.
uint32_t Utf8_Utf8NbrOfSymbols(const char* utf8);
// The bytes utf8_16bitToUtf8 writes for the text.
uint32_t utf8_16BitNbrOfUtf8Chars(const char16_t* text);
// 1 when every sequence of the text is complete, else 0.
int utf8_CheckValid(const char* utf8);
// Decodes the one sequence at the pointer into *unit and answers the bytes it
// took (the terminator counts as one). A sequence cut short by the
// terminating zero gives the unit 0 and answers the bytes before that zero.
uint32_t utf8_Utf8CharTo16bit(const char* seq, char16_t* unit);

#if !QX_EDITION_CE5
// The same conversion as utf8_Utf8To16bit.
uint32_t utf8_utf8stoqx_u16(const char* utf8, char16_t* dest);
// UTF-8 into 32-bit units; answers the units written.
uint32_t utf8_utf8stoqx_u32(const char* utf8, uint32_t* dest);
#endif

}  // extern "C"
