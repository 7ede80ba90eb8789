#pragma once
// Byte order, alignment and header rules shared by the binary block reader,
// editor and checks.
#include <cstring>

#include "recognizer/framework/binblock.h"

namespace binblock {

// The reader's slots with the two that the editor overrides given.
constexpr BinBlockReaderSlots readerSlotsWith(QxResult (*findChunk)(void*, uint32_t, void**, uint32_t*),
                                              QxResult (*getHeader)(void*, BinBlockHeader*)) {
  return {BinBlockReader_HasChunk,   BinBlockReader_GetSize,        BinBlockReader_GetHeaderSize,
          BinBlockReader_GetVersion, BinBlockReader_GetType,        BinBlockReader_GetAlignment,
          BinBlockReader_IsForeignOrder, BinBlockReader_GetEncoding, BinBlockReader_Rewind,
          BinBlockReader_NextChunk,  findChunk,                     BinBlockReader_FindChunkIn,
          getHeader};
}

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
struct ChunkStep {
  QxResult result;  // 0: a chunk; 0x80003654: no further chunk; 0x8000210A: a chunk crossing the end
  uint32_t id, size;
  uint64_t payload, next;  // offsets
};

QxResult notFound();
QxResult crossesEnd();

inline ChunkStep chunkAt(const unsigned char* base, uint64_t pos, uint64_t end, uint32_t alignment, bool swap) {
  if (pos > end || end - pos < kBinBlockChunkHeadBytes) return {notFound(), 0, 0, 0, 0};
  const uint32_t id = load32(base + pos, swap), size = load32(base + pos + 4, swap);
  const uint64_t payload = pos + chunkHeadSize(alignment);
  if (payload > end || end - payload < size) return {crossesEnd(), 0, 0, 0, 0};
  return {0, id, size, payload, payload + roundUp(size, alignment)};
}

}  // namespace binblock

namespace binblock {

// Bytes the chunks of a record list take when laid out on alignment A.
uint64_t chunksSize(const BinBlockChunkRecord* first, uint32_t alignment);
// Writes each record's head, payload copy and 0xAA padding from offset pos
// of dst on, and points the records at their copies (freeing the payloads
// the editor owned). Answers the offset after the last chunk.
uint64_t layOutChunks(BinBlockChunkRecord* first, unsigned char* dst, uint64_t pos, uint32_t alignment, bool swap);
// Writes one chunk head at dst (the bytes up to round(8) zeroed).
void storeChunkHead(unsigned char* dst, uint32_t id, uint32_t size, uint32_t alignment, bool swap);

}  // namespace binblock
