// Dictionary classes: ordered lists of dictionaries searched first to last.
#include "recognizer/lexicon/dictionary/edct_objects.h"

using namespace edct;

namespace {

// Keeps a linked list of dictionary handles per class and looks keys up in list order until one
// dictionary knows the key. A dictionary's classCount tells how many classes list it: adding
// raises it, removing and closing lower it, and moving to the front leaves it alone. Where both
// locks are held, the class's is taken before the dictionary's, and new code must keep that order.
// findNode returns the address of the link that points to the node, so a caller can cut the node
// out without knowing its predecessor, even at the head.
ClassNode** findNode(DictionaryClass* c, EdctHandle dictionary) {
  for (ClassNode** at = &c->first; *at; at = &(*at)->next) {
    if (safeh_HandlesEqual((*at)->dictionary, dictionary)) return at;
  }
  return nullptr;
}

// Both handles checked; the class is then locked by the caller.
QxResult checkPair(EdctHandle cls, EdctHandle dictionary, DictionaryClass** c, Dictionary** d) {
  // When both handles are bad, the class's error is the one reported.
  QxResult r = checkHandle(cls, kEdctClassTag, c);
  return r != 0 ? r : checkHandle(dictionary, kEdctDictionaryTag, d);
}

void changeCount(Dictionary* d, int32_t by) {
  // Several classes may list the same dictionary, so the class's lock, which the callers hold,
  // does not protect this count.
  Held held(d->section);
  d->classCount += by;
}

// Takes a listed dictionary's node out of the class's list and hands it to
// `use`, all under the class's lock.
template <class Use>
QxResult withUnlinked(EdctHandle cls, EdctHandle dictionary, Use use) {
  DictionaryClass* c;
  Dictionary* d;
  QxResult r = checkPair(cls, dictionary, &c, &d);
  if (r != 0) return r;
  Held held(c->section);
  ClassNode** at = findNode(c, dictionary);
  if (!at) return kNotListed;
  ClassNode* n = *at;
  *at = n->next;
  // The node now belongs to use, which must free it or link it again, or it is lost.
  use(c, d, n);
  return 0;
}

}  // namespace

