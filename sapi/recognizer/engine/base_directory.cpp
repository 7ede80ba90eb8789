/*
 * Reads one registry string and hands it back with a closing backslash, leaving the result empty
 * on failure.
 */
#include "sapi/recognizer/engine/base_directory.h"

#include <new>

#include "platform/plat_registry.h"

HRESULT ReadBaseDirectory(std::u16string* directory) {
  directory->clear();
  plat::RegKey key = nullptr;
  if (plat::regOpenKey(plat::kHkeyLocalMachine, kEnvironmentKey, &key) != 0) return E_FAIL;
  std::u16string value;
  uint32_t error = 0;
  try {
    error = plat::regGetString(key, kBaseDirectoryValue, &value);
  } catch (const std::bad_alloc&) {
    // The exception becomes an error code so that the key is still closed below before
    // E_OUTOFMEMORY is answered.
    error = 14;
  }
  plat::regCloseKey(key);
  if (error != 0) return error == 14 ? E_OUTOFMEMORY : E_FAIL;
  if (value.empty()) return E_FAIL;
  try {
    if (value.back() != u'\\') value.push_back(u'\\');
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *directory = std::move(value);
  return S_OK;
}
