#pragma once
// The binary block format itself, apart from any object framework: the
// header record, byte order, alignment and the bounds-checked walk over
// chunk heads. Both framework variants' readers and editors are built on it
// (recognizer/framework and recognizer/ce5/framework).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/qx_types.h"

extern "C" {

// The header as it lies at offset 0 of a block (24 bytes).
typedef struct BinBlockHeader {
  uint32_t type;
  uint32_t version;    // major << 16 | minor << 8 | patch
  uint32_t size;       // whole block; type 16 version 1.0.0: the bytes after the aligned header
  uint16_t alignment;  // A
  uint16_t marker;     // 1 in the writer's byte order
  uint32_t charWidth;  // 2 (4 from the text-to-speech dictionary writer)
  uint32_t platform;   // 1 recognizer library, 0 text-to-speech server
} BinBlockHeader;
static_assert(sizeof(BinBlockHeader) == 24);

enum {
  kBinBlockHeaderBytes = 24,
  kBinBlockChunkHeadBytes = 8,
};

}  // extern "C"

namespace binblock {

inline constexpr uint16_t kMarker = 1;
inline constexpr uint16_t kForeignMarker = 0x0100;
inline constexpr uint8_t kPadByte = 0xAA;
inline constexpr uint32_t kHeaderlessType = 16;  // with version 1.0.0 the size leaves out the header
inline constexpr uint32_t kHeaderlessVersion = 0x10000;

constexpr bool validAlignment(uint32_t a) { return a != 0 && (a & (a - 1)) == 0 && a <= 0xFFFF; }
constexpr uint64_t roundUp(uint64_t x, uint64_t a) { return (x + a - 1) & ~(a - 1); }

constexpr uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }

inline uint32_t load32(const unsigned char* p, bool swap) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap ? swap32(v) : v;
}
inline void store32(unsigned char* p, uint32_t v, bool swap) {
  if (swap) v = swap32(v);
  std::memcpy(p, &v, 4);
}

// Every field but the marker, byte-swapped.
inline BinBlockHeader swapped(BinBlockHeader h) {
  h.type = swap32(h.type);
  h.version = swap32(h.version);
  h.size = swap32(h.size);
  h.alignment = swap16(h.alignment);
  h.charWidth = swap32(h.charWidth);
  h.platform = swap32(h.platform);
  return h;
}

// The header at raw in host byte order (the marker as stored).
inline BinBlockHeader hostHeader(const unsigned char* raw) {
  BinBlockHeader h;
  std::memcpy(&h, raw, sizeof h);
  return h.marker == kMarker ? h : swapped(h);
}

// Writes host-order header words in the order their marker tells.
inline void storeHeader(unsigned char* raw, const BinBlockHeader& host) {
  const BinBlockHeader h = host.marker == kMarker ? host : swapped(host);
  std::memcpy(raw, &h, sizeof h);
}

inline bool headerless(const BinBlockHeader& h) {
  return h.type == kHeaderlessType && h.version == kHeaderlessVersion;
}
inline uint64_t headerSize(uint32_t alignment) { return roundUp(kBinBlockHeaderBytes, alignment); }
inline uint64_t chunkHeadSize(uint32_t alignment) { return roundUp(kBinBlockChunkHeadBytes, alignment); }

// Offset of the end of the chunk area from the block's start.
inline uint64_t chunkAreaEnd(const BinBlockHeader& h) {
  return uint64_t(h.size) + (headerless(h) ? headerSize(h.alignment) : 0);
}

// One chunk of a walk over [0, end) of base, or why the walk stopped.
struct ChunkWalk {
  enum Stop : uint8_t { kChunk, kNoMore, kCrossesEnd } stop;
  uint32_t id, size;
  uint64_t payload, next;  // offsets
};

inline ChunkWalk walkChunk(const unsigned char* base, uint64_t pos, uint64_t end, uint32_t alignment, bool swap) {
  if (pos > end || end - pos < kBinBlockChunkHeadBytes) return {ChunkWalk::kNoMore, 0, 0, 0, 0};
  const uint32_t id = load32(base + pos, swap), size = load32(base + pos + 4, swap);
  const uint64_t payload = pos + chunkHeadSize(alignment);
  if (payload > end || end - payload < size) return {ChunkWalk::kCrossesEnd, 0, 0, 0, 0};
  return {ChunkWalk::kChunk, id, size, payload, payload + roundUp(size, alignment)};
}

// The chunk with the id in [0, length) of base: kChunk with it, or why the
// walk stopped first.
inline ChunkWalk findChunk(const unsigned char* base, uint64_t length, uint32_t id, uint32_t alignment, bool swap) {
  for (uint64_t pos = 0;;) {
    const ChunkWalk c = walkChunk(base, pos, length, alignment, swap);
    if (c.stop != ChunkWalk::kChunk || c.id == id) return c;
    pos = c.next;
  }
}

// Whether [start, start + length) lies inside the block's readable bytes.
inline bool rangeInside(const unsigned char* block, size_t blockLength, const unsigned char* start, size_t length) {
  return start >= block && start <= block + blockLength && length <= size_t(block + blockLength - start);
}

// Bytes one chunk of the payload size takes on the alignment.
inline uint64_t chunkBytes(uint32_t payloadSize, uint32_t alignment) {
  return chunkHeadSize(alignment) + roundUp(payloadSize, alignment);
}

// major << 16 | minor << 8 | patch.
constexpr uint32_t versionWord(uint32_t major, uint32_t minor, uint32_t patch) {
  return major << 16 | minor << 8 | patch;
}

// The same major number and a stored minor number not above the required one.
constexpr bool versionCompatible(uint32_t stored, uint32_t required) {
  return (stored >> 16) == (required >> 16) && ((stored >> 8) & 0xFF) <= ((required >> 8) & 0xFF);
}

// Writes one chunk head at dst (the bytes up to round(8) zeroed).
inline void storeChunkHead(unsigned char* dst, uint32_t id, uint32_t size, uint32_t alignment, bool swap) {
  store32(dst, id, swap);
  store32(dst + 4, size, swap);
  std::memset(dst + kBinBlockChunkHeadBytes, 0, size_t(chunkHeadSize(alignment) - kBinBlockChunkHeadBytes));
}

}  // namespace binblock
