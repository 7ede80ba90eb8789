#pragma once
// BSTR, the counted 16-bit string of OLE automation: a pointer to the text,
// preceded by its length in bytes (32 bits) and followed by a zero unit, so
// it reads as a terminated string too and may hold zero units inside.
// A null BSTR is the empty string. BSTRs are task memory (com_taskmem.h)
// behind the length; they are freed with SysFreeString only.
#include <cstdint>

using BSTR = char16_t*;

// nullptr for a null text or when out of memory.
BSTR SysAllocString(const char16_t* text);
// `length` units copied from text (or left zero when text is null).
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);
uint32_t SysStringByteLen(BSTR text);
