/*
 * Works out where the arrays of an image lie and refuses images whose counts, total size and
 * tables disagree. readLayout goes from the header to array sizes, picks the form whose size
 * matches exactly, then walks the bounds and links, reading fields through the loaders in either
 * byte order. The caller's Layout is written only when every check has passed, so code that
 * decodes or swaps an image can rely on its offsets.
 */
#include "recognizer/engine/ctxdata/ctximage_layout.h"

#include <cstring>

#include "recognizer/engine/ctxdata/ctxdata.h"

namespace ctximage {

uint32_t load32(const uint8_t* p, bool foreign) {
  uint32_t v;
  // Copying bytes works at an unaligned address, where a cast pointer would not be valid.
  std::memcpy(&v, p, 4);
  return foreign ? __builtin_bswap32(v) : v;
}

uint16_t load16(const uint8_t* p, bool foreign) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return foreign ? __builtin_bswap16(v) : v;
}

void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

namespace {

// A table of n + 1 u32 bounds starting at `first` and ending at `last`,
// never falling.
bool boundsSound(const uint8_t* table, uint32_t n, uint32_t first, uint32_t last, bool strict, bool foreign) {
  // With n = 0 the single bound has to equal both `first` and `last`.
  uint32_t previous = load32(table, foreign);
  if (previous != first) return false;
  for (uint32_t i = 1; i <= n; ++i) {
    uint32_t v = load32(table + 4 * i, foreign);
    if (v < previous || (strict && v == previous)) return false;
    previous = v;
  }
  return previous == last;
}

}  // namespace

bool readLayout(const void* image, size_t length, bool foreign, Layout* out) {
  const auto* p = static_cast<const uint8_t*>(image);
  if (!p || length < kCtxHeaderBytes) return false;
  if (headerWord(p, kMark, foreign) != kCtxImageMark) return false;
  Layout l{};
  l.size = headerWord(p, kSize, foreign);
  l.poolLength = headerWord(p, kPoolLength, foreign);
  l.entries = headerWord(p, kEntryCount, foreign);
  l.items = headerWord(p, kItemCount, foreign);
  l.links = headerWord(p, kLinkCount, foreign);
  if (l.size < kCtxHeaderBytes || l.size > length) return false;
  // 64-bit copies keep the sums and products below from wrapping round.
  const uint64_t S = l.entries, P = l.items, U = l.poolLength, T = l.links;
  // Nothing of an image can hold more entries than it has bytes.
  if (S > l.size || P > l.size || U > l.size || T > l.size) return false;

  l.bytePool = (P + U > 0) && l.size > kCtxHeaderBytes && p[kCtxHeaderBytes] == kBytePoolMark;
  const uint64_t poolBytes = l.bytePool ? align4(U + 1) : align4(2 * (U + P));
  const uint64_t base = kCtxHeaderBytes + poolBytes + 4 * (S + P + 2);
  const uint64_t flagBytes = l.bytePool ? align4(S) : align4(2 * S);
  const uint64_t boundBytes = 4 * (S + 1) + 4 * T;
  const uint64_t size = l.size;
  // The size alone tells the forms apart. With 3 entries, 2 items, 5 pool units and 4 links in
  // 16-bit form, pool and array A take 16 + 28 bytes after the header, flags 8 more and array C
  // another 32.
  if (!l.bytePool && size == base + flagBytes + boundBytes) {
    l.hasFlags = l.hasBounds = true;
  } else if (T == 0 && size == base + flagBytes) {
    l.hasFlags = true;
  } else if (T != 0 || size != base) {
    return false;
  }
  l.poolBytes = uint32_t(poolBytes);
  l.aOffset = uint32_t(kCtxHeaderBytes + poolBytes);
  l.bOffset = uint32_t(base);
  l.bBytes = l.hasFlags ? uint32_t(flagBytes) : 0;
  l.cOffset = l.bOffset + l.bBytes;

  const uint8_t* a = p + l.aOffset;
  // Bounds count words from the start of array A itself: with 3 entries and 2 items they run from
  // 4 to 6, word 4 being the first item start.
  if (!boundsSound(a, l.entries, l.entries + 1, l.entries + 1 + l.items, false, foreign)) return false;
  const uint8_t* itemStarts = a + 4 * (S + 1);
  if (l.bytePool) {
    // Byte pool starts begin at 1, as byte 0 is the mark.
    if (!boundsSound(itemStarts, l.items, 1, l.poolLength + 1, false, foreign)) return false;
  } else if (!boundsSound(itemStarts, l.items, 0, l.items + l.poolLength, true, foreign)) {
    return false;
  }
  if (l.hasBounds) {
    const uint8_t* c = p + l.cOffset;
    if (!boundsSound(c, l.entries, l.entries + 1, l.entries + 1 + l.links, false, foreign)) return false;
    for (uint32_t i = 0; i < l.links; ++i) {
      if (load32(c + 4 * (S + 1 + i), foreign) >= l.entries) return false;
    }
  }
  // This also refuses an image without entries.
  if (headerWord(p, kStartEntry, foreign) >= S || headerWord(p, kEndEntry, foreign) >= S) return false;
  *out = l;
  return true;
}

}  // namespace ctximage
