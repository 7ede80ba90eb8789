#pragma once
// QxsTranscription: the owner of an array of PublicTranscription elements
// built from transcription records, the form in which the lexicon hands
// pronunciations to callers. The elements live in one heap block: a word
// pointing back to the object, the elements, then one record pointer per
// element. Element data points into the records, which the object takes
// over; the model and engine names are the elements' own copies. A caller
// gives the whole array back by its address (QxsTranscription_FromArray).
#include "recognizer/framework/ooc_object.h"
#include "recognizer/lexicon/transcription/trec.h"

extern "C" {

typedef struct QxsTranscription {
  HeapObject heapObject;
  PublicTranscription* array;  // the first element, null when empty
  uint32_t count;
  uint32_t recordsOwned;  // 1 once the records were taken over
} QxsTranscription;

// Takes every record of the queue (a PtrQueue of heap-allocated
// TranscriptionRecords, popped from the front): type from the kind, data
// and byte count of the record, the first three characters of the language
// code, the model name for types 2 and 8, the engine name for type 2, POS
// -1. Out of memory 0x8000200A, with every record left in the queue.
QxResult QxsTranscription_Con(void* object, void* queue, const char16_t* languageCode, const char* modelName,
                              const char* engineName);
QxResult QxsTranscription_Term(void* object);
// The object that owns an array, or null for a null array.
QxsTranscription* QxsTranscription_FromArray(const PublicTranscription* array);
// The kinds of a mask of public types: 1 -> 1, 2 -> 4, 4 -> 8, 8 -> 2.
uint32_t QxsTranscription_KindMask(uint32_t typeMask);
// The public type of a record kind, 0 for a kind without one.
uint32_t QxsTranscription_TypeFromKind(uint32_t kind);
const ClassDescriptor* QxsTranscription_GetClass(void);

}  // extern "C"

namespace qxs {

// A QxsTranscription over the queue's records, handed out as its array and
// count; when the queue holds none the object is deleted at once and
// nothing is handed out. `noMemory` when the object cannot be allocated;
// the construction's own failure as it is (the records stay queued).
QxResult answer(void* queue, const char16_t* languageCode, const char* modelName, const char* engineName,
                QxResult noMemory, PublicTranscription** array, uint32_t* count);

}  // namespace qxs
