// The 17-slot accessor over the extra-event blobs of kinds 0x2001 and
// 0x2002: a 48-byte head of twelve u32 words (word 0 the kind), then the
// kind's body.
#include <cstring>

#include "recognizer/engine/ctxdata/ctxdata.h"

namespace {

enum : uint32_t { kBlobHead = 48, kKindTables = 0x2001, kKindNames = 0x2002 };

uint32_t blobWord(const BlobAccessor* t, uint32_t w) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(t->blob) + 4 * w, 4);
  return v;
}

template <uint32_t W>
uint32_t wordSlot(const BlobAccessor* t) {
  return blobWord(t, W);
}

const uint8_t* bytes(const BlobAccessor* t) { return static_cast<const uint8_t*>(t->blob); }

// The list's bytes, padded to an even count of entries (wide: the word may be 0xFFFFFFFF).
uint64_t listBytes(const BlobAccessor* t) { return 2 * ((uint64_t(blobWord(t, 7)) + 1) & ~uint64_t(1)); }

const void* tablesAfterList(const BlobAccessor* t) {
  if (blobWord(t, 0) != kKindTables) return nullptr;
  return bytes(t) + kBlobHead + listBytes(t);
}

const void* tablesSecond(const BlobAccessor* t) {
  const void* first = tablesAfterList(t);
  return first ? static_cast<const uint8_t*>(first) + 16 : nullptr;
}

const void* tablesList(const BlobAccessor* t) {
  return blobWord(t, 0) == kKindTables ? bytes(t) + kBlobHead : nullptr;
}

// The address after the first n NUL-terminated strings from byte 48.
const uint8_t* skipStrings(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) p += std::strlen(reinterpret_cast<const char*>(p)) + 1;
  return p;
}

template <uint32_t W>
const void* namesSlot(const BlobAccessor* t) {
  if (blobWord(t, 0) != kKindNames) return nullptr;
  return skipStrings(bytes(t) + kBlobHead, blobWord(t, W));
}

// True when n strings from `at` end inside the blob.
bool stringsInside(const uint8_t* at, const uint8_t* end, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const void* nul = std::memchr(at, 0, size_t(end - at));
    if (!nul) return false;
    at = static_cast<const uint8_t*>(nul) + 1;
  }
  return true;
}

}  // namespace

extern "C" {

uint32_t ctxdata_InitBlobAccessor(BlobAccessor* t, const void* blob, size_t length) {
  if (!t || !blob) return kCtxNullArgument;
  if (length < kBlobHead) return kCtxBadImage;
  t->blob = blob;
  t->length = length;
  const uint8_t* end = bytes(t) + length;
  if (blobWord(t, 0) == kKindTables && kBlobHead + listBytes(t) + 16 > length) {
    return kCtxBadImage;
  }
  if (blobWord(t, 0) == kKindNames) {
    for (uint32_t w = 9; w <= 11; ++w) {
      if (!stringsInside(bytes(t) + kBlobHead, end, blobWord(t, w))) return kCtxBadImage;
    }
  }
  t->word[0] = wordSlot<2>;
  t->word[1] = wordSlot<3>;
  t->word[2] = wordSlot<4>;
  t->word[3] = wordSlot<5>;
  t->word[4] = wordSlot<6>;
  t->word[5] = wordSlot<7>;
  t->word[6] = wordSlot<8>;
  t->word[7] = wordSlot<9>;
  t->word[8] = wordSlot<10>;
  t->word[9] = wordSlot<11>;
  t->address[0] = tablesAfterList;
  t->address[1] = tablesSecond;
  t->address[2] = tablesList;
  t->address[3] = namesSlot<9>;
  t->address[4] = namesSlot<10>;
  t->address[5] = namesSlot<11>;
  return kCtxOk;
}

}  // extern "C"
