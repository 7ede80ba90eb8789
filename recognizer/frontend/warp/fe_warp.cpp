// The frequency-warp estimator: codeword search, score accumulation and the
// decision at each start.
#include "recognizer/frontend/warp/fe_warp.h"

#include <algorithm>
#include <cstring>

#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/frontend/graph/fe_module.h"
#include "recognizer/frontend/graph/fe_state_table.h"

namespace {

// Estimates which frequency-warp class suits the speaker by adding up a table cost per class and
// choosing the lowest sum. For each frame whose gate value is positive, process() maps the cepstra
// to a codeword and adds that codeword's cost to the score of each enabled class. Nothing changes
// while frames run: decide() compares the scores on a start or reset message, and apply()
// announces a choice as an event, as the module has no output queue. The current class also
// selects the cost tables, so scoring depends on earlier decisions.
enum : uint8_t {
  kMsgGiveBlock = 101,
  kMsgTakeBlock = 102,
  kMsgRestore = 103,
  kMsgSave = 104,
  kMsgReset = 105,
  kMsgStart = 106,
  kMsgLanguageData = 107,
};

// Fewer scored frames than this decide nothing; the scores stay and go on growing after a start.
constexpr uint32_t kDecideFrames = 10;
constexpr uint32_t kHalveFrames = 50;
constexpr uint32_t kSwitchMargin = 100;
constexpr uint32_t kClasses[kFeWarpClasses] = {1, 2, 4, 8};

FeWarp* self(TosModule* m) { return reinterpret_cast<FeWarp*>(m); }

// Squared distance over dimensions [from, to).
int64_t distance(const int16_t* a, const int16_t* b, uint32_t from, uint32_t to) {
  int64_t d = 0;
  for (uint32_t i = from; i < to; ++i) {
    // Widened before subtracting and squaring: two i16 values can differ by 65535, whose square
    // does not fit in 32 bits.
    const int64_t t = int64_t{a[i]} - b[i];
    d += t * t;
  }
  return d;
}

// Returns 1 on success and 0 for an unknown class or a failed post. An unknown class changes
// nothing, but after a failed post the new class is already current.
int apply(FeWarp* w, uint32_t warpClass) {
  const int set = fe_WarpSet(warpClass);
  if (set < 0) return 0;
  w->current = warpClass;
  w->setIndex = static_cast<uint32_t>(set);
  return tos_PostEvent(&w->module.context, kFeEventWarpChosen, w->setIndex, 0) == 0;
}

void clearScores(FeWarp* w) {
  std::memset(w->scores, 0, sizeof w->scores);
  w->frames = 0;
}

// The costs depend on the class in use: the group is matched by the current class, the entry by
// the candidate. Null means that the candidate gets no cost for this frame.
const LangDataWarpEntry* scoreTable(const FeWarp* w, uint32_t candidate) {
  for (uint16_t g = 0; g < w->tables->groupCount; ++g) {
    const LangDataWarpGroup& group = w->tables->groups[g];
    if (group.key != w->current) continue;
    for (uint16_t e = 0; e < group.entryCount; ++e)
      if (group.entries[e].key == candidate) return &group.entries[e];
  }
  return nullptr;
}

// Settles a pending restore or block first, then judges the scores. Returns 0 only when an
// announcement fails; keeping the current class counts as success.
int decide(FeWarp* w) {
  if (w->restored || w->changed) {
    w->restored = w->changed = 0;
    // An empty mask means a forced class or no candidates, so there is nothing to compare and the
    // current class is announced again.
    if (w->enabled == 0) {
      clearScores(w);
      return apply(w, w->current);
    }
    if (!(w->enabled & w->current) && !apply(w, w->current)) return 0;
  }
  if (w->frames < kDecideFrames) return 1;
  int best = -1, second = -1;
  for (int c = 0; c < kFeWarpClasses; ++c) {
    if (!(w->enabled & kClasses[c])) continue;
    // Lower is better, and the strict comparison leaves a tie with the class met first.
    if (best < 0 || w->scores[c] < w->scores[best]) {
      second = best;
      best = c;
    } else if (second < 0 || w->scores[c] < w->scores[second]) {
      second = c;
    }
  }
  if (best < 0) return 1;
  // Both scores are copied before the loops below rescale the array. With no second class the
  // maximum stands in, so a lone enabled class passes the margin.
  const uint32_t bestScore = w->scores[best];
  const uint64_t secondScore = second < 0 ? UINT64_MAX : w->scores[second];
  for (uint32_t& s : w->scores)
    if (s) s -= std::min(s, bestScore);
  // Halving fades old evidence while keeping some of it. Scores of 500, 650 and 900 after 60
  // frames become 0, 150 and 400 above, then 0, 75 and 200 here with 30 frames.
  if (w->frames > kHalveFrames) {
    for (uint32_t& s : w->scores) s /= 2;
    w->frames /= 2;
  }
  // A switch needs a clear lead: 500 against 650 passes, since 600 < 650, but 500 against 600 does
  // not. The sum is 64-bit because a score may sit at the 32-bit limit.
  if (kClasses[best] != w->current && uint64_t{bestScore} + kSwitchMargin < secondScore)
    return apply(w, kClasses[best]);
  return 1;
}

int takeBlock(FeWarp* w, const FeWarpBlock& b) {
  // Checked before anything is stored, so a refused block leaves the old one in force.
  if (b.forced && fe_WarpSet(b.forced) < 0) return 0;
  w->block = b;
  w->changed = 1;
  if (b.forced) {
    // An empty mask stops scoring in process() and keeps decide() from replacing the forced class.
    w->enabled = 0;
    w->current = b.forced;
  } else {
    w->enabled = w->candidates;
    w->current = w->tables ? w->tables->defaultClass : 1;
  }
  // With language data the filterbank follows at once.
  return w->tables || b.forced ? apply(w, w->current) : 1;
}

int languageData(FeWarp* w, const LangData* ld) {
  // Cleared first, so data that fails the checks leaves no tables and scoring stays off. The extra
  // 1 in the dimension check is there because process() skips the first cepstral value.
  w->tables = nullptr;
  w->candidates = 0;
  const LangDataWarpTables* t = ld ? ld->slots.warpTables(ld) : nullptr;
  if (t && t->defaultClass != 0 && fe_WarpSet(t->defaultClass) >= 0 && t->dimension <= kFeWarpMaxDimension &&
      t->dimension + 1u <= w->cepstra) {
    w->tables = t;
    for (uint16_t g = 0; g < t->groupCount; ++g)
      for (uint16_t e = 0; e < t->groups[g].entryCount; ++e)
        if (fe_WarpSet(t->groups[g].entries[e].key) >= 0) w->candidates |= t->groups[g].entries[e].key;
  }
  // A forced class outlives a change of language data. The scores are cleared because they were
  // summed from the previous tables.
  w->enabled = w->block.forced ? 0 : w->candidates;
  w->current = w->block.forced ? w->block.forced : w->tables ? w->tables->defaultClass : 1;
  clearScores(w);
  return apply(w, w->current);
}

int init(TosModule* m) {
  FeWarp* w = self(m);
  const int32_t n = tos_GetParam(&m->context, 1, 34);
  // The upper limit also keeps the frame size within 16 bits: 1024 values take 2048 bytes.
  if (n < 1 || n > 1024) {
    tos_SetError(&m->context, kTosErrorMissingTable);
    return 1;
  }
  w->cepstra = static_cast<uint16_t>(n);
  w->current = 1;
  m->inputs[0].in.frameBytes = 4;
  m->inputs[1].in.frameBytes = static_cast<uint16_t>(2u * w->cepstra);
  return 0;
}

void process(TosModule* m, void** inputs, unsigned) {
  FeWarp* w = self(m);
  if (!inputs[0] || !inputs[1] || !w->enabled || !w->tables) return;
  // A frame with a gate of zero or less adds no cost and is not counted towards a decision.
  if (*static_cast<const int32_t*>(inputs[0]) <= 0) return;
  const auto* cep = static_cast<const int16_t*>(inputs[1]);
  std::memcpy(w->work, cep + 1, 2u * w->tables->dimension);
  const uint32_t codeword = fe_WarpCodeword(w->tables, w->work);
  for (int c = 0; c < kFeWarpClasses; ++c) {
    if (!(w->enabled & kClasses[c])) continue;
    const LangDataWarpEntry* e = scoreTable(w, kClasses[c]);
    // Limited, not wrapped, however long an utterance runs without a start.
    if (e && codeword < e->length)
      w->scores[c] = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{w->scores[c]} + e->table[codeword], UINT32_MAX));
  }
  ++w->frames;
}

