#pragma once
// The platform's debug output. Quiet by default; the environment variable
// QOLM_DEBUG_OUTPUT=1 (or setDebugToStderr) sends it to standard error as
// UTF-8. Tests install a capture hook to read exactly what was written.
#include <string>

namespace plat {

void debugWrite(const char16_t* text);
void debugPrintf(const char16_t* format, ...);

void setDebugToStderr(bool on);
// The hook receives every text written; nullptr removes it.
using DebugCapture = void (*)(const char16_t* text, void* context);
void setDebugCapture(DebugCapture hook, void* context);

// UTF-16 to UTF-8, for writing 16-bit text to host streams; unpaired
// surrogates become U+FFFD.
std::string utf16ToUtf8(const std::u16string& text);

}  // namespace plat
