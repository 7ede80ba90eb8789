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
#include "runtime/qx_edition.h"

extern "C" {

enum : uint32_t { kLexAnyKind = 0xFFFF };

#if QX_EDITION_CE5
// Three link slots after the reserved words of the class part; DoLookup and
// Accepts are left to the links.
typedef struct LexChainSlots {
  uintptr_t reserved[kOocReservedWords];
  QxResult (*Lookup)(void* link, TranscriptionRecord* request, uint32_t mask, void* queue);
  QxResult (*DoLookup)(void* link, TranscriptionRecord* request, void* queue);
  int (*Accepts)(void* link, uint32_t kind);
} LexChainSlots;

typedef struct LexChainClass {
  ClassDescriptor object;
  LexChainSlots chain;
} LexChainClass;

// A link class: LexChain's descriptor with its own part, the reserved words.
typedef struct LexLinkClass {
  LexChainClass chain;
  uintptr_t reserved[kOocReservedWords];
} LexLinkClass;

extern LexChainClass LexChain_Class;
// What a link class's descriptor is declared as.
typedef LexLinkClass LexLinkDescriptor;
#else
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

extern const LexChainClass LexChain_Class;
typedef const LexChainClass LexLinkDescriptor;
#endif

typedef struct LexChain {
  HeapObject heapObject;
  void* next;           // the next link, null at the end
  HeapHandle heap;      // as given, kept for the links
  PtrList* transforms;  // created on the first addition, null until then
} LexChain;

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

// Makes a constructed link an object of its class (the link's own DoLookup
// and Accepts, and Term).
#if QX_EDITION_CE5
void installLink(void* object, LexLinkClass* descriptor, uint32_t instanceSize, const char* name,
                 QxResult (*term)(void*), QxResult (*doLookup)(void*, TranscriptionRecord*, void*),
                 int (*accepts)(void*, uint32_t));
#endif

}  // namespace lex

// A link class, written alike for both editions: LEX_LINK_CLASS(T, term,
// doLookup, accepts) defines T_Class and T_GetClass, LEX_INSTALL_LINK(object,
// T, term, doLookup, accepts) makes a constructed link one of the class.
#if QX_EDITION_CE5
#define LEX_LINK_CLASS(T, term, doLookup, accepts) \
  LexLinkClass T##_Class;                          \
  const ClassDescriptor* T##_GetClass(void) { return &T##_Class.chain.object; }
#define LEX_INSTALL_LINK(object, T, term, doLookup, accepts) \
  lex::installLink(object, &T##_Class, sizeof(T), #T, term, doLookup, accepts)
#else
#define LEX_LINK_CLASS(T, term, doLookup, accepts)                                                     \
  constexpr LexChainClass T##_Class = {                                                                \
      {sizeof(T), &LexChain_Class.desc, #T},                                                           \
      ooc::heapSlotsWithTerm(term),                                                                    \
      {LexChain_Lookup, LexChain_AddTransform, LexChain_Unsupported, LexChain_Unsupported, doLookup, accepts, \
       LexChain_Transform}};                                                                           \
  const ClassDescriptor* T##_GetClass(void) { return &T##_Class.desc; }
#define LEX_INSTALL_LINK(object, T, term, doLookup, accepts) ooc::setClass(object, &T##_Class)
#endif

extern "C" {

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
