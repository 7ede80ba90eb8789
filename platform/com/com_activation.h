#pragma once
// Object creation for in-process servers.
//
// A class is found first among the class objects that this process has
// registered (CoRegisterClassObject: how a host offers classes of its own,
// such as the speech runtime's lexicon), then through the registry:
// HKEY_CLASSES_ROOT\CLSID\{id}\InprocServer32, whose default value names
// the server library by its platform name. The library is loaded once with
// the platform's loader (plat_dynlib.h: its entry is called with process
// attach) and asked for the class object through its export
// DllGetClassObject. It stays loaded until CoFreeUnusedLibraries (or the
// last CoUninitialize) finds that its DllCanUnloadNow answers S_OK; a
// library that answers anything else, or exports no DllCanUnloadNow, is
// never unloaded under its objects. Unloading calls its entry with process
// detach.
//
// Only in-process servers exist here: a context without
// CLSCTX_INPROC_SERVER finds only registered class objects. The threading
// model in the registry is not read: objects are used on whatever thread
// calls them, and no apartments are kept, so CoInitializeEx only counts
// (per process) and creation works on threads that did not call it.
//
// Failures: REGDB_E_CLASSNOTREG when the class has no key or no server
// value; REGDB_E_READREGDB when the value is not a non-empty, terminated
// string (reported on the debug output); CO_E_DLLNOTFOUND when the library
// is not there; CO_E_ERRORINDLL when it does not load (a dependency or
// symbol missing, its entry refusing) or lacks DllGetClassObject; otherwise
// what the server answers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/com_types.h"
#include "platform/com/com_unknown.h"

inline constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr uint32_t CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr uint32_t CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr uint32_t CLSCTX_ALL = 0x17;

inline constexpr uint32_t COINIT_MULTITHREADED = 0x0;
inline constexpr uint32_t COINIT_APARTMENTTHREADED = 0x2;

inline constexpr uint32_t REGCLS_SINGLEUSE = 0;
inline constexpr uint32_t REGCLS_MULTIPLEUSE = 1;

// The exports of an in-process server library.
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// S_OK for the first call of the process, S_FALSE for the further ones.
HRESULT CoInitializeEx(void* reserved, uint32_t flags);
// The last one frees the libraries that can be unloaded.
void CoUninitialize();

HRESULT CoGetClassObject(const CLSID& clsid, uint32_t context, void* reserved, const IID& iid, void** out);
// The class object's IClassFactory::CreateInstance; the class object is
// released again.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** out);
void CoFreeUnusedLibraries();

// Offers a class object of this process (one reference is kept until it is
// revoked); the cookie names the registration. Every registration is used
// as often as asked (REGCLS_SINGLEUSE is taken as multiple use).
HRESULT CoRegisterClassObject(const CLSID& clsid, IUnknown* classObject, uint32_t context, uint32_t flags,
                              uint32_t* cookie);
// E_INVALIDARG for a cookie that names no registration.
HRESULT CoRevokeClassObject(uint32_t cookie);

namespace com {

// "CLSID\{...}", the key of a class under HKEY_CLASSES_ROOT.
std::u16string classKeyPath(const CLSID& clsid);
// Server libraries that COM holds loaded now.
size_t loadedServers();
// Loads the server library of that platform name, calls its
// DllRegisterServer (or, with `reg` false, DllUnregisterServer) and frees
// it again: what an installer does. Load failures as for creation;
// SELFREG_E_CLASS when the library lacks the export.
HRESULT selfRegister(const char16_t* libraryName, bool reg);

}  // namespace com
