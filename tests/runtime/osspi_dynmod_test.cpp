/*
 * Loads small test libraries, looks up functions in them and closes them again, checking results
 * and last-error values on the way. The root directory is set to the folder of these libraries, so
 * absolute and bare names are both looked for there. Some of the functions looked up report what
 * loading did, such as how often an entry was attached, which is how the tests see effects that
 * the result words do not show.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_faults.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_path.h"
#include "runtime/qx_osspi_dynmod.h"
#include "tests/runtime/os_fixture.h"

namespace {

// The folder comes from a macro that the build has to define.
const std::string kModules = QOLM_TEST_MODULE_DIR;
// Absolute names lead into the folder of the test libraries.
class DynModTest : public qtest::OsTest {
 protected:
  void SetUp() override {
    OsTest::SetUp();
    // Set after the base set-up, so that this root is the one in force during the test.
    plat::setRootDirectory(kModules);
  }
  // A leading backslash makes the name absolute: qolm_testmod.dll becomes \qolm_testmod.dll.
  std::string module(const std::string& dllName) const { return "\\" + dllName; }
};

TEST_F(DynModTest, LoadsResolvesAndCloses) {
  DynModule* m = nullptr;
  ASSERT_EQ(osspi_DynModOpen(resource, module("qolm_testmod.dll").c_str(), &m), 0u);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->reserved, 0u);
  void* fn = nullptr;
  ASSERT_EQ(osspi_DynModObjLoad(m, "testmod_Answer", &fn), 0u);
  EXPECT_EQ(reinterpret_cast<int (*)()>(fn)(), 42);
  // This call takes the module and not the symbol, and the module stays open for the next lookup
  // and the close.
  EXPECT_EQ(osspi_DynModObjUnload(m), 0u);
  EXPECT_EQ(osspi_DynModObjLoad(m, "testmod_Missing", &fn), qx::result(0x80606014));
  // The failed lookup has to clear the address that the successful one left in fn, or a caller
  // could go on using it.
  EXPECT_EQ(fn, nullptr);
  EXPECT_EQ(osspi_DynModClose(m), 0u);
}

TEST_F(DynModTest, WindowsStyleNamesLeadUnderTheRoot) {
  DynModule* m = nullptr;
  EXPECT_EQ(osspi_DynModOpen(resource, "\\QOLM_TESTMOD.DLL", &m), qx::result(0x80606014));  // case is kept
  // The drive letter and an upper-case extension do no harm here; the base name is written in its
  // exact case.
  ASSERT_EQ(osspi_DynModOpen(resource, "C:\\qolm_testmod.DLL", &m), 0u);
  EXPECT_EQ(osspi_DynModClose(m), 0u);
}

TEST_F(DynModTest, RepeatedLoadsAttachOnce) {
  DynModule* a = nullptr;
  DynModule* b = nullptr;
  ASSERT_EQ(osspi_DynModOpen(resource, module("qolm_testmod.dll").c_str(), &a), 0u);
  ASSERT_EQ(osspi_DynModOpen(resource, module("qolm_testmod.dll").c_str(), &b), 0u);
  void* fn = nullptr;
  // Looked up through b, because the function is called once more after a is closed.
  ASSERT_EQ(osspi_DynModObjLoad(b, "testmod_Attaches", &fn), 0u);
  // Two opens give two records, but the library's entry has been attached a single time.
  EXPECT_EQ(reinterpret_cast<int (*)()>(fn)(), 1);
  EXPECT_EQ(osspi_DynModClose(a), 0u);
  EXPECT_EQ(reinterpret_cast<int (*)()>(fn)(), 1);  // still loaded through b
  EXPECT_EQ(osspi_DynModClose(b), 0u);
}

TEST_F(DynModTest, OnlyTheLibrarysOwnEntryIsCalled) {
  DynModule* withdep = nullptr;
  DynModule* testmod = nullptr;
  // withdep brings testmod in as a dependency, so testmod is already present when it is opened by
  // name. The count must still be 1 after both opens.
  ASSERT_EQ(osspi_DynModOpen(resource, module("qolm_withdep.dll").c_str(), &withdep), 0u);
  ASSERT_EQ(osspi_DynModOpen(resource, module("qolm_testmod.dll").c_str(), &testmod), 0u);
  void* fn = nullptr;
  ASSERT_EQ(osspi_DynModObjLoad(testmod, "testmod_Attaches", &fn), 0u);
  EXPECT_EQ(reinterpret_cast<int (*)()>(fn)(), 1);
  EXPECT_EQ(osspi_DynModClose(testmod), 0u);
  EXPECT_EQ(osspi_DynModClose(withdep), 0u);
}

// withdep links against testmod, and everything links against the C library:
// their symbols are not withdep's.
TEST_F(DynModTest, OnlyTheLibrarysOwnSymbolsResolve) {
  DynModule* m = nullptr;
  ASSERT_EQ(osspi_DynModOpen(resource, module("qolm_withdep.dll").c_str(), &m), 0u);
  void* fn = nullptr;
  ASSERT_EQ(osspi_DynModObjLoad(m, "withdep_Answer", &fn), 0u);
  EXPECT_EQ(reinterpret_cast<int (*)()>(fn)(), 42);
  // dlsym on a library handle also searches the library's dependencies, so a lookup that relied on
  // it alone would find these names.
  for (const char* symbol : {"testmod_Answer", "system", "malloc"}) {
    // Cleared so that the code checked below must come from this lookup and not from the one
    // before.
    plat::setLastError(0);
    EXPECT_EQ(osspi_DynModObjLoad(m, symbol, &fn), qx::result(0x80606014)) << symbol;
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(plat::lastError(), plat::error::kProcNotFound);
  }
  EXPECT_EQ(osspi_DynModClose(m), 0u);
}

// A bare name is a file under the root too, never one from the host's search path.
TEST_F(DynModTest, BareNamesLeadUnderTheRoot) {
  DynModule* m = nullptr;
  ASSERT_EQ(osspi_DynModOpen(resource, "qolm_testmod.dll", &m), 0u);
  EXPECT_EQ(osspi_DynModClose(m), 0u);
  plat::setLastError(0);
  // The host's own loader could find the C library by this name, but the root holds no such file,
  // so the open has to fail.
  EXPECT_EQ(osspi_DynModOpen(resource, "libc.so.6", &m), qx::result(0x80606014));
  EXPECT_EQ(plat::lastError(), plat::error::kModuleNotFound);
}

TEST_F(DynModTest, AnEntryMayLoadAnotherLibrary) {
  DynModule* nested = nullptr;
  // The entry of this library opens another one while the outer open is still running, so a load
  // must be possible from inside a load.
  ASSERT_EQ(osspi_DynModOpen(resource, module("qolm_nested.dll").c_str(), &nested), 0u);
  void* fn = nullptr;
  ASSERT_EQ(osspi_DynModObjLoad(nested, "nested_InnerLoaded", &fn), 0u);
  EXPECT_EQ(reinterpret_cast<int (*)()>(fn)(), 1);
  DynModule* testmod = nullptr;
  ASSERT_EQ(osspi_DynModOpen(resource, module("qolm_testmod.dll").c_str(), &testmod), 0u);
  ASSERT_EQ(osspi_DynModObjLoad(testmod, "testmod_Attaches", &fn), 0u);
  EXPECT_EQ(reinterpret_cast<int (*)()>(fn)(), 1);  // attached once, by the nested load
  // The handle held in testmod keeps that library loaded when nested lets go of it, so both closes
  // succeed in this order.
  EXPECT_EQ(osspi_DynModClose(nested), 0u);        // its entry frees its own load
  EXPECT_EQ(osspi_DynModClose(testmod), 0u);
}

TEST_F(DynModTest, FailuresLeaveTheReasonInTheLastError) {
  struct Case {
    std::string name;
    uint32_t lastError;
  } cases[] = {
      {module("qolm_absent.dll"), plat::error::kModuleNotFound},
      {"qolm_absent_everywhere.dll", plat::error::kModuleNotFound},
      {module("qolm_junk.dll"), plat::error::kInvalidLibrary},
      {module("qolm_needsdep.dll"), plat::error::kLibraryNotFound},
      {module("qolm_initfail.dll"), plat::error::kLibraryInitFailed},
  };
  for (const Case& c : cases) {
    DynModule* m = nullptr;
    plat::setLastError(0);
    // The result word is the same for each row; the last error is what tells an absent file from a
    // broken library, a missing dependency or a failed entry.
    EXPECT_EQ(osspi_DynModOpen(resource, c.name.c_str(), &m), qx::result(0x80606014)) << c.name;
    EXPECT_EQ(plat::lastError(), c.lastError) << c.name;
    EXPECT_EQ(m, nullptr);
  }
}

TEST_F(DynModTest, OutOfMemoryOnLoadOrRecord) {
  DynModule* m = nullptr;
  // The load itself fails here, so the answer is the general load failure with the reason in the
  // last error.
  plat::faults::failNextLibraryLoad(plat::error::kOutOfMemory);
  EXPECT_EQ(osspi_DynModOpen(resource, module("qolm_testmod.dll").c_str(), &m), qx::result(0x80606014));
  EXPECT_EQ(plat::lastError(), plat::error::kOutOfMemory);
  // The load is let through this time and the allocation of the record fails, which has a result
  // word of its own.
  plat::faults::failAllocation(1);
  EXPECT_EQ(osspi_DynModOpen(resource, module("qolm_testmod.dll").c_str(), &m), qx::result(0x8060600A));
  EXPECT_EQ(m, nullptr);
}

TEST_F(DynModTest, RefusesNullAndBadHandles) {
  DynModule* m = nullptr;
  void* fn = nullptr;
  EXPECT_EQ(osspi_DynModOpen(resource, nullptr, &m), qx::result(0x80606006));
  EXPECT_EQ(osspi_DynModOpen(resource, "x.dll", nullptr), qx::result(0x80606006));
  // The handle's pointer is not null but leads to zeroed memory, so a null check alone would let
  // it pass.
  int notARecord[16] = {};
  EXPECT_EQ(osspi_DynModOpen(ResourceHandle{notARecord, 1234}, module("qolm_testmod.dll").c_str(), &m),
            qx::result(0x81606008));
  EXPECT_EQ(osspi_DynModClose(nullptr), qx::result(0x80606006));
  EXPECT_EQ(osspi_DynModObjLoad(nullptr, "x", &fn), qx::result(0x80606006));
  EXPECT_EQ(osspi_DynModObjUnload(nullptr), qx::result(0x80606006));
}

}  // namespace
