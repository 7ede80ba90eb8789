#pragma once
// TransMgr: the transcription manager of the buffer context. For each entry
// being added it collects the transcriptions that become the entry's
// pronunciation strings: speech units (public type 8) and user-word data
// (type 2) are copied as they are, phoneme strings (type 1) and entries
// without transcriptions (by their text) are looked up through the
// lexicon for speech units and user-word data. It counts what it holds, so
// the caller can size the new image, and can be set back to an earlier
// point, dropping what it collected since.
#include <cstdint>

#include "recognizer/api/context/ctx_buf_iface.h"
#include "recognizer/framework/fastallo.h"
#include "recognizer/framework/ptr_containers.h"
#include "recognizer/framework/ooc_object.h"

extern "C" {

typedef struct TransMgrLink {
  TranscriptionRecord* record;  // owned, on the shared heap; kind 2 or 4
  struct TransMgrLink* next;
} TransMgrLink;

typedef struct TransMgrEntry {
  uint16_t count;
  TransMgrLink* first;
} TransMgrEntry;

typedef struct TransMgr {
  HeapObject heapObject;
  uint32_t collected;   // transcriptions held
  uint32_t units;       // their data in 16-bit units
  uint32_t userWords;   // a transcription of public type 2 was collected
  FastAllocPool links;
  TransMgrEntry* entries;
  uint32_t entryCount;
  uint32_t entryCapacity;
  const void* lexicon;  // a Lex interface, or null
  PtrQueue answers;
} TransMgr;

// The counters at a point, to go back to.
typedef struct TransMgrMark {
  uint32_t collected, units, userWords, entryCount;
} TransMgrMark;

enum : uint32_t { kTransMgrPoolBytes = 16384, kTransMgrQueueSize = 20 };

// Out of memory 0x85F0200A.
QxResult TransMgr_Con(void* object, const void* lexicon);
// Frees every collected record, the entry array, the queue and the pool.
QxResult TransMgr_Term(void* object);
const ClassDescriptor* TransMgr_GetClass(void);

// Collects the entry's transcriptions as the next entry. A transcription of
// another public type 0x85F0210A; a lookup without a lexicon 0x85F0363B; a
// lookup without an answer 0x85F03630; the lexicon's failure as it is; out
// of memory 0x85F0200A. Whatever fails, the manager holds what it held.
QxResult TransMgr_Collect(TransMgr* m, const CtxBufEntry* entry);
TransMgrMark TransMgr_Mark(const TransMgr* m);
// Drops the entries collected after the mark.
void TransMgr_Rollback(TransMgr* m, TransMgrMark mark);

}  // extern "C"
