// Objects, factories and the module's lock count, in process.
#include <gtest/gtest.h>

#include <string>

#include "platform/atl/atl_comptr.h"
#include "platform/atl/atl_factory.h"
#include "platform/atl/atl_module.h"
#include "platform/atl/atl_object.h"
#include "platform/atl/atl_refcount.h"
#include "platform/com/com_activation.h"
#include "platform/plat_faults.h"
#include "tests/support/test_support.h"

namespace {

// Follows a small COM object through its life, with a log string and the module's lock count as
// evidence. Probe appends each phase to the log, so a test can compare the whole order at once,
// while objects and factories made through gModule hold locks on it as long as they live. The
// tests create objects directly, through a class factory or through COM activation. Log and module
// are shared between tests, so the fixture clears the one beforehand and expects the other at zero
// afterwards.
struct IProbe : IUnknown {
  static constexpr IID iid = com::guid("{0C9E4B7A-21D3-4F58-8E6B-5A4C3D2E1F01}");
  virtual int Value() = 0;
};

// Gives Probe a second interface, so a query can lead to a different base of the same object.
struct IOther : IUnknown {
  static constexpr IID iid = com::guid("{0C9E4B7A-21D3-4F58-8E6B-5A4C3D2E1F02}");
};

std::string events;

// Logs its two phases; FinalConstruct fails when told to, and FinalRelease
// takes a reference to itself and drops it again.
class Probe : public atl::ObjectRoot, public IProbe, public IOther {
 public:
  using Interfaces = atl::InterfaceList<IProbe, IOther>;
  // Static because create makes the object itself, leaving a test no instance to set beforehand.
  static inline HRESULT constructAnswer = S_OK;

  Probe() { events += "ctor;"; }
  ~Probe() { events += "dtor;"; }
  HRESULT FinalConstruct() {
    events += "construct;";
    // Handing itself out meanwhile does not free it.
    controllingUnknown()->AddRef();
    controllingUnknown()->Release();
    return constructAnswer;
  }
  void FinalRelease() {
    events += "release;";
    // The object is already on its way out here, so dropping this reference must not start a
    // second destruction; the tests see that as a repeated "release;" in the log.
    controllingUnknown()->AddRef();
    controllingUnknown()->Release();
  }
  int Value() override { return 7; }
};

constexpr CLSID kProbeClass = com::guid("{0C9E4B7A-21D3-4F58-8E6B-5A4C3D2E1F10}");
constexpr atl::ClassEntry kClasses[] = {atl::classEntry<Probe>(kProbeClass)};
constinit atl::Module gModule{kClasses, {}, nullptr};

class ObjectTest : public qtest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    events.clear();
    // One test leaves a failure code here, which would make later creations fail.
    Probe::constructAnswer = S_OK;
  }
  void TearDown() override {
    EXPECT_EQ(gModule.lockCount(), 0u);
    PlatformTest::TearDown();
  }
  // The returned holder owns the only reference, so a test's next AddRef answers 2.
  atl::ComPtr<IProbe> make() {
    atl::ComPtr<IProbe> p;
    EXPECT_EQ(atl::Object<Probe>::create(&gModule, nullptr, IProbe::iid, p.putVoid()), S_OK);
    return p;
  }
};

TEST_F(ObjectTest, ConstructionAndDestructionRunInTheirOrder) {
  atl::ComPtr<IProbe> p = make();
  EXPECT_EQ(events, "ctor;construct;");
  EXPECT_EQ(gModule.lockCount(), 1u);
  EXPECT_EQ(gModule.canUnloadNow(), S_FALSE);
  EXPECT_EQ(p->Value(), 7);
  EXPECT_EQ(p->AddRef(), 2u);
  EXPECT_EQ(p->Release(), 1u);
  p.reset();
  EXPECT_EQ(events, "ctor;construct;release;dtor;");  // once, although FinalRelease took a reference
  EXPECT_EQ(gModule.canUnloadNow(), S_OK);

  // A failing FinalConstruct fails the creation; FinalRelease still runs.
  events.clear();
  Probe::constructAnswer = E_ABORT;
  // Starts non-null, so the null found afterwards must have been written by the failed call.
  void* out = &out;
  EXPECT_EQ(atl::Object<Probe>::create(&gModule, nullptr, IProbe::iid, &out), E_ABORT);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(events, "ctor;construct;release;dtor;");
}

