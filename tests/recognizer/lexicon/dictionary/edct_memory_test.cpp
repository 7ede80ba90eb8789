// Allocation failures: each one in turn while opening and importing gives a
// failure word, hands out no handle, and leaves the service usable.
#include <gtest/gtest.h>

#include "recognizer/lexicon/dictionary/edct_results.h"
#include "tests/recognizer/lexicon/dictionary/dictionary_fixture.h"

namespace {

using qtest::bytesEntry;

class MemoryTest : public qtest::DictionaryTest {};

// The failing allocation moves one further on with each round until the open gets through. If an
// open needed three allocations, rounds 1 to 3 would fail and round 4 would succeed.
TEST_F(MemoryTest, EveryAllocationOfAnOpenMayFail) {
  EdctHandle d = open();
  add(d, u"a", bytesEntry("1", "en"));
  add(d, u"a", bytesEntry("22", "en"));
  add(d, u"b", bytesEntry("3"));
  const std::vector<uint8_t> block = save(d);
  const std::vector<std::string> expected = walk(d);
  EXPECT_EQ(edct_DctClose(d), 0u);
  for (uint32_t mode : {0u, 1u}) {
    bool opened = false;
    for (int nth = 1; nth < 100 && !opened; ++nth) {
      // A fresh copy for each round, so that no attempt can depend on what an earlier one did to
      // the bytes.
      std::vector<uint8_t> copy = block;
      EdctHandle r{};
      failNextAllocation(nth);
      const QxResult result = edct_DctOpen(rsrc, copy.data(), uint32_t(copy.size()), mode, nullptr, nullptr, &r);
      // Reset before the checks, or a fault still pending could strike in walk or close.
      plat::faults::reset();
      opened = result == 0;
      if (!opened) {
        EXPECT_NE(result & 0x80000000u, 0u) << nth;
        EXPECT_EQ(r.ptr, nullptr);
        continue;
      }
      EXPECT_EQ(walk(r), expected);
      EXPECT_EQ(edct_DctClose(r), 0u);
    }
    // Catches a loop that ran to its limit without one successful open.
    EXPECT_TRUE(opened);
  }
}

TEST_F(MemoryTest, EveryAllocationOfAnImportMayFail) {
  const std::string text = "[Header]\nName = N\n[SubHeader]\nLanguage = en\nContent = EDCT_CONTENT_USERWORDS\n"
                           "Representation = EDCT_REPR_BINARY\n[Data]\na\t01\nb\t02 03\n";
  bool imported = false;
  for (int nth = 1; nth < 200 && !imported; ++nth) {
    // Opened before the fault is set, so the count starts with the import. A new dictionary is
    // needed because a failed import may leave entries behind.
    EdctHandle d = open();
    failNextAllocation(nth);
    const QxResult r = importText(d, text);
    plat::faults::reset();
    imported = r == 0;
    if (!imported) {
      EXPECT_EQ(r, edct::kOutOfMemory) << nth;
    }
    EXPECT_EQ(edct_DctClose(d), 0u);
  }
  EXPECT_TRUE(imported);
}

}  // namespace
