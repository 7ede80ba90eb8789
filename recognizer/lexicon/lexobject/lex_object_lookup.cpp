// LexObject: pronunciation queries through the chain.
#include "recognizer/lexicon/lexobject/lex_object_parts.h"
#include "recognizer/lexicon/transcription/qxs_transcription.h"
#include "runtime/qx_heap.h"

using lexobject::self;

namespace {

constexpr uint32_t kQueueSize = 5;
constexpr uint32_t kCheckedKinds = kTrecSpeechUnits | kTrecUserWords;
// These are the low 13 bits of the speech-unit conversion's 0x81F03491 and 0x81F03492: 0x3491 less
// 0x2000 is 0x1491.
constexpr uint32_t kMalformedNumber = 0x1491;
constexpr uint32_t kUnknownSymbolNumber = 0x1492;

// Counts bytes without the terminator, so a word of three UTF-16 units gives 6. The word must be
// non-null and end in a zero unit.
uint32_t wordBytes(const char16_t* word) {
  uint32_t n = 0;
  while (word[n]) ++n;
  return n * 2;
}

}  // namespace

extern "C" {

// Wraps the word in a text record, runs it through the chain and turns the queued records into the
// public array. The outputs are cleared first, so a failure before the answer is built leaves null
// and 0.
QxResult LexObject_GetPronunciations(void* object, const char16_t* word, uint32_t typeMask,
                                     PublicTranscription** array, uint32_t* count) {
  LexObject* s = self(object);
  *array = nullptr;
  *count = 0;
  TranscriptionRecord request;
  if (trec_Copy(&request, s->heap, word, wordBytes(word), kTrecText, kTrecLexiconRequest) != 0)
    return qx::result(lexobject::kOutOfMemory);
  QxResult r;
  PtrQueue queue;
  r = PtrQueue_Con(&queue, kQueueSize, kQueueSize);
  if (r == 0) {
    r = lex::lookup(s->head, &request, QxsTranscription_KindMask(typeMask), &queue);
    if (r == 0)
      r = qxs::answer(&queue, s->language->languageCode, s->language->languageName, s->dataVersion,
                      qx::result(lexobject::kOutOfMemory), array, count);
    lex::freeRecords(&queue);
    const QxResult t = PtrQueue_Term(&queue);
    // The first failure is the one reported; the queue's own result counts only when all before it
    // succeeded.
    if (r == 0) r = t;
  }
  trec_Clear(&request, s->heap);
  return r;
}

// The array leads back to the object that holds it, and that object is deleted whole. When none is
// found the call succeeds without doing anything.
QxResult LexObject_FreePronunciations(void*, PublicTranscription* array) {
  QxsTranscription* t = QxsTranscription_FromArray(array);
  return t ? HeapObject__Delete(t) : 0;
}

QxResult LexObject_CheckWord(void* object, const PublicTranscription* transcription, uint32_t* status) {
  LexObject* s = self(object);
  TranscriptionRecord request;
  QxResult r = trec_RefFromPublic(&request, s->heap, transcription, kTrecLexiconRequest);
  if (r != 0) return r;
  PtrQueue queue;
  r = PtrQueue_Con(&queue, kQueueSize, kQueueSize);
  if (r != 0) return r;
  // A failed lookup is an answer here, not an error: it is translated into the status, while the
  // return value reports only trouble with the request or the queue. The records found are
  // discarded.
  const QxResult found = lex::lookup(s->head, &request, kCheckedKinds, &queue);
  if (found == 0) *status = kLexWordOk;
  else if (qx::resultNumber(found) == kUnknownSymbolNumber) *status = kLexWordUnknownSymbol;
  else if (qx::resultNumber(found) == kMalformedNumber) *status = kLexWordMalformed;
  else *status = kLexWordRefused;
  lex::freeRecords(&queue);
  trec_Clear(&request, s->heap);
  return PtrQueue_Term(&queue);
}

QxResult LexObject_Lookup(void* object, TranscriptionRecord* request, uint32_t kindMask, void* queue) {
  return lex::lookup(self(object)->head, request, kindMask, queue);
}

}  // extern "C"
