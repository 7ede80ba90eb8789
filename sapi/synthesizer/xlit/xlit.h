#pragma once
// The code-page transliterators: broker components that convert between
// UTF-16 and one 8-bit or double-byte code page each (Central European 1250,
// Western 1252, Turkish 1254, Japanese Shift_JIS "2022"), optionally telling
// where every output unit came from. The text-to-speech engine's text step
// asks for the plain variant (NUL-terminated text), the transcoder xcoder for
// the sized one (input given by length).
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

// Plain variant: text up to its NUL; *size is the output capacity in bytes
// on entry and the bytes of the result with its NUL on return.
typedef QxResult (*XlitFromUnicodeFn)(const char16_t* text, uint32_t* size, uint8_t* out, int32_t* map);
typedef QxResult (*XlitToUnicodeFn)(const uint8_t* text, uint32_t* size, char16_t* out, int32_t* map);
typedef QxResult (*XlitUtf16ToUcs2Fn)(const char16_t* text, uint32_t* size, char16_t* out, int32_t* map);

// Sized variant: no terminators; on return *inBytes is the input used and
// *outBytes the output produced (or needed, on overflow).
typedef QxResult (*XlitSizedFn)(const void* input, uint32_t* inBytes, void* out, uint32_t* outBytes,
                                int32_t* map);

// Four zero words, FromUnicode, ToUnicode, a zero word, Utf16ToUcs2. The
// zero words are pointer-sized: the broker reads word 2 as a create function.
typedef struct XlitInterface {
  uintptr_t reserved[4];
  XlitFromUnicodeFn FromUnicode;
  XlitToUnicodeFn ToUnicode;
  uintptr_t reserved2;
  XlitUtf16ToUcs2Fn Utf16ToUcs2;
} XlitInterface;

typedef struct XlitSizedInterface {
  uintptr_t reserved[4];
  XlitSizedFn FromUnicode;
  XlitSizedFn ToUnicode;
  uintptr_t reserved2;
  XlitSizedFn Utf16ToUcs2;
} XlitSizedInterface;

// Version 4 hands out the sized variant (an XlitSizedInterface), any other
// version the plain one; always 0.
QxResult xlit_1250_GetInterface(uint32_t version, void** table);
QxResult xlit_1252_GetInterface(uint32_t version, void** table);
#if !QX_EDITION_CE5
QxResult xlit_1254_GetInterface(uint32_t version, void** table);
#endif
QxResult xlit_2022_GetInterface(uint32_t version, void** table);

// The UTF-16 to UCS-2 step shared by all transliterators: surrogate pairs
// are dropped.
QxResult xlit_Utf16ToUcs2(const char16_t* text, uint32_t* size, char16_t* out, int32_t* map);
QxResult xlit_Utf16ToUcs2Sized(const void* input, uint32_t* inBytes, void* out, uint32_t* outBytes, int32_t* map);

// The 1252 transliterator's version-marker text.
const char* xlit_1252_GetVersionMarker(void);

}  // extern "C"

namespace xlit {

// The version that asks for the sized variant.
inline constexpr uint32_t kSizedVersion = 4;

}  // namespace xlit
