// The test COM server end to end: registration, creation through the
// registry, the interface rules, aggregation, unloading.
#include <gtest/gtest.h>

#include "platform/atl/atl_comptr.h"
#include "platform/com/com_bstr.h"
#include "platform/plat_debug.h"
#include "tests/platform/com/com_fixture.h"

namespace {

using atl::ComPtr;
using qtest::kTestComName;

// These paths are relative to HKEY_CLASSES_ROOT, as value() and hasKey() expect them.
const std::u16string kCounterKey = com::classKeyPath(testcom::kCounter);
const std::u16string kTypeLibKey = u"TypeLib\\" + com::guidText(testcom::kTypeLib) + u"\\1.0";
const std::u16string kAppIdKey = u"AppID\\" + com::guidText(testcom::kAppId);

// The fixture copies the server into place but does not register it, so a test that creates
// objects through the registry has to call registerServer() or seedClassKey() first.
class ActivationTest : public qtest::ComTest {
 protected:
  // A failed ASSERT_EQ returns from this helper alone; the calling test runs on.
  void registerServer() { ASSERT_EQ(com::selfRegister(kTestComName, true), S_OK); }
  // This uses EXPECT_EQ because the ASSERT macros need a function returning void. After a failed
  // creation the caller still gets a ComPtr back, so a test that goes on to use it should check it
  // first.
  ComPtr<ITestCounter> counter() {
    ComPtr<ITestCounter> c;
    EXPECT_EQ(CoCreateInstance(testcom::kCounter, nullptr, CLSCTX_ALL, ITestCounter::iid, c.putVoid()), S_OK);
    return c;
  }
};

TEST_F(ActivationTest, RegistrationWritesAndRemovesWhatTheServerDeclares) {
  registerServer();
  // Registration loads the library and lets it go again before it returns, hence one attach and
  // one detach.
  EXPECT_EQ(serverLines(), "attach;detach;");
  EXPECT_EQ(value(kAppIdKey), testcom::kAppIdName);
  EXPECT_EQ(value(u"AppID\\qolm_testcom.DLL", u"AppID"), com::guidText(testcom::kAppId));
  EXPECT_EQ(value(kTypeLibKey), u"qolm test server 1.0 Type Library");
  EXPECT_EQ(value(kTypeLibKey + u"\\0\\win32"), kTestComName);
  EXPECT_EQ(value(kTypeLibKey + u"\\HELPDIR"), u"\\Windows");
  // The server's script holds %MODULE% for this value; registration puts the path of the library
  // in its place.
  EXPECT_EQ(value(kCounterKey + u"\\InprocServer32"), kTestComName);
  EXPECT_EQ(value(kCounterKey + u"\\InprocServer32", u"ThreadingModel"), u"Both");
  for (const char16_t* progId : {testcom::kCounterProgId, testcom::kCounterIndependentProgId}) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_EQ(clsid, testcom::kCounter);
  }
  EXPECT_FALSE(hasKey(com::classKeyPath(testcom::kOuter)));  // left to the installer

  ASSERT_EQ(com::selfRegister(kTestComName, false), S_OK);
  // The type library is looked up here by its id without the version, so the whole entry must be
  // gone and not just its 1.0 key.
  for (const std::u16string& key : {kAppIdKey, std::u16string(u"AppID\\qolm_testcom.DLL"), kCounterKey,
                                    std::u16string(testcom::kCounterProgId), u"TypeLib\\" + com::guidText(testcom::kTypeLib)})
    EXPECT_FALSE(hasKey(key)) << plat::utf16ToUtf8(key);
  EXPECT_TRUE(hasKey(u"CLSID"));  // keys above a script's own stay
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(testcom::kCounterProgId, &clsid), REGDB_E_CLASSNOTREG);
}

TEST_F(ActivationTest, ALibraryStaysLoadedWhileAnythingOfItLives) {
  registerServer();
  // Throws away the attach and detach lines of the registration, so that the next call returns
  // only what the creation wrote.
  serverLines();
  ComPtr<ITestCounter> c = counter();
  ASSERT_TRUE(c);
  EXPECT_EQ(serverLines(), "attach;construct counter;");
  EXPECT_EQ(c->Add(5), S_OK);
  int32_t v = 0;
  EXPECT_EQ(c->Get(&v), S_OK);
  EXPECT_EQ(v, 5);
  CoFreeUnusedLibraries();
  EXPECT_EQ(com::loadedServers(), 1u);
  c.reset();
  EXPECT_EQ(serverLines(), "release counter;");
  // Releasing the last object does not unload the library: the lines so far show no detach. It
  // takes this call to let the unused library go.
  CoFreeUnusedLibraries();
  EXPECT_EQ(serverLines(), "detach;");
  EXPECT_EQ(com::loadedServers(), 0u);

  // A class factory, and a lock taken through it, keep the library too.
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(testcom::kCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.putVoid()),
            S_OK);
  CoFreeUnusedLibraries();
  EXPECT_EQ(com::loadedServers(), 1u);
  // The lock outlives the reference it was taken through: with the factory released, the library
  // still stays loaded. A factory fetched anew can undo it, so the lock count belongs to the
  // server and each LockServer(1) needs one LockServer(0).
  EXPECT_EQ(factory->LockServer(1), S_OK);
  factory.reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(com::loadedServers(), 1u);
  ASSERT_EQ(CoGetClassObject(testcom::kCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.putVoid()),
            S_OK);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  factory.reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(com::loadedServers(), 0u);
  // There is one attach for two CoGetClassObject calls, because the lock kept the library loaded
  // between them. No construct line appears, since fetching a factory makes no counter.
  EXPECT_EQ(serverLines(), "attach;detach;");
}

