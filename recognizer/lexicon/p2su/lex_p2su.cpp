// LexP2SU: phoneme strings to speech units.
#include "recognizer/lexicon/p2su/lex_p2su.h"

#include <cstring>

#include "runtime/qx_heap.h"

namespace {

constexpr QxResult kUnknownSymbol = 0x81F03492;
constexpr uint32_t kOutOfMemory = 0x81F0200A;
constexpr uint32_t kLocalQueueSize = 5;

LexP2SU* self(void* object) { return static_cast<LexP2SU*>(object); }

// Copies the bytes because a table pointer need not be aligned for a 16-bit read; the value is
// taken in the machine's byte order.
uint16_t u16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The strings of a phoneme record, each within the record's bytes: the
// list ends at an empty string or at the end of the bytes.
struct Strings {
  const char* data;
  uint32_t size;
  uint32_t at = 0;
  // For the bytes "a", 0, "bc", 0 it gives "a" and moves to 2, then gives "bc" and moves to 5, the
  // end. An empty string does not advance the position, so further calls keep returning false.
  bool next(const char** s, uint32_t* n) {
    if (at >= size) return false;
    const char* p = data + at;
    const void* nul = std::memchr(p, 0, size - at);
    const uint32_t length = nul ? uint32_t(static_cast<const char*>(nul) - p) : size - at;
    if (length == 0) return false;
    *s = p;
    *n = length;
    at += length + 1;
    return true;
  }
};

// Room for `count` units, keeping the `kept` first ones.
bool reserveUnits(LexP2SU* s, uint32_t count, uint32_t kept) {
  if (count <= s->unitCapacity) return true;
  // Growing to at least double keeps the number of copies low as units are added one at a time. If
  // the allocation fails, the old array and its capacity stay valid.
  const uint32_t grown = count > 2 * s->unitCapacity ? count : 2 * s->unitCapacity;
  auto* units = static_cast<uint16_t*>(heap_Alloc(s->chain.heap, size_t(grown) * 2));
  if (!units) return false;
  std::memcpy(units, s->units, size_t(kept) * 2);
  heap_Free(s->chain.heap, s->units);
  s->units = units;
  s->unitCapacity = grown;
  return true;
}

// Queues the units unless an equal record is queued already.
QxResult queueUnits(void* queue, const uint16_t* units, uint32_t count) {
  // The record is allocated on the queue's own heap, because whoever empties the queue frees its
  // records there.
  const HeapHandle heap = ooc::heapOf(queue);
  auto* record = static_cast<TranscriptionRecord*>(heap_Alloc(heap, sizeof(TranscriptionRecord)));
  if (!record) return qx::result(0x8760200A);
  if (trec_Copy(record, heap, units, count * 2, kTrecSpeechUnits, kTrecFromSpeechUnits) != 0) {
    heap_Free(heap, record);
    return qx::result(0x8760200A);
  }
  // Different expansions can end in the same units, for instance after replacements. A duplicate
  // is dropped and still counts as success.
  for (uint32_t i = 0; i < PtrQueue_GetCount(queue); ++i) {
    if (trec_Compare(static_cast<TranscriptionRecord*>(PtrQueue_GetAt(queue, i)), record) == 0) {
      trec_Free(record, heap);
      return 0;
    }
  }
  if (PtrQueue_Push(queue, record) != 0) {
    trec_Free(record, heap);
    return qx::result(0x8760200A);
  }
  return 0;
}

// One expansion into speech units.
QxResult convertExpansion(LexP2SU* s, const char* text, uint32_t length, void* queue) {
  const HeapHandle heap = s->chain.heap;
  // The tokens land in bufferA, with bufferB as scratch. The order matters: stress marks are
  // placed on separated tokens, and the replacements then see the marks in their final places.
  if (!p2su::tokenize(heap, text, length, &s->bufferB, &s->bufferA)) return qx::result(kOutOfMemory);
  p2su::placeStress(&s->bufferA);
  if (!p2su::applyReplacements(heap, &s->bufferA, s->replacements, s->replacementCount, s->replacementWidth,
                               &s->bufferB))
    return qx::result(kOutOfMemory);
  // The pointer is taken only now because applyReplacements may swap the two buffers or reallocate
  // them.
  const char* p = s->bufferA.data;
  const uint32_t n = s->bufferA.length;
  uint32_t count = 0;
  for (uint32_t i = 0; i < n;) {
    while (i < n && p[i] == ' ') ++i;
    if (i == n) break;
    uint32_t end = i;
    while (end < n && p[end] != ' ') ++end;
    int unit = p2su_TableFind(&s->table, p + i, end - i);
    // A stress mark can be joined to its symbol. The whole token is tried first, so an inventory
    // entry that includes the mark wins; otherwise "'a" is looked up as "a".
    if (unit == kP2suNotFound && p[i] == '\'') unit = p2su_TableFind(&s->table, p + i + 1, end - i - 1);
    // One unknown symbol rejects the whole expansion, and nothing of it is queued. Records queued
    // by earlier expansions stay in the queue.
    if (unit == kP2suNotFound) return kUnknownSymbol;
    if (!reserveUnits(s, count + 1, count)) return qx::result(kOutOfMemory);
    s->units[count++] = uint16_t(unit);
    i = end;
  }
  return count == 0 ? 0 : queueUnits(queue, s->units, count);
}

// Converts every phoneme record of the queue, freeing them.
QxResult convertQueued(LexP2SU* s, void* expansions, void* queue) {
  QxResult r = 0;
  while (r == 0 && !PtrQueue_IsEmpty(expansions)) {
    // The record is popped and freed only after its text has been converted, and also when the
    // conversion fails. Records behind a failed one are left for withExpansions to free.
    auto* e = static_cast<TranscriptionRecord*>(PtrQueue_Front(expansions));
    r = convertExpansion(s, static_cast<const char*>(e->data), uint32_t(strnlen(static_cast<const char*>(e->data),
                                                                               trec::byteCount(e))), queue);
    PtrQueue_Pop(expansions);
    trec_Free(e, ooc::heapOf(expansions));
  }
  return r;
}

// Expands a string into a local queue and hands the queue to `then`.
template <typename F>
QxResult withExpansions(LexP2SU* s, const char* text, uint32_t length, F&& then) {
  // The local queue is placed on the link's heap so that its records are allocated and freed
  // there. Once it is constructed, every path frees what is left in it and terminates it, and an
  // earlier failure takes precedence over the one from terminating.
  PtrQueue expansions;
  ooc::placeOn(&expansions, s->chain.heap);
  QxResult r = PtrQueue_Con(&expansions, kLocalQueueSize, kLocalQueueSize);
  if (r != 0) return r;
  r = p2su::expand(s->chain.heap, text, length, &expansions);
  if (r == 0) r = then(&expansions);
  lex::freeRecords(&expansions);
  const QxResult t = PtrQueue_Term(&expansions);
  return r != 0 ? r : t;
}

QxResult convertString(LexP2SU* s, const char* text, uint32_t length, void* queue) {
  return withExpansions(s, text, length, [&](void* expansions) { return convertQueued(s, expansions, queue); });
}

// The broad string's expansions through the broad-to-narrow link, then each
// narrow form's expansions into units.
QxResult convertNarrowed(LexP2SU* s, const char* text, uint32_t length, void* queue) {
  // The broad forms are all narrowed before the first narrow form is converted. The nested
  // conversion can use the link's work buffers freely, because this level keeps its texts in queue
  // records only.
  return withExpansions(s, text, length, [&](void* broad) {
    PtrQueue narrow;
    ooc::placeOn(&narrow, s->chain.heap);
    QxResult r = PtrQueue_Con(&narrow, kLocalQueueSize, kLocalQueueSize);
    if (r != 0) return r;
    while (r == 0 && !PtrQueue_IsEmpty(broad)) {
      auto* b = static_cast<TranscriptionRecord*>(PtrQueue_Front(broad));
      r = lex::chainSlots(s->broadToNarrow).DoLookup(s->broadToNarrow, b, &narrow);
      PtrQueue_Pop(broad);
      trec_Free(b, ooc::heapOf(broad));
    }
    while (r == 0 && !PtrQueue_IsEmpty(&narrow)) {
      auto* n = static_cast<TranscriptionRecord*>(PtrQueue_Front(&narrow));
      const char* t = static_cast<const char*>(n->data);
      r = convertString(s, t, uint32_t(strnlen(t, trec::byteCount(n))), queue);
      PtrQueue_Pop(&narrow);
      trec_Free(n, ooc::heapOf(&narrow));
    }
    lex::freeRecords(&narrow);
    const QxResult term = PtrQueue_Term(&narrow);
    return r != 0 ? r : term;
  });
}

}  // namespace

