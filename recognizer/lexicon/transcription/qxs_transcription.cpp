// QxsTranscription: public arrays over transcription records.
#include "recognizer/lexicon/transcription/qxs_transcription.h"

#include <cstring>

#include "recognizer/framework/ptr_containers.h"
#include "runtime/qx_heap.h"

namespace {

// Turns a queue of transcription records into an array of public elements and later frees both.
// The answer function allocates the owner object on the queue's heap, lets the constructor fill
// one block with elements that point into the records' bytes, and hands out just the array and its
// count. A word stored in front of the array leads from that address back to the owner. The
// records change hands at the end of construction, so a failed one frees its own block and leaves
// the queue intact, while Term frees the records before the block.
QxsTranscription* self(void* object) { return static_cast<QxsTranscription*>(object); }

constexpr size_t kBackWordBytes = sizeof(void*);
// The elements start one back word into the block, so that offset must satisfy their alignment.
static_assert(alignof(PublicTranscription) <= kBackWordBytes);

// The pointers begin where the last element ends, so array and count must both be set before this
// is called.
TranscriptionRecord** recordsOf(QxsTranscription* s) {
  return reinterpret_cast<TranscriptionRecord**>(s->array + s->count);
}

// A heap copy of a NUL-terminated text, or null for none; false when out of memory.
bool copyName(HeapHandle heap, const char* name, const char** out) {
  *out = nullptr;
  if (!name) return true;
  const size_t n = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(heap_Alloc(heap, n));
  if (!copy) return false;
  std::memcpy(copy, name, n);
  *out = copy;
  return true;
}

// Frees the elements' names and the block.
void releaseBlock(QxsTranscription* s) {
  HeapHandle heap = ooc::heapOf(s);
  for (uint32_t i = 0; i < s->count; ++i) {
    heap_Free(heap, const_cast<char*>(s->array[i].modelName));
    heap_Free(heap, const_cast<char*>(s->array[i].engineName));
  }
  // The heap knows the block by the address of its back word, not by the array handed to callers.
  heap_Free(heap, reinterpret_cast<unsigned char*>(s->array) - kBackWordBytes);
  // A Term that runs after a failed construction then finds nothing left to free.
  s->array = nullptr;
  s->count = 0;
}

}  // namespace

extern "C" {

OOC_PLAIN_CLASS(QxsTranscription, QxsTranscription_Term)

QxResult QxsTranscription_Con(void* object, void* queue, const char16_t* languageCode, const char* modelName,
                              const char* engineName) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  OOC_INSTALL_PLAIN_CLASS(object, QxsTranscription, QxsTranscription_Term);
  QxsTranscription* s = self(object);
  // Set before the early returns below, so that Term can run on an object without a block.
  s->array = nullptr;
  s->count = 0;
  s->recordsOwned = 0;
  const uint32_t count = PtrQueue_GetCount(queue);
  if (count == 0) return 0;
  const size_t bytes = kBackWordBytes + count * (sizeof(PublicTranscription) + sizeof(TranscriptionRecord*));
  // Zero-filled, so if a name copy fails midway, releaseBlock meets null names in the elements not
  // yet reached.
  auto* block = static_cast<unsigned char*>(heap_Calloc(ooc::heapOf(object), 1, bytes));
  if (!block) return qx::result(0x8000200A);
  std::memcpy(block, &s, sizeof s);
  s->array = reinterpret_cast<PublicTranscription*>(block + kBackWordBytes);
  s->count = count;
  char16_t language[4] = {0, 0, 0, 0};
  // At most three units are copied and the fourth stays NUL; a null code gives an empty language.
  for (int i = 0; languageCode && i < 3 && languageCode[i]; ++i) language[i] = languageCode[i];
  // Every element is made before any record leaves the queue, so that a
  // failure leaves the queue as it was.
  for (uint32_t i = 0; i < count; ++i) {
    auto* record = static_cast<TranscriptionRecord*>(PtrQueue_GetAt(queue, i));
    PublicTranscription& e = s->array[i];
    e.type = QxsTranscription_TypeFromKind(record->kind);
    e.data = record->data;
    e.size = trec::byteCount(record);
    std::memcpy(e.language, language, sizeof language);
    e.pos = -1;
    recordsOf(s)[i] = record;
    const bool withModel = record->kind == kTrecUserWords || record->kind == kTrecSpeechUnits;
    if (!copyName(ooc::heapOf(object), withModel ? modelName : nullptr, &e.modelName) ||
        !copyName(ooc::heapOf(object), record->kind == kTrecUserWords ? engineName : nullptr, &e.engineName)) {
      releaseBlock(s);
      return qx::result(0x8000200A);
    }
  }
  // Nothing can fail after the loop above, so emptying the queue and taking ownership happen
  // together.
  for (uint32_t i = 0; i < count; ++i) PtrQueue_Pop(queue);
  s->recordsOwned = 1;
  return 0;
}

QxResult QxsTranscription_Term(void* object) {
  QxsTranscription* s = self(object);
  if (s->array) {
    if (s->recordsOwned) {
      // The record pointers lie inside the block, so the records have to go first.
      for (uint32_t i = 0; i < s->count; ++i) trec_Free(recordsOf(s)[i], ooc::heapOf(object));
    }
    releaseBlock(s);
  }
  return HeapObject_Term(object);
}

QxsTranscription* QxsTranscription_FromArray(const PublicTranscription* array) {
  if (!array) return nullptr;
  QxsTranscription* owner;
  // Valid just for an address the constructor stored in array, and while that block exists.
  std::memcpy(&owner, reinterpret_cast<const unsigned char*>(array) - kBackWordBytes, sizeof owner);
  return owner;
}

uint32_t QxsTranscription_TypeFromKind(uint32_t kind) {
  switch (kind) {
    case kTrecPhonemes: return 1;
    case kTrecUserWords: return 2;
    case kTrecText: return 4;
    case kTrecSpeechUnits: return 8;
    default: return 0;
  }
}

uint32_t QxsTranscription_KindMask(uint32_t typeMask) {
  // Each bit is translated by itself and unknown bits are dropped: mask 10 (2 and 8) gives 4 and
  // 2, that is 6.
  return (typeMask & 1 ? uint32_t(kTrecPhonemes) : 0) | (typeMask & 2 ? uint32_t(kTrecUserWords) : 0) |
         (typeMask & 4 ? uint32_t(kTrecText) : 0) | (typeMask & 8 ? uint32_t(kTrecSpeechUnits) : 0);
}

}  // extern "C"

namespace qxs {

QxResult answer(void* queue, const char16_t* languageCode, const char* modelName, const char* engineName,
                QxResult noMemory, PublicTranscription** array, uint32_t* count) {
  auto* t = static_cast<QxsTranscription*>(HeapObject__Alloc(ooc::heapOf(queue), sizeof(QxsTranscription)));
  if (!t) return noMemory;
  QxResult r = QxsTranscription_Con(t, queue, languageCode, modelName, engineName);
  // The outputs are not written on this path. After a failure recordsOwned is still 0, so deleting
  // the object does not touch the queued records.
  if (r != 0 || t->count == 0) {
    const QxResult d = HeapObject__Delete(t);
    return r != 0 ? r : d;
  }
  *array = t->array;
  *count = t->count;
  return 0;
}

}  // namespace qxs
