#pragma once
// Type-library registration. A server describes its type library by id,
// version, locale and name (there is no binary library to read here: its
// contents, the interfaces and classes, are not modelled), and registration
// writes where tools find it, under HKEY_CLASSES_ROOT:
//
//   TypeLib\{id}\<major>.<minor>           default: the name
//   TypeLib\{id}\<major>.<minor>\<lcid>\win32   default: the server's name
//   TypeLib\{id}\<major>.<minor>\FLAGS     default: "0"
//   TypeLib\{id}\<major>.<minor>\HELPDIR   default: the server's folder
//
// with the version and the locale in hexadecimal digits, as the platform
// writes them ("1.0", "0", "409").
#include <cstdint>
#include <string>

#include "platform/com/com_types.h"

namespace com {

struct TypeLibInfo {
  GUID id;
  uint16_t major;
  uint16_t minor;
  uint32_t lcid;
  const char16_t* name;
};

// "TypeLib\{id}\<major>.<minor>".
std::u16string typeLibVersionKey(const TypeLibInfo& lib);
// TYPE_E_REGISTRYACCESS when the store refuses a change.
HRESULT registerTypeLib(const TypeLibInfo& lib, const char16_t* serverName);
// Removes the version's key, and the library's key when no version is left;
// S_OK also when nothing was registered.
HRESULT unregisterTypeLib(const TypeLibInfo& lib);

}  // namespace com
