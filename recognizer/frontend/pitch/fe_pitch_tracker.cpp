// The pitch tracker: dynamic programming over the candidate records of a
// short window, traced back after the look-ahead, then smoothed into the
// two output bytes.
#include <algorithm>
#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/graph/fe_module.h"
#include "recognizer/frontend/pitch/fe_pitch.h"

namespace {

// Reset and start both clear the tracker. Flush only notes that frames are still owed; process()
// then delivers them one per call while no input arrives.
enum : uint8_t { kMsgReset = 1, kMsgStart = 2, kMsgFlush = 3 };

// At a change of 3200 or -3200 the second output byte is 228 or 28, and 128 stands for no change,
// so values from emit() stay clear of that byte's own limits.
constexpr int32_t kChangeLimit = 3200;

FePitchTracker* self(TosModule* m) { return reinterpret_cast<FePitchTracker*>(m); }

// The window keeps its old records. With seen at zero take() starts new paths without reading an
// earlier slot, and with run at zero emit() takes the first value unsmoothed.
void reset(FePitchTracker* t) {
  t->seen = t->emitted = 0;
  t->smoothed = t->previousSmoothed = t->previousDifference = 0;
  t->run = 0;
  t->flushRequested = 0;
}

int init(TosModule* m) {
  FePitchTracker* t = self(m);
  const TosContext* c = &m->context;
  const int32_t window = tos_GetParam(c, 1, 20), lookAhead = tos_GetParam(c, 2, 10);
  t->transitionWeight = tos_GetParam(c, 3, 0);
  t->ratioCost = static_cast<const uint16_t*>(tos_GetParamPtr(c, 4, nullptr));
  // transition() limits its index to 7, so the table has to hold eight entries.
  t->ratioCosts = t->ratioCost ? 8 : 0;
  t->rateConstant = tos_GetParam(c, 5, 0);
  // The look-ahead must stay below the window: the ring reuses a slot after window frames, and
  // traced() has to find the frame being emitted still in it.
  if (window < 1 || window > kFePitchMaxWindow || lookAhead < 0 || lookAhead >= window) {
    tos_SetError(c, kTosErrorMissingTable);
    return 1;
  }
  t->window = static_cast<uint16_t>(window);
  t->lookAhead = static_cast<uint16_t>(lookAhead);
  m->outputs[0].out.frameBytes = 2;
  // The candidate records are sized by the candidate module's slots.
  const TosContext candidates{c->system, kFeOptionalFirst};
  const int32_t slots = std::clamp(tos_GetParam(&candidates, 9, 20), 1, int32_t{kFePitchMaxSlots});
  t->maxCandidates = static_cast<uint16_t>(slots - 1);
  // Two header words, slots - 1 lags and slots costs, two bytes each: 20 slots give 82 bytes, with
  // the last cost in word 40.
  m->inputs[0].in.frameBytes = static_cast<uint16_t>(4 * slots + 2);
  reset(t);
  return 0;
}

// The transition cost between two voiced lags: the rounded ratio's cost.
int64_t transition(const FePitchTracker* t, uint16_t a, uint16_t b) {
  // Entering, leaving or staying in the unvoiced state adds no transition cost, so there only the
  // entries' own costs decide.
  if (a == 0 || b == 0 || !t->ratioCost) return 0;
  const uint32_t hi = std::max(a, b), lo = std::min(a, b);
  // The ratio is rounded to the nearest whole number: lags 150 and 100 give 400 / 200 = 2, lags
  // 140 and 100 give 380 / 200 = 1. Since hi is at least lo, k starts at 1.
  const uint32_t k = std::min<uint32_t>((2u * hi + lo) / (2u * lo), t->ratioCosts - 1u);
  return int64_t{t->transitionWeight} * t->ratioCost[k] >> 14;
}

// Takes one candidate record into the window and extends every path.
void take(FePitchTracker* t, const uint16_t* record, uint32_t maxEntries) {
  const uint32_t slot = t->seen % t->window;
  // The count word includes the unvoiced entry, so both 0 and 1 leave no voiced candidate.
  const uint32_t candidates = std::min<uint32_t>(record[0] ? record[0] - 1u : 0u, maxEntries);
  uint16_t& n = t->counts[slot];
  n = static_cast<uint16_t>(candidates + 1);
  // Entry 0 is unvoiced (lag 0) with its cost; then the voiced candidates.
  t->lags[slot][0] = 0;
  int64_t own[kFePitchMaxSlots];
  own[0] = record[2 + candidates];
  for (uint32_t k = 0; k < candidates; ++k) {
    t->lags[slot][k + 1] = record[2 + k];
    own[k + 1] = static_cast<int16_t>(record[3 + candidates + k]);
  }
  if (t->seen == 0) {
    for (uint32_t k = 0; k < n; ++k) {
      t->costs[slot][k] = own[k];
      t->back[slot][k] = 0;
    }
  } else {
    const uint32_t prev = (t->seen - 1) % t->window;
    for (uint32_t k = 0; k < n; ++k) {
      int64_t best = INT64_MAX;
      uint8_t from = 0;
      for (uint32_t p = 0; p < t->counts[prev]; ++p) {
        const int64_t c = t->costs[prev][p] + transition(t, t->lags[prev][p], t->lags[slot][k]);
        // The strict comparison keeps the lowest index on a tie, which favours the unvoiced entry
        // 0.
        if (c < best) {
          best = c;
          from = static_cast<uint8_t>(p);
        }
      }
      t->costs[slot][k] = best + own[k];
      t->back[slot][k] = from;
    }
  }
  ++t->seen;
}

// The lag chosen for frame `frame` on the best path through the newest one.
uint16_t traced(const FePitchTracker* t, uint32_t frame) {
  // Needs at least one record taken, and a frame that is still inside the window.
  uint32_t f = t->seen - 1;
  uint32_t slot = f % t->window;
  uint32_t k = 0;
  for (uint32_t j = 1; j < t->counts[slot]; ++j)
    if (t->costs[slot][j] < t->costs[slot][k]) k = j;
  // Each back entry names the predecessor's index in the slot before, so k must be replaced before
  // the slot moves back.
  while (f > frame) {
    k = t->back[slot][k];
    --f;
    slot = f % t->window;
  }
  return t->lags[slot][k];
}

void emit(FePitchTracker* t, uint8_t* out) {
  const uint16_t lag = traced(t, t->emitted);
  // The rate divided by the lag, in 64ths; an unvoiced frame gives 0, which also ends the run
  // below.
  const int32_t value = lag ? static_cast<int32_t>(int64_t{t->rateConstant} * 64 / lag) : 0;
  // Within 0.6 to 1.9 times the smoothed value the run goes on and the new
  // value is averaged in with a weight that falls as the run grows.
  const int64_t s = t->smoothed;
  // With s = 100, run = 1 and value = 120 the test passes and the result is (100 * 2 + 120 * 8) /
  // 10 = 116.
  if (t->run > 0 && s > 0 && int64_t{value} * 10 >= s * 6 && int64_t{value} * 10 <= s * 19) {
    static constexpr int32_t kOldWeight[] = {2, 4, 6, 7};  // tenths
    const int32_t w = kOldWeight[std::min<uint32_t>(t->run, 4) - 1];
    t->smoothed = static_cast<int32_t>((s * w + int64_t{value} * (10 - w)) / 10);
    ++t->run;
  } else {
    t->smoothed = value;
    t->run = 1;
  }
  const int32_t difference = t->smoothed - t->previousSmoothed;
  // This is the change of the slope, not the slope itself: a value rising by the same step each
  // frame gives 0.
  const int32_t change = std::clamp(difference - t->previousDifference, -kChangeLimit, kChangeLimit);
  t->previousDifference = difference;
  t->previousSmoothed = t->smoothed;
  fe_PitchBytes(t->smoothed, change, out);
  ++t->emitted;
}

void process(TosModule* m, void** inputs, unsigned) {
  FePitchTracker* t = self(m);
  if (inputs[0]) {
    take(t, static_cast<const uint16_t*>(inputs[0]), t->maxCandidates);
    // With a look-ahead of 10 the eleventh record releases frame 0, and later records release one
    // frame each.
    if (t->seen <= t->lookAhead) return;
  } else if (!t->flushRequested || t->emitted >= t->seen) {
    return;
  }
  auto* out = static_cast<uint8_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  emit(t, out);
  if (t->emitted >= t->seen) t->flushRequested = 0;
}

int message(TosModule* m, uint8_t msg, TosArg, TosArg) {
  FePitchTracker* t = self(m);
  switch (msg) {
    case kMsgReset:
    case kMsgStart:
      reset(t);
      return 1;
    case kMsgFlush:
      t->flushRequested = t->emitted < t->seen;
      return 1;
    case kTosMsgDestroy:
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

void fe_PitchBytes(int32_t smoothed, int32_t change, uint8_t* out) {
  out[0] = static_cast<uint8_t>(std::clamp((smoothed + 64) >> 7, 0, 255));
  // The offset puts a change of 0 at 8224 >> 6 = 128, the middle of the byte.
  out[1] = static_cast<uint8_t>(std::clamp(((change + 4112) * 2) >> 6, 0, 255));
}

TosModule* fe_CreatePitchTracker(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FePitchTracker));
}

}  // extern "C"
