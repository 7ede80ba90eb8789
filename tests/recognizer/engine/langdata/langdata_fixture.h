#pragma once
// Shared pieces of the language data tests: an open framework and a
// language data object over a block written by the fixture writer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/plat_heap.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/framework/ooc_object.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/langdata_writer.h"
#include "tests/recognizer/object_heap.h"

namespace ldtest {

// Blocks on the heap (CE 6); the CE 5 heap is the C runtime's, where the
// sanitizer build finds leaks instead.
inline size_t heapBlocks(HeapHandle heap) {
  return QX_EDITION_CE5 ? 0 : plat::heapBlockCount(static_cast<plat::Heap*>(heap));
}

class LangDataTest : public qtest::PlatformTest {
 protected:
  void SetUp() override {
    qtest::PlatformTest::SetUp();
    ASSERT_EQ(qtest::startObjects(), 0u);
  }
  void TearDown() override {
    for (LangData* ld : opened_) langdata_Close(qtest::objectHeap(), ld);
    qtest::stopObjects();
    qtest::PlatformTest::TearDown();
  }
  // Writes the description and opens it; the block lives as long as the test.
  LangData* open(const fixtures::LangDataDesc& d) {
    blocks_.push_back(fixtures::writeLangData(d));
    return openBytes(blocks_.back());
  }
  LangData* openBytes(const std::vector<uint8_t>& block) {
    LangData* ld = langdata_Open(qtest::objectHeap(), block.data(), block.size());
    if (ld) opened_.push_back(ld);
    return ld;
  }
  static fixtures::LangDataDesc minimal() {
    fixtures::LangDataDesc d;
    d.language = fixtures::languageBlock("ENU test");
    return d;
  }

 private:
  std::vector<std::vector<uint8_t>> blocks_;
  std::vector<LangData*> opened_;
};

}  // namespace ldtest
