#pragma once
// A resource record and the object framework started, as the engine objects
// of the lexicon find them, with helpers that make and delete dictionary
// objects.
#include "platform/plat_heap.h"
#include "recognizer/lexicon/dctobject/dct_object.h"
#include "tests/recognizer/lexicon/dictionary/dictionary_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

class LexiconTest : public DictionaryTest {
 protected:
  static constexpr bool kHeapIsTracked = !QX_EDITION_CE5;
  // Blocks on the process heap (CE 6; 0 in CE 5, where the sanitizer build
  // finds leaks instead). The fixture opened the heap first, so its handle
  // is the platform's heap.
  size_t liveBlocks() const {
    return kHeapIsTracked ? plat::heapBlockCount(static_cast<const plat::Heap*>(heap)) : 0;
  }
  void SetUp() override {
    DictionaryTest::SetUp();
    ASSERT_EQ(qtest::startObjects(), 0u);
  }
  void TearDown() override {
    plat::faults::reset();
    EXPECT_EQ(qtest::stopObjects(), 0u);
    DictionaryTest::TearDown();
  }

  // A dictionary object over the data (a size word of `size` when data is
  // given), or null with the failure in *result.
  DctObject* makeDct(const char16_t* code, uint32_t format, void* data, uint32_t size, uint32_t mode,
                     QxResult* result = nullptr) {
    auto* o = static_cast<DctObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(DctObject)));
    if (!o) {
      if (result) *result = qx::result(0x8000200A);
      return nullptr;
    }
    const QxResult r = DctObject_Con(o, nullptr, rsrc, code, format, data, data ? &size : nullptr, mode);
    if (result) *result = r;
    else EXPECT_EQ(r, 0u);
    if (r != 0) {
      EXPECT_EQ(HeapObject__Delete(o), 0u);
      return nullptr;
    }
    return o;
  }
  DctObject* makeDct(const char16_t* code, uint32_t format, std::vector<uint8_t>& data, uint32_t mode,
                     QxResult* result = nullptr) {
    return makeDct(code, format, data.data(), uint32_t(data.size()), mode, result);
  }
  static void deleteObject(void* o) { EXPECT_EQ(HeapObject__Delete(o), 0u); }
};

}  // namespace qtest