TEST_F(ActivationTest, InterfacesKeepIdentitySymmetryAndCounts) {
  registerServer();
  ComPtr<ITestCounter> c = counter();
  ComPtr<ITestText> t;
  ASSERT_EQ(c.queryInterface(&t), S_OK);
  ComPtr<ITestCounter> back;
  ASSERT_EQ(t.queryInterface(&back), S_OK);
  // Going from ITestCounter to ITestText and back must end at the same pointer. Below, IUnknown
  // must also come out the same whichever interface is asked, because COM compares objects by that
  // pointer.
  EXPECT_EQ(back.get(), c.get());
  ComPtr<IUnknown> viaCounter, viaText;
  ASSERT_EQ(c.queryInterface(&viaCounter), S_OK);
  ASSERT_EQ(t.queryInterface(&viaText), S_OK);
  EXPECT_EQ(viaCounter.get(), viaText.get());

  // Starts out non-null, so that the null check below proves that the failed call cleared it.
  void* none = &none;
  EXPECT_EQ(c->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(c->QueryInterface(ITestText::iid, nullptr), E_POINTER);
  EXPECT_EQ(c->AddRef(), 6u);  // c, t, back, and the two unknowns
  EXPECT_EQ(c->Release(), 5u);

  // Task memory and BSTRs handed out belong to the caller.
  char16_t* name = nullptr;
  ASSERT_EQ(t->Name(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"counter");
  CoTaskMemFree(name);
  BSTR in = SysAllocString(u"ab"), out = nullptr;
  ASSERT_EQ(t->Twice(in, &out), S_OK);
  EXPECT_EQ(std::u16string(out, SysStringLen(out)), u"abab");
  SysFreeString(in);
  SysFreeString(out);
}

TEST_F(ActivationTest, AnAggregatedObjectSpeaksWithItsOuterIdentity) {
  // Both classes must be found in the registry: TestOuter makes its counter with CoCreateInstance,
  // which uses the key written by this registration, while the key of kOuter itself has to be
  // seeded.
  registerServer();
  seedClassKey(testcom::kOuter);
  serverLines();
  ComPtr<ITestText> outer;
  ASSERT_EQ(CoCreateInstance(testcom::kOuter, nullptr, CLSCTX_ALL, ITestText::iid, outer.putVoid()), S_OK);
  EXPECT_EQ(serverLines(), "attach;construct outer;construct counter (aggregated);");
  ComPtr<ITestCounter> inner;
  ASSERT_EQ(outer.queryInterface(&inner), S_OK);
  ComPtr<IUnknown> outerIdentity, innerIdentity;
  ASSERT_EQ(outer.queryInterface(&outerIdentity), S_OK);
  ASSERT_EQ(inner.queryInterface(&innerIdentity), S_OK);
  EXPECT_EQ(innerIdentity.get(), outerIdentity.get());
  ComPtr<ITestText> textViaInner;
  ASSERT_EQ(inner.queryInterface(&textViaInner), S_OK);
  // TestCounter implements ITestText too, but as an aggregated part it passes the question on to
  // the outer object. The answer is therefore the outer's interface, and the name below is
  // "outer", not "counter".
  EXPECT_EQ(textViaInner.get(), outer.get());
  char16_t* name = nullptr;
  ASSERT_EQ(textViaInner->Name(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"outer");
  CoTaskMemFree(name);
  // The inner's references are the outer's: 5 here.
  EXPECT_EQ(inner->AddRef(), 6u);
  // Takes back the reference that was added through inner. The 5 left are outer, inner, the two
  // identities and textViaInner.
  EXPECT_EQ(outer->Release(), 5u);

  outer.reset();
  inner.reset();
  outerIdentity.reset();
  innerIdentity.reset();
  textViaInner.reset();
  // All five pointers counted on the outer object, so it goes with the last reset. Its
  // FinalRelease drops the inner object before writing its own line, which puts the counter first.
  EXPECT_EQ(serverLines(), "release counter;release outer;");

  // Aggregation only through IUnknown, and not of a class that refuses it.
  ComPtr<IUnknown> part;
  ComPtr<ITestCounter> host = counter();
  // TestCounter can be aggregated, but here the caller asks for ITestCounter instead of IUnknown.
  // The next call asks for IUnknown, but of TestOuter, which sets kAggregatable to false.
  EXPECT_EQ(CoCreateInstance(testcom::kCounter, host.get(), CLSCTX_ALL, ITestCounter::iid, part.putVoid()),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(testcom::kOuter, host.get(), CLSCTX_ALL, IID_IUnknown, part.putVoid()),
            CLASS_E_NOAGGREGATION);
}

TEST_F(ActivationTest, AFailedConstructionLeavesNoObjectAndNoLock) {
  registerServer();
  seedClassKey(testcom::kFailing);
  serverLines();
  ComPtr<ITestText> t;
  EXPECT_EQ(CoCreateInstance(testcom::kFailing, nullptr, CLSCTX_ALL, ITestText::iid, t.putVoid()), E_ABORT);
  EXPECT_FALSE(t);
  // FinalRelease runs even though FinalConstruct failed, and the E_ABORT reaches the caller
  // unchanged. TestFailing writes no construct line.
  EXPECT_EQ(serverLines(), "attach;release failing;");
  // Out of memory for the object itself.
  plat::faults::failAllocation(1);
  EXPECT_EQ(CoCreateInstance(testcom::kCounter, nullptr, CLSCTX_ALL, ITestCounter::iid, t.putVoid()), E_OUTOFMEMORY);
  // An object or a lock left behind by either failed creation would keep the server loaded past
  // this call.
  CoFreeUnusedLibraries();
  EXPECT_EQ(com::loadedServers(), 0u);
}

TEST_F(ActivationTest, ActivationFailuresSayWhatWasWrong) {
  const CLSID kOther = com::guid("{5E0C1D2A-8B4F-4C61-9A57-3D2E1F0B6CFF}");
  const std::u16string server = com::classKeyPath(kOther) + u"\\InprocServer32";
  // A registered path \Windows\junk.dll leads to the file Windows/libjunk.so, just as the fixture
  // stores qolm_testcom.dll as libqolm_testcom.so.
  scratch.root().write("Windows/libjunk.so", "not a library\n");
  struct Case {
    const char* what;
    // Type 0 means that nothing is seeded, so the class key stays absent.
    uint32_t type;
    std::u16string data;  // with its terminator when it has one
    HRESULT expected;
  };
  const Case cases[] = {
      {"no class key", 0, u"", REGDB_E_CLASSNOTREG},
      {"a DWORD for a name", plat::kRegDword, u"ab", REGDB_E_READREGDB},
      {"an unterminated name", plat::kRegSz, u"\\Windows\\qolm_testcom.dll", REGDB_E_READREGDB},
      {"an empty name", plat::kRegSz, std::u16string(1, u'\0'), REGDB_E_READREGDB},
      {"a missing library", plat::kRegSz, std::u16string(u"\\Windows\\gone.dll") + u'\0', CO_E_DLLNOTFOUND},
      {"a file that is no library", plat::kRegSz, std::u16string(u"\\Windows\\junk.dll") + u'\0', CO_E_ERRORINDLL},
      {"a class the library lacks", plat::kRegSz, std::u16string(kTestComName) + u'\0', CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Case& c : cases) {
    // Removes what the case before seeded. The result is not checked, as the first pass has
    // nothing to delete.
    plat::regDeleteKey(plat::kHkeyClassesRoot, com::classKeyPath(kOther).c_str());
    if (c.type) {
      // The size passed is that of the data as it stands, so a string without its terminator is
      // stored without one.
      ASSERT_EQ(plat::registrySeed(plat::kHkeyClassesRoot, server.c_str(), nullptr, c.type, c.data.data(),
                                   uint32_t(c.data.size() * sizeof(char16_t))),
                0u);
    }
    void* out = &out;
    EXPECT_EQ(CoCreateInstance(kOther, nullptr, CLSCTX_ALL, IID_IUnknown, &out), c.expected) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    EXPECT_EQ(com::loadedServers(), 0u) << c.what;  // nothing loaded for nothing
  }
  // Only in-process servers exist.
  seedClassKey(testcom::kCounter);
  void* out = nullptr;
  // The class key exists at this point, so the refusal comes from the requested context and not
  // from a missing registration.
  EXPECT_EQ(CoCreateInstance(testcom::kCounter, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(testcom::kCounter, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(com::selfRegister(u"\\Windows\\gone.dll", true), CO_E_DLLNOTFOUND);
}

TEST_F(ActivationTest, TheLastUninitializeFreesUnusedLibraries) {
  registerServer();
  // Initializations nest: the first answers S_OK, the second S_FALSE, and both need their own
  // CoUninitialize. After the first CoUninitialize and c.reset() the library is unused but still
  // loaded; only the second one frees it.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  ComPtr<ITestCounter> c = counter();
  CoUninitialize();
  c.reset();
  EXPECT_EQ(com::loadedServers(), 1u);
  CoUninitialize();
  EXPECT_EQ(com::loadedServers(), 0u);
}

}  // namespace
