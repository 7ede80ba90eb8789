/*
 * Drives the BrokLibrary wrapper against a small test library and checks its load count, its
 * symbol lookup and the result word that each failure turns into. A test makes the object on the
 * objects' heap, calls it through its class slots or the plain functions, and deletes it before
 * the fixture closes that heap. Expected load and symbol errors go through loadWord, so one table
 * serves both editions.
 */
#include "recognizer/framework/brok_library.h"

#include "platform/plat_faults.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_path.h"
#include "tests/recognizer/framework/framework_fixture.h"

namespace {

// The CE 6 wrapper tells the platform's load errors apart; the CE 5 one
// answers every load, symbol and unload failure with one word, and a library
// name it has no memory for with the bare status 11.
QxResult loadWord(QxResult ce6) { return qx::kCe5 ? qx::result(0x81502014) : qx::result(ce6); }

class BrokLibraryTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // The root is platform state, not a member of the fixture, so it is put in place before the
    // test body makes a library and set again in TearDown.
    plat::setRootDirectory(QOLM_FRAMEWORK_MODULE_DIR);
  }
  void TearDown() override {
    plat::setRootDirectory("");
    FrameworkTest::TearDown();
  }
  // Null stands for a failed allocation as well as for a constructor result other than 0, so
  // callers assert on the pointer first.
  BrokLibrary* make(const char16_t* base) {
    void* block = HeapObject__Alloc(qtest::objectHeap(), sizeof(BrokLibrary));
    if (!block || BrokLibrary_Con(block, base) != 0) return nullptr;
    return static_cast<BrokLibrary*>(block);
  }
#if QX_EDITION_CE5
  // The two editions keep these slots in different types; both forms of this accessor let the test
  // bodies read the same.
  const BrokLibraryPart& slots(BrokLibrary* lib) { return ooc5::classAs<BrokLibraryClass>(lib)->library; }
#else
  const BrokLibrarySlots& slots(BrokLibrary* lib) { return ooc::classAs<BrokLibraryClass>(lib)->library; }
#endif
};

TEST_F(BrokLibraryTest, StoresTheBaseNameWithDll) {
  BrokLibrary* lib = make(u"g2p");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(std::u16string(lib->fileName), u"g2p.dll");
  // Constructing stores the name and loads nothing yet.
  EXPECT_EQ(lib->loadCount, 0);
  EXPECT_EQ(HeapObject__Delete(lib), 0u);
}

TEST_F(BrokLibraryTest, CountedLoadsAndSymbols) {
  BrokLibrary* lib = make(u"\\fwplugin");
  ASSERT_NE(lib, nullptr);
  // Starts as a non-null address, so the null seen after the failed lookup proves that GetSymbol
  // cleared it.
  void* f = &f;
  EXPECT_EQ(slots(lib).GetSymbol(lib, "fwplugin_Answer", &f), qx::result(0x81502014));  // not loaded
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(slots(lib).Load(lib), 0u);
  ASSERT_EQ(slots(lib).Load(lib), 0u);
  EXPECT_EQ(lib->loadCount, 2);
  ASSERT_EQ(slots(lib).GetSymbol(lib, "fwplugin_Answer", &f), 0u);
  EXPECT_EQ(reinterpret_cast<int (*)()>(f)(), 42);
  // Here f still holds the address found above; a failed lookup must overwrite it, not leave it
  // stale.
  EXPECT_EQ(slots(lib).GetSymbol(lib, "fwplugin_Missing", &f), qx::result(0x81502014));
  EXPECT_EQ(f, nullptr);
  // Two loads need two unloads: the count goes 2, 1, 0 and the module is let go at 0.
  EXPECT_EQ(slots(lib).Unload(lib), 0u);
  EXPECT_NE(lib->module, nullptr);  // one load left
  EXPECT_EQ(slots(lib).Unload(lib), 0u);
  EXPECT_EQ(lib->module, nullptr);
  EXPECT_EQ(lib->loadCount, 0);
  EXPECT_EQ(HeapObject__Delete(lib), 0u);
}

// Running out of memory answers the broker's word (CE 5: the status 11 for
// the name, the one failure word for a symbol's), also while a symbol's name
// is converted.
TEST_F(BrokLibraryTest, OutOfMemoryIsAResultWord) {
  void* block = HeapObject__Alloc(qtest::objectHeap(), sizeof(BrokLibrary));
  ASSERT_NE(block, nullptr);
  // Armed after the object's block was taken, so the request that fails is the constructor's own.
  plat::faults::failAllocation(1);
  EXPECT_EQ(BrokLibrary_Con(block, u"\\fwplugin"), qx::kCe5 ? QxResult(11) : qx::result(0x8150200A));
  // A failed constructor still leaves an object that can be deleted.
  EXPECT_EQ(HeapObject__Delete(block), 0u);

  BrokLibrary* lib = make(u"\\fwplugin");
  ASSERT_NE(lib, nullptr);
  ASSERT_EQ(BrokLibrary_Load(lib), 0u);
  void* f = &f;
  plat::faults::failAllocation(1);
  EXPECT_EQ(BrokLibrary_GetSymbol(lib, "fwplugin_Answer", &f), loadWord(0x8150200A));
  EXPECT_EQ(f, nullptr);
  // The fault covered one request, so the same lookup now works without loading again.
  ASSERT_EQ(BrokLibrary_GetSymbol(lib, "fwplugin_Answer", &f), 0u);
  EXPECT_EQ(BrokLibrary_Unload(lib), 0u);
  EXPECT_EQ(HeapObject__Delete(lib), 0u);
}

TEST_F(BrokLibraryTest, LoadFailuresBecomeResultWords) {
  BrokLibrary* missing = make(u"\\qolm_absent");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(BrokLibrary_Load(missing), loadWord(0x8150201C));
  EXPECT_EQ(missing->loadCount, 0);
  EXPECT_EQ(HeapObject__Delete(missing), 0u);

  BrokLibrary* lib = make(u"\\fwplugin");
  ASSERT_NE(lib, nullptr);
  // Two platform errors share 0x8150201C. In CE 5 loadWord replaces each expected word with
  // 0x81502014.
  const struct {
    uint32_t lastError;
    QxResult expected;
  } cases[] = {
      {plat::error::kOutOfMemory, 0x8150200A},    {plat::error::kModuleNotFound, 0x8150201C},
      {plat::error::kLibraryNotFound, 0x8150201C}, {plat::error::kLibraryInitFailed, 0x8150201B},
      {plat::error::kInvalidLibrary, 0x8150201D},  {plat::error::kAccessDenied, 0x81502000},
  };
  for (const auto& c : cases) {
    // Armed anew for each case; the same object can be reused because a failed load leaves its
    // count at 0.
    plat::faults::failNextLibraryLoad(c.lastError);
    EXPECT_EQ(BrokLibrary_Load(lib), loadWord(c.expected)) << c.lastError;
    EXPECT_EQ(lib->loadCount, 0);
  }
  EXPECT_EQ(HeapObject__Delete(lib), 0u);
}

}  // namespace
