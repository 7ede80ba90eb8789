#pragma once
// Shared pieces of the context data tests: a heap, word-list images from the
// fixture writer and readers of the image's words and arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "runtime/qx_heap.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/samples.h"

namespace ctxtest {

inline uint32_t word(const void* image, uint32_t w) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(image) + 4 * w, 4);
  return v;
}

// The words a1 ... of a table of u32 at an address.
inline std::vector<uint32_t> words(const void* at, uint32_t count) {
  std::vector<uint32_t> v(count);
  std::memcpy(v.data(), at, 4 * count);
  return v;
}

inline const fixtures::LanguageBlock& lang() {
  static const fixtures::LanguageBlock b = fixtures::languageBlock("ENU test");
  return b;
}

inline fixtures::ContextImageDesc threeWords(uint16_t wordFlags = 128) { return fixtures::sampleWordList(wordFlags); }

class CtxTest : public qtest::PlatformTest {
 protected:
  void SetUp() override {
    qtest::PlatformTest::SetUp();
    ASSERT_EQ(heap_Open2(&heap_), 0u);
  }
  void TearDown() override {
    heap_Close(heap_);
    qtest::PlatformTest::TearDown();
  }
  CtxContextHandle* create(std::vector<uint8_t>& image) {
    CtxContextHandle* h = nullptr;
    EXPECT_EQ(ctxdata_ContextCreate(heap_, image.data(), image.size(), nullptr, &h), kCtxOk);
    return h;
  }
  static ContextImageAccessor accessor(void* image) {
    ContextImageAccessor a{};
    ctxdata_InitImageAccessor(&a);
    a.image = image;
    return a;
  }
  // The successors of an entry, read through the accessor's array C.
  static std::vector<uint32_t> successors(void* image, uint32_t entry) {
    ContextImageAccessor a = accessor(image);
    const auto* c = static_cast<const uint32_t*>(a.getSuccessorTable(&a));
    return std::vector<uint32_t>(c + c[entry], c + c[entry + 1]);
  }
  // The units of an item of a 16-bit pool, kind first.
  static std::vector<uint16_t> item(void* image, uint32_t k) {
    ContextImageAccessor a = accessor(image);
    const auto* table = static_cast<const uint32_t*>(a.getEntryItemTable(&a));
    const uint32_t* starts = table + a.getEntryCount(&a) + 1;
    const auto* pool = static_cast<const uint16_t*>(a.getStringPool(&a));
    return std::vector<uint16_t>(pool + starts[k], pool + starts[k + 1]);
  }
  HeapHandle heap_ = nullptr;
};

}  // namespace ctxtest
