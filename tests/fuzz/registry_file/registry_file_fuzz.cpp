// The registry's file parser: any bytes as registry.txt, then every key the
// input names is opened, its values enumerated, queried and read checked as
// strings and DWORDs, and its sub-keys listed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/plat_codepage.h"
#include "platform/plat_registry.h"

namespace {

// Each input becomes the registry.txt of a scratch folder, which is made once per process, so
// every run overwrites the file of the run before. The registry is pointed at the folder and
// reloaded, and only then is the raw input searched for section headers, whose key paths drive the
// calls. Most results are ignored, since the run looks for crashes and not for particular answers.
const std::string& directory() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/qolm-fuzz-registry-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen((directory() + "/registry.txt").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  plat::registrySetDirectory(directory());
  plat::registryReload();

  std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while ((at = text.find("[HKEY_LOCAL_MACHINE\\", at)) != std::string::npos) {
    // Skips the 20 characters of the prefix, so a key that fails to open is not found again at the
    // same place.
    at += 20;
    size_t end = text.find(']', at);
    // With no closing bracket from here on, no later header can be complete either.
    if (end == std::string::npos) break;
    std::u16string sub = plat::utf8ToWide(text.substr(at, end - at));
    plat::RegKey k = nullptr;
    if (plat::regOpenKey(plat::kHkeyLocalMachine, sub.c_str(), &k) != 0) continue;
    std::u16string name;
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; plat::regEnumValue(k, i, &name, &type, &bytes) == 0; ++i) {
      uint8_t buf[16];
      uint32_t room = sizeof buf;
      plat::regQueryValue(k, name.c_str(), &type, buf, &room);
      std::u16string textValue;
      uint32_t dword = 0;
      plat::regGetString(k, name.c_str(), &textValue);
      plat::regGetDword(k, name.c_str(), &dword);
    }
    for (uint32_t i = 0; plat::regEnumKey(k, i, &name) == 0; ++i) {
    }
    plat::regCloseKey(k);
  }
  return 0;
}
