#pragma once
// The module of an in-process server library: the one object per library
// that knows its classes and its registration, counts the locks that keep
// the library loaded, and does the work of the library's four exports.
//
// Every live object made through atl_object.h for the module, every class
// factory and every IClassFactory::LockServer(true) holds one lock; the
// library can be unloaded only when the count is 0 (canUnloadNow), so no
// library goes while an object of it lives.
//
// A server library defines one module (a constant-initialised global) and
// its exports forward to it:
//
//   constinit atl::Module gModule{kClasses, kModuleScript, &kTypeLib};
//   extern "C" int DllMain(void* m, uint32_t why, void*) {
//     if (why == plat::kDllProcessAttach) gModule.start(static_cast<plat::Module*>(m));
//     if (why == plat::kDllProcessDetach) gModule.end();
//     return 1;
//   }
//   extern "C" HRESULT DllGetClassObject(const CLSID& c, const IID& i, void** o) {
//     return gModule.getClassObject(c, i, o);
//   }
//   extern "C" HRESULT DllCanUnloadNow() { return gModule.canUnloadNow(); }
//   extern "C" HRESULT DllRegisterServer() { return gModule.registerServer(); }
//   extern "C" HRESULT DllUnregisterServer() { return gModule.unregisterServer(); }
//
// Registration writes the module's script, each class's script and the
// type library (com_typelib.h), in that order; a failure takes away what the
// call wrote and answers the failure. Unregistration removes them in the
// opposite order. A script is a list of keys with values: each entry names a
// key that the script owns (created with the keys above it, and removed with
// everything below it at unregistration; the keys above it are never
// removed) and, optionally, one string value set in it. "%MODULE%" in a
// value stands for the library's platform name (plat::moduleFileName).
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "platform/com/com_typelib.h"
#include "platform/com/com_types.h"
#include "platform/plat_dynlib.h"

namespace atl {

class Module;

enum class Root { kClassesRoot, kCurrentUser, kLocalMachine, kUsers };

struct RegistryEntry {
  Root root;
  const char16_t* path;
  const char16_t* valueName;  // null: the key's default value
  const char16_t* value;      // null with a null name: the key alone
};

struct ClassEntry {
  const CLSID* clsid;
  // Makes the class factory (one lock on the module while it lives).
  HRESULT (*createFactory)(Module* module, const IID& iid, void** out);
  std::span<const RegistryEntry> script;
};

class Module {
 public:
  constexpr Module(std::span<const ClassEntry> classes, std::span<const RegistryEntry> script,
                   const com::TypeLibInfo* typeLib)
      : classes_(classes), script_(script), typeLib_(typeLib) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // From the library's entry: the library it is, at process attach; at
  // process detach `end` reports locks still held (their objects leak).
  void start(plat::Module* library);
  void end();

  uint32_t lock();
  uint32_t unlock();
  uint32_t lockCount() const { return locks_.load(); }

  // CLASS_E_CLASSNOTAVAILABLE for a class the module does not have.
  HRESULT getClassObject(const CLSID& clsid, const IID& iid, void** out);
  // S_OK when no lock is held, else S_FALSE.
  HRESULT canUnloadNow() const;
  // E_UNEXPECTED before start; registry failures as HRESULTs (a refused
  // store is E_ACCESSDENIED), type-library failures as com_typelib.h says.
  HRESULT registerServer(bool withTypeLib = true);
  HRESULT unregisterServer(bool withTypeLib = true);

  // The library's platform name; empty before start.
  std::u16string fileName() const;

 private:
  std::span<const ClassEntry> classes_;
  std::span<const RegistryEntry> script_;
  const com::TypeLibInfo* typeLib_;
  std::atomic<uint32_t> locks_{0};
  std::atomic<plat::Module*> library_{nullptr};
};

}  // namespace atl
