#pragma once
// What qolm-install puts in place, as data: files copied (or linked) under
// the platform root, registry values and keys it owns, and in-process server
// libraries with the classes whose keys it writes where the server's own
// registration does not. Uninstalling takes away exactly what the plan
// names, then the registry keys and folders that were left empty.
//
// The plan grows with the package: each server library, the grapheme-to-
// phoneme plug-in and the logging library join it as they are built
// (builtInPlan), and an installation can add further servers (extra
// servers, as the tests do with their test COM server).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com_types.h"
#include "platform/plat_registry.h"
#include "platform/sapi/sapi_token.h"
#include "sapi/recognizer/engine/engine_class.h"

namespace install {

// The recognizer's base directory value, which the engine's data paths
// start from.
inline constexpr char16_t kEnvironmentKey[] = u"SOFTWARE\\Halvorin\\Environment";
inline constexpr char16_t kBaseDirectoryValue[] = u"QOLM_DVSAPIV2_SPEC";
// The text-to-speech server's install key and its directory value (the
// folder of the broker's configuration file).
inline constexpr char16_t kTtsInstallKey[] = u"SOFTWARE\\Halvorin\\TTS\\SAPI5\\INSTALL";
inline constexpr char16_t kTtsDirectoryValue[] = u"DVTonalithVesk";

// A file put at a platform path, from a host file. A library's target is
// its platform name ("\qolm\asr\qolmg2penu.dll"), put where the platform's
// loader looks for that name.
struct FileItem {
  std::string source;
  std::u16string target;
  bool library = false;
};

// One value, set at install and deleted at uninstall.
struct ValueItem {
  plat::RegKey root;
  std::u16string key;
  std::u16string name;  // empty: the key's default value
  uint32_t type;        // kRegSz or kRegDword
  std::u16string text;
  uint32_t dword = 0;
};

// A key that the installation owns whole: written with its values at
// install, removed with everything below it at uninstall.
struct KeyItem {
  plat::RegKey root;
  std::u16string key;
  std::vector<ValueItem> values;  // their keys relative to this one (empty: the key itself)
};

// An in-process server library: copied to `target` (a "\Windows\<name>.dll"
// platform name), its DllRegisterServer called, and for each class in
// `classes` whose InprocServer32 value is missing afterwards the class key
// written (InprocServer32 = the library, ThreadingModel "Both"). Uninstall
// calls DllUnregisterServer and removes those class keys and the file.
struct ServerItem {
  std::string source;
  std::u16string target;
  std::vector<CLSID> classes;
};

// A file the installer writes itself (a configuration, a table).
struct WrittenItem {
  std::u16string target;
  std::string bytes;
};

struct Plan {
  std::vector<std::u16string> folders;  // platform paths made at install
  std::vector<FileItem> files;
  std::vector<WrittenItem> written;
  // Files a component fills with what it worked out (the grapheme-to-
  // phoneme cache): removed at install, since what was worked out with
  // another plug-in or phone set must not be used again, and at uninstall.
  std::vector<std::u16string> stale;
  std::vector<ValueItem> values;
  std::vector<KeyItem> keys;
  std::vector<ServerItem> servers;
};

// The package's own installation, from the source tree at `dataDirectory`
// (the demo language data), with the grapheme-to-phoneme plug-in of the
// demo language from the host file `g2pPlugin` (none when empty): put in
// the recognizer's base directory, where the grapheme-to-phoneme object
// loads it from, with the cache file the token names emptied.
// The recognizer engine server from the host library `recognizerServer`
// (none when empty) goes to \Windows with its class named in the token.
// The CE 5 recognizer library's logging library from the host file
// `logLibrary` (none when empty) goes where that library's logging factory
// loads "qolmpaxellog" from. The token names the server's class
// `serverClass` (the CE 6 edition's unless another is given).
Plan builtInPlan(const std::string& dataDirectory, const std::string& g2pPlugin = {},
                 const std::string& recognizerServer = {}, const std::string& logLibrary = {},
                 const CLSID& serverClass = srengine::kEngineClassCe6);

// The platform name under \Windows for a host library "lib<name>.so":
// "\Windows\<name>.dll"; empty for a file that is not so named or whose
// <name> holds anything but letters, digits, '_', '-' and '.'.
std::u16string serverTarget(const std::string& hostLibrary);

}  // namespace install