struct Saved {
  uint32_t scores[kFeWarpClasses];
  uint32_t frames;
  uint32_t warpClass;
};

int message(TosModule* m, uint8_t msg, TosArg data, TosArg arg) {
  FeWarp* w = self(m);
  switch (msg) {
    case kMsgGiveBlock:
      if (!data) return 0;
      *reinterpret_cast<FeWarpBlock*>(data) = w->block;
      return 1;
    case kMsgTakeBlock:
      if (!data) return 0;
      return takeBlock(w, *reinterpret_cast<const FeWarpBlock*>(data));
    case kMsgRestore: {
      // Set before the record is read, so the next decide() looks at the class again even if the
      // restore is refused.
      w->restored = 1;
      if (!data) {
        clearScores(w);
        return apply(w, w->current);
      }
      Saved s;
      if (!fe_ReadModuleRecord(m, data, arg, kFeWarpTag, &s, sizeof s)) return 0;
      // The class is checked before the scores are copied, so a refused record does not replace
      // them.
      if (fe_WarpSet(s.warpClass & 0xFFu) < 0) return fe_RefuseModuleRecord(m);
      std::memcpy(w->scores, s.scores, sizeof w->scores);
      w->frames = s.frames;
      return apply(w, s.warpClass & 0xFFu);
    }
    case kMsgSave: {
      Saved s;
      std::memcpy(s.scores, w->scores, sizeof s.scores);
      s.frames = w->frames;
      s.warpClass = w->current;
      return fe_SaveModuleRecord(m, data, arg, kFeWarpTag, &s, sizeof s);
    }
    case kMsgReset: {
      // The decision must come before the clearing, which would wipe the scores it rests on. A
      // plain start keeps them.
      const int ok = decide(w);
      clearScores(w);
      return ok;
    }
    case kMsgStart:
      return decide(w);
    case kMsgLanguageData:
      return languageData(w, reinterpret_cast<const LangData*>(data));
    case kTosMsgDestroy:
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

// Maps a class bit to its index, so 4 gives 2. A mask of several bits such as 6 gives -1.
int fe_WarpSet(uint32_t warpClass) {
  for (int s = 0; s < kFeWarpClasses; ++s)
    if (kClasses[s] == warpClass) return s;
  return -1;
}

// Finds the nearest centroid, then looks for a nearer vector among its members only. Partial sums
// of squares never shrink, so a candidate can be dropped once its sum reaches the best full
// distance.
uint32_t fe_WarpCodeword(const LangDataWarpTables* t, const int16_t* v) {
  const uint32_t n = t->dimension;
  // Capped at the dimension, so for short vectors the later stages cover empty ranges and add 0.
  const uint32_t d3 = std::min<uint32_t>(3, n), d4 = std::min<uint32_t>(4, n), d8 = std::min<uint32_t>(8, n);
  if (t->centroidCount == 0) return t->indexOffset;
  auto centroid = [t, n](uint32_t c) { return t->centroids + size_t{c} * n; };
  // Coarse: the nearest over three dimensions, completed; then every other
  // centroid that may still be nearer, by partial distances.
  uint32_t best = 0;
  int64_t bestPartial = distance(v, centroid(0), 0, d3);
  for (uint32_t c = 1; c < t->centroidCount; ++c) {
    const int64_t d = distance(v, centroid(c), 0, d3);
    if (d < bestPartial) {
      bestPartial = d;
      best = c;
    }
  }
  // This full distance is only a starting bound. Against a zero vector, (1, 0, 0, 9) wins on three
  // dimensions with 1 but totals 82, so (2, 0, 0, 0) with 4 replaces it below.
  int64_t bestFull = bestPartial + distance(v, centroid(best), d3, n);
  const uint32_t chosen0 = best;
  for (uint32_t c = 0; c < t->centroidCount; ++c) {
    if (c == chosen0) continue;
    int64_t d = distance(v, centroid(c), 0, d3);
    if (d >= bestFull) continue;
    d += distance(v, centroid(c), d3, d8);
    if (d >= bestFull) continue;
    d += distance(v, centroid(c), d8, n);
    if (d < bestFull) {
      bestFull = d;
      best = c;
    }
  }
  // Fine: the members of the chosen centroid, in stages of 4, 8 and all
  // dimensions, each only while below the best so far.
  uint32_t result = t->indexOffset + best;
  int64_t bestDistance = bestFull;
  const uint16_t* members = t->memberLists ? t->memberLists[best] : nullptr;
  for (uint32_t k = 0; members && k < t->memberCounts[best]; ++k) {
    const int16_t* f = t->fineCodebook + size_t{members[k]} * n;
    int64_t d = distance(v, f, 0, d4);
    if (d >= bestDistance) continue;
    d += distance(v, f, d4, d8);
    if (d >= bestDistance) continue;
    d += distance(v, f, d8, n);
    if (d < bestDistance) {
      bestDistance = d;
      result = members[k];
    }
  }
  return result;
}

TosModule* fe_CreateWarp(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 2, 0, &process, &init, &message, sizeof(FeWarp));
}

}  // extern "C"
