// PtrQueue: first in, first out over an owned PtrList.
#include <cstring>

#include "recognizer/framework/ptr_containers.h"

namespace {

// Queues pointers in a PtrList whose index 0 is the front: Push appends at the end and Pop shifts
// the rest down by one. The list is made in the constructor and deleted in PtrQueue_Term, and the
// other methods use it without a null check, so they need a queue whose construction succeeded.
PtrQueue* self(void* queue) { return static_cast<PtrQueue*>(queue); }
PtrList* listOf(void* queue) { return self(queue)->list; }

}  // namespace

extern "C" {

OOC_PLAIN_CLASS(PtrQueue, PtrQueue_Term)

QxResult PtrQueue_Con(void* queue, uint32_t capacity, uint32_t growthStep) {
  QxResult r = HeapObject_Con(queue);
  if (r != 0) return r;
  PtrQueue* q = self(queue);
  q->list = nullptr;
  q->capacity = capacity;
  q->growthStep = growthStep;
  OOC_INSTALL_PLAIN_CLASS(queue, PtrQueue, PtrQueue_Term);
  // Refused only after the fields and class are set, so PtrQueue_Term finds a null list and has
  // nothing to delete.
  if (capacity == 0 && growthStep == 0) return qx::result(0x87602007);
  void* list = ooc::alloc(queue, sizeof(PtrList));
  if (!list) return qx::result(0x8760200A);
  r = PtrList_Con(list, capacity, growthStep);
  if (r != 0) {
    // The list is not yet stored in the queue, so PtrQueue_Term would not reach it and it has to
    // be released here.
    PtrList_Term(list);
    HeapObject_Free(list, list);
    return r;
  }
  q->list = static_cast<PtrList*>(list);
  return 0;
}

QxResult PtrQueue_Term(void* queue) {
  PtrQueue* q = self(queue);
  if (q->list) {
    // When the deletion fails the list pointer is kept, so the queue still refers to the list that
    // was not freed.
    QxResult r = HeapObject__Delete(q->list);
    if (r != 0) return r;
    q->list = nullptr;
  }
  return HeapObject_Term(queue);
}

// Compares with the queue's own capacity, not the list's. With capacity 4 and step 0 the fifth
// push fails; with any other step the queue is never full and the list grows.
int PtrQueue_IsFull(void* queue) {
  PtrQueue* q = self(queue);
  return q->growthStep == 0 && q->list->count >= q->capacity;
}

int PtrQueue_IsEmpty(void* queue) { return listOf(queue)->count == 0; }

QxResult PtrQueue_Push(void* queue, void* item) {
  if (PtrQueue_IsFull(queue)) return qx::result(0x87602011);
  return PtrList_Append(listOf(queue), item);
}

// Does not return the entry, so read it with PtrQueue_Front first. The cost rises with the number
// of entries left, because they all move.
QxResult PtrQueue_Pop(void* queue) {
  PtrList* l = listOf(queue);
  if (l->count == 0) return qx::result(0x87602011);
  std::memmove(l->items, l->items + 1, (l->count - 1) * sizeof(void*));
  --l->count;
  return 0;
}

void* PtrQueue_Front(void* queue) { return PtrList_GetAt(listOf(queue), 0); }
uint32_t PtrQueue_GetCount(void* queue) { return listOf(queue)->count; }
void* PtrQueue_GetAt(void* queue, uint32_t index) { return PtrList_GetAt(listOf(queue), index); }
QxResult PtrQueue_SetAt(void* queue, uint32_t index, void* item) { return PtrList_SetAt(listOf(queue), index, item); }
// Reorders the queue itself: afterwards the entry that compares smallest is at the front and is
// popped first.
void PtrQueue_Sort(void* queue, OocCompare compare) { PtrList_Sort(listOf(queue), compare); }

uint32_t PtrQueue_IndexOf(void* queue, const void* key, PtrKeyCompare compare) {
  PtrList* l = listOf(queue);
  return ooc::indexOf(l->items, l->count, key, compare);
}

int PtrQueue_Contains(void* queue, const void* key, PtrKeyCompare compare) {
  return PtrQueue_IndexOf(queue, key, compare) < PtrQueue_GetCount(queue);
}

}  // extern "C"
