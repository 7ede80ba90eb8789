/*
 * Turns SAPI phone ids into the core's phoneme text and finds table entries by phoneme name. A
 * binary table is first checked by readPhoneConvTable, and the conversion then searches it by
 * binary search for the longest run of ids. Id strings that start with one of two marker values
 * skip the table and carry the phoneme characters in their low bytes.
 */
#include "sapi/synthesizer/engine/phone_conv.h"

#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace tts {

namespace {

uint32_t word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Compares the first k ids of an entry with key[0..k).
int compare(const PhoneConvTable& t, uint32_t entry, const SPPHONEID* key, uint32_t k) {
  for (uint32_t i = 0; i < k; ++i) {
    const uint16_t a = t.id(entry, i), b = key[i];
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// The first entry whose first k ids are key[0..k), or count.
uint32_t find(const PhoneConvTable& t, const SPPHONEID* key, uint32_t k) {
  // The binary search needs the entries in ascending order of their ids, compared as unsigned
  // 16-bit values. It finds the lowest match, so all entries sharing a prefix start at the result.
  uint32_t lo = 0, hi = t.count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (compare(t, mid, key, k) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < t.count && compare(t, lo, key, k) == 0 ? lo : t.count;
}

}  // namespace

size_t phoneConvTableSize(uint32_t count, uint32_t ids, uint32_t width) {
  // A result of 0 means refused limits. With 3 ids and a width of 8, an entry takes 2 * 3 + 8 = 14
  // bytes.
  if (ids == 0 || width == 0 || ids > 64 || width > 0xFFFF || count > 0x1000000) return 0;
  return kPhoneConvHeader + size_t(count) * (2 * size_t(ids) + width);
}

bool readPhoneConvTable(const void* data, size_t size, PhoneConvTable* out) {
  *out = PhoneConvTable{};
  if (!data || size < kPhoneConvHeader) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  PhoneConvTable t;
  t.count = word(p + 4);
  t.ids = word(p + 8);
  t.width = word(p + 12);
  const size_t need = phoneConvTableSize(t.count, t.ids, t.width);
  if (need == 0 || need > size) return false;
  // The entries are not copied: the caller's data must outlive the table.
  t.entries = p + kPhoneConvHeader;
  for (uint32_t e = 0; e < t.count; ++e) {
    // Each phoneme field must contain its terminator, or the strcmp in ReversePhoneLookup would
    // run past the entry.
    if (!std::memchr(t.phonemes(e), 0, t.width)) return false;
  }
  *out = t;
  return true;
}

QxResult ConvertPhonemes(HeapHandle heap, const PhoneConvTable* table, const SPPHONEID* ids, char** out,
                         uint32_t* size, int* kind) {
  *out = nullptr;
  *size = 0;
  const uint16_t first = ids ? ids[0] : 0;
  if (first == 0xE2B8 || first == 0xE2B9) {
    *kind = first == 0xE2B8 ? kPhonemesPassTwo : kPhonemesPassOne;
    size_t n = 0;
    while (ids[1 + n]) {
      // After a marker each id must have the high byte 0xE2; 0xE241, for example, yields the
      // character 0x41.
      if ((ids[1 + n] >> 8) != 0xE2) return qx::result(0x80002100);
      ++n;
    }
    const size_t ends = *kind == kPhonemesPassTwo ? 2 : 1;
    auto* buffer = static_cast<char*>(heap_Calloc(heap, n + ends, 1));
    if (!buffer) return qx::result(0x8000200A);
    for (size_t i = 0; i < n; ++i) buffer[i] = char(ids[1 + i] & 0xFF);
    *out = buffer;
    *size = uint32_t(n + ends);
    return 0;
  }
  if (first >= 0x8000) return qx::result(0x80002100);
  *kind = kPhonemesByTable;
  if (!table || !table->entries) return qx::result(0x80002014);
  size_t n = 0;
  while (ids && ids[n]) ++n;
  // Each match uses up at least one id and adds at most width - 1 characters, so this bounds the
  // text, with two bytes more for the ending.
  const size_t bytes = n * (table->width - 1) + 2;
  auto* buffer = static_cast<char*>(heap_Calloc(heap, bytes, 1));
  if (!buffer) return qx::result(0x8000200A);
  size_t written = 0;
  SPPHONEID key[64];
  const uint32_t keyIds = table->ids < 64 ? table->ids : 64;
  for (size_t p = 0; p < n;) {
    uint32_t best = 0;
    // Extends the key while some entry still starts with it. With entries {5} and {5, 6}, the ids
    // 5 6 5 are taken as {5, 6} and then {5}.
    for (uint32_t k = 1; k <= keyIds && ids[p + k - 1] != 0; ++k) {
      if (find(*table, ids + p, k) == table->count) break;
      best = k;
    }
    QxResult failure = 0;
    uint32_t entry = table->count;
    if (best == 0) {
      failure = qx::result(0x80002014);
    } else {
      // Shorter entries are padded with zeros, so the exact search for {5} in a table of two ids
      // uses {5, 0}. If the longest prefix is no entry by itself, the conversion fails without
      // trying a shorter one.
      for (uint32_t i = 0; i < keyIds; ++i) key[i] = i < best ? ids[p + i] : 0;
      entry = keyIds == table->ids ? find(*table, key, keyIds) : table->count;
      if (entry == table->count) failure = qx::result(0x80002100);
    }
    if (failure) {
      heap_Free(heap, buffer);
      return failure;
    }
    const char* ph = table->phonemes(entry);
    const size_t len = strnlen(ph, table->width - 1);
    std::memcpy(buffer + written, ph, len);
    written += len;
    p += best;
  }
  *out = buffer;
  *size = uint32_t(written + 2);
  return 0;
}

QxResult ReversePhoneLookup(const PhoneConvTable* table, const char* name, uint32_t* entry) {
  if (!table || !table->entries) return QxResult(-1);
  // The entries are ordered by ids, not by names, hence the linear scan; among equal names the
  // first wins, and *entry is untouched on failure.
  for (uint32_t e = 0; e < table->count; ++e) {
    if (std::strcmp(table->phonemes(e), name) == 0) {
      *entry = e;
      return 0;
    }
  }
  return qx::result(0x80002014);
}

}  // namespace tts
