// The mode-3 record table: in a first pass every batch frame start appends
// the scores the previous frame computed; in a second pass over the same
// frames (replay on) a frame's record fills the score cache, so those states
// are not scored again.
#include <algorithm>

#include "recognizer/engine/scorer/scorer_arith.h"
#include "recognizer/engine/scorer/scorer_internal.h"
#include "runtime/qx_heap.h"

namespace scorer {

namespace {

constexpr uint32_t kReplayOff = 0xFFFFFFFF;
constexpr uint32_t kRecordHead = 3;  // frame, bias, count

void clearRecords(AsrScorer* s) {
  std::fill_n(s->records, s->recordUnits, kRecordEnd);
  s->recordPosition = 0;
}

// The record at `at` and its score count; false at the table's end.
bool recordAt(const AsrScorer* s, uint32_t at, int16_t* frame, uint32_t* count) {
  if (at + kRecordHead > s->recordUnits || s->records[at] == kRecordEnd) return false;
  *frame = int16_t(s->records[at]);
  *count = uint16_t(s->records[at + 2]);
  return *count <= (s->recordUnits - at - kRecordHead) / 2;
}

// A record names states in 16 bits; states beyond them are scored again.
uint32_t recordableStates(const AsrScorer* s) { return std::min<uint32_t>(s->stateCount, 0x10000); }

void appendPreviousFrame(AsrScorer* s) {
  const uint32_t states = recordableStates(s);
  uint32_t count = 0;
  for (uint32_t st = 0; st < states; ++st) count += s->scoreCache[st] != kNotComputed;
  const uint64_t need = kRecordHead + 2ull * count;
  if (count > 0x7FFF || s->recordPosition + need > s->recordUnits) {
    s->recordPosition = s->recordUnits;  // full: nothing more is recorded for this pass
    return;
  }
  uint16_t* r = s->records + s->recordPosition;
  *r++ = uint16_t(s->previousFrame);
  *r++ = uint16_t(s->previousBias);
  *r++ = uint16_t(count);
  for (uint32_t st = 0; st < states; ++st) {
    if (s->scoreCache[st] == kNotComputed) continue;
    *r++ = uint16_t(st);
    *r++ = uint16_t(s->scoreCache[st]);
  }
  s->recordPosition += uint32_t(need);
}

bool replayFrame(AsrScorer* s, uint32_t frame, int16_t bias) {
  const int16_t wanted = int16_t(frame + s->frameOffset);
  int16_t at;
  uint32_t count;
  while (recordAt(s, s->recordPosition, &at, &count) && at < wanted) s->recordPosition += kRecordHead + 2 * count;
  if (!recordAt(s, s->recordPosition, &at, &count) || at != wanted) return false;
  const uint16_t* r = s->records + s->recordPosition;
  const int16_t recordedBias = int16_t(r[1]);
  std::fill_n(s->scoreCache, s->stateCount, kNotComputed);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t state = r[kRecordHead + 2 * i];
    if (state < s->stateCount)
      s->scoreCache[state] = saturate16(int32_t(int16_t(r[kRecordHead + 2 * i + 1])) + recordedBias - bias);
  }
  s->recordPosition += kRecordHead + 2 * count;
  return true;
}

}  // namespace

bool sizeRecordTable(AsrScorer* s, uint32_t bytes) {
  const uint32_t units = bytes / 2;
  if (s->records && units == s->recordUnits) return true;
  if (s->records) heap_Free(heapOf(s), s->records);
  s->records = nullptr;
  s->recordUnits = s->recordPosition = 0;
  s->recording = false;
  if (units == 0) return true;
  s->records = static_cast<uint16_t*>(heap_Alloc(heapOf(s), uint64_t(units) * 2));
  if (!s->records) {
    setOutOfMemory(s);
    return false;
  }
  s->recordUnits = units;
  clearRecords(s);
  return true;
}

void setReplay(AsrScorer* s, uint32_t frameOffset) {
  s->replay = frameOffset != kReplayOff;
  s->frameOffset = s->replay ? frameOffset : 0;
  s->recordPosition = 0;
  s->recording = false;
}

bool recordOrReplay(AsrScorer* s, uint32_t frame, int16_t bias) {
  if (!s->records) return false;
  if (s->replay) return replayFrame(s, frame, bias);
  // Only a pass without replay that starts at frame 0 records, and it records
  // afresh, so a replay never meets the records of an earlier utterance.
  if (frame == 0) {
    clearRecords(s);
    s->recording = true;
  } else if (s->recording) {
    appendPreviousFrame(s);
  }
  s->previousFrame = frame;
  s->previousBias = bias;
  return false;
}

}  // namespace scorer
