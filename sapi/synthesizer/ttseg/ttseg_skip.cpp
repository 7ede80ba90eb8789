// The skip filter and the skip markers. The filter counts the sentences and
// type-512 markers of every run; during a speak from position it is handed
// each sentence's markers in batches and tells where speech resumes. The
// sentence then gets an opening skip marker at its start and, when speech
// resumes inside it, a closing one after the resume point.
#include <cstring>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/common/msg_helpers.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"

namespace ttseg {

namespace {

constexpr uint32_t kBatchRecords = 100;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

TtsegOutMarker* batchBuffer(Object* o) {
  return static_cast<TtsegOutMarker*>(heap_Alloc(o->record->heap, kBatchRecords * sizeof(TtsegOutMarker)));
}

// Room for one more record in block 18; false when it cannot grow.
bool roomForOne(MessageObject* m, uint32_t used) {
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  if (msg_GetpBlock(m, kMarkerTag, &block, &capacity) != 0) return false;
  if (used < capacity) return true;
  return uint32_t(capacity) + 1 <= 0xFFFF && msg_ReallocBlock(m, kMarkerTag, capacity + 1u) == 0;
}

bool insertAt(MessageObject* m, uint32_t index, const TtsegOutMarker& record) {
  uint32_t used = 0;
  markersOf(m, &used);
  if (!roomForOne(m, used)) return false;
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  msg_GetpBlock(m, kMarkerTag, &block, &capacity);
  auto* list = static_cast<TtsegOutMarker*>(block->data);
  std::memmove(list + index + 1, list + index, (used - index) * sizeof *list);
  list[index] = record;
  block->used = uint16_t(used + 1);
  return true;
}

TtsegOutMarker skipMarker(const TtsegOutMarker& at, bool opens) {
  return TtsegOutMarker{kTtsegMarkerSkip, at.textPos, 0, at.outPos, 0, skipValue(opens)};
}

// An opening marker at the start of the sentence: before the first record
// whose output position lies beyond the first record's.
bool openAtStart(MessageObject* m) {
  uint32_t used = 0;
  TtsegOutMarker* list = markersOf(m, &used);
  uint32_t i = 0;
  while (i < used && list[i].outPos <= list[0].outPos) ++i;
  return insertAt(m, i, skipMarker(list[0], true));
}

// A closing marker after the run of records that share record r's output
// position.
void closeAfter(MessageObject* m, uint32_t r) {
  uint32_t used = 0;
  TtsegOutMarker* list = markersOf(m, &used);
  const TtsegOutMarker at = list[r];
  uint32_t i = r;
  while (i < used && list[i].outPos == at.outPos) ++i;
  insertAt(m, i, skipMarker(at, false));
}

}  // namespace

}  // namespace ttseg

using namespace ttseg;

QxResult ttseg_SkipFilter(Object* o, uint32_t lastBatch, TtsegOutMarker** markers, uint32_t* count,
                          uint32_t* resume, uint32_t* done) {
  SpeakFromPositionState& s = o->skip;
  *resume = 0;
  *done = 0;
  if (!*markers) {
    ++s.sentences;
    o->last.firstPiece = 1;
    if (!s.active) return 0;
    if (!(*markers = batchBuffer(o))) return qx::result(kNoMemory);
    *count = kBatchRecords;
    return 0;
  }
  TtsegOutMarker* batch = *markers;
  const uint32_t n = *count < kBatchRecords ? *count : kBatchRecords;
  o->previousTextLengthSum = o->textLengthSum;
  if (n > 0) o->textLengthSum += batch[0].textLen;
  for (uint32_t i = 0; i < n; ++i) s.markers512 += batch[i].type == kMarker512;
  if (s.active) {
    if (s.unit == kTtsegBy512) {
      if (s.markers512 >= s.target512) {
        *done = kAllOnes;
        s.active = 0;
      }
    } else if (s.sentences >= s.targetSentence) {
      if (s.unit == kTtsegBySentence) {
        *done = kAllOnes;
        s.active = 0;
      } else {
        for (uint32_t i = 0; i < n; ++i) {
          if (batch[i].type == kTtsegMarkerBookmark && batch[i].value == s.count) {
            *resume = i;
            *done = kAllOnes;
            s.active = 0;
            break;
          }
        }
      }
    }
  }
  // The batch's buffer goes with the batch; the next batch gets a fresh one.
  heap_Free(o->record->heap, batch);
  *markers = nullptr;
  *count = 0;
  if (!lastBatch) {
    if (!(*markers = batchBuffer(o))) return qx::result(kNoMemory);
    *count = kBatchRecords;
  }
  return 0;
}

void ttseg_ApplySkipMarkers(Object* o) {
  MessageObject* m = o->sentence;
  uint32_t used = 0;
  markersOf(m, &used);
  TtsegOutMarker* buffer = nullptr;
  uint32_t capacity = used, resume = 0, done = 0;
  o->skipFilter(o, used == 0, &buffer, &capacity, &resume, &done);
  if (!buffer) {
    // Not skipping: the type-512 markers still count, so that a later speak
    // from position can go back by them from where this speak ended.
    const TtsegOutMarker* list = markersOf(m, &used);
    for (uint32_t i = 0; i < used; ++i) o->skip.markers512 += list[i].type == kMarker512;
    return;
  }
  // Every batch goes to the filter (it counts their markers); the first one
  // that reaches the target gives the resume point.
  bool reached = false;
  uint32_t resumeAt = 0;
  for (uint32_t start = 0; buffer;) {
    uint32_t records = 0;
    const TtsegOutMarker* list = markersOf(m, &records);
    const uint32_t k = records - start < capacity ? records - start : capacity;
    std::memcpy(buffer, list + start, k * sizeof *list);
    const bool last = start + k >= records;
    uint32_t batch = k;
    o->skipFilter(o, last, &buffer, &batch, &resume, &done);
    capacity = batch;
    if (!reached && done) {
      reached = true;
      resumeAt = start + (resume < k ? resume : 0);
    }
    start += k;
    if (last || capacity == 0) break;
  }
  heap_Free(o->record->heap, buffer);
  uint32_t records = 0;
  TtsegOutMarker* list = markersOf(m, &records);
  if (!list || records == 0) return;
  if (!reached) {
    // Nothing of the sentence is heard; should block 18 be full to the
    // brim, its content goes instead.
    if (!openAtStart(m)) tts::msg_ResetContent(m, o->record->heap);
    return;
  }
  if (list[resumeAt].textPos == list[0].textPos) return;
  const TtsegOutMarker at = list[resumeAt];
  if (!openAtStart(m)) return;
  list = markersOf(m, &records);
  // The record moved one place when the opening marker went before it.
  uint32_t r = resumeAt;
  while (r < records && !(list[r].type == at.type && list[r].outPos == at.outPos && list[r].textPos == at.textPos &&
                          list[r].value == at.value))
    ++r;
  if (r < records) closeAfter(m, r);
}

void ttseg_AddTextLengthSum(Object* o, TtsegOutMarker* markers, uint32_t count) {
  for (uint32_t i = 0; markers && i < count; ++i) {
    if (timedMarker(markers[i].type)) markers[i].textPos += o->textLengthSum;
  }
}
