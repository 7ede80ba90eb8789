// The level module: histogram floor and peak tracking, the level estimate,
// and the gain-control proposals.
#include "recognizer/frontend/level/fe_level.h"

#include <algorithm>
#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"
#include "recognizer/frontend/graph/fe_state_table.h"

using namespace fefix;

namespace {

enum : uint8_t {
  kMsgLevelEstimate = 1,
  kMsgTakeBlock = 2,
  kMsgGiveBlock = 3,
  kMsgRestore = 4,
  kMsgSave = 5,
  kMsgStart = 6,
};

// The 64-bit type widens sums such as x + kOne, so they cannot overflow before clamp32 saturates
// them.
constexpr int64_t kOne = 1 << 25;                 // 1.0 in Q25
constexpr int64_t kOneAndHalf = 3 * (1 << 24);    // 1.5
constexpr int32_t kBinBase = 352321536;           // 10.5
constexpr int32_t kBinStep = 4616544;             // 0.13758
constexpr int32_t kGateStart = 88962864;          // 2.65
constexpr int32_t kGateOffset = 38631216;         // 5 dB
constexpr int32_t kGateLowest = -1000000000;
constexpr int32_t kPeakStart = -2013265920;       // -60.0
constexpr int32_t kSpreadStart = 0x40000000;
constexpr int32_t kSpreadLowest = 493921239;
constexpr int64_t kSpreadCut = 3355443;           // 0.1
constexpr uint16_t kStartRank = 6;
constexpr int32_t kReferenceLess8Db = 61809548;
constexpr int32_t kGainDeadBand = 6710887;        // 0.2
constexpr int32_t kGainTooLow = -92714322;        // 12 dB below
constexpr int32_t kGainTooHigh = 46357161;        // 6 dB above
constexpr uint16_t kCoolDownFrames = 50;
constexpr uint32_t kTargetUpdates = 11;

FeLevel* self(TosModule* m) { return reinterpret_cast<FeLevel*>(m); }
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
int32_t binValue(int k) { return kBinBase + kBinStep * k; }

// Clears initialised so that the next step seeds the estimates from its own frame. The INT32_MAX
// entries lie far above the floor and so hold back spread updates until 20 real frames have
// replaced them. Control is zeroed directly, not through setControl, because the level is about to
// be seeded anew.
void reset(FeLevel* l) {
  l->s.initialised = 0;
  l->s.skip = l->startupFrames;
  for (int32_t& e : l->s.past) e = INT32_MAX;
  l->s.pastPos = 0;
  l->s.binPos = 0;
  l->hasTarget = 0;
  l->control = 0;
}

void setFarTalk(FeLevel* l, uint16_t farTalk) {
  l->farTalk = farTalk;
  // Fraction of the target, in 1/65536, by which gainCheck lets a gain leave it: 13107 is 20 %,
  // 7864 is 12 %.
  l->stepLimit = farTalk ? 13107 : 7864;
  l->hasTarget = 0;
}

// A new gain control value: the gain it gives, the cool-down ended, no
// target. Switching on or off also moves the level estimate between its
// two forms: absolute while gain control is off, relative to the noise
// floor and spread while it is on. An unchanged value changes nothing.
void setControl(FeLevel* l, uint16_t v) {
  if (v == l->control) return;
  FeLevelSaved& s = l->s;
  // The shift by 5 takes the spread from Q30 to Q25. With floor 12.0 and spread 1.0, an absolute
  // level of 15.0 becomes 2.0.
  if (l->control == 0) s.level = clamp32(int64_t{s.level} - (s.spread >> 5) - s.floor);
  if (v == 0) s.level = clamp32(int64_t{s.level} + s.floor + (s.spread >> 5));
  l->control = v;
  if (v != 0) {
    l->gain = v;
    l->gainKnown = 1;
    l->coolDown = 0;
    l->hasTarget = 0;
  }
}

int init(TosModule* m) {
  FeLevel* l = self(m);
  const TosContext* c = &m->context;
  l->reference = tos_GetParam(c, 1, 875770675);
  l->holdFrames = static_cast<uint16_t>(tos_GetParam(c, 2, 40));
  l->updateInterval = static_cast<uint16_t>(tos_GetParam(c, 3, 50));
  l->gateFrames = static_cast<uint16_t>(tos_GetParam(c, 4, 10));
  l->startOffset = tos_GetParam(c, 5, 0x1E000000);
  setFarTalk(l, static_cast<uint16_t>(tos_GetParam(c, 6, 0)));
  l->startupFrames = static_cast<uint16_t>(tos_GetParam(c, 7, 2));
  l->slope = tos_GetParam(c, 8, 6);
  m->inputs[0].in.frameBytes = 4;
  m->outputs[0].out.frameBytes = 4;
  // Must follow the parameters, since reset copies startupFrames into skip.
  reset(l);
  return 0;
}

// The bin whose cumulative count, from the low end (or the high end),
// first reaches r.
int rankBin(const FeLevelSaved& s, uint32_t r, bool fromTop) {
  uint32_t sum = 0;
  for (int i = 0; i < kFeLevelBins; ++i) {
    const int k = fromTop ? kFeLevelBins - 1 - i : i;
    sum += s.bins[k];
    if (sum >= r) return k;
  }
  return fromTop ? 0 : kFeLevelBins - 1;
}

void step(FeLevel* l, int32_t x) {
  FeLevelSaved& s = l->s;
  const bool control = l->control != 0;
  if (!s.initialised) {
    s.spread = kSpreadStart;
    // The absolute form adds x + 1.0, which is the seeded floor plus the seeded spread, so both
    // forms describe the same level.
    s.level = clamp32(int64_t{l->startOffset} + (control ? 0 : x + kOne));
    s.gate = clamp32(int64_t{x} + kGateStart);
    s.floor = x;
    s.output = clamp32(x + kOneAndHalf);
    s.peak = kPeakStart;
    l->updateCount = 0;
    std::memset(s.bins, 0, sizeof s.bins);
    s.fill = 0;
    s.initialised = 1;
  }
  // Each skipped frame clears initialised again, so the first frame after the skip reseeds
  // everything. With skip at 2, the third frame supplies the lasting seed.
  if (s.skip > 0) {
    --s.skip;
    s.initialised = 0;
    return;
  }
  // Histogram of the last 40 frames; the rank is 15 % of the frames in.
  uint32_t r;
  if (s.fill == kFeLevelHistoryFrames) {
    // The ring slot about to be overwritten holds the oldest frame's bin, which must leave the
    // histogram first.
    --s.bins[s.binRing[s.binPos]];
    r = kStartRank;
  } else {
    ++s.fill;
    // Rounds up, so the rank is at least 1 even for the first frame: fill 1 gives 1, fill 7 gives
    // 2, and fill 40 gives the 6 of kStartRank.
    r = (s.fill * 1228u + 8191u) / 8192u;
  }
  const uint16_t bin = fe_LevelBin(x);
  ++s.bins[bin];
  s.binRing[s.binPos] = bin;
  s.binPos = static_cast<uint16_t>((s.binPos + 1) % kFeLevelHistoryFrames);
  const int64_t low = binValue(rankBin(s, r, false));
  const int64_t high = binValue(rankBin(s, r, true));
  // The floor falls fast and rises slowly.
  const int64_t d = std::min<int64_t>(shr(low - s.floor, 16), 256);
  s.floor = clamp32(s.floor + d * (d < 1 ? 3276 : 656));
  const int64_t e0 = s.past[s.pastPos];
  s.past[s.pastPos] = x;
  s.pastPos = (s.pastPos + 1) % kFeLevelPastFrames;
  const int64_t spread25 = s.spread >> 5;
  // e0 is the energy from 20 frames back, read before x took its slot. The spread adapts only if
  // that frame lay less than 1.0 above floor plus spread, which keeps loud frames from widening
  // it.
  if (e0 - s.floor < spread25 + kOne) {
    const int64_t t = high - spread25 - s.floor;
    // The gap between the high bin and floor plus spread, in Q14 and capped at 0.1. The spread
    // shrinks by 20 % of the gap but grows by only 2 %, at most 0.002 a frame.
    const int64_t a = t < kSpreadCut ? shr(t, 11) : 1638;
    const int64_t b = t < kSpreadCut && t <= 0 ? 13108 : 1310;
    s.spread = clamp32(std::max<int64_t>(s.spread + a * b, kSpreadLowest));
  }
  // Floor plus 1.5 times the spread: a spread of 1.0 gives 16384 * 3072, which is 1.5 in Q25.
  s.output = clamp32(s.floor + int64_t{s.spread >> 16} * 3072);
  // With gain control on, level and peak are relative to floor plus spread; c converts between
  // them and the absolute output and high.
  const int64_t c = control ? int64_t{s.floor} + (s.spread >> 5) : 0;
  // The peak sinks by 1 % of the level's height above the output, then is lifted to the high bin
  // if that is greater.
  s.peak = clamp32(s.peak - shr(int64_t{s.level} - s.output + c, 16) * 656);
  s.peak = clamp32(std::max<int64_t>(s.peak, high - c));
  s.gate = clamp32(std::max<int64_t>(int64_t{s.output} + kGateOffset, kGateLowest));
  if (x <= s.gate) {
    s.aboveGate = 0;
  } else if (++s.aboveGate > l->gateFrames) {
    // A new loud stretch, after the hold has run out, restarts the peak from the output so that an
    // earlier stretch does not count. With gateFrames at 10, this takes 11 frames in a row above
    // the gate.
    if (s.hold == 0) s.peak = clamp32(s.output - c);
    s.hold = l->holdFrames;
  }
  if (s.hold > 0) {
    ++s.updateCounter;
    const bool ends = s.hold == 1;
    --s.hold;
    // The level waits for the update interval, the last hold frame or a peak more than 1.0 above
    // it. The hold's end thus brings a final update even for a short stretch.
    if (s.updateCounter < l->updateInterval && !ends && int64_t{s.peak} <= s.level + kOne) return;
    s.updateCounter = 0;
    const int64_t dl = int64_t{s.peak} - s.level;
    // Moves 30 % of the way up but 5 % of the way down: a peak 2.0 above the level raises it by
    // about 0.6.
    s.level = clamp32(s.level + shr(dl, 16) * (dl < 0x10000 ? 3276 : 19660));
    ++l->updateCount;
  } else {
    s.hold = 0;
    s.updateCounter = 0;
  }
}

// Posts a level-module event; nonzero when the post failed.
int post(FeLevel* l, uint8_t event, TosArg data) {
  return tos_PostEvent(&l->module.context, event, data, l->frames);
}

int gainCheck(FeLevel* l) {
  // Reached only if no gain arrived from the host within 50 frames, since a reported gain clears
  // coolDown. Estimates gathered meanwhile are dropped with the pending mark.
  if (l->coolDown && --l->coolDownCount == 0) {
    l->updateCount = 0;
    l->coolDown = 0;
    l->pending = 0;
  }
  const uint32_t needed = l->hasTarget ? 2 : 1;
  int failed = 0;
  // Acts once per new level estimate, not once per frame; with a target set, two estimates are
  // needed.
  if (l->updateCount >= needed && l->updateCount != l->updateCountSeen) {
    if (l->pending) {
      // The host applied the proposal: confirm it.
      l->pending = 0;
      if (!l->hasTarget) {
        const int32_t moved = std::abs(int32_t{l->gain} - l->previousGain);
        // The limit is 0.5 % of the previous gain: for 1000 it is 5, so a change of 6 clears the
        // count and no target is taken below.
        if (moved > (int32_t{l->previousGain} * 20972 >> 22)) l->updateCount = 0;
        if (l->updateCount >= kTargetUpdates) {
          l->target = l->gain;
          l->hasTarget = 1;
        }
      }
      l->updateCount = 0;
    } else if (l->gainKnown) {
      const FeLevelSaved& s = l->s;
      // How far the absolute level lies above the reference less 8 dB. Adding floor and spread is
      // right only because process calls this with gain control on.
      const int64_t z = int64_t{s.level} + (s.spread >> 5) + s.floor - (int64_t{l->reference} - kReferenceLess8Db);
      const int32_t g = l->gain;
      if (z > kGainDeadBand || z < -kGainDeadBand) {
        // Scales the gain down when the level is too high and up when too low. With slope 6, gain
        // 1000 and z at 1.0, the result is 31232 * 500 >> 14 = 953.
        int64_t ng = std::min<int64_t>(shr((32768 - shr(z, 17) * l->slope) * (g >> 1), 14), 65535);
        if (l->hasTarget) {
          // Keeps the gain near the target: for target 1000 and stepLimit 7864 the limit is 119,
          // so the range is 881 to 1119.
          const int64_t limit = int64_t{l->target} * l->stepLimit >> 16;
          ng = std::clamp<int64_t>(ng, l->target - limit, l->target + limit);
        }
        ng = std::clamp<int64_t>(ng, 0, 65535);
        if (ng != g) {
          failed = post(l, kFeEventSignal, static_cast<TosArg>(ng));
          l->coolDown = 1;
          l->coolDownCount = kCoolDownFrames;
          l->previousGain = static_cast<uint16_t>(g);
          // No further proposal can follow until a level message or a new control value supplies
          // the gain in use.
          l->gainKnown = 0;
          l->pending = 1;
          l->updateCountSeen = l->updateCount;
          return failed;
        }
      }
      if (l->hasTarget) {
        // Restarts the count, so the next check waits for two fresh estimates.
        l->updateCount = 0;
      } else if (l->updateCount >= kTargetUpdates) {
        // Eleven estimates without a gain change mean the gain has settled, so it becomes the
        // target.
        l->target = static_cast<uint16_t>(g);
        l->hasTarget = 1;
        l->updateCount = 0;
        // Reports a level that gain cannot mend: the gain is at its top and the level still too
        // low, or the gain is small and the level still too high.
        if ((g > 65534 && z < kGainTooLow) || (g <= 6554 && z > kGainTooHigh)) failed = post(l, kFeEventLevelRange, 0);
      }
    }
  }
  l->updateCountSeen = l->updateCount;
  return failed;
}

void process(TosModule* m, void** inputs, unsigned) {
  FeLevel* l = self(m);
  if (!inputs[0]) return;
  // The output queue takes no frame while its reader, the end-pointer,
  // rests (before speech without begin detection, after the end of speech).
  // Gain control follows the level on every frame all the same; without it
  // the module rests with its reader.
  auto* out = static_cast<int32_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if ((!out && !l->control) || m->context.system->outOfMemory) return;
  ++l->frames;
  step(l, *static_cast<const int32_t*>(inputs[0]));
  if (out) *out = l->s.output;
  if (l->control) gainCheck(l);
}

// A restored record must describe a histogram the module can run on.
bool plausible(const FeLevelSaved& s) {
  if (s.pastPos >= kFeLevelPastFrames || s.binPos >= kFeLevelHistoryFrames || s.fill > kFeLevelHistoryFrames ||
      s.initialised > 1)
    return false;
  // The counts must add up to fill, or rankBin could run out of bins before reaching its rank. The
  // ring entries are checked because step uses them as indices into bins.
  uint32_t sum = 0;
  for (uint16_t b : s.bins) sum += b;
  for (uint16_t k : s.binRing)
    if (k >= kFeLevelBins) return false;
  return sum == s.fill;
}

int message(TosModule* m, uint8_t msg, TosArg data, TosArg arg) {
  FeLevel* l = self(m);
  switch (msg) {
    case kMsgLevelEstimate:
      l->gain = static_cast<uint16_t>(data);
      l->gainKnown = 1;
      l->coolDown = 0;
      return 1;
    case kMsgTakeBlock: {
      if (!data) return 0;
      const auto* b = reinterpret_cast<const FeLevelBlock*>(data);
      setControl(l, b->automaticGainControl);
      if (b->farTalk != l->farTalk) setFarTalk(l, b->farTalk);
      return 1;
    }
    case kMsgGiveBlock:
      if (!data) return 0;
      *reinterpret_cast<FeLevelBlock*>(data) = FeLevelBlock{l->control, l->farTalk};
      return 1;
    case kMsgRestore: {
      if (!data) {
        // This also switches gain control off, so it stays off until a block turns it on again.
        reset(l);
        return 1;
      }
      // Read into a local copy so that a refused record leaves the running state as it was.
      FeLevelSaved s;
      if (!fe_ReadModuleRecord(m, data, arg, kFeLevelTag, &s, sizeof s)) return 0;
      if (!plausible(s)) return fe_RefuseModuleRecord(m);
      l->s = s;
      return 1;
    }
    case kMsgSave:
      return fe_SaveModuleRecord(m, data, arg, kFeLevelTag, &l->s, sizeof l->s);
    case kMsgStart:
      l->frames = 0;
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

uint16_t fe_LevelBin(int32_t x) {
  const int64_t q9 = shr(int64_t{x} - kBinBase, 16);
  // Divides by the bin step and rounds to the nearest bin: 12.0 is 1.5 above the base, q9 is 768,
  // and the bin is 11. Energies outside the range land in the end bins.
  const int64_t bin = shr(q9 * 59542 + (int64_t{1} << 21), 22);
  return static_cast<uint16_t>(std::clamp<int64_t>(bin, 0, kFeLevelBins - 1));
}

TosModule* fe_CreateLevel(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FeLevel));
}

}  // extern "C"
