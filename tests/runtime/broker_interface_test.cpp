/*
 * Opens a broker class and object on a written qxconfig.ini, queries component interfaces by name
 * and version, and checks the tables, the result words and how often libraries load, unload and
 * have their entry called. A test first opens the configuration, then calls query, which returns
 * the table and leaves the broker's word in a member for the next check. The counts live in a
 * counter library that the components report to; the fixture zeroes them before each test, so the
 * numbers cover that test alone. The class's own cache count is read beside them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/plat_lasterror.h"
#include "tests/runtime/broker_fixture.h"

namespace {

class BrokerInterfaceTest : public qtest::BrokerTest {
 protected:
  // Puts just these two libraries beside the configuration. comp_missing gets no copy, which is
  // what makes its line in kConfig fail.
  void SetUp() override {
    BrokerTest::SetUp();
    installComponent("comp_alpha");
    installComponent("comp_failing");
  }

  // The table of an interface, or null with the failure in `result`.
  const BrokerTestTable* query(const char* name, uint8_t version, SafeHandle* instance = nullptr) {
    // The out pointer starts as a non-null value that is no table, so the null check after a
    // failure proves that the broker itself cleared it.
    void* table = reinterpret_cast<void*>(this);
    result = brk_InterfaceQuery(object, name, version, instance, &table);
    if (result != 0) {
      EXPECT_EQ(table, nullptr);
      return nullptr;
    }
    return static_cast<const BrokerTestTable*>(table);
  }

  QxResult result = 0;
};

// A line maps an interface name to a library and an entry symbol, split by a comma. The .dll names
// reach lib*.so files: comp_alpha.dll is found as libcomp_alpha.so. The last four lines break one
// step each: an entry that refuses, a library with no file, a symbol that is not there and an
// empty library name.
const char kConfig[] =
    "[Modules]\n"
    "alpha=comp_alpha.dll,alpha_GetInterface\n"
    "alpha/other=comp_alpha.dll,alpha_GetOther\n"
    "failing=comp_failing.dll,failing_GetInterface\n"
    "missing=comp_missing.dll,missing_GetInterface\n"
    "nosymbol=comp_alpha.dll,alpha_NotThere\n"
    "nolibrary=,alpha_GetInterface\n";

TEST_F(BrokerInterfaceTest, LibraryIsLoadedOnceForSeveralQueries) {
  ASSERT_EQ(open(kConfig), 0u);
  const BrokerTestTable* first = query("alpha", 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->version, 1u);
  EXPECT_STREQ(first->component, "alpha");
  EXPECT_EQ(query("alpha", 1), first);  // from the cache: the entry is not called again
  EXPECT_EQ(counts().entryCalls, 1);
  const BrokerTestTable* other = query("alpha/other", 2);
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(other->component, "alpha-other");
  ASSERT_NE(query("alpha", 3), nullptr);
  EXPECT_EQ(counts().loads, 1);
  // The three calls are alpha 1, alpha/other 2 and alpha 3. The repeated alpha 1 adds none, while
  // a new version or symbol needs a call of its own.
  EXPECT_EQ(counts().entryCalls, 3);
  // The cache counts libraries, not tables: three tables from comp_alpha still make one entry.
  EXPECT_EQ(brokerClass->cache.count, 1u);
}

TEST_F(BrokerInterfaceTest, InstanceComesFromTheTablesCreateFunction) {
  ASSERT_EQ(open(kConfig), 0u);
  SafeHandle h{};
  ASSERT_NE(query("alpha", 1, &h), nullptr);
  EXPECT_EQ(h.tag, brokertest::kInstanceTag);
  EXPECT_NE(h.ptr, nullptr);
  // Filled with non-null values again, so that the checks below show the query clearing both
  // fields and not just leaving them alone.
  h = SafeHandle{&h, 1};
  ASSERT_NE(query("alpha", 7, &h), nullptr);  // a table without a create function
  EXPECT_EQ(h.ptr, nullptr);
  EXPECT_EQ(h.tag, 0u);
  h = SafeHandle{&h, 1};
  // The create function refuses version 8. Its word becomes the result of the whole query, and the
  // caller gets neither a table nor an instance.
  EXPECT_EQ(query("alpha", 8, &h), nullptr);
  EXPECT_EQ(result, brokertest::kCreateRefused);
  EXPECT_EQ(h.ptr, nullptr);
  EXPECT_EQ(brokerClass->cache.count, 1u);  // the library stays cached
  EXPECT_EQ(counts().unloads, 0);
}

TEST_F(BrokerInterfaceTest, FailuresOfTheLookupAndOfTheLibrary) {
  ASSERT_EQ(open(kConfig), 0u);
  EXPECT_EQ(query("unknown", 1), nullptr);
  EXPECT_EQ(result, qx::result(0x8150200D));
  EXPECT_EQ(query("Alpha", 1), nullptr);  // names are compared exactly
  EXPECT_EQ(result, qx::result(0x8150200D));
  EXPECT_EQ(query("nolibrary", 1), nullptr);
  EXPECT_EQ(result, qx::result(0x81502014));
  EXPECT_EQ(query("missing", 1), nullptr);
  EXPECT_EQ(result, qx::result(0x80606014));

  // A library whose entry or symbol fails is closed again.
  EXPECT_EQ(query("failing", 1), nullptr);
  EXPECT_EQ(result, brokertest::kEntryRefused);
  EXPECT_EQ(query("nosymbol", 1), nullptr);
  EXPECT_EQ(result, qx::result(0x80606014));
  EXPECT_EQ(query("alpha", 0), nullptr);
  EXPECT_EQ(result, brokertest::kEntryRefused);
  // The loads are failing, nosymbol and alpha version 0; the four queries before them stop before
  // any library is loaded. comp_alpha loads twice because its first failure left nothing in the
  // cache to reuse.
  EXPECT_EQ(counts().loads, 3);
  EXPECT_EQ(counts().unloads, 3);
  EXPECT_EQ(brokerClass->cache.count, 0u);
}

TEST_F(BrokerInterfaceTest, LibraryOutsideTheDirectoryLoadsByItsNameAlone) {
  // This is a full path, so joined to the configuration directory it names no file. The name alone
  // is then resolved under the root, which the fixture sets to "/".
  std::string path = componentPath("comp_alpha");
  ASSERT_EQ(open("[Modules]\nalpha=" + path + ",alpha_GetInterface\n"), 0u);
  ASSERT_NE(query("alpha", 2), nullptr);
  EXPECT_EQ(counts().loads, 1);
}

// comp_alpha links against the counter library: the counter's function is
// not comp_alpha's entry, and is never called as one.
TEST_F(BrokerInterfaceTest, AnEntrySymbolMustLieInTheLibraryItself) {
  // brokertest_Counts is a real symbol that a lookup through comp_alpha can reach by way of its
  // dependency, so finding the symbol is not enough: the broker also has to check which library
  // holds it.
  ASSERT_EQ(open("[Modules]\nborrowed=comp_alpha.dll,brokertest_Counts\n"), 0u);
  EXPECT_EQ(query("borrowed", 1), nullptr);
  EXPECT_EQ(result, qx::result(0x80606014));
  EXPECT_EQ(brokerClass->cache.count, 0u);
}

// A configured copy that is there but does not load is reported; only a copy
// that is missing sends the query on to the name alone, under the root.
TEST_F(BrokerInterfaceTest, TheNameAloneIsTriedOnlyWhenTheConfiguredCopyIsMissing) {
  // <root>/conf holds the configuration and the configured copies; the root
  // itself holds what the name alone finds.
  const std::filesystem::path modules = QOLM_TEST_MODULE_DIR;
  const std::filesystem::path alpha = std::filesystem::path(QOLM_BROKER_COMPONENT_DIR) / "libcomp_alpha.so";
  qtest::TempDir root;
  // Working copies of comp_alpha lie in the root under all three names. If the query wrongly went
  // on to the name alone, it would succeed and be counted as a load.
  for (const char* name : {"libcomp_refused.so", "libcomp_broken.so", "libcomp_elsewhere.so"})
    std::filesystem::copy_file(alpha, root.path() / name);
  root.write("conf/qxconfig.ini",
             "[Modules]\n"
             "refused=comp_refused.dll,alpha_GetInterface\n"
             "broken=comp_broken.dll,alpha_GetInterface\n"
             "elsewhere=comp_elsewhere.dll,alpha_GetInterface\n");
  // These two copies are present in conf but fail to load. comp_elsewhere gets no copy there, so
  // it is the one name that may go on to the root.
  std::filesystem::copy_file(modules / "libqolm_initfail.so", root.path() / "conf/libcomp_refused.so");
  std::filesystem::copy_file(modules / "libqolm_needsdep.so", root.path() / "conf/libcomp_broken.so");
  plat::setRootDirectory(root.path().string());
  ASSERT_EQ(openWith("\\conf\\"), 0u);
  const struct {
    const char* name;
    uint32_t lastError;
  } refusedCases[] = {{"refused", plat::error::kLibraryInitFailed}, {"broken", plat::error::kLibraryNotFound}};
  for (const auto& c : refusedCases) {
    EXPECT_EQ(query(c.name, 1), nullptr) << c.name;
    EXPECT_EQ(result, qx::result(0x80606014)) << c.name;
    // The broker gives both cases the same word; only the platform's last error tells a refused
    // initialisation from a missing dependency.
    EXPECT_EQ(plat::lastError(), c.lastError) << c.name;
  }
  EXPECT_EQ(counts().loads, 0);
  ASSERT_NE(query("elsewhere", 1), nullptr);
  EXPECT_EQ(counts().loads, 1);
}

TEST_F(BrokerInterfaceTest, CacheRoomIsLimitedPerLibrary) {
  std::string config = "[Modules]\n";
  // Writes eleven names, e0 to e10, each with a symbol of its own in the same library, so the
  // limit met below belongs to one library and not to the class.
  for (int i = 0; i <= 10; ++i) {
    const std::string n = std::to_string(i);
    config += "e" + n + "=comp_alpha.dll,alpha_E" + n + "\n";
  }
  ASSERT_EQ(open(config), 0u);
  for (int i = 0; i < 10; ++i) ASSERT_NE(query(std::string("e").append(std::to_string(i)).c_str(), 1), nullptr) << i;
  EXPECT_EQ(query("e10", 1), nullptr);  // an eleventh entry symbol
  EXPECT_EQ(result, qx::result(0x8150200A));

  // Version 1 of e0 was cached by the loop above, so versions 2 to 5 bring that symbol to five.
  for (uint8_t v = 2; v <= 5; ++v) ASSERT_NE(query("e0", v), nullptr) << int(v);
  EXPECT_EQ(query("e0", 6), nullptr);  // a sixth version of one symbol
  EXPECT_EQ(result, qx::result(0x8150200A));
  const BrokerTestTable* t = query("e0", 5);  // what is cached is still served
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->version, 5u);
  EXPECT_EQ(counts().loads, 1);
}

TEST_F(BrokerInterfaceTest, FullUpdateUnloadsLibrariesAndUpdateKeepsThem) {
  ASSERT_EQ(open(kConfig), 0u);
  ASSERT_NE(query("alpha", 1), nullptr);
  ASSERT_EQ(brk_ClassUpdate(brokerClass), 0u);
  EXPECT_EQ(counts().unloads, 0);
  ASSERT_NE(query("alpha", 1), nullptr);
  // Still one entry call: the plain update kept the cached table as well as the library.
  EXPECT_EQ(counts().entryCalls, 1);

  // Without an init record the class stays on its present directory, so alpha is found again
  // below, by a second load.
  ASSERT_EQ(brk_ClassFullUpdate(nullptr, brokerClass), 0u);
  EXPECT_EQ(counts().unloads, 1);
  EXPECT_EQ(brokerClass->cache.count, 0u);
  ASSERT_NE(query("alpha", 1), nullptr);
  EXPECT_EQ(counts().loads, 2);

  // A new init record moves the class to another configuration.
  qtest::TempDir other;
  other.write("qxconfig.ini", "[Modules]\nmoved=comp_alpha.dll,alpha_GetOther\n");
  // The library has to be copied too, because the new configuration's comp_alpha.dll is looked for
  // in the new directory.
  std::filesystem::copy_file(dir.path() / "libcomp_alpha.so", other.path() / "libcomp_alpha.so");
  std::string path = windowsPath(other.path(), true);
  BrokerInit init{1, path.c_str(), 0};
  ASSERT_EQ(brk_ClassFullUpdate(&init, brokerClass), 0u);
  // The second unload is that of the library loaded again after the first full update.
  EXPECT_EQ(counts().unloads, 2);
  EXPECT_EQ(std::string(brokerClass->directory), path);
  EXPECT_EQ(query("alpha", 1), nullptr);
  EXPECT_EQ(result, qx::result(0x8150200D));
  const BrokerTestTable* moved = query("moved", 1);  // loaded from the new directory
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(moved->component, "alpha-other");
}

TEST_F(BrokerInterfaceTest, CloseUnloadsEveryLibrary) {
  ASSERT_EQ(open(kConfig), 0u);
  ASSERT_NE(query("alpha", 1), nullptr);
  ASSERT_EQ(brk_ObjClose(object), 0u);
  // TearDown closes whatever pointer is still set, so both are cleared here to keep it from
  // closing them twice. The object goes before the class, as in TearDown.
  object = nullptr;
  ASSERT_EQ(brk_ClassClose(brokerClass), 0u);
  brokerClass = nullptr;
  EXPECT_EQ(counts().unloads, 1);
}

}  // namespace
