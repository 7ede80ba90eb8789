/*
 * Lays out each string in one block and steps between the block's start and the text pointer:
 * "abc" stores 6 in a block of 4 + 6 + 2 = 12 bytes, and callers get the address 4 bytes in.
 */
#include "platform/com/com_bstr.h"

#include <cstring>

#include "platform/com/com_taskmem.h"
#include "platform/plat_widetext.h"

namespace {

// Keeps the whole block's size within 32 bits: at the limit of 2147483644 units it is 4 +
// 4294967288 + 2 = 4294967294.
constexpr uint32_t kMaxUnits = (UINT32_MAX - sizeof(uint32_t) - sizeof(char16_t)) / sizeof(char16_t);

uint32_t* lengthOf(BSTR text) { return reinterpret_cast<uint32_t*>(text) - 1; }

}  // namespace

BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
  if (length > kMaxUnits) return nullptr;
  const uint32_t bytes = length * uint32_t(sizeof(char16_t));
  auto* block = static_cast<uint32_t*>(CoTaskMemAlloc(sizeof(uint32_t) + bytes + sizeof(char16_t)));
  if (!block) return nullptr;
  *block = bytes;
  auto* units = reinterpret_cast<char16_t*>(block + 1);
  if (text) std::memcpy(units, text, bytes);
  else std::memset(units, 0, bytes);
  units[length] = 0;
  return units;
}

BSTR SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  const size_t n = plat::wideLength(text);
  return n > kMaxUnits ? nullptr : SysAllocStringLen(text, uint32_t(n));
}

void SysFreeString(BSTR text) {
  if (text) CoTaskMemFree(lengthOf(text));
}

uint32_t SysStringByteLen(BSTR text) { return text ? *lengthOf(text) : 0; }

uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / uint32_t(sizeof(char16_t)); }