extern "C" {

LEX_LINK_CLASS(LexP2SU, LexP2SU_Term, LexP2SU_DoLookup, LexP2SU_Accepts)

QxResult LexP2SU_Con(void* object, HeapHandle heap, void* next, const LngObject* language, void* broadToNarrow) {
  QxResult r = LexChain_Con(object, heap, next);
  if (r != 0) return r;
  LexP2SU* s = self(object);
  constexpr size_t kOwnFields = offsetof(LexP2SU, language);
  // Zeroing everything after the chain part lets LexP2SU_Term tell which buffers exist when
  // construction stops early.
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(LexP2SU) - kOwnFields);
  LEX_INSTALL_LINK(object, LexP2SU, LexP2SU_Term, LexP2SU_DoLookup, LexP2SU_Accepts);
  s->language = language;
  s->broadToNarrow = broadToNarrow;
  // The header holds four 16-bit values: symbol count, replacement count, symbol width and
  // replacement width. Without a header the counts stay 0 and the symbol table stays empty.
  if (language->phonemeHeader) {
    s->symbolCount = u16(language->phonemeHeader);
    s->replacementCount = u16(language->phonemeHeader + 2);
    s->symbolWidth = u16(language->phonemeHeader + 4);
    s->replacementWidth = u16(language->phonemeHeader + 6);
    s->replacements = language->phonemeReplacements;
    s->symbols = language->phonemeSymbols;
  }
  p2su_TableInit(&s->table, s->symbolWidth);
  for (uint16_t i = 0; i < s->symbolCount; ++i) {
    // Symbols are fixed-width records, so with a width of 5 symbol 3 starts at byte 15. The table
    // keeps pointers to these records, so the language's tables must outlive the link.
    const auto* symbol = reinterpret_cast<const char*>(s->symbols) + size_t(i) * s->symbolWidth;
    // The check on i keeps the cast to 8 bits exact and 255 free as the empty mark. The 251
    // buckets run out first: symbol 251, the 252nd, makes the insertion fail.
    if (i >= kP2suEmptyUnit || !p2su_TableInsert(&s->table, symbol, uint8_t(i))) return qx::result(kOutOfMemory);
  }
  s->units = static_cast<uint16_t*>(heap_Alloc(heap, kP2suBufferStart));
  s->unitCapacity = kP2suBufferStart / 2;
  if (!s->units || !p2su::make(heap, &s->bufferA) || !p2su::make(heap, &s->bufferB)) {
    return qx::result(kOutOfMemory);
  }
  return 0;
}