extern "C" {

QxResult edct_ClassOpen(ResourceHandle resource, EdctHandle* out) {
  ResourceRecord* record = nullptr;
  QxResult r = InitRsrcFunction(resource, &record);
  if (r != 0) return r;
  if (!out) return kNullPointer;
  *out = nullHandle();
  // Zeroed memory makes the list start out empty.
  auto* c = static_cast<DictionaryClass*>(heap_Calloc(record->heap, 1, sizeof(DictionaryClass)));
  if (!c) return kOutOfMemory;
  c->record = record;
  if ((r = srvspi_SecOpen(resource, kEdctClassTag, &c->section)) != 0) {
    heap_Free(record->heap, c);
    return r;
  }
  *out = EdctHandle{c, kEdctClassTag};
  return 0;
}

QxResult edct_ClassClose(EdctHandle cls) {
  DictionaryClass* c;
  QxResult r = checkHandle(cls, kEdctClassTag, &c);
  if (r != 0) return r;
  srvspi_SecClose(&c->section);
  // The list is released from its last node to its first.
  ClassNode* reversed = nullptr;
  // The nodes have no back links, so the list is turned round first to reach the last one.
  while (c->first) {
    ClassNode* n = c->first;
    c->first = n->next;
    n->next = reversed;
    reversed = n;
  }
  HeapHandle heap = c->record->heap;
  while (reversed) {
    ClassNode* n = reversed;
    Dictionary* d;
    if ((r = checkHandle(n->dictionary, kEdctDictionaryTag, &d)) == 0) {
      Held held(d->section);
      // A count below 1 contradicts this listing, so closing stops instead of going negative.
      if (d->classCount < 1) r = kNegativeClassCount;
      else --d->classCount;
    }
    if (r != 0) {
      // What remains goes back in its order, so the class still describes it.
      while (reversed) {
        // Putting each node in front undoes the reversal. With A, B, C listed and B failing after
        // C was released, B and then A are pushed, which leaves A, B.
        ClassNode* m = reversed;
        reversed = m->next;
        m->next = c->first;
        c->first = m;
      }
      return r;
    }
    reversed = n->next;
    heap_Free(heap, n);
  }
  heap_Free(heap, c);
  return 0;
}

QxResult edct_ClassAddDct(EdctHandle cls, EdctHandle dictionary, uint32_t first) {
  DictionaryClass* c;
  Dictionary* d;
  QxResult r = checkPair(cls, dictionary, &c, &d);
  if (r != 0) return r;
  Held held(c->section);
  // A dictionary appears at most once per class, so one removal fully undoes one addition.
  if (findNode(c, dictionary)) return kAlreadyListed;
  auto* n = static_cast<ClassNode*>(heap_Alloc(c->record->heap, sizeof(ClassNode)));
  if (!n) return kOutOfMemory;
  n->dictionary = dictionary;
  if (first) {
    n->next = c->first;
    c->first = n;
  } else {
    ClassNode** tail = &c->first;
    while (*tail) tail = &(*tail)->next;
    n->next = nullptr;
    *tail = n;
  }
  // Raised only after the node is linked, so the error returns above leave the count unchanged.
  changeCount(d, 1);
  return 0;
}

QxResult edct_ClassRemoveDct(EdctHandle cls, EdctHandle dictionary) {
  return withUnlinked(cls, dictionary, [](DictionaryClass* c, Dictionary* d, ClassNode* n) {
    // Freeing the node first is fine, as d was already obtained from the handle.
    heap_Free(c->record->heap, n);
    changeCount(d, -1);
  });
}

QxResult edct_ClassGetDcts(EdctHandle cls, EdctHandle* handles, uint32_t* count) {
  DictionaryClass* c;
  QxResult r = checkHandle(cls, kEdctClassTag, &c);
  if (r != 0) return r;
  if (!count) return kNullPointer;
  Held held(c->section);
  uint32_t listed = 0;
  for (const ClassNode* n = c->first; n; n = n->next) ++listed;
  if (handles) {
    // *count holds the array's capacity on entry. If it is too small, neither the array nor *count
    // is changed; a null array only asks for the number.
    if (*count < listed) return kArrayTooSmall;
    uint32_t i = 0;
    for (const ClassNode* n = c->first; n; n = n->next) handles[i++] = n->dictionary;
  }
  *count = listed;
  return 0;
}

QxResult edct_ClassMoveDctToFront(EdctHandle cls, EdctHandle dictionary) {
  return withUnlinked(cls, dictionary, [](DictionaryClass* c, Dictionary*, ClassNode* n) {
    // Works for a dictionary already in front too: it is cut out and put back in the same place.
    n->next = c->first;
    c->first = n;
  });
}

QxResult edct_ClassLookup(EdctHandle cls, const char16_t* key, const EdctSelector* selector, EdctEntry** entries,
                          uint32_t* count, EdctHandle* dictionary) {
  DictionaryClass* c;
  QxResult r = checkHandle(cls, kEdctClassTag, &c);
  if (r != 0) return r;
  if (!key || !entries || !count || !dictionary) return kNullPointer;
  Held held(c->section);
  for (const ClassNode* n = c->first; n; n = n->next) {
    Dictionary* d;
    // A listed handle that no longer checks out ends the search with its error; it is not passed
    // over.
    if ((r = checkHandle(n->dictionary, kEdctDictionaryTag, &d)) != 0) return r;
    EdctEntry* found = nullptr;
    uint32_t foundCount = 0;
    {
      // The inner scope releases this dictionary's lock before the next one is tried, so only one
      // is held at a time.
      Held dictionaryHeld(d->section);
      r = dictLookup(d, key, selector, &found, &foundCount);
    }
    // Only a missing key moves the search on. If two dictionaries have the key, the earlier one
    // alone supplies the entries; other errors return with the outputs unchanged.
    if (r == kKeyNotFound) continue;
    if (r != 0) return r;
    *entries = found;
    *count = foundCount;
    *dictionary = n->dictionary;
    return 0;
  }
  *entries = nullptr;
  *count = 0;
  *dictionary = nullHandle();
  return kKeyNotFound;
}

}  // extern "C"
