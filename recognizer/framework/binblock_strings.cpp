// String entries of a binary block and the check of its name table.
#include <cstring>

#include "recognizer/framework/binblock.h"

namespace {

// Writes and reads entries of an id and a padded text, and walks a block's name table to compare
// texts. All sizes come from this one rule, which counts the terminator before rounding: "abc"
// takes 4 + 4 = 8 bytes, "abcd" 4 + 8 = 12.
uint32_t entrySize(size_t textLength) { return uint32_t(4 + binblock::roundUp(textLength + 1, 4)); }

}  // namespace

extern "C" {

uint32_t BinBlock_WriteStringEntry(uint32_t id, const char* text, void* dest) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  const uint32_t size = entrySize(length);
  if (dest) {
    auto* p = static_cast<unsigned char*>(dest);
    // The id is stored low byte first on any host.
    const unsigned char id_le[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    std::memcpy(p, id_le, 4);
    std::memcpy(p + 4, text, length);
    // Covers the terminator and the padding, always at least one byte.
    std::memset(p + 4 + length, 0, size - 4 - length);
  }
  return size;
}

uint32_t BinBlock_ReadStringEntry(const void* entry, uint32_t* id, const char** text) {
  if (!entry || !id || !text) return 0;
  const auto* p = static_cast<const unsigned char*>(entry);
  *id = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  *text = reinterpret_cast<const char*>(p + 4);
  return entrySize(std::strlen(*text));
}

// An answer of 0 also covers a null argument, an unreadable block and a missing table or id.
uint32_t BinBlock_CheckName(const void* block, size_t length, uint32_t id, const char* text) {
  if (!block || !text) return 0;
  BinBlockReader reader;
  if (BinBlockReader_Con(&reader, block, length) != 0) return 0;
  void* table = nullptr;
  uint32_t tableSize = 0;
  const QxResult found = BinBlockReader_FindChunk(&reader, kBinBlockNameTableId, &table, &tableSize);
  // The table pointer leads into the block, not into the reader, so it stays usable.
  BinBlockReader_Term(&reader);
  if (found != 0) return 0;
  const auto* p = static_cast<const unsigned char*>(table);
  // Entries are read only as far as the table reaches; one without its
  // terminator inside the table ends the walk.
  for (uint32_t pos = 0; tableSize - pos > 4;) {
    const void* nul = std::memchr(p + pos + 4, 0, tableSize - pos - 4);
    if (!nul) break;
    uint32_t entryId = 0;
    const char* entryText = "";
    const uint32_t size = BinBlock_ReadStringEntry(p + pos, &entryId, &entryText);
    // An equal text does not end the walk, so a later entry with the same id can still mismatch.
    if ((entryId == id || entryId == binblock::swap32(id)) && std::strcmp(entryText, text) != 0)
      return kBinBlockNameMismatch;
    // The padding may reach past the table; going on would make tableSize - pos wrap.
    if (size > tableSize - pos) break;
    pos += size;
  }
  return 0;
}

}  // extern "C"
