// Making, copying, comparing and freeing transcription records.
#include <cstring>

#include "recognizer/lexicon/transcription/trec.h"
#include "runtime/qx_heap.h"

namespace {

// Makes, copies, compares and frees transcription records, with ownership carried by the sign of
// the size. Copies are first measured with their terminators, then filled into a zeroed block and
// stored as owned; references keep the caller's bytes under a negated size. Clearing looks at that
// sign alone to decide whether there is anything to free.
constexpr uint32_t kMaxBytes = 0x7FFFFFFFu;

// The size a copy of `size` bytes of `kind` takes with its terminators.
uint64_t completedSize(const uint8_t* data, uint32_t size, uint32_t kind) {
  // A byte that does not exist counts as nonzero, so an empty phoneme list grows to two zero
  // bytes.
  const uint8_t last = size >= 1 ? data[size - 1] : 1;
  const uint8_t beforeLast = size >= 2 ? data[size - 2] : 1;
  if (kind == kTrecPhonemes) {
    // The bytes "ab" grow from 2 to 4, "ab" with one zero from 3 to 4, and with two zeros they
    // stay at 4.
    if (last != 0) return uint64_t(size) + 2;
    if (size < 2 || beforeLast != 0) return uint64_t(size) + 1;
    return size;
  }
  if (kind == kTrecText) {
    // A UTF-16 text ends in a whole NUL unit: an odd size gets its missing
    // byte first, so that a reader scanning by units stays inside the copy.
    const uint64_t even = (uint64_t(size) + 1) & ~uint64_t(1);
    // Reads the padding byte of an odd size as zero: 3 bytes round up to 4, and stay 4 if the
    // third is zero, otherwise become 6.
    auto at = [&](uint64_t i) { return i < size ? data[i] : uint8_t(0); };
    if (even >= 2 && at(even - 1) == 0 && at(even - 2) == 0) return even;
    return even + 2;
  }
  return size;
}

}  // namespace

extern "C" {

QxResult trec_Init(TranscriptionRecord* record, void* data, uint32_t size, uint32_t kind, uint32_t tag, int owned) {
  if (size > kMaxBytes) return qx::result(0x80002007);
  record->data = data;
  record->size = owned ? int32_t(size) : -int32_t(size);
  record->kind = kind;
  record->tag = tag;
  record->score = 0;
  return 0;
}

QxResult trec_Copy(TranscriptionRecord* record, HeapHandle heap, const void* data, uint32_t size, uint32_t kind,
                   uint32_t tag) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint64_t total = completedSize(bytes, size, kind);
  // Checked before allocating, so that trec_Init cannot refuse the size and leave the copy without
  // an owner.
  if (total > kMaxBytes) return qx::result(0x8000200A);
  void* copy = nullptr;
  if (total > 0) {
    // The zero fill supplies the terminators, since just the source bytes are copied over it.
    copy = heap_Calloc(heap, 1, size_t(total));
    if (!copy) return qx::result(0x8000200A);
    if (size > 0) std::memcpy(copy, bytes, size);
  }
  return trec_Init(record, copy, uint32_t(total), kind, tag, 1);
}

uint32_t trec_KindFromPublic(uint32_t type) {
  switch (type) {
    case 1: return kTrecPhonemes;
    case 2: return kTrecUserWords;
    case 4: return kTrecText;
    case 8: return kTrecSpeechUnits;
    default: return kTrecNoKind;
  }
}

QxResult trec_CopyFromPublic(TranscriptionRecord* record, HeapHandle heap, const PublicTranscription* source,
                             uint32_t tag) {
  return trec_Copy(record, heap, source->data, source->size, trec_KindFromPublic(source->type), tag);
}

QxResult trec_RefFromPublic(TranscriptionRecord* record, HeapHandle, const PublicTranscription* source,
                            uint32_t tag) {
  // Borrowed: the source bytes must outlive the record, and trec_Clear will not free them.
  return trec_Init(record, const_cast<void*>(source->data), source->size, trec_KindFromPublic(source->type), tag, 0);
}

void trec_Clear(TranscriptionRecord* record, HeapHandle heap) {
  // Borrowed and empty records fail this test and keep their data pointer.
  if (record->size > 0) {
    heap_Free(heap, record->data);
    record->data = nullptr;
    record->size = 0;
  }
}

void trec_Free(TranscriptionRecord* record, HeapHandle heap) {
  trec_Clear(record, heap);
  heap_Free(heap, record);
}

int32_t trec_Compare(const TranscriptionRecord* a, const TranscriptionRecord* b) {
  if (a == b) return 0;
  if (a->kind != b->kind) return int32_t(a->kind - b->kind);
  if (a->tag != b->tag) return int32_t(a->tag - b->tag);
  const uint32_t n = trec::byteCount(a), m = trec::byteCount(b);
  if (n != m) return int32_t(n - m);
  // Empty records may hold null data, which memcmp must not be given.
  return n == 0 ? 0 : std::memcmp(a->data, b->data, n);
}

}  // extern "C"
