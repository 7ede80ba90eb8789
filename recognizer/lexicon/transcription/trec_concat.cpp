// Joining two transcription records into a new one.
#include <cstring>

#include "recognizer/lexicon/transcription/trec.h"
#include "runtime/qx_heap.h"

namespace {

// Joins two records by cutting each to its first string, putting a separator between the pieces
// and closing the result with two zero bytes. The kind of the first record alone picks the rule,
// and the second is read the same way whatever its own kind. The result is a new owned block, and
// neither input is changed.
constexpr uint64_t kMaxBytes = 0x7FFFFFFFu;

// Units before the first NUL unit, within the record's bytes.
uint32_t textUnits(const TranscriptionRecord* r) {
  // Halving drops an odd last byte, so the scan never reads half a unit.
  const uint32_t units = trec::byteCount(r) / 2;
  const auto* bytes = static_cast<const uint8_t*>(r->data);
  uint32_t n = 0;
  while (n < units && (bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
  return n;
}

// Bytes of the first string of a list, within the record's bytes.
uint32_t firstStringBytes(const TranscriptionRecord* r) {
  const uint32_t size = trec::byteCount(r);
  if (size == 0) return 0;
  const void* nul = std::memchr(r->data, 0, size);
  // Without a zero byte the whole record counts as the string.
  return nul ? uint32_t(static_cast<const uint8_t*>(nul) - static_cast<const uint8_t*>(r->data)) : size;
}

// A view into a record's bytes, so its ends can be trimmed without copying or writing to the
// record.
struct Piece {
  const uint8_t* bytes;
  uint32_t length;
};

// a, the separator, b and two zero bytes, in a new block of *size bytes.
void* join(HeapHandle heap, Piece a, const void* separator, uint32_t separatorBytes, Piece b, uint64_t* size) {
  *size = uint64_t(a.length) + separatorBytes + b.length + 2;
  // The sum is made in 64 bits, so it cannot wrap before this check; callers see too large and out
  // of memory alike as null.
  if (*size > kMaxBytes) return nullptr;
  auto* out = static_cast<uint8_t*>(heap_Alloc(heap, size_t(*size)));
  if (!out) return nullptr;
  uint8_t* at = out;
  if (a.length) std::memcpy(at, a.bytes, a.length);
  at += a.length;
  std::memcpy(at, separator, separatorBytes);
  at += separatorBytes;
  if (b.length) std::memcpy(at, b.bytes, b.length);
  at += b.length;
  // Two zeros serve both uses: a NUL unit for a text, the end of the list for phonemes.
  at[0] = at[1] = 0;
  return out;
}

}  // namespace

extern "C" {

QxResult trec_Concat(TranscriptionRecord* record, HeapHandle heap, const TranscriptionRecord* a,
                     const TranscriptionRecord* b) {
  const auto* bytesA = static_cast<const uint8_t*>(a->data);
  const auto* bytesB = static_cast<const uint8_t*>(b->data);
  void* data = nullptr;
  uint64_t size = 0;
  if (a->kind == kTrecText || a->kind == kTrecWideText) {
    const char16_t blank = u' ';
    data = join(heap, {bytesA, 2 * textUnits(a)}, &blank, 2, {bytesB, 2 * textUnits(b)}, &size);
    if (!data) return qx::result(0x8000200A);
  } else if (a->kind == kTrecPhonemes) {
    Piece first{bytesA, firstStringBytes(a)}, second{bytesB, firstStringBytes(b)};
    // One mark is dropped from each side: "ab#" and "#cd" give "ab_cd", 5 bytes plus 2 zeros.
    if (first.length > 0 && first.bytes[first.length - 1] == '#') --first.length;
    if (second.length > 0 && second.bytes[0] == '#') {
      ++second.bytes;
      --second.length;
    }
    data = join(heap, first, "_", 1, second, &size);
    if (!data) return qx::result(0x8000200A);
  }
  const uint32_t kind = a->kind, tag = a->tag;
  // Added as unsigned, so an overflow wraps instead of being undefined.
  const int32_t score = int32_t(uint32_t(a->score) + uint32_t(b->score));
  trec_Init(record, data, uint32_t(size), kind, tag, 1);
  // Set after trec_Init, which resets the score to 0.
  record->score = score;
  return 0;
}

}  // extern "C"
