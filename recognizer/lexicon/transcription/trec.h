#pragma once
// Transcription records: the unit the lexicon passes around (a word's text,
// a list of phoneme strings, a sequence of speech units or a block of
// user-word data) with its kind, an origin tag and a score. Every link of
// the lexicon chain takes one record as its request and answers with a
// queue of records; the grammar compiler and the engine API objects build
// and read the same records. The trec_ functions create, copy, compare and
// join them. PublicTranscription is the element callers outside the
// lexicon see (qxs_transcription.h builds arrays of them from records).
//
// Every heap argument is the heap the records' bytes live on.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

typedef enum TranscriptionKind {
  kTrecPhonemes = 1,     // NUL-terminated 8-bit strings, the list ended by an empty one (two zero bytes)
  kTrecSpeechUnits = 2,  // u16 speech-unit numbers, two bytes each
  kTrecUserWords = 4,    // a binary block, passed through unread
  kTrecText = 8,         // one UTF-16 string ending in a NUL character
  kTrecWideText = 16,    // joined as UTF-16 text, like kind 8
} TranscriptionKind;

typedef enum TranscriptionTag {
  kTrecFromDictionary = 0,
  kTrecFromG2P = 1,
  kTrecFromBroadToNarrow = 2,
  kTrecFromSpeechUnits = 3,
  kTrecLexiconRequest = 6,
  kTrecHandledByMultiDictionary = 8,
} TranscriptionTag;

enum : uint32_t { kTrecNoKind = 0xFFFFFFFFu };

typedef struct TranscriptionRecord {
  void* data;
  // Positive: the record owns that many bytes on the heap it was made on.
  // Zero or negative: the bytes are borrowed, the magnitude is their count.
  int32_t size;
  uint32_t kind;  // TranscriptionKind; other values pass through untouched
  uint32_t tag;   // TranscriptionTag
  int32_t score;  // 0 when made; joins add the scores
} TranscriptionRecord;

// What callers see. The first three fields are the public triple the trec_
// functions read; public types 1, 2, 4 and 8 are the kinds 1, 4, 8 and 2.
typedef struct PublicTranscription {
  uint32_t type;
  const void* data;
  uint32_t size;
  char16_t language[4];    // the first three characters of the language code, NUL
  const char* modelName;   // the acoustic model's name, or null
  const char* engineName;  // the engine's data-version text, or null
  int32_t pos;             // -1: not set
} PublicTranscription;

// A record around the caller's bytes: owned (flag 1) or borrowed (flag 0,
// the size stored negated); score 0. A size beyond the record's signed
// range is refused with 0x80002007.
QxResult trec_Init(TranscriptionRecord* record, void* data, uint32_t size, uint32_t kind, uint32_t tag,
                   int owned);
// An owned, zero-filled copy whose text kinds are completed with their
// terminators: kind 1 ends in two zero bytes, kind 8 in a NUL character at
// an even size. Out of memory 0x8000200A, the record untouched.
QxResult trec_Copy(TranscriptionRecord* record, HeapHandle heap, const void* data, uint32_t size, uint32_t kind,
                   uint32_t tag);
// The kind of a public type, kTrecNoKind for an unknown one (a value, not a
// result word).
uint32_t trec_KindFromPublic(uint32_t type);
QxResult trec_CopyFromPublic(TranscriptionRecord* record, HeapHandle heap, const PublicTranscription* source,
                             uint32_t tag);
QxResult trec_RefFromPublic(TranscriptionRecord* record, HeapHandle heap, const PublicTranscription* source,
                            uint32_t tag);
// Frees owned bytes; the record keeps its kind, tag and score and is left
// empty (null data, size 0), so clearing twice frees nothing twice.
void trec_Clear(TranscriptionRecord* record, HeapHandle heap);
// trec_Clear, then frees the record itself.
void trec_Free(TranscriptionRecord* record, HeapHandle heap);
// 0 for the same record or equal ones; otherwise the first difference of
// kind, tag and byte count (unsigned differences), then of the bytes.
int32_t trec_Compare(const TranscriptionRecord* a, const TranscriptionRecord* b);
// A new owned record of a's kind and tag joining a and b, scored by their
// sum: kinds 8 and 16 as texts with a blank between them, kind 1 as the
// first strings with "_" (a trailing "#" of a and a leading "#" of b
// dropped); any other kind gives no data and size 0. Out of memory
// 0x8000200A, the new record untouched.
QxResult trec_Concat(TranscriptionRecord* record, HeapHandle heap, const TranscriptionRecord* a,
                     const TranscriptionRecord* b);

}  // extern "C"

namespace trec {

// The byte count of a record, owned or borrowed.
inline uint32_t byteCount(const TranscriptionRecord* r) {
  return r->size < 0 ? uint32_t(0) - uint32_t(r->size) : uint32_t(r->size);
}

}  // namespace trec
