// The segmenter's search: a free loop over the labels and the silence label,
// segment records shared by reference counts, and the labels of the best
// path at the stop.
#include <algorithm>
#include <cstring>
#include <vector>

#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/segmenter/segmenter_internal.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "runtime/qx_heap.h"

namespace segmenter {
namespace {

constexpr int32_t kSilenceBonusQuiet = 40, kSilenceBonus = 10;
constexpr uint8_t kQuietFlag = 0;

HeapHandle heapOf(const Segmenter* s) { return s->module.context.system->heap; }

int32_t stateScore(Segmenter* s, int16_t* cache, uint16_t state) {
  int16_t& cached = cache[state];
  if (cached == kScoreNotComputed) cached = s->scoreState(s->scorer, state);
  return cached;
}

// A failed post records 1, or 2 when memory ran out.
void post(Segmenter* s, uint8_t event, TosArg data, TosArg arg) {
  if (tos_PostEvent(&s->module.context, event, data, arg) == 0) return;
  tos_SetError(&s->module.context, s->module.context.system->outOfMemory ? kSegmenterErrorPostNoMemory
                                                                           : kSegmenterErrorPostFailed);
}

void failStep(Segmenter* s) {
  tos_SetError(&s->module.context, kSegmenterErrorStepFailed);
  s->step = &idle;
  post(s, kSegmenterEventStepFailed, 0, 0);
}

uint32_t best(const Segmenter* s) {
  uint32_t b = 0;
  for (uint32_t i = 1; i < entryCount(s); ++i) {
    if (s->entries[i].score < s->entries[b].score) b = i;
  }
  return b;
}

// One frame from the previous frame's scores: each label may be entered
// from the best label (at the label-change cost) or from silence (at the
// cost of leaving it), whichever is cheaper; silence is entered from the
// best label and stays; then silence takes its bonus and every entry its
// state's score. The frame's best becomes 0, so the scores stay small.
bool update(Segmenter* s, int16_t* cache, uint8_t flag) {
  LabelEntry* e = s->entries;
  const uint32_t n = s->labelCount, enterSilence = n, inSilence = n + 1;
  const uint32_t b = best(s);
  const int32_t fromBest = e[b].score + s->changeCost, fromSilence = e[inSilence].score + s->leaveSilenceCost;
  Segment* source = fromSilence < fromBest ? e[inSilence].segment : e[b].segment;
  const int32_t enter = std::min(fromBest, fromSilence);
  for (uint32_t i = 0; i < n; ++i) {
    if (enter >= e[i].score) continue;
    Segment* g = newSegment(s, source, uint16_t(i), uint32_t(s->frame));
    if (!g) return false;
    hold(s, e[i], g);
    e[i].score = int16_t(enter);
  }
  if (e[enterSilence].score < e[inSilence].score) {
    hold(s, e[inSilence], e[enterSilence].segment);
    e[inSilence].score = e[enterSilence].score;
  }
  // Silence is entered afresh every frame from the best label.
  if (b < n) {
    Segment* g = newSegment(s, e[b].segment, silenceLabel(s), uint32_t(s->frame));
    if (!g) return false;
    hold(s, e[enterSilence], g);
    e[enterSilence].score = int16_t(std::min(fromBest, s->limit));
  } else {
    hold(s, e[enterSilence], nullptr);
    e[enterSilence].score = int16_t(s->limit);
  }
  const int32_t bonus = flag == kQuietFlag ? kSilenceBonusQuiet : kSilenceBonus;
  int32_t lowest = INT32_MAX;
  for (uint32_t i = 0; i < entryCount(s); ++i) {
    const int32_t v = e[i].score + stateScore(s, cache, e[i].state) - (i >= n ? bonus : 0);
    e[i].score = int16_t(std::clamp(v, int32_t(INT16_MIN), s->limit));
    lowest = std::min<int32_t>(lowest, e[i].score);
  }
  for (uint32_t i = 0; i < entryCount(s); ++i) e[i].score = int16_t(std::min(e[i].score - lowest, s->limit));
  return true;
}

}  // namespace

void idle(TosModule*, void**, unsigned) {}

void freeBlocks(Segmenter* s) {
  if (s->entries) {
    for (uint32_t i = 0; i < entryCount(s); ++i) s->entries[i].segment = nullptr;
  }
  for (Block* b = s->blocks; b;) {
    Block* next = b->next;
    heap_Free(heapOf(s), b);
    b = next;
  }
  s->blocks = nullptr;
  s->spare = nullptr;
  s->live = 0;
}

bool newBlock(Segmenter* s) {
  auto* b = static_cast<Block*>(heap_Alloc(heapOf(s), sizeof(Block) + size_t(s->perBlock) * sizeof(Segment)));
  if (!b) {
    s->module.context.system->outOfMemory = 1;
    tos_SetError(&s->module.context, kSegmenterErrorOutOfMemory);
    return false;
  }
  b->next = s->blocks;
  s->blocks = b;
  for (uint32_t i = 0; i < s->perBlock; ++i) {
    b->records[i].previous = s->spare;
    s->spare = &b->records[i];
  }
  return true;
}

Segment* newSegment(Segmenter* s, Segment* previous, uint16_t label, uint32_t start) {
  if (!s->spare && !newBlock(s)) return nullptr;
  Segment* g = s->spare;
  s->spare = g->previous;
  *g = Segment{previous, label, 0, start};
  addRef(previous);
  ++s->live;
  return g;
}

void addRef(Segment* g) {
  if (g) ++g->refs;
}

// A segment no longer referred to goes back to the free records, and with
// it the chain of earlier segments that only it held.
void release(Segmenter* s, Segment* g) {
  while (g && --g->refs == 0) {
    Segment* previous = g->previous;
    g->previous = s->spare;
    s->spare = g;
    --s->live;
    g = previous;
  }
}

void hold(Segmenter* s, LabelEntry& entry, Segment* g) {
  addRef(g);
  release(s, entry.segment);
  entry.segment = g;
}

bool reset(Segmenter* s) {
  if (!s->entries || !s->scorer || !s->scoreState || !s->frameStart) return false;
  freeBlocks(s);
  for (uint32_t i = 0; i < entryCount(s); ++i) s->entries[i].score = int16_t(s->limit);
  s->frame = -1;
  Segment* root = newSegment(s, nullptr, silenceLabel(s), 0);
  if (!root) return false;
  LabelEntry& silence = s->entries[s->labelCount + 1];
  hold(s, silence, root);
  silence.score = 0;
  return true;
}

void frameStep(TosModule* module, void** inputs, unsigned) {
  Segmenter* s = of(module);
  const auto* features = static_cast<const uint8_t*>(inputs[0]);
  if (!features) return;
  const uint8_t flag = inputs[1] ? *static_cast<const uint8_t*>(inputs[1]) : 1;
  uint32_t states = 0;
  int16_t* cache = asrspill_ScorerScoreCache(s->scorer, &states);
  if (!cache || s->highestState >= states) return failStep(s);
  std::fill(cache, cache + states, int16_t(kScoreNotComputed));
  s->frame += 1;
  s->frameStart(s->scorer, cache, features, 1, 0, uint32_t(s->frame));
  if (!update(s, cache, flag)) return failStep(s);
  if (s->maxFrames && uint32_t(s->frame) + 1 > s->maxFrames) {
    s->step = &idle;
    post(s, kSegmenterEventTooLong, TosArg(s->frame + 1), 0);
  }
}

bool resultStep(Segmenter* s) {
  if (!s->entries) return true;
  // The best path's segments, last first, with the frame each one ends at.
  struct Piece {
    uint16_t label;
    uint32_t frames;
  };
  std::vector<Piece> pieces;
  uint32_t end = uint32_t(s->frame + 1);
  for (const Segment* g = s->entries[best(s)].segment; g; g = g->previous) {
    const uint32_t start = std::min(g->start, end);
    pieces.push_back({g->label, end - start});
    end = start;
  }
  // From the end: a silence of 10 frames or more is kept, as one pause
  // label, and counts its frames; a shorter one is dropped together with
  // the label segments between it and the last kept silence passed (or the
  // end). A label segment of d frames gives min((d + 1) / 2, 6) copies of
  // its state. The labels are gathered last first and turned round.
  int32_t silenceFrames = 0;
  std::vector<uint16_t> labels;
  size_t kept = 0;  // labels up to the last kept silence passed
  for (const Piece& p : pieces) {
    if (p.label != silenceLabel(s)) {
      const uint32_t copies = std::min<uint32_t>((p.frames + 1) / 2, kSegmenterMaxCopies);
      labels.insert(labels.end(), copies, s->entries[p.label].state);
    } else if (p.frames < kSegmenterMinSilence) {
      labels.resize(kept);
    } else {
      silenceFrames += int32_t(p.frames);
      labels.push_back(s->pauseLabel);
      kept = labels.size();
    }
  }
  std::reverse(labels.begin(), labels.end());
  auto* out = static_cast<SegmenterLabels*>(
      heap_Alloc(heapOf(s), sizeof(SegmenterLabels) + labels.size() * sizeof(uint16_t)));
  if (!out) {
    s->module.context.system->outOfMemory = 1;
    tos_SetError(&s->module.context, kSegmenterErrorOutOfMemory);
    return false;
  }
  out->silenceFrames = silenceFrames;
  out->count = uint32_t(labels.size());
  if (!labels.empty()) std::memcpy(out->labels, labels.data(), labels.size() * sizeof(uint16_t));
  post(s, kSegmenterEventLabels, reinterpret_cast<TosArg>(out), 1);
  heap_Free(heapOf(s), out);
  return true;
}

}  // namespace segmenter
