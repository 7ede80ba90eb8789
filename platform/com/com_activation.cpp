/*
 * Finds or loads the library that implements a class and gets the class object from it, keeping
 * loaded servers, registered class objects and the initialisation count in one process-wide State.
 * A request runs from CoCreateInstance to CoGetClassObject, which tries the registrations, then
 * serverName for the registry value, then loadServer, which reuses an entry or loads the library,
 * and last the library's own export. Libraries leave through unloadIfUnused, after a failed
 * request, from CoFreeUnusedLibraries or at the last CoUninitialize. selfRegister stands apart: it
 * loads and frees its library without touching State.
 */
#include "platform/com/com_activation.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/com/com_guid.h"
#include "platform/plat_debug.h"
#include "platform/plat_dynlib.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_registry.h"

namespace {

struct Server {
  std::string hostPath;  // identifies the library, whatever name led to it
  std::u16string name;
  plat::Module* module;
  DllGetClassObjectFn getClassObject;
  DllCanUnloadNowFn canUnloadNow;  // null: never unloaded
};

struct Registration {
  CLSID clsid;
  IUnknown* classObject;
  uint32_t context;
};

// Held across loading a library and asking it for a class object, and across
// asking and unloading, so that no library goes while one of its class
// objects is on its way out. Recursive: a server may create objects itself.
struct State {
  std::recursive_mutex mutex;
  std::vector<Server> servers;
  std::map<uint32_t, Registration> registrations;
  uint32_t nextCookie = 1;
  uint32_t initCount = 0;
};

State& state() {
  // Built on first use, and the language makes that initialisation thread-safe, so callers need no
  // set-up order.
  static State s;
  return s;
}

// The platform name of the class's server library, or the failure.
HRESULT serverName(const CLSID& clsid, std::u16string* name) {
  plat::RegKey key = nullptr;
  const std::u16string path = com::classKeyPath(clsid) + u"\\InprocServer32";
  if (plat::regOpenKey(plat::kHkeyClassesRoot, path.c_str(), &key) != 0) return REGDB_E_CLASSNOTREG;
  const uint32_t r = plat::regGetString(key, nullptr, name);
  plat::regCloseKey(key);
  if (r == plat::error::kFileNotFound) return REGDB_E_CLASSNOTREG;
  if (r != 0 || name->empty()) {
    plat::debugPrintf(u"COM: the server of %s is not named by a terminated string (%u)\n",
                      com::guidText(clsid).c_str(), r);
    return REGDB_E_READREGDB;
  }
  return S_OK;
}

HRESULT loadServerLibrary(const std::u16string& name, plat::Module** out) {
  *out = plat::loadLibrary(name.c_str());
  if (*out) return S_OK;
  // Read before the debug output, which could replace the thread's last error.
  const uint32_t why = plat::lastError();
  plat::debugPrintf(u"COM: the server %s does not load (%u)\n", name.c_str(), why);
  return why == plat::error::kModuleNotFound ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL;
}

// The index of the loaded server with that host path, or the count.
size_t serverIndex(const State& s, const std::string& hostPath) {
  size_t i = 0;
  while (i < s.servers.size() && s.servers[i].hostPath != hostPath) ++i;
  return i;
}

// The class-object export of the server of that name, loading it when
// needed; sets *loaded when this call loaded it.
HRESULT loadServer(State& s, const std::u16string& name, DllGetClassObjectFn* out, bool* loaded) {
  // Entries are matched by host path, so two names that resolve to one file share one entry and
  // one load.
  const std::string hostPath = plat::hostLibraryPath(name);
  *loaded = false;
  if (size_t i = serverIndex(s, hostPath); i < s.servers.size()) {
    *out = s.servers[i].getClassObject;
    return S_OK;
  }
  plat::Module* module = nullptr;
  if (HRESULT hr = loadServerLibrary(name, &module); FAILED(hr)) return hr;
  auto get = reinterpret_cast<DllGetClassObjectFn>(plat::getProcAddress(module, u"DllGetClassObject"));
  if (!get) {
    // No entry has been pushed yet, so nothing else would free this load.
    plat::freeLibrary(module);
    return CO_E_ERRORINDLL;
  }
  // May be null; the entry is still added, and unloadIfUnused then refuses to unload it.
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(plat::getProcAddress(module, u"DllCanUnloadNow"));
  s.servers.push_back({hostPath, name, module, get, canUnload});
  *out = get;
  *loaded = true;
  return S_OK;
}

// Unloads the server when it says it can go; true when it went.
bool unloadIfUnused(State& s, size_t index) {
  Server& server = s.servers[index];
  if (!server.canUnloadNow || server.canUnloadNow() != S_OK) return false;
  plat::freeLibrary(server.module);
  // Later entries move down one place, and the reference `server` is invalid from here on.
  s.servers.erase(s.servers.begin() + std::ptrdiff_t(index));
  return true;
}

}  // namespace

