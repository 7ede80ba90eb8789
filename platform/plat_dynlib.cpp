#include "platform/plat_dynlib.h"

#include <dlfcn.h>
#include <link.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "platform/plat_debug.h"
#include "platform/plat_faults.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_path.h"

namespace plat {

struct Module {
  void* dl;
  int loads;
  std::u16string name;  // the platform name of the first load
};

namespace {

using EntryFn = int (*)(void* module, uint32_t reason, void* reserved);

// Held across dlopen and the entry call, like the platform's loader lock; an
// entry may load or free further libraries on the same thread.
std::recursive_mutex moduleMutex;
std::set<Module*>& modules() {
  static std::set<Module*> m;
  return m;
}

bool endsWithDll(const std::string& file) {
  if (file.size() < 4) return false;
  std::string ext = file.substr(file.size() - 4);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".dll";
}

// What a failed dlopen means, from the loader's message: the file itself
// missing, a library it depends on missing, a missing symbol, or a file that
// is no library.
uint32_t classifyLoadFailure(const std::string& path, const char* message) {
  std::string m = message ? message : "";
  if (m.rfind(path + ":", 0) == 0 && m.find("No such file") != std::string::npos) return error::kModuleNotFound;
  if (m.find("cannot open shared object file") != std::string::npos) return error::kLibraryNotFound;
  if (m.find("undefined symbol") != std::string::npos) return error::kProcNotFound;
  return error::kInvalidLibrary;
}

// A symbol that lies in the library itself. dlsym also answers with what the
// libraries it depends on define (the C library's `system`, say), which the
// platform's lookup in one module never does.
void* ownSymbol(void* dl, const char* name) {
  void* p = dlsym(dl, name);
  link_map* map = nullptr;
  Dl_info info;
  if (!p || dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !dladdr(p, &info) || !info.dli_fname ||
      std::strcmp(info.dli_fname, map->l_name) != 0)
    return nullptr;
  return p;
}

EntryFn ownEntry(void* dl) { return reinterpret_cast<EntryFn>(ownSymbol(dl, "DllMain")); }

Module* findLoaded(void* dl) {
  for (Module* m : modules()) {
    if (m->dl == dl) return m;
  }
  return nullptr;
}

}  // namespace

std::string hostLibraryPath(std::u16string_view name) {
  std::string path = hostPath(name);
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (endsWithDll(file)) file = "lib" + file.substr(0, file.size() - 4) + ".so";
  return dir + file;
}

Module* loadLibrary(const char16_t* name) {
  if (!name || !*name) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  if (uint32_t injected = faults::takeLibraryLoadFailure()) {
    setLastError(injected);
    return nullptr;
  }
  std::string path = hostLibraryPath(name);
  std::lock_guard<std::recursive_mutex> g(moduleMutex);
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    setLastError(classifyLoadFailure(path, dlerror()));
    return nullptr;
  }
  if (Module* m = findLoaded(dl)) {
    ++m->loads;
    return m;
  }
  std::u16string platformName = name;
  for (char16_t& c : platformName) {
    if (c == u'/') c = u'\\';
  }
  const bool absolute = platformName[0] == u'\\' || (platformName.size() >= 2 && platformName[1] == u':');
  if (!absolute) platformName.insert(platformName.begin(), u'\\');
  Module* m = new (std::nothrow) Module{dl, 1, std::move(platformName)};
  if (!m) {
    dlclose(dl);
    setLastError(error::kOutOfMemory);
    return nullptr;
  }
  // Known before its entry runs, so the entry can look up its own symbols.
  modules().insert(m);
  if (EntryFn entry = ownEntry(dl)) {
    if (entry(m, kDllProcessAttach, nullptr) == 0) {
      modules().erase(m);
      dlclose(dl);
      delete m;
      setLastError(error::kLibraryInitFailed);
      return nullptr;
    }
  }
  return m;
}

bool freeLibrary(Module* module) {
  std::lock_guard<std::recursive_mutex> g(moduleMutex);
  if (!modules().count(module)) {
    setLastError(error::kInvalidHandle);
    return false;
  }
  if (--module->loads == 0) {
    if (EntryFn entry = ownEntry(module->dl)) entry(module, kDllProcessDetach, nullptr);
    modules().erase(module);
  }
  dlclose(module->dl);
  if (module->loads == 0) delete module;
  return true;
}

std::u16string moduleFileName(Module* module) {
  std::lock_guard<std::recursive_mutex> g(moduleMutex);
  if (!modules().count(module)) {
    setLastError(error::kInvalidHandle);
    return {};
  }
  return module->name;
}

bool disableThreadLibraryCalls(Module* module) {
  std::lock_guard<std::recursive_mutex> g(moduleMutex);
  if (!modules().count(module)) {
    setLastError(error::kInvalidHandle);
    return false;
  }
  return true;
}

void* getProcAddress(Module* module, const char16_t* symbol) {
  if (!symbol) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  std::string name = utf16ToUtf8(symbol);
  std::lock_guard<std::recursive_mutex> g(moduleMutex);
  if (!modules().count(module)) {
    setLastError(error::kInvalidHandle);
    return nullptr;
  }
  void* p = ownSymbol(module->dl, name.c_str());
  if (!p) setLastError(error::kProcNotFound);
  return p;
}

}  // namespace plat
