// The test COM server (testcom.h): a small in-process server of the tests'
// own, built on the ATL stand-in as the package's servers are.
#include "tests/platform/com/testcom/testcom.h"

#include <cstring>

#include "platform/atl/atl_comptr.h"
#include "platform/atl/atl_factory.h"
#include "platform/atl/atl_module.h"
#include "platform/atl/atl_object.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_debug.h"
#include "platform/plat_dynlib.h"

namespace {

HRESULT copyName(const char16_t* name, char16_t** out) {
  if (!out) return E_POINTER;
  // Counts the terminator: "counter" is 7 + 1 characters, 16 bytes.
  const size_t bytes = (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t);
  *out = static_cast<char16_t*>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, name, bytes);
  return S_OK;
}

HRESULT twice(BSTR text, BSTR* out) {
  if (!out) return E_POINTER;
  // The stored length is used, so zeros inside the text are copied as well. A null text has length
  // 0 and gives an empty string, not an error.
  const uint32_t n = SysStringLen(text);
  *out = SysAllocStringLen(nullptr, 2 * n);
  if (!*out) return E_OUTOFMEMORY;
  // With n at 0 the text may be null, which memcpy must not be given. Otherwise the second copy
  // starts n characters in: for "ab", n is 2 and the result has 4 characters.
  if (n) {
    std::memcpy(*out, text, n * sizeof(char16_t));
    std::memcpy(*out + n, text, n * sizeof(char16_t));
  }
  return S_OK;
}

class TestCounter : public atl::ObjectRoot, public ITestCounter, public ITestText {
 public:
  using Interfaces = atl::InterfaceList<ITestCounter, ITestText>;

  HRESULT FinalConstruct() {
    // outerUnknown() is set when the object is made as part of another, so the line tells the
    // tests which way it was created.
    plat::debugWrite(outerUnknown() ? u"testcom: construct counter (aggregated)\n" : u"testcom: construct counter\n");
    return S_OK;
  }
  void FinalRelease() { plat::debugWrite(u"testcom: release counter\n"); }

  HRESULT Add(int32_t amount) override {
    value_ += amount;
    return S_OK;
  }
  HRESULT Get(int32_t* value) override {
    if (!value) return E_POINTER;
    *value = value_;
    return S_OK;
  }
  HRESULT Name(char16_t** name) override { return copyName(u"counter", name); }
  HRESULT Twice(BSTR text, BSTR* out) override { return twice(text, out); }

 private:
  int32_t value_ = 0;
};

// Aggregates a TestCounter for ITestCounter and answers ITestText itself.
class TestOuter : public atl::ObjectRoot, public ITestText {
 public:
  using Interfaces = atl::InterfaceList<ITestText>;
  // Makes a creation of this class with an outer object fail with CLASS_E_NOAGGREGATION.
  static constexpr bool kAggregatable = false;

