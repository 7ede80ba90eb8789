// The environment of the device: REG_SZ values under one registry key.
#include "runtime/qx_crt.h"

#if !QX_EDITION_CE5

#include <string>

#include "platform/plat_codepage.h"
#include "platform/plat_registry.h"

namespace {

constexpr char16_t kEnvironmentKey[] = u"SOFTWARE\\Halvorin\\Environment";
constexpr int kNameUnits = 1024;      // the name with its terminator
constexpr uint32_t kValueBytes = 2048;  // the largest value read
constexpr int kResultBytes = 1024;    // the result with its terminator

}  // namespace

extern "C" char* wce_getenv(const char* name) {
  static char result[kResultBytes];
  if (!name) return nullptr;
  char16_t wideName[kNameUnits];
  if (plat::multiByteToWide(plat::kCodePageAnsi, name, -1, wideName, kNameUnits) == 0) return nullptr;

  plat::RegKey key = nullptr;
  if (plat::regOpenKey(plat::kHkeyLocalMachine, kEnvironmentKey, &key) != 0) return nullptr;
  unsigned char data[kValueBytes];
  uint32_t size = sizeof data;
  uint32_t type = plat::kRegNone;
  uint32_t r = plat::regQueryValue(key, wideName, &type, data, &size);
  plat::regCloseKey(key);
  if (r != 0 || type != plat::kRegSz) return nullptr;

  // The stored text need not end in a terminator: read whole units up to the
  // value's size and stop at the first zero.
  std::u16string value;
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    char16_t u = char16_t(data[i] | (data[i + 1] << 8));
    if (u == 0) break;
    value += u;
  }
  int written = 0;
  if (!value.empty()) {
    // A text that does not fit the result with its terminator is refused
    // rather than cut.
    written = plat::wideToMultiByte(plat::kCodePageAnsi, value.data(), int(value.size()), result, kResultBytes - 1);
    if (written == 0) return nullptr;
  }
  result[written] = '\0';
  return result;
}

#endif
