#pragma once
// The per-language table between SAPI phone ids and engine phoneme
// strings, a broker data file (little-endian): four u32 words (reserved,
// entry count C, ids per key K, phoneme field width F with its NUL), then C
// entries of K u16 ids (padded with 0) and an F-byte NUL-terminated
// phoneme string, sorted by their ids.
#include <cstddef>
#include <cstdint>

#include "platform/sapi/sapi_types.h"
#include "runtime/qx_types.h"

namespace tts {

struct PhoneConvTable {
  const uint8_t* entries = nullptr;
  uint32_t count = 0;
  uint32_t ids = 0;    // K
  uint32_t width = 0;  // F

  size_t entrySize() const { return 2 * size_t(ids) + width; }
  uint16_t id(uint32_t entry, uint32_t k) const {
    const uint8_t* p = entries + entry * entrySize() + 2 * k;
    return uint16_t(p[0] | p[1] << 8);
  }
  const char* phonemes(uint32_t entry) const {
    return reinterpret_cast<const char*>(entries + entry * entrySize() + 2 * size_t(ids));
  }
};

inline constexpr size_t kPhoneConvHeader = 16;

// Reads a table of `size` bytes: false when the counts do not fit the
// bytes or a phoneme string does not end inside its field.
bool readPhoneConvTable(const void* data, size_t size, PhoneConvTable* out);
// The bytes a table of these counts takes; 0 when they are out of range.
size_t phoneConvTableSize(uint32_t count, uint32_t ids, uint32_t width);

enum PhonemeKind { kPhonemesByTable = 1, kPhonemesPassTwo = 2, kPhonemesPassOne = 3 };

// SAPI phone ids (ending in 0) as engine phonemes in a heap buffer of
// *size bytes that the caller frees: 0, 0x8000200A out of memory,
// 0x80002014 first id unknown, 0x80002100 no entry or a bad id.
QxResult ConvertPhonemes(HeapHandle heap, const PhoneConvTable* table, const SPPHONEID* ids, char** out,
                         uint32_t* size, int* kind);

// The ids of the first entry whose phonemes are `name`: its entry index in
// *entry; -1 without table, 0x80002014 when no entry has that name.
QxResult ReversePhoneLookup(const PhoneConvTable* table, const char* name, uint32_t* entry);

}  // namespace tts
