#pragma once
// Small text helpers of the fragment converter.
#include <cstdint>

#include "sapi/synthesizer/engine/heap_string.h"

namespace tts {

void appendNumber(uint32_t n, CWHeapStr* target);
// Case-insensitive (ASCII) comparison of two texts; false when either is null.
bool sameNoCase(const char16_t* a, const char16_t* b);
// A unit of application text as it may enter the engine text: control
// characters other than tab, line feed and carriage return become blanks,
// so that the text cannot start the core's control sequences (ESC) or
// dictionary pronunciations (0x11).
inline char16_t safeUnit(char16_t c) { return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' ? u' ' : c; }

}  // namespace tts