TEST_F(ObjectTest, AFailedLookupOrAllocationLeavesNothing) {
  void* out = &out;
  // Probe does not list IClassFactory, so the object is fully built before the query fails and
  // must then be taken down again.
  EXPECT_EQ(atl::Object<Probe>::create(&gModule, nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(events, "ctor;construct;release;dtor;");
  events.clear();
  // With the allocation failing, not even the constructor runs, hence the empty log.
  plat::faults::failAllocation(1);
  EXPECT_EQ(atl::Object<Probe>::create(&gModule, nullptr, IProbe::iid, &out), E_OUTOFMEMORY);
  EXPECT_EQ(events, "");
  EXPECT_EQ(atl::Object<Probe>::create(&gModule, nullptr, IProbe::iid, nullptr), E_POINTER);
}

TEST_F(ObjectTest, TheModuleMakesFactoriesThatHoldItsLock) {
  atl::ComPtr<IClassFactory> factory;
  void* out = &out;
  // An interface id serves here as a class id that kClasses does not hold.
  EXPECT_EQ(gModule.getClassObject(IOther::iid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(gModule.getClassObject(kProbeClass, IID_IClassFactory, factory.putVoid()), S_OK);
  EXPECT_EQ(gModule.lockCount(), 1u);
  atl::ComPtr<IProbe> p;
  ASSERT_EQ(factory->CreateInstance(nullptr, IProbe::iid, p.putVoid()), S_OK);
  // One lock for the factory and one for the object; LockServer below adds a third.
  EXPECT_EQ(gModule.lockCount(), 2u);
  EXPECT_EQ(factory->LockServer(1), S_OK);
  EXPECT_EQ(gModule.lockCount(), 3u);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  p.reset();
  factory.reset();
  EXPECT_EQ(gModule.canUnloadNow(), S_OK);
}

TEST_F(ObjectTest, CountsNeitherWrapNorGoBelowZero) {
  // One below the limit: the first step up reaches it, the second stays there instead of wrapping.
  std::atomic<uint32_t> count{atl::kCountLimit - 1};
  EXPECT_EQ(atl::countUp(count), atl::kCountLimit);
  EXPECT_EQ(atl::countUp(count), atl::kCountLimit);
  uint32_t now = 0;
  EXPECT_TRUE(atl::countDown(count, u"unused", &now));
  EXPECT_EQ(now, atl::kCountLimit);  // a count at the limit stays: its object lives on

  count = 1;
  EXPECT_TRUE(atl::countDown(count, u"unused", &now));
  EXPECT_EQ(now, 0u);
  if (com::checkedBuild()) {
    // The death test runs its statement in a child process, so the count in this one is untouched.
    EXPECT_DEATH(atl::countDown(count, u"released once too often", &now), "released once too often");
    return;
  }
  qtest::DebugCapture debug;
  EXPECT_FALSE(atl::countDown(count, u"released once too often", &now));
  EXPECT_EQ(count.load(), 0u);
  EXPECT_EQ(debug.utf8(), "COM: released once too often\n");
}

// An object made with a count of 0 and released without a reference: the
// release is caught, and the object is not freed under its owner.
TEST_F(ObjectTest, AReleaseBelowZeroIsCaught) {
  atl::Object<Probe>* p = nullptr;
  ASSERT_EQ(atl::Object<Probe>::createInstance(&gModule, &p), S_OK);
  if (com::checkedBuild()) {
    EXPECT_DEATH(p->Release(), "an object released more often than referenced");
  } else {
    qtest::DebugCapture debug;
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_NE(debug.utf8().find("an object released more often than referenced"), std::string::npos);
    EXPECT_EQ(events, "ctor;construct;");
  }
  // The caught release left the count at 0, so a proper pair takes it to 1 and back, and destroys
  // the object once.
  EXPECT_EQ(p->AddRef(), 1u);
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_EQ(events, "ctor;construct;release;dtor;");
  if (com::checkedBuild()) {
    EXPECT_DEATH(gModule.unlock(), "a server lock released that was not held");
  }
}

// A host offers a class of its own: COM finds it before the registry.
TEST_F(ObjectTest, AClassObjectOfTheProcessIsFoundUntilRevoked) {
  qtest::ScratchPlatform scratch;
  atl::ComPtr<IUnknown> factory;
  ASSERT_EQ(gModule.getClassObject(kProbeClass, IID_IUnknown, factory.putVoid()), S_OK);
  uint32_t cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kProbeClass, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // The registration keeps its own reference, so the factory outlives this holder.
  factory.reset();
  atl::ComPtr<IProbe> p;
  ASSERT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_ALL, IProbe::iid, p.putVoid()), S_OK);
  EXPECT_EQ(p->Value(), 7);
  p.reset();
  EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid, p.putVoid()),
            REGDB_E_CLASSNOTREG);  // registered for in-process use only
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_ALL, IProbe::iid, p.putVoid()), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(gModule.lockCount(), 0u);  // the revocation released the factory
}

TEST_F(ObjectTest, AHolderKeepsOneReference) {
  atl::ComPtr<IProbe> a = make();
  atl::ComPtr<IProbe> b = a;
  // The holders a and b own one reference each, and this call makes the third.
  EXPECT_EQ(a->AddRef(), 3u);
  a->Release();
  atl::ComPtr<IOther> other;
  EXPECT_EQ(b.queryInterface(&other), S_OK);
  // Detaching drops no reference: the share of a passes to raw. With the one taken by the query
  // the count is 3, so the release by hand leaves 2, for b and other.
  IProbe* raw = a.detach();
  EXPECT_FALSE(a);
  EXPECT_EQ(raw->Release(), 2u);
  b = atl::ComPtr<IProbe>();
  other.reset();
  EXPECT_EQ(events, "ctor;construct;release;dtor;");
}

}  // namespace
