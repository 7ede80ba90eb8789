#pragma once
// LexChain: the base class of the links of the lexicon chain. A link decides
// whether it handles a request record, answers it with a queue of
// transcription records, and hands on to the next link whatever it does not
// handle and whatever it produced that the caller did not ask for. Queues are
// PtrQueues of heap-allocated TranscriptionRecords on the shared heap;
// whoever holds a record in a queue owns it. Kind masks select record kinds
// by bit; kLexAnyKind wants every kind.
#include <cstdint>

#include "recognizer/framework/ooc_object.h"
#include "recognizer/framework/ptr_containers.h"
#include "recognizer/lexicon/transcription/trec.h"

extern "C" {

enum : uint32_t { kLexAnyKind = 0xFFFF };

// Slots 6-12 after the HeapObject slots.
typedef struct LexChainSlots {
  // The chain step; links do not override it.
  QxResult (*Lookup)(void* link, TranscriptionRecord* request, uint32_t mask, void* queue);
  QxResult (*AddTransform)(void* link, void* transform);
  QxResult (*Unsupported1)(void* link);
  QxResult (*Unsupported2)(void* link);
  // The link's own work: its answers to the request, into the queue.
  QxResult (*DoLookup)(void* link, TranscriptionRecord* request, void* queue);
  // Nonzero when the link handles requests of the kind.
  int (*Accepts)(void* link, uint32_t kind);
  // Rewrites the records of a queue through this link.
  QxResult (*Transform)(void* link, TranscriptionRecord* request, uint32_t mask, void* queue);
} LexChainSlots;

typedef struct LexChainClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  LexChainSlots chain;
} LexChainClass;

typedef struct LexChain {
  HeapObject heapObject;
  void* next;           // the next link, null at the end
  HeapHandle heap;      // as given, kept for the links
  PtrList* transforms;  // created on the first addition, null until then
} LexChain;

extern const LexChainClass LexChain_Class;

QxResult LexChain_Con(void* object, HeapHandle heap, void* next);
// Deletes the transform list, not the links in it nor the next link.
QxResult LexChain_Term(void* object);
// A link that does not accept the request's kind hands it to the next link.
// Otherwise its answers are sorted by the mask: wanted records go to the
// queue, others are looked up by the next link and freed; no answers hand
// the request itself on. Then every transform link rewrites the queue. On a
// failure the records not yet moved are freed; those in the queue stay.
QxResult LexChain_Lookup(void* link, TranscriptionRecord* request, uint32_t mask, void* queue);
// Out of memory 0x8760200A.
QxResult LexChain_AddTransform(void* link, void* transform);
// 0x80202012: not supported, in every class.
QxResult LexChain_Unsupported(void* link);
QxResult LexChain_Transform(void* link, TranscriptionRecord* request, uint32_t mask, void* queue);
const ClassDescriptor* LexChain_GetClass(void);

}  // extern "C"

namespace lex {

inline const LexChainSlots& chainSlots(const void* link) { return ooc::classAs<LexChainClass>(link)->chain; }

inline QxResult lookup(void* link, TranscriptionRecord* request, uint32_t mask, void* queue) {
  return chainSlots(link).Lookup(link, request, mask, queue);
}

// Frees every record of a queue and leaves it empty.
void freeRecords(void* queue);

// Moves every record of one queue to the back of another, in order; on a
// failure the records not yet moved stay where they were.
QxResult moveRecords(void* from, void* to);

// A new heap record owning a copy of the bytes (trec_Copy) at the back of
// the queue; out of memory 0x8760200A with nothing queued.
QxResult queueCopy(void* queue, const void* data, uint32_t size, uint32_t kind, uint32_t tag);

}  // namespace lex
