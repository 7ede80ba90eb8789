#pragma once
// The edition switch. Every library is built twice from the same sources:
// QX_EDITION_CE5=0 for the CE 6 edition, 1 for the CE 5 edition.
#include <cstdint>

#ifndef QX_EDITION_CE5
#define QX_EDITION_CE5 0
#endif

namespace qx {

inline constexpr bool kCe5 = QX_EDITION_CE5 != 0;

// A failure word as the CE 6 edition reports it, made into this edition's
// word: the CE 5 edition's generic numbers (below 0x100) are one higher.
// Informational words (bit 31 clear) and component numbers stay as they are.
constexpr uint32_t result(uint32_t ce6Word) {
  if (kCe5 && (ce6Word & 0x80000000u) && (ce6Word & 0x1FFFu) < 0x100u) return ce6Word + 1;
  return ce6Word;
}

// The number part of a result word (what callers compare).
constexpr uint32_t resultNumber(uint32_t word) { return word & 0x1FFFu; }

// A generic number as this edition reports it.
constexpr uint32_t generic(uint32_t ce6Number) { return kCe5 && ce6Number < 0x100u ? ce6Number + 1 : ce6Number; }

}  // namespace qx
