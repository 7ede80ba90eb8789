/*
 * Searches a small scratch folder by pattern and attribute mask. Opening a search already yields
 * the first name together with the handle, and further names come from the next call until it
 * fails. The names are heap blocks that the caller frees, and the handle is closed at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "platform/plat_findfile.h"
#include "runtime/qx_osspi_data.h"
#include "tests/runtime/os_fixture.h"

namespace {

class FindTest : public qtest::OsTest {
 protected:
  void SetUp() override {
    OsTest::SetUp();
    // The two extensions differ in case, so *.bin finds both only if case is ignored. The file
    // inside sub must not show up in a listing of d.
    scratch.root().write("d/b.bin", "b");
    scratch.root().write("d/A.BIN", "a");
    scratch.root().write("d/c.txt", "c");
    scratch.root().write("d/sub/inner.bin", "i");
  }
  // Every name the search gives, freed as it comes.
  std::vector<std::string> all(const char* pattern, uint32_t mask, QxResult* first) {
    std::vector<std::string> names;
    char* name = nullptr;
    FindHandle* h = nullptr;
    *first = osspi_FindOpen(resource, pattern, mask, &name, &h);
    // A failed open leaves neither name nor handle, so there is nothing to free or close on this
    // path.
    if (*first != 0) {
      EXPECT_EQ(name, nullptr);
      EXPECT_EQ(h, nullptr);
      return names;
    }
    do {
      names.push_back(name);
      heap_Free(heap, name);
    } while (osspi_FindNext(h, &name) == 0);
    // The call that ends the search has to clear name, which would otherwise still point at the
    // block freed last.
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(osspi_FindClose(h), 0u);
    return names;
  }
};

TEST_F(FindTest, ListsMatchingNamesWithTheMask) {
  struct Case {
    const char* pattern;
    uint32_t mask;
    std::vector<std::string> names;
  } cases[] = {
      {"\\d\\*.bin", 0, {"A.BIN", "b.bin"}},
      {"\\d\\*", 0, {"A.BIN", "b.bin", "c.txt", "sub"}},
      {"\\d\\*.*", plat::kAttrDirectory, {"sub"}},
      {"\\d\\?.txt", 0, {"c.txt"}},
      {"\\d\\*", plat::kAttrNormal, {"A.BIN", "b.bin", "c.txt"}},
  };
  // Mask 0 lets files and folders through, the directory mask only sub, the normal mask only the
  // files. *.* also matches sub, which has no dot.
  for (const Case& c : cases) {
    QxResult first = 1;
    EXPECT_EQ(all(c.pattern, c.mask, &first), c.names) << c.pattern;
    EXPECT_EQ(first, 0u);
  }
}

TEST_F(FindTest, NothingFound) {
  for (auto [pattern, mask] : {std::pair{"\\d\\*.wav", 0u}, std::pair{"\\nowhere\\*", 0u},
                               std::pair{"\\d\\*.bin", plat::kAttrDirectory}}) {
    QxResult first = 0;
    EXPECT_TRUE(all(pattern, mask, &first).empty());
    EXPECT_EQ(first, qx::result(0x80606014)) << pattern;
  }
}

TEST_F(FindTest, OutOfMemoryFreesWhatWasBuilt) {
  for (int nth : {1, 2}) {  // the name, then the search record
    char* name = nullptr;
    FindHandle* h = nullptr;
    plat::faults::failAllocation(nth);
    EXPECT_EQ(osspi_FindOpen(resource, "\\d\\*", 0, &name, &h), qx::result(0x8060600A));
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(h, nullptr);
  }
}

TEST_F(FindTest, RefusesNullArguments) {
  char* name = nullptr;
  FindHandle* h = nullptr;
  EXPECT_EQ(osspi_FindOpen(resource, nullptr, 0, &name, &h), qx::result(0x80606006));
  EXPECT_EQ(osspi_FindOpen(resource, "\\d\\*", 0, nullptr, &h), qx::result(0x80606006));
  EXPECT_EQ(osspi_FindNext(nullptr, &name), qx::result(0x80606006));
  EXPECT_EQ(osspi_FindClose(nullptr), qx::result(0x80606006));
}

}  // namespace
