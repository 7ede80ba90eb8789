/*
 * Writes and removes a type library's entries under HKEY_CLASSES_ROOT. Registration and removal
 * both take the path from typeLibVersionKey, so they must be given the same id and version to meet
 * at the same key.
 */
#include "platform/com/com_typelib.h"

#include "platform/com/com_guid.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_registry.h"
#include "platform/plat_wideformat.h"

namespace com {

namespace {

std::u16string libraryKey(const TypeLibInfo& lib) { return u"TypeLib\\" + guidText(lib.id); }

uint32_t setDefault(const std::u16string& path, std::u16string_view text) {
  return plat::registrySeedString(plat::kHkeyClassesRoot, path.c_str(), nullptr, text);
}

}  // namespace

std::u16string typeLibVersionKey(const TypeLibInfo& lib) {
  // Hexadecimal, so version 1.10 becomes "1.a".
  return libraryKey(lib) + plat::formatWide(u"\\%x.%x", unsigned(lib.major), unsigned(lib.minor));
}

HRESULT registerTypeLib(const TypeLibInfo& lib, const char16_t* serverName) {
  if (!serverName || !*serverName) return E_INVALIDARG;
  const std::u16string version = typeLibVersionKey(lib);
  std::u16string folder = serverName;
  // "C:\bin\srv.dll" gives "C:\bin"; a name without a backslash gives an empty folder, which
  // becomes "\" below.
  folder.resize(folder.find_last_of(u'\\') == std::u16string::npos ? 0 : folder.find_last_of(u'\\'));
  if (folder.empty()) folder = u"\\";
  // The bitwise or, unlike a logical one, attempts all four writes even after one fails; the
  // combined value only tells whether there was a failure.
  const uint32_t failed = setDefault(version, lib.name ? lib.name : u"") |
                          setDefault(version + plat::formatWide(u"\\%x\\win32", unsigned(lib.lcid)), serverName) |
                          setDefault(version + u"\\FLAGS", u"0") | setDefault(version + u"\\HELPDIR", folder);
  return failed ? TYPE_E_REGISTRYACCESS : S_OK;
}

HRESULT unregisterTypeLib(const TypeLibInfo& lib) {
  const uint32_t r = plat::regDeleteKey(plat::kHkeyClassesRoot, typeLibVersionKey(lib).c_str());
  // A version that is already gone is no error, and the library key is still checked.
  if (r != 0 && r != plat::error::kFileNotFound) return TYPE_E_REGISTRYACCESS;
  plat::RegKey key = nullptr;
  if (plat::regOpenKey(plat::kHkeyClassesRoot, libraryKey(lib).c_str(), &key) != 0) return S_OK;
  std::u16string other;
  // A subkey at index 0 means another version remains, so the library key must stay.
  const bool versionLeft = plat::regEnumKey(key, 0, &other) == 0;
  plat::regCloseKey(key);
  if (!versionLeft && plat::regDeleteKey(plat::kHkeyClassesRoot, libraryKey(lib).c_str()) != 0)
    return TYPE_E_REGISTRYACCESS;
  return S_OK;
}

}  // namespace com
