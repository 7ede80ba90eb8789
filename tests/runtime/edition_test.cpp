// The edition's result words: the CE 5 edition's generic numbers (below
// 0x100) are one higher; component numbers and informational words are the
// same in both editions.
#include <gtest/gtest.h>

#include "runtime/qx_edition.h"

namespace {

TEST(EditionTest, GenericNumbersAreOneHigherInCe5Only) {
  const uint32_t raise = qx::kCe5 ? 1 : 0;
  const struct {
    uint32_t ce6, expected;
  } cases[] = {
      {0x80B06006, 0x80B06006 + raise},  // heap: null handle
      {0x8160600A, 0x8160600A + raise},  // out of memory
      {0x80002000, 0x80002000 + raise},  // internal failure, generic number 0
      {0x800020FF, 0x800020FF + raise},  // the last generic number
      {0x80002100, 0x80002100},          // the first component number
      {0x85F03648, 0x85F03648},
      {0x00108001, 0x00108001},  // informational: bit 31 clear
      {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(qx::result(c.ce6), c.expected) << std::hex << c.ce6;
  EXPECT_EQ(qx::generic(6), 6 + raise);
  EXPECT_EQ(qx::generic(0x100), 0x100u);
  EXPECT_EQ(qx::resultNumber(qx::result(0x85F0200A)), 0xAu + raise);
}

}  // namespace
