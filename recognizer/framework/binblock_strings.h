#pragma once
// String entries of a binary block (a u32 id, then NUL-terminated 8-bit text
// padded to 4 bytes) and the check of a block's name table (chunk 0xDDDD),
// the same in both framework variants.
#include <cstddef>
#include <cstdint>

extern "C" {

enum {
  kBinBlockNameTableId = 0xDDDD,
  kBinBlockNameEntryId = 16,
  kBinBlockNameMismatch = 5211,
};

// Writes the entry when dest is given; answers its size (0 for a null text).
uint32_t BinBlock_WriteStringEntry(uint32_t id, const char* text, void* dest);
// Answers the entry's size (0 when a pointer is null); *text points into it.
uint32_t BinBlock_ReadStringEntry(const void* entry, uint32_t* id, const char** text);
// 5211 when the block's name table holds the id (in either byte order) with
// another text, else 0.
uint32_t BinBlock_CheckName(const void* block, size_t length, uint32_t id, const char* text);

}  // extern "C"