HRESULT CoInitializeEx(void*, uint32_t) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.mutex);
  // The old count decides: the first call sees 0 and answers S_OK, the second sees 1 and answers
  // S_FALSE.
  return s.initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.mutex);
  // The zero test comes first so that an unmatched call cannot wrap the count. From 2 the count
  // drops to 1 and the call returns; from 1 it reaches 0 and goes on to free libraries.
  if (s.initCount == 0 || --s.initCount != 0) return;
  CoFreeUnusedLibraries();
  for (const Server& server : s.servers)
    plat::debugPrintf(u"COM: %s stays loaded: it still has objects or locks\n", server.name.c_str());
}

HRESULT CoGetClassObject(const CLSID& clsid, uint32_t context, void*, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.mutex);
  for (const auto& [cookie, r] : s.registrations) {
    // One shared context bit is enough: a registration with 0x4 matches a request with 0x17. The
    // lowest matching cookie wins, and its answer stands even when it lacks the interface, without
    // trying the registry.
    if (r.clsid == clsid && (r.context & context)) return r.classObject->QueryInterface(iid, out);
  }
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::u16string name;
  HRESULT hr = serverName(clsid, &name);
  if (FAILED(hr)) return hr;
  DllGetClassObjectFn get = nullptr;
  bool loaded = false;
  hr = loadServer(s, name, &get, &loaded);
  if (FAILED(hr)) return hr;
  hr = get(clsid, iid, out);
  // The index is looked up afresh because the server's code ran under the recursive mutex and may
  // have loaded or unloaded libraries itself. A server that was loaded before this call is left
  // alone.
  if (FAILED(hr)) {
    *out = nullptr;
    // A library loaded only for this and left without objects goes again.
    if (size_t i = serverIndex(s, plat::hostLibraryPath(name)); loaded && i < s.servers.size()) unloadIfUnused(s, i);
  }
  return hr;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // This function does not hold the mutex here; the factory reference is what stands for the
  // library's use until the new object exists, so it is released afterwards, on success and
  // failure alike.
  hr = factory->CreateInstance(outer, iid, out);
  factory->Release();
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

void CoFreeUnusedLibraries() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.mutex);
  // Goes from the end because erasing shifts just the entries behind the index, which have been
  // visited already.
  for (size_t i = s.servers.size(); i-- > 0;) unloadIfUnused(s, i);
}

HRESULT CoRegisterClassObject(const CLSID& clsid, IUnknown* classObject, uint32_t context, uint32_t,
                              uint32_t* cookie) {
  if (!classObject || !cookie) return E_INVALIDARG;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.mutex);
  // This reference belongs to the registration until CoRevokeClassObject drops it.
  classObject->AddRef();
  *cookie = s.nextCookie++;
  s.registrations[*cookie] = {clsid, classObject, context};
  return S_OK;
}

HRESULT CoRevokeClassObject(uint32_t cookie) {
  IUnknown* classObject = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.mutex);
    auto it = s.registrations.find(cookie);
    if (it == s.registrations.end()) return E_INVALIDARG;
    classObject = it->second.classObject;
    s.registrations.erase(it);
  }
  // Released after the entry is gone and this function's lock is dropped, since a last release may
  // run the object's destruction code, which should not hold up other threads.
  classObject->Release();
  return S_OK;
}

namespace com {

std::u16string classKeyPath(const CLSID& clsid) { return u"CLSID\\" + guidText(clsid); }

HRESULT selfRegister(const char16_t* libraryName, bool reg) {
  if (!libraryName || !*libraryName) return E_INVALIDARG;
  plat::Module* module = nullptr;
  if (HRESULT hr = loadServerLibrary(libraryName, &module); FAILED(hr)) return hr;
  auto call = reinterpret_cast<DllRegisterServerFn>(
      plat::getProcAddress(module, reg ? u"DllRegisterServer" : u"DllUnregisterServer"));
  // The result is taken before the library is freed, as the export's code must stay loaded while
  // it runs.
  const HRESULT hr = call ? call() : SELFREG_E_CLASS;
  plat::freeLibrary(module);
  return hr;
}

size_t loadedServers() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.mutex);
  return s.servers.size();
}

}  // namespace com
