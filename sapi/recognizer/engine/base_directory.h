#pragma once
// The recognizer's data base directory: the registry value
// HKEY_LOCAL_MACHINE\SOFTWARE\Halvorin\Environment "QOLM_DVSAPIV2_SPEC",
// which the installer writes. Every data file the token names (language
// data, dictionaries, phone-set tables) is a path below it.
#include <string>

#include "platform/com/com_types.h"

inline constexpr char16_t kEnvironmentKey[] = u"SOFTWARE\\Halvorin\\Environment";
inline constexpr char16_t kBaseDirectoryValue[] = u"QOLM_DVSAPIV2_SPEC";

// The directory, always ending in '\'. The value is read checked: it must
// be a string of whole 16-bit units ending in its terminator, and not be
// empty (a directory that names nothing leaves every data path to chance).
// E_FAIL when the key or the value is missing or is no such string.
HRESULT ReadBaseDirectory(std::u16string* directory);
