#pragma once
// The registry: a typed store of keys and values under the four roots,
// kept in one text file and written back after every change.
//
// Location: <directory>/registry.txt, the directory being the one set with
// registrySetDirectory, else the environment variable QOLM_REGISTRY_DIR,
// else <home>/.qolm/registry with the home from $HOME or the password
// database. Missing directories are made with mode 0700. A directory that
// another user owns, or that others may write to, is refused (as is having
// no home): the store is then empty and every change answers 5. The file is
// read on first use and again whenever the directory changes, and replaced
// through an exclusively created temporary; one process at a time should
// change it. Key paths and value names compare without regard to
// ASCII case and keep the case they were created with. A value is its type
// number and raw bytes: a REG_SZ holds UTF-16LE text whose terminator is
// whatever the writer stored.
//
// Calls answer the platform's error numbers: 0, 2 (no such key or value),
// 5 (the store refused), 6 (bad handle), 87 (bad argument), 234 (buffer
// too small), 259 (no more values).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct RegKeyObject;
using RegKey = RegKeyObject*;

inline RegKey const kHkeyClassesRoot = reinterpret_cast<RegKey>(uintptr_t(0x80000000));
inline RegKey const kHkeyCurrentUser = reinterpret_cast<RegKey>(uintptr_t(0x80000001));
inline RegKey const kHkeyLocalMachine = reinterpret_cast<RegKey>(uintptr_t(0x80000002));
inline RegKey const kHkeyUsers = reinterpret_cast<RegKey>(uintptr_t(0x80000003));

inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;

// Sub-keys are paths with backslashes; null or empty opens the parent again.
uint32_t regOpenKey(RegKey parent, const char16_t* subKey, RegKey* out);
// Opens the key, creating it and the keys above it as needed.
uint32_t regCreateKey(RegKey parent, const char16_t* subKey, RegKey* out);
uint32_t regCloseKey(RegKey key);
// A null or empty name is the key's default value. With data null only the
// size is answered; with a size too small, 234 and the size needed.
uint32_t regQueryValue(RegKey key, const char16_t* name, uint32_t* type, void* data, uint32_t* size);
uint32_t regSetValue(RegKey key, const char16_t* name, uint32_t type, const void* data, uint32_t size);
uint32_t regDeleteValue(RegKey key, const char16_t* name);
// Removes the key with everything below it.
uint32_t regDeleteKey(RegKey parent, const char16_t* subKey);
// The index-th value of the key in the order of creation; 259 past the end.
uint32_t regEnumValue(RegKey key, uint32_t index, std::u16string* name, uint32_t* type,
                      std::vector<uint8_t>* data);
// The name of the index-th sub-key directly below the key, in the order of
// their names without regard to ASCII case; 259 past the end.
uint32_t regEnumKey(RegKey key, uint32_t index, std::u16string* name);

// Checked reads, for callers that must not trust what the store holds. A
// string is a REG_SZ or REG_EXPAND_SZ whose data is a whole number of 16-bit
// units ending in a zero unit; the text before the first zero is answered.
// A DWORD is a REG_DWORD of exactly four bytes. A value of another type
// answers 1630 (unsupported type); a value without data, with an odd number
// of bytes, without its terminator or of another size answers 13 (invalid
// data); a missing value 2. Nothing is written to `out` on failure.
uint32_t regGetString(RegKey key, const char16_t* name, std::u16string* out);
uint32_t regGetDword(RegKey key, const char16_t* name, uint32_t* out);

// An empty directory returns to QOLM_REGISTRY_DIR or the default.
void registrySetDirectory(const std::string& hostDirectory);
std::string registryDirectory();
// Reads the file again on next use, for a file changed from outside.
void registryReload();

// Seeding in one call: creates the key and sets the value.
uint32_t registrySeed(RegKey root, const char16_t* subKey, const char16_t* name, uint32_t type, const void* data,
                      uint32_t size);
// A REG_SZ with its terminator.
uint32_t registrySeedString(RegKey root, const char16_t* subKey, const char16_t* name, std::u16string_view value);
uint32_t registrySeedDword(RegKey root, const char16_t* subKey, const char16_t* name, uint32_t value);

}  // namespace plat