// Frees the link's own memory before the chain part is terminated, as the heap handle is read from
// there. The pointers are cleared, so they are not freed twice.
QxResult LexP2SU_Term(void* object) {
  LexP2SU* s = self(object);
  p2su::release(s->chain.heap, &s->bufferA);
  p2su::release(s->chain.heap, &s->bufferB);
  if (s->units) heap_Free(s->chain.heap, s->units);
  s->units = nullptr;
  return LexChain_Term(object);
}

int LexP2SU_Accepts(void*, uint32_t kind) { return kind == kTrecPhonemes; }

QxResult LexP2SU_DoLookup(void* object, TranscriptionRecord* request, void* queue) {
  LexP2SU* s = self(object);
  Strings strings{static_cast<const char*>(request->data), trec::byteCount(request)};
  const char* first = nullptr;
  uint32_t firstLength = 0;
  if (!strings.next(&first, &firstLength)) {
    // Its length stays 0. It passes through expansion and tokenizing as empty text, and
    // applyReplacements turns it into ", ", so the unit looked up is that of ",".
    first = "";  // an empty phoneme string
  }
  switch (s->language->transcriptionKind) {
    case kLngTranscriptionBroad:
      return convertString(s, first, firstLength, queue);
    case kLngTranscriptionNarrow: {
      const char* text;
      uint32_t length;
      bool any = false;
      // The first string has already been taken, so this loop starts at the second. A failure ends
      // the lookup at once, but units queued from earlier strings remain.
      while (strings.next(&text, &length)) {
        any = true;
        const QxResult r = convertString(s, text, length, queue);
        if (r != 0) return r;
      }
      if (any) return 0;
      if (!s->broadToNarrow) return convertString(s, first, firstLength, queue);
      return convertNarrowed(s, first, firstLength, queue);
    }
    default:
      return qx::result(0x81F02007);
  }
}

}  // extern "C"
