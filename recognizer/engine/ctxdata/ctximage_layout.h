#pragma once
// The layout of a compiled context image, read from its header counts and
// checked against the bytes actually present.
//
// Forms accepted (see docs/formats.md): a pool of 16-bit units or, marked by
// a first pool byte of 3, of bytes; array A always; array B as u16 per entry
// (16-bit pool) or one byte per entry (byte pool), or absent; array C present
// or, when there are no successor links, absent.
#include <cstddef>
#include <cstdint>

namespace ctximage {

enum Word : uint32_t {
  kMark = 0,
  kSize = 1,
  kSettingFirst = 34,
  kPoolLength = 38,
  kEntryCount = 39,
  kItemCount = 40,
  kLinkCount = 41,
  kStartEntry = 42,
  kEndEntry = 43,
  kFurther = 44,
  kFlags = 45,
};

constexpr uint8_t kBytePoolMark = 3;

struct Layout {
  uint32_t size;
  uint32_t poolLength;  // word 38: pool units without the items' kind units
  uint32_t entries;     // word 39
  uint32_t items;       // word 40
  uint32_t links;       // word 41
  bool bytePool;
  bool hasFlags;
  bool hasBounds;
  uint32_t poolBytes;
  uint32_t aOffset;
  uint32_t bOffset;
  uint32_t bBytes;
  uint32_t cOffset;
};

inline uint32_t align4(uint64_t n) { return uint32_t((n + 3) & ~uint64_t(3)); }

uint32_t load32(const uint8_t* p, bool foreign);
uint16_t load16(const uint8_t* p, bool foreign);
void store32(uint8_t* p, uint32_t v);
void store16(uint8_t* p, uint16_t v);
inline uint32_t headerWord(const uint8_t* image, uint32_t word, bool foreign) {
  return load32(image + 4 * word, foreign);
}

// Reads the layout of an image of `length` bytes whose fields are in host
// order (foreign false) or swapped (foreign true), and checks that every
// array lies inside the image and agrees with the counts: true when sound.
bool readLayout(const void* image, size_t length, bool foreign, Layout* out);

// The size of array A in bytes for the image's counts.
inline uint32_t entryItemTableBytes(uint32_t entries, uint32_t items) { return 4 * (entries + items + 2); }

}  // namespace ctximage