  // The inner counter is made through the registry, so the class key of kCounter must exist before
  // a TestOuter can be created. The result is returned as it is, so a failure here fails the
  // creation of the outer object. Aggregation requires that IID_IUnknown is the interface asked
  // for.
  HRESULT FinalConstruct() {
    plat::debugWrite(u"testcom: construct outer\n");
    // The identity, handed over without a reference: an inner object
    // holds none on its outer one.
    return CoCreateInstance(testcom::kCounter, controllingUnknown(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                            inner_.putVoid());
  }
  // The inner object goes first, so its release line comes before this one; the tests compare that
  // order.
  void FinalRelease() {
    inner_.reset();
    plat::debugWrite(u"testcom: release outer\n");
  }
  // Adds ITestCounter to what the interface list offers by asking the inner object's own IUnknown.
  // The pointer that comes back counts its references on the outer object. Anything else, or a
  // missing inner object, is left to the base class.
  HRESULT QueryOtherInterface(const IID& iid, void** out) {
    if (iid == ITestCounter::iid && inner_) return inner_->QueryInterface(iid, out);
    return ObjectRoot::QueryOtherInterface(iid, out);
  }

  HRESULT Name(char16_t** name) override { return copyName(u"outer", name); }
  HRESULT Twice(BSTR text, BSTR* out) override { return twice(text, out); }

 private:
  // This must be the inner object's own IUnknown. A kept pointer to its ITestCounter would count
  // on the outer object, which would then hold itself alive.
  atl::ComPtr<IUnknown> inner_;
};

// Creation ends at FinalConstruct, so Name and Twice are here to fill in the pure virtuals of
// ITestText.
class TestFailing : public atl::ObjectRoot, public ITestText {
 public:
  using Interfaces = atl::InterfaceList<ITestText>;
  HRESULT FinalConstruct() { return E_ABORT; }
  void FinalRelease() { plat::debugWrite(u"testcom: release failing\n"); }
  HRESULT Name(char16_t** name) override { return copyName(u"failing", name); }
  HRESULT Twice(BSTR text, BSTR* out) override { return twice(text, out); }
};

// The ids are spelled out as text and not derived from testcom::kAppId, so a change to one needs
// the same change in the other. A null name means the default value of the key.
constexpr atl::RegistryEntry kModuleScript[] = {
    {atl::Root::kClassesRoot, u"AppID\\{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C20}", nullptr, testcom::kAppIdName},
    {atl::Root::kClassesRoot, u"AppID\\qolm_testcom.DLL", u"AppID", u"{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C20}"},
};

// The id in these rows must match testcom::kCounter, because CLSIDFromProgID reads it from here
// and activation then looks for the key of that class. %MODULE% is replaced by the library's path
// at registration.
constexpr atl::RegistryEntry kCounterScript[] = {
    {atl::Root::kClassesRoot, u"QolmTest.Counter.1", nullptr, u"Test counter"},
    {atl::Root::kClassesRoot, u"QolmTest.Counter.1\\CLSID", nullptr, u"{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10}"},
    {atl::Root::kClassesRoot, u"QolmTest.Counter", nullptr, u"Test counter"},
    {atl::Root::kClassesRoot, u"QolmTest.Counter\\CLSID", nullptr, u"{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10}"},
    {atl::Root::kClassesRoot, u"QolmTest.Counter\\CurVer", nullptr, testcom::kCounterProgId},
    {atl::Root::kClassesRoot, u"CLSID\\{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10}", nullptr, u"Test counter"},
    {atl::Root::kClassesRoot, u"CLSID\\{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10}\\ProgID", nullptr,
     testcom::kCounterProgId},
    {atl::Root::kClassesRoot, u"CLSID\\{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10}\\VersionIndependentProgID", nullptr,
     testcom::kCounterIndependentProgId},
    {atl::Root::kClassesRoot, u"CLSID\\{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10}\\InprocServer32", nullptr, u"%MODULE%"},
    {atl::Root::kClassesRoot, u"CLSID\\{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6C10}\\InprocServer32", u"ThreadingModel",
     u"Both"},
};

// The last two classes carry no script, so registering the module writes no class key for them;
// they can be created once something else has written it.
constexpr atl::ClassEntry kClasses[] = {
    atl::classEntry<TestCounter>(testcom::kCounter, kCounterScript),
    atl::classEntry<TestOuter>(testcom::kOuter),
    atl::classEntry<TestFailing>(testcom::kFailing),
};

constexpr com::TypeLibInfo kTypeLib{testcom::kTypeLib, 1, 0, 0, u"qolm test server 1.0 Type Library"};

// With constinit the module is set up at compile time, so it is ready when DllMain runs and
// depends on no order of static constructors.
constinit atl::Module gModule{kClasses, kModuleScript, &kTypeLib};

}  // namespace

extern "C" {

// The module is started with its handle on attach, before an exported function can be called, and
// ended on detach. Thread notifications are switched off, as neither branch handles them.
// Returning 1 reports success; a 0 on attach would make the load fail.
int DllMain(void* module, uint32_t reason, void*) {
  if (reason == plat::kDllProcessAttach) {
    gModule.start(static_cast<plat::Module*>(module));
    plat::disableThreadLibraryCalls(static_cast<plat::Module*>(module));
    plat::debugWrite(u"testcom: attach\n");
  } else if (reason == plat::kDllProcessDetach) {
    gModule.end();
    plat::debugWrite(u"testcom: detach\n");
  }
  return 1;
}

HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
  return gModule.getClassObject(clsid, iid, out);
}
// CoFreeUnusedLibraries relies on this answer: live objects, factories and locks must all make it
// refuse.
HRESULT DllCanUnloadNow() { return gModule.canUnloadNow(); }
HRESULT DllRegisterServer() { return gModule.registerServer(); }
HRESULT DllUnregisterServer() { return gModule.unregisterServer(); }

}  // extern "C"
