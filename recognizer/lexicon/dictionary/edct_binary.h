#pragma once
// The binary dictionary layout shared by the writer, the editable reader and
// the view: word positions, versions, the flags byte and the scramble header.
//
// Dictionary header (six words): version | flags byte << 24, data size,
// reserved 0, key count, value count, sub-dictionary count. Sub-dictionary
// header (twelve words): size, key encoding, content, representation, POS,
// language/model/engine present, key count, value count, key area size, data
// area size.
#include <cstdint>
#include <cstring>

#include "runtime/qx_types.h"

namespace edct::binary {

inline constexpr uint32_t kHeaderBytes = 24;
inline constexpr uint32_t kSubHeaderBytes = 48;
inline constexpr uint32_t kWrittenVersion = 5;
inline constexpr uint8_t kPad = 0xAA;

enum HeaderWord : uint32_t { kVersionWord = 0, kSizeWord = 4, kReservedWord = 8, kKeysWord = 12, kValuesWord = 16, kSubsWord = 20 };
enum SubWord : uint32_t {
  kSubSize = 0, kKeyEncoding = 4, kContent = 8, kRepresentation = 12, kPos = 16, kHasLanguage = 20,
  kHasModel = 24, kHasEngine = 28, kSubKeys = 32, kSubValues = 36, kKeyAreaBytes = 40, kDataAreaBytes = 44,
};

// Flags byte: bits 0-1 byte order (1 little-endian, 2 big-endian), bits 2-3
// width (1 16-bit units, 2 32-bit units). The library's hosts are little-endian.
inline constexpr uint8_t kLittleEndian = 1, kBigEndian = 2, kWidth16 = 4, kWidth32 = 8;
inline constexpr uint8_t kHostFlags = kLittleEndian | kWidth16;
inline constexpr uint32_t kHostKeyOrder = 1;

inline constexpr bool versionKnown(uint32_t v) { return v >= 3 && v <= 5; }
inline constexpr bool flagsReadable(uint8_t f) { return f == 0 || f == kHostFlags; }

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline constexpr uint64_t roundUp(uint64_t x, uint64_t a) { return (x + a - 1) / a * a; }

// The scramble header: a tag and the length of header plus data.
inline constexpr uint32_t kScrambleBytes = 8;
inline constexpr char kScrambledTag[4] = {'_', 'Q', 'X', 'S'};
inline constexpr char kPlainTag[4] = {'-', 'Q', 'X', 'S'};
// The running key: it starts at the seed and grows by the step after each byte.
inline constexpr uint8_t kScrambleSeed = 0x5D;
inline constexpr uint8_t kScrambleStep = 0x3B;

// Adds (writing) or subtracts (reading) the running key over bytes [8, end).
void scramble(uint8_t* data, uint32_t end, bool reverse);

}  // namespace edct::binary
