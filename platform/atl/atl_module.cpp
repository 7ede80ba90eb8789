/*
 * Walks the class and registry tables given to the Module's constructor, to write or delete a
 * server's registration and to find the factory for a class id. Registration turns the library
 * handle stored by start into a file name, which writeScript puts into the values, so start must
 * come before registerServer; unregisterServer needs no name. The lock count is separate state,
 * changed by lock and unlock and read by canUnloadNow.
 */
#include "platform/atl/atl_module.h"

#include <vector>

#include "platform/atl/atl_refcount.h"
#include "platform/com/com_unknown.h"
#include "platform/plat_debug.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_registry.h"

namespace atl {

namespace {

plat::RegKey rootKey(Root root) {
  switch (root) {
    case Root::kClassesRoot:
      return plat::kHkeyClassesRoot;
    case Root::kCurrentUser:
      return plat::kHkeyCurrentUser;
    case Root::kLocalMachine:
      return plat::kHkeyLocalMachine;
    case Root::kUsers:
      break;
  }
  return plat::kHkeyUsers;
}

// Copies the text between markers and puts the name in place of each marker. For "x%MODULE%y" the
// hit is 1, "x" and the name are appended, and the search resumes at 1 + 8 = 9. The inserted name
// is not searched again, so it cannot cause endless expansion.
std::u16string substitute(std::u16string_view text, const std::u16string& moduleName) {
  static constexpr std::u16string_view kModule = u"%MODULE%";
  std::u16string out;
  for (size_t at = 0; at < text.size();) {
    const size_t hit = text.find(kModule, at);
    out += text.substr(at, hit == std::u16string_view::npos ? std::u16string_view::npos : hit - at);
    if (hit == std::u16string_view::npos) break;
    out += moduleName;
    at = hit + kModule.size();
  }
  return out;
}

HRESULT writeScript(std::span<const RegistryEntry> script, const std::u16string& moduleName) {
  for (const RegistryEntry& e : script) {
    plat::RegKey key = nullptr;
    uint32_t r = plat::regCreateKey(rootKey(e.root), e.path, &key);
    if (r == 0 && (e.valueName || e.value)) {
      const std::u16string text = substitute(e.value ? e.value : u"", moduleName);
      // The size is in bytes and counts the terminator: "abc" gives (3 + 1) * 2 = 8.
      r = plat::regSetValue(key, e.valueName, plat::kRegSz, text.c_str(),
                            uint32_t((text.size() + 1) * sizeof(char16_t)));
    }
    // Closed before the result is tested, so a failed regSetValue does not leak the key.
    if (key) plat::regCloseKey(key);
    if (r != 0) return HRESULT_FROM_WIN32(r);
  }
  return S_OK;
}

HRESULT removeScript(std::span<const RegistryEntry> script) {
  HRESULT result = S_OK;
  // Backwards, so a key listed after its parent goes first. A failure does not stop the loop, and
  // the first one is answered.
  for (size_t i = script.size(); i-- > 0;) {
    const uint32_t r = plat::regDeleteKey(rootKey(script[i].root), script[i].path);
    if (r != 0 && r != plat::error::kFileNotFound && SUCCEEDED(result)) result = HRESULT_FROM_WIN32(r);
  }
  return result;
}

}  // namespace

void Module::start(plat::Module* library) { library_ = library; }

void Module::end() {
  if (const uint32_t locks = locks_.load())
    plat::debugPrintf(u"ATL: %s ends with %u locks held\n", fileName().c_str(), locks);
  library_ = nullptr;
}

uint32_t Module::lock() { return countUp(locks_); }

uint32_t Module::unlock() {
  uint32_t now = 0;
  countDown(locks_, u"a server lock released that was not held", &now);
  return now;
}

HRESULT Module::getClassObject(const CLSID& clsid, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const ClassEntry& c : classes_) {
    if (*c.clsid == clsid) return c.createFactory(this, iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT Module::canUnloadNow() const { return locks_.load() == 0 ? S_OK : S_FALSE; }

std::u16string Module::fileName() const {
  plat::Module* library = library_.load();
  return library ? plat::moduleFileName(library) : std::u16string();
}

HRESULT Module::registerServer(bool withTypeLib) {
  const std::u16string name = fileName();
  if (name.empty()) return E_UNEXPECTED;
  HRESULT hr = writeScript(script_, name);
  for (const ClassEntry& c : classes_) {
    if (SUCCEEDED(hr)) hr = writeScript(c.script, name);
  }
  if (SUCCEEDED(hr) && withTypeLib && typeLib_) hr = com::registerTypeLib(*typeLib_, name.c_str());
  // Its result is dropped so that the caller gets the original failure. Entries not yet written do
  // no harm, as removeScript accepts missing keys.
  if (FAILED(hr)) unregisterServer(withTypeLib);
  return hr;
}

HRESULT Module::unregisterServer(bool withTypeLib) {
  HRESULT hr = withTypeLib && typeLib_ ? com::unregisterTypeLib(*typeLib_) : S_OK;
  for (size_t i = classes_.size(); i-- > 0;) {
    const HRESULT r = removeScript(classes_[i].script);
    if (SUCCEEDED(hr)) hr = r;
  }
  const HRESULT r = removeScript(script_);
  return SUCCEEDED(hr) ? r : hr;
}

}  // namespace atl
