// The search order of an object's dictionaries: positioned dictionaries in
// ascending order of position, then those without one.
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "sapi/synthesizer/dcteg/dcteg_object.h"

namespace dcteg {

namespace {

Node* newNode(List* list, Dictionary* d, uint32_t position) {
  auto* n = static_cast<Node*>(heap_Alloc(list->heap, sizeof(Node)));
  if (n) *n = Node{position, d, nullptr};
  return n;
}

void linkAfter(List* list, Node* before, Node* n) {
  if (!before) {
    n->next = list->head;
    list->head = n;
  } else {
    n->next = before->next;
    before->next = n;
  }
  if (!n->next) list->tail = n;
}

// Takes the node out of the list without freeing it.
Node* unlink(List* list, const Dictionary* d) {
  Node* prev = nullptr;
  for (Node* n = list->head; n; prev = n, n = n->next) {
    if (n->dictionary != d) continue;
    if (prev) prev->next = n->next;
    else list->head = n->next;
    if (list->tail == n) list->tail = prev;
    n->next = nullptr;
    return n;
  }
  return nullptr;
}

}  // namespace

Node* listFind(const List* list, const Dictionary* d) {
  for (Node* n = list->head; n; n = n->next) {
    if (n->dictionary == d) return n;
  }
  return nullptr;
}

// A newly loaded dictionary goes first while the first has no position,
// else last: with only loaded dictionaries the search order is the reverse
// of the load order.
uint32_t listAppendLoaded(List* list, Dictionary* d) {
  Node* n = newNode(list, d, kNoPosition);
  if (!n) return kListNoMemory;
  if (!list->head || list->head->position == kNoPosition) linkAfter(list, nullptr, n);
  else linkAfter(list, list->tail, n);
  return 0;
}

uint32_t listRemove(List* list, Dictionary* d) {
  Node* n = unlink(list, d);
  if (!n) return kListNotListed;
  heap_Free(list->heap, n);
  return 0;
}

// After the last other node whose position (unsigned) is at most p; p = -1
// goes to the tail.
uint32_t listMoveTo(List* list, Dictionary* d, uint32_t position) {
  if (!listFind(list, d)) return kListNotListed;
  if (position != kNoPosition) {
    for (Node* n = list->head; n; n = n->next) {
      if (n->dictionary != d && n->position == position) return kListPositionUsed;
    }
  }
  Node* node = unlink(list, d);
  node->position = position;
  Node* after = nullptr;
  if (position == kNoPosition) {
    after = list->tail;
  } else {
    for (Node* n = list->head; n; n = n->next) {
      if (n->position <= position) after = n;
    }
  }
  linkAfter(list, after, node);
  return 0;
}

// Inserts the dictionary at position p: before the first node whose
// position is larger; meeting the same dictionary or the position on the
// way refuses.
uint32_t listInsertAt(List* list, Dictionary* d, uint32_t position) {
  if (position == kNoPosition) return listAppendLoaded(list, d);
  Node* before = nullptr;
  for (Node* n = list->head; n && n->position <= position; before = n, n = n->next) {
    if (n->dictionary == d || n->position == position) return kListRefused;
  }
  Node* node = newNode(list, d, position);
  if (!node) return kListNoMemory;
  linkAfter(list, before, node);
  return 0;
}

void listFree(List* list) {
  for (Node* n = list->head; n;) {
    Node* next = n->next;
    heap_Free(list->heap, n);
    n = next;
  }
  list->head = list->tail = nullptr;
}

}  // namespace dcteg

using namespace dcteg;

namespace {

QxResult listFailure(uint32_t code) { return qx::result(0x85002000 | code); }

}  // namespace

extern "C" {

QxResult dcteg_DctEnable(SafeHandle object, SafeHandle dictionary, uint32_t position) {
  Object* o = nullptr;
  Dictionary* d = nullptr;
  QxResult r = checkBoth(object, dictionary, &o, &d);
  if (r != 0) return r;
  if (d->enabled) return qx::result(0x8500241A);
  if (uint32_t code = listMoveTo(&o->list, d, position)) return listFailure(code);
  d->enabled = 1;
  return 0;
}

QxResult dcteg_DctDisable(SafeHandle object, SafeHandle dictionary) {
  Object* o = nullptr;
  Dictionary* d = nullptr;
  QxResult r = checkBoth(object, dictionary, &o, &d);
  if (r != 0) return r;
  if (!d->enabled) return qx::result(0x8500240D);
  if (uint32_t code = listMoveTo(&o->list, d, kNoPosition)) return listFailure(code);
  d->enabled = 0;
  return 0;
}

QxResult dcteg_DctDisableAll(SafeHandle object) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  for (Node* n = o->list.head; n; n = n->next) {
    n->position = kNoPosition;
    n->dictionary->enabled = 0;
  }
  return 0;
}

}  // extern "C"
