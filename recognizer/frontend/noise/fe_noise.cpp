// The noise module: noise tracking, the signal-to-noise measure R, the
// speech level, the decision-directed gains and the compensated output.
#include "recognizer/frontend/noise/fe_noise.h"

#include <algorithm>
#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_logsum.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/fixmath/fe_tables.h"
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/graph/fe_module.h"
#include "recognizer/frontend/graph/fe_state_table.h"
#include "recognizer/frontend/power/fe_filterbank.h"

using namespace fefix;

namespace {

// Tracks the background level of each log channel and takes it off frame by frame, with all
// lasting state in one FeNoise record. process claims the output frames first and then runs
// updateNoise, speechLevel, gains and output in that order, because the gains need the fresh
// estimate and level difference, and the output needs the gains. Two values reach into the
// following frame: the difference found by speechLevel steers the next R, and the level that
// output stores in previous steers the next gains. Messages reset, save or restore this state, and
// a Start reset keeps the speech level.
enum : uint8_t {
  kMsgSave = 1,
  kMsgRestore = 2,
  kMsgStart = 3,
  kMsgFlush = 4,
  kMsgNoiseLevel = 5,
  kMsgLanguageData = 6,
  kMsgTakeOptions = 7,
  kMsgGiveOptions = 8,
  kMsgEnable = 9,
  kMsgDisable = 10,
};

constexpr int32_t kCleanFloor = -309047740;     // ln 1e-4
constexpr int32_t kNoSpeechLimit = -23258160;   // -ln 2: R ring maximum without speech
constexpr int32_t kSpreadTheta = -23258160;     // noise update: -ln 2
constexpr int32_t kSpreadDelta = 77261935;      // ln 10
// About 0.69, or 3 dB. It lies just above kBinHigh, so a channel that still updates with a value
// between the two reaches the last bin through the clamp in updateBin.
constexpr int32_t kKeepNoise = 23178580;        // posterior SNR from which a channel keeps its estimate
constexpr int32_t kAtSilence = 3355443;         // 0.1: an estimate this close to the all-zero floor sits on it
constexpr int32_t kBinLow = -78181827;          // -2.33
constexpr int32_t kBinHigh = 22145925;          // 0.66
constexpr int32_t kFirstBinBelow = -77175194;   // -2.30
constexpr int32_t kNoiseMargin = 9653009;       // 1.25 dB below the estimate for the gains
constexpr int32_t kSpeechLimitR = 54003775;     // 7 dB
constexpr int32_t kSpeechStart = 77261935;      // S starts 10 dB above the noise
constexpr int32_t kOutputSpreadR = 77261935;    // R above 10 dB spreads the output
constexpr int32_t kOutputTheta = 17804930;      // 2.3 dB
constexpr int32_t kOutputDelta = 61809548;      // 8 dB
constexpr int32_t kRMax = 0x20000000;           // 16.0
constexpr int32_t kFollowUpOld = -677890, kFollowUpNew = -131265710;      // ln 0.98, ln 0.02
constexpr int32_t kFollowDownOld = -168193, kFollowDownNew = -177782030;  // ln 0.995, ln 0.005
constexpr uint32_t kNoisyFrames = 150;
constexpr uint32_t kNoisyFramesAtEnd = 3;
constexpr int32_t kGainLow = -386309675;  // ln 1e-5
constexpr int32_t kGainHigh = 100440515;  // ln 10^1.3
constexpr int32_t kGainStep = (kGainHigh - kGainLow) / (kFeNoiseGainPoints - 1);

FeNoise* self(TosModule* m) { return reinterpret_cast<FeNoise*>(m); }
uint32_t historyFrames(const FeNoise* n) { return n->historyDepth + 5u; }

int32_t logAdd(int32_t a, int32_t b) {
  fefix::logAdd(&a, b);
  return a;
}
// a + b limited to the i32 range: log values near the ends of the range stay there.
int32_t add(int64_t a, int64_t b) {
  // The sum needs 64 bits because INT32_MIN stands for an empty log sum: adding a negative weight
  // in 32 bits would wrap it to a large positive value.
  const int64_t s = a + b;
  return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}
// ln(e^x - e^n) when x is above n, limited below to ln 1e-4.
int32_t cleanOf(int32_t x, int32_t n) {
  int32_t k = kCleanFloor;
  if (x > n) {
    k = x;
    fefix::logSub(&k, n);
  }
  return std::max(k, kCleanFloor);
}
int32_t logSum(const int32_t* v, uint32_t from, uint32_t to) {
  if (from >= to) return INT32_MIN;
  int32_t acc = v[from];
  for (uint32_t c = from + 1; c < to; ++c) fefix::logAdd(&acc, v[c]);
  return acc;
}

void clearRRing(FeNoise* n) {
  // INT32_MIN cannot win in rRingMax, so after a reset the maximum covers only frames measured
  // since.
  for (uint32_t i = 0; i < n->rRingLength; ++i) n->rRing[i] = INT32_MIN;
  n->rRingPos = 0;
}

// The buffers keep their allocation, and enabled, options and initFrames keep their values, so a
// reset does not undo what earlier messages set.
void reset(FeNoise* n, bool keepSpeechLevel) {
  const uint32_t c = n->channels;
  for (int32_t* v : {n->noise, n->clean, n->cleanRef, n->posterior, n->previous, n->gains, n->out})
    std::memset(v, 0, 4u * c);
  std::memset(n->history, 0, 4u * c * historyFrames(n));
  n->historyPos = n->historyFill = 0;
  n->initSeen = n->frames = 0;
  n->maxR = INT32_MIN;
  n->difference = n->r = 0;
  n->framesAbove = 0;
  clearRRing(n);
  if (!keepSpeechLevel) {
    n->speech = 0;
    n->speechInitialised = 0;
  }
}

// Returns 0 for success and 1 for failure, the reverse of message, which answers 1 for a handled
// request.
int init(TosModule* m) {
  FeNoise* n = self(m);
  const TosContext* c = &m->context;
  const int32_t channels = tos_GetParam(c, 1, 21);
  const int32_t first = tos_GetParam(c, 2, 1) - 1;
  const int32_t depth = tos_GetParam(c, 3, 3);
  const int32_t ring = tos_GetParam(c, 4, 1);
  const int32_t groups = tos_GetParam(c, 17, 1);
  const auto* ends = static_cast<const uint16_t*>(tos_GetParamPtr(c, 18, nullptr));
  const auto* offsets = static_cast<const int32_t*>(tos_GetParamPtr(c, 19, nullptr));
  // The limits protect later steps: 255 channels make 1020 bytes a frame, which fits the 16-bit
  // frameBytes, and a ring of at least 1 keeps the modulo in pushR defined.
  if (channels < 1 || channels > 255 || first < 0 || first >= channels || depth < 0 || depth > 64 || ring < 1 ||
      ring > 64 || groups < 0 || groups > kFeNoiseMaxGroups) {
    tos_SetError(c, kTosErrorMissingTable);
    return 1;
  }
  n->channels = static_cast<uint16_t>(channels);
  n->firstSummed = static_cast<uint16_t>(first);
  n->historyDepth = static_cast<uint16_t>(depth);
  n->rRingLength = static_cast<uint16_t>(ring);
  n->initFramesShort = static_cast<uint32_t>(std::max(tos_GetParam(c, 5, 40), 1));
  n->initFramesLong = static_cast<uint32_t>(std::max(tos_GetParam(c, 50, 40), 1));
  n->initFrames = n->initFramesShort;
  n->adaptiveFloor = tos_GetParam(c, 6, 0);
  n->floorReference = tos_GetParam(c, 7, 231785790);
  n->gainFloor = tos_GetParam(c, 8, -131258543);
  n->decisionWeights[0] = tos_GetParam(c, 11, -5837068);
  n->decisionWeights[1] = tos_GetParam(c, 12, -61484063);
  n->fastWeights[0] = tos_GetParam(c, 13, 147062619);
  n->fastWeights[1] = tos_GetParam(c, 14, -100507809);
  n->startOld = static_cast<const int32_t*>(tos_GetParamPtr(c, 15, fe_NoiseStartWeightOld));
  n->startNew = static_cast<const int32_t*>(tos_GetParamPtr(c, 16, fe_NoiseStartWeightNew));
  // Without a table of group ends there is one group over every channel.
  n->groupCount = static_cast<uint16_t>(ends ? groups : std::min(groups, 1));
  uint16_t previousEnd = 0;
  for (uint16_t g = 0; g < n->groupCount; ++g) {
    n->groupEnds[g] = ends ? ends[g] : n->channels;
    n->groupOffsets[g] = offsets ? offsets[g] : 0;
    // Group ends must rise strictly and stay within the channels, since measureR reads the first
    // channel of a group without a test. Ends of 7, 14, 21 pass for 21 channels; 7, 7, 21 fail at
    // the second group. Channels above the last end take no part in R.
    if (n->groupEnds[g] <= previousEnd || n->groupEnds[g] > n->channels) {
      tos_SetError(c, kTosErrorMissingTable);
      return 1;
    }
    previousEnd = n->groupEnds[g];
  }
  n->noisyLimit = tos_GetParam(c, 20, 702748509);
  n->noisyMargin = tos_GetParam(c, 21, 115892895);
  n->sampleRate = static_cast<uint32_t>(std::max(tos_GetParam(c, 22, 11000), 1));
  n->options[0] = static_cast<uint16_t>(tos_GetParam(c, 24, 1));
  n->options[1] = static_cast<uint16_t>(tos_GetParam(c, 25, channels));
  n->enabled = 1;
  const uint32_t cb = 4u * n->channels;
  for (int32_t** v :
       {&n->noise, &n->clean, &n->cleanRef, &n->posterior, &n->previous, &n->gains, &n->out, &n->silence})
    if (!(*v = static_cast<int32_t*>(fe_ModuleAlloc(m, cb)))) return 1;
  n->silenceSet = -1;
  if (!(n->history = static_cast<int32_t*>(fe_ModuleAlloc(m, cb * historyFrames(n))))) return 1;
  if (!(n->rRing = static_cast<int32_t*>(fe_ModuleAlloc(m, 4u * n->rRingLength)))) return 1;
  m->inputs[0].in.frameBytes = static_cast<uint16_t>(cb);
  m->outputs[0].out.frameBytes = 4;
  m->outputs[1].out.frameBytes = 4;
  m->outputs[2].out.frameBytes = 2;
  m->outputs[3].out.frameBytes = static_cast<uint16_t>(2u * n->channels);
  reset(n, false);
  return 0;
}

// The R measure of a frame against the current estimate.
int32_t measureR(const FeNoise* n, const int32_t* x) {
  // Above the reference, about 30 dB by default, each channel after the first of its group counts
  // half. The difference is still that of the previous frame, as speechLevel runs later.
  const int32_t s = n->difference > n->floorReference ? kFefixLn2 : 0;
  int32_t m = INT32_MIN;
  uint32_t start = 0;
  for (uint16_t g = 0; g < n->groupCount; ++g) {
    int32_t v = add(x[start], -int64_t{n->noise[start]});
    for (uint32_t c = start + 1; c < n->groupEnds[g]; ++c)
      fefix::logAdd(&v, add(int64_t{x[c]} - n->noise[c], -int64_t{s}));
    // The strongest group decides, so speech in one band is enough to raise R. Without groups m
    // stays INT32_MIN and the frame adds nothing below.
    m = std::max(m, add(v, -int64_t{n->groupOffsets[g]}));
    start = n->groupEnds[g];
  }
  // The previous R enters only through a - b, which lies between ln(0.2 / 0.8) = -1.39 and ln(0.9
  // / 0.1) = 2.20. However large R was, its carry-over is bounded, so it can fall again in the
  // next frame.
  const int32_t a = logAdd(add(n->r, -3535312), -54003775);   // ln(0.9 e^R + 0.2)
  const int32_t b = logAdd(add(n->r, -77261935), -7487455);   // ln(0.1 e^R + 0.8)
  int64_t e = 0;
  if (m != INT32_MIN) {
    int16_t exponent = 0;
    const uint32_t mantissa = fefix_Exp(add(m, -3195698), &exponent);
    e = exponent >= 5 ? int64_t{kRMax} : int64_t{shrU(mantissa, 6 - exponent)};
  }
  // With R at 0 and e at 0, a - b is ln 1.1 - ln 0.9 = 0.20, and taking off 2.40 gives about
  // -2.20, under the no-speech limit of -0.69. With e at 2.0 the result is about -0.20, above that
  // limit.
  return static_cast<int32_t>(std::min<int64_t>(int64_t{a} - b + e - 80483837, kRMax));
}

void pushR(FeNoise* n, int32_t r) {
  n->rRing[n->rRingPos] = r;
  n->rRingPos = (n->rRingPos + 1) % n->rRingLength;
}
int32_t rRingMax(const FeNoise* n) { return *std::max_element(n->rRing, n->rRing + n->rRingLength); }

const int32_t* oldestHistory(const FeNoise* n) {
  // Until the ring is full, slot 0 holds the oldest frame, as writing starts there after a reset.
  // Once it is full, historyPos is both the next slot to overwrite and the oldest one.
  const uint32_t slot = n->historyFill < historyFrames(n) ? 0 : n->historyPos;
  return n->history + size_t{slot} * n->channels;
}
void pushHistory(FeNoise* n, const int32_t* x) {
  std::memcpy(n->history + size_t{n->historyPos} * n->channels, x, 4u * n->channels);
  n->historyPos = (n->historyPos + 1) % historyFrames(n);
  if (n->historyFill < historyFrames(n)) ++n->historyFill;
}

// The soft update's bin of a posterior SNR.
uint32_t updateBin(int32_t s) {
  if (s < kFirstBinBelow) return 0;
  const int64_t bin = (int64_t{s} - kBinLow) * kFeNoiseUpdateBins / (int64_t{kBinHigh} - kBinLow);
  return static_cast<uint32_t>(std::clamp<int64_t>(bin, 0, kFeNoiseUpdateBins - 1));
}

// The filterbank's channels for an all-zero frame with its current set, or
// null when the graph has no filterbank of these channels.
const int32_t* silenceFloor(FeNoise* n) {
  const auto* fb = reinterpret_cast<const FeFilterbank*>(tos_GetModule(n->module.context.system, kFeFilterbank));
  if (!fb || fb->channels != n->channels) return nullptr;
  // The floor depends on the filterbank's current set, so it is worked out again only when that
  // set changes.
  if (n->silenceSet != int32_t(fb->currentSet)) {
    fe_FilterbankSilence(fb, n->silence);
    n->silenceSet = int32_t(fb->currentSet);
  }
  return n->silence;
}

// Moves the estimate in one of three ways: averaging over the first initFrames frames, quick
// following when the R ring shows no speech, and a soft update per channel otherwise. Each path
// pushes x into the history last, so the oldest frame is read before x can overwrite it.
void updateNoise(FeNoise* n, const int32_t* x) {
  const uint32_t cc = n->channels;
  if (n->initSeen < n->initFrames) {
    if (n->initSeen == 0) {
      std::memcpy(n->noise, x, 4u * cc);
    } else {
      // The index is 0 for the second frame and grows until it stays at kFeNoiseStartFrames - 1,
      // so initFrames may be larger than that count.
      const uint32_t k = std::min<uint32_t>(n->initSeen, kFeNoiseStartFrames) - 1;
      for (uint32_t c = 0; c < cc; ++c)
        n->noise[c] = logAdd(add(n->noise[c], n->startOld[k]), add(x[c], n->startNew[k]));
    }
    ++n->initSeen;
    pushHistory(n, x);
    return;
  }
  n->r = measureR(n, x);
  // The new R must be in the ring before the maximum is taken, or the first frame of speech would
  // still take the quick path.
  pushR(n, n->r);
  if (rRingMax(n) < kNoSpeechLimit) {
    // No speech in the recent frames: the estimate follows the oldest
    // frame of the history quickly, never more than the limit above it.
    const int32_t* old = oldestHistory(n);
    for (uint32_t c = 0; c < cc; ++c) {
      // With the default weights the old frame counts 0.05 and is capped at 80 times the estimate.
      // One frame can therefore lift a channel to at most 0.95 + 0.05 * 80 = 4.95 times its value,
      // about 7 dB.
      const int32_t xo = std::min(old[c], add(n->noise[c], n->fastWeights[0]));
      const int32_t w = n->fastWeights[1];
      // Parameter 14 must be negative: it is the log of a weight below 1, and the estimate takes
      // the rest, so both weights add up to 1.
      const int32_t keep = fefix::logSubTerm(-w);  // ln(1 - e^w)
      n->noise[c] = logAdd(add(n->noise[c], keep), add(xo, w));
    }
  } else {
    for (uint32_t c = 0; c < cc; ++c) {
      n->clean[c] = cleanOf(x[c], n->noise[c]);
      n->cleanRef[c] = add(n->clean[c], -int64_t{n->noise[c]});
    }
    fe_SpreadChannels(n->clean, n->cleanRef, cc, kSpreadTheta, kSpreadDelta);
    const int32_t* silence = silenceFloor(n);
    for (uint32_t c = 0; c < cc; ++c) {
      // The ratio is taken again after spreading. A valley beside strong peaks may now reach
      // kKeepNoise and hold its estimate instead of learning speech as noise.
      const int32_t s = add(n->clean[c], -int64_t{n->noise[c]});
      // A channel keeps its estimate under what looks like speech, except an
      // estimate made of digital silence: that floor is no noise level, and
      // a channel held on it would never follow the background back.
      if (s >= kKeepNoise && !(silence && n->noise[c] <= add(silence[c], kAtSilence))) continue;
      const uint32_t b = updateBin(s);
      n->noise[c] = logAdd(add(n->noise[c], fe_NoiseUpdateWeightOld[b]), add(x[c], fe_NoiseUpdateWeightNew[b]));
    }
  }
  pushHistory(n, x);
}

// Posts the noise module's signal event; nonzero when the post failed.
int signal(FeNoise* n, TosArg data) { return tos_PostEvent(&n->module.context, kFeEventNoiseSignal, data, n->frames); }

int speechLevel(FeNoise* n, const int32_t* x) {
  n->noiseTotal = logSum(n->noise, n->firstSummed, n->channels);
  // While the estimate is starting, the speech level rides 10 dB above the noise. A measured level
  // kept through a Start reset has speechInitialised set and is left alone.
  if (n->initSeen < n->initFrames && !n->speechInitialised && n->r <= kSpeechLimitR)
    n->speech = add(n->noiseTotal, kSpeechStart);
  if (n->r > kSpeechLimitR) {
    ++n->framesAbove;
    n->maxR = std::max(n->maxR, n->r);
    const int32_t et = logSum(x, n->firstSummed, n->channels);
    // A louder frame weighs 0.02 and a quieter one 0.005, so the level climbs four times as
    // readily as it sinks and short dips in speech hardly lower it.
    const bool up = et > n->speech;
    n->speech = logAdd(add(n->speech, up ? kFollowUpOld : kFollowDownOld), add(et, up ? kFollowUpNew : kFollowDownNew));
    n->speechInitialised = 1;
  }
  n->difference = add(n->speech, -int64_t{n->noiseTotal});
  if (n->framesAbove >= kNoisyFrames && n->maxR < n->noisyLimit) {
    // Marks the report as made: maxR can no longer fall below noisyLimit, so the frame check stays
    // silent until a reset. The mark is set before the post, so a failed post is not tried again
    // on the next frame.
    n->maxR = INT32_MAX;
    return signal(n, 0);
  }
  return 0;
}

void gains(FeNoise* n, const int32_t* x) {
  int32_t floor = n->gainFloor;
  // With the defaults of 30 dB for the reference and about -17 dB for the floor, a difference of
  // 20 dB gives a floor of -10 dB, 40 dB gives 0 and thus no suppression, and 5 dB is held at -17
  // dB.
  if (n->adaptiveFloor)
    floor = std::max(std::min(add(n->difference, -int64_t{n->floorReference}), 0), n->gainFloor);
  for (uint32_t c = 0; c < n->channels; ++c) {
    const int32_t nc = n->noise[c];
    // The margin leaves a remainder even when x equals the noise: 1 - 0.75 = 0.25 of it, so q is
    // ln 1.25 = 0.22 and not 0.
    const int32_t k = cleanOf(x[c], add(nc, -kNoiseMargin));
    const int32_t q = add(logAdd(nc, k), -int64_t{nc});  // ln(1 + e^(K - N))
    n->posterior[c] = q;
    if (n->frames == 1) {
      // The first frame has no earlier output to weigh in, so it passes unchanged, and output then
      // fills previous for the second.
      n->gains[c] = 0;
      continue;
    }
    // Both terms hold ln(1 + ratio), so weights that add up to 1, about 0.84 and 0.16 by default,
    // give ln(1 + averaged ratio). The large share of the last frame keeps isolated noise peaks
    // from making the gain flutter.
    const int32_t p = logAdd(add(q, n->decisionWeights[1]), add(n->previous[c], n->decisionWeights[0]));
    int32_t g = floor;
    if (p > 0) {
      const int32_t l = fefix::logSubTerm(p);
      // The factor 2 turns an amplitude gain into one for energies. For p = q = ln 2, l is -0.69,
      // the correction at 0 is E1(1) / 2 = 0.11, and v comes to about -1.17, or -5 dB. Positive
      // results end at 0, so a channel is not amplified.
      const int64_t v = 2 * (int64_t{fe_NoiseGainCorrection(add(q, l))} + l);
      g = v >= 0 ? 0 : v > floor ? static_cast<int32_t>(v) : floor;
    }
    n->gains[c] = g;
  }
}

// Writes the outputs whose queues took a frame: a queue whose readers all
// detached (the end-pointer resting) takes none, and the others still flow.
void output(FeNoise* n, const int32_t* x, int32_t* e, int32_t* r, int16_t* d, int16_t* channels) {
  const uint32_t cc = n->channels;
  for (uint32_t c = 0; c < cc; ++c) {
    n->out[c] = add(x[c], n->gains[c]);
    // Taken before the raising and spreading below, so filled valleys do not feed back into the
    // next frame's gains.
    n->previous[c] = add(logAdd(n->noise[c], n->out[c]), -int64_t{n->noise[c]});
  }
  int32_t running = INT32_MIN;
  for (uint32_t c = 0; c < cc; ++c) {
    // From channel options[1] upward, no channel may lie below the highest one before it. The
    // default equals the channel count, which leaves this step without effect.
    if (c >= n->options[1]) n->out[c] = std::max(n->out[c], running);
    running = std::max(running, n->out[c]);
  }
  if (n->r > kOutputSpreadR) {
    fe_SpreadChannels(n->out, n->posterior, cc, kOutputTheta, kOutputDelta);
    for (uint32_t c = 0; c < cc; ++c) n->out[c] = std::min(n->out[c], x[c]);
  }
  // Goes from Q25 to Q9 with rounding: 1.0 is 33554432 and becomes 512.
  if (channels)
    for (uint32_t c = 0; c < cc; ++c) channels[c] = sat16(shr(int64_t{n->out[c]} + 32768, 16));
  if (e) *e = logSum(n->out, n->firstSummed, cc);
  if (r) *r = n->r;
  if (d) *d = fe_NoiseCentiDb(n->difference);
}

void process(TosModule* m, void** inputs, unsigned) {
  FeNoise* n = self(m);
  if (!inputs[0]) return;
  const auto* x = static_cast<const int32_t*>(inputs[0]);
  int32_t* e = nullptr;
  int32_t* r = nullptr;
  int16_t* d = nullptr;
  if (n->enabled) {
    e = static_cast<int32_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
    r = static_cast<int32_t*>(tos_QueueGetWriteFrame(m->outputs[1].queue));
    d = static_cast<int16_t*>(tos_QueueGetWriteFrame(m->outputs[2].queue));
  }
  auto* channels = static_cast<int16_t*>(tos_QueueGetWriteFrame(m->outputs[3].queue));
  // State changes come after this test, so a frame that no queue takes leaves the estimate,
  // history and counters untouched.
  if ((!e && !r && !d && !channels) || m->context.system->outOfMemory) return;
  ++n->frames;
  updateNoise(n, x);
  if (n->enabled && speechLevel(n, x)) return;
  if (!n->enabled) n->noiseTotal = logSum(n->noise, n->firstSummed, n->channels);
  gains(n, x);
  output(n, x, e, r, d, channels);
}

// The noisy-input check at the end of an utterance.
int flush(FeNoise* n) {
  // Too few frames above 7 dB to judge the input; having nothing to report still answers 1, and
  // only a failed post gives 0.
  if (!n->enabled || n->framesAbove < kNoisyFramesAtEnd) return 1;
  if (n->maxR < n->noisyLimit) return signal(n, 0) == 0;
  if (int64_t{n->maxR} - n->noiseTotal < n->noisyMargin) return signal(n, 1) == 0;
  return 1;
}

// The record's fixed head; the history ring, its position, the R ring and
// its position follow.
struct SavedHead {
  uint32_t initSeen, frames;
  int32_t speech;
  uint32_t speechInitialised;
  int32_t r;
};

// Must match the order used in save and restore. For 21 channels, depth 3 and an R ring of 1, the
// head takes 20 bytes, the history 4 * 21 * 8 = 672, and the two positions and the ring 4 each:
// 704 in all.
uint32_t recordBytes(const FeNoise* n) {
  return sizeof(SavedHead) + 4u * n->channels * historyFrames(n) + 4u + 4u * n->rRingLength + 4u;
}

int save(FeNoise* n, TosArg data, TosArg arg) {
  const uint32_t bytes = recordBytes(n);
  if (!data) return fe_SaveModuleRecord(&n->module, 0, arg, kFeNoiseTag, nullptr, bytes);
  uint8_t* payload = static_cast<uint8_t*>(fe_ModuleAlloc(&n->module, bytes));
  if (!payload) return 0;
  const SavedHead head{n->initSeen, n->frames, n->speech, n->speechInitialised, n->r};
  uint8_t* w = payload;
  const uint32_t historyBytes = 4u * n->channels * historyFrames(n);
  std::memcpy(w, &head, sizeof head);
  std::memcpy(w += sizeof head, n->history, historyBytes);
  std::memcpy(w += historyBytes, &n->historyPos, 4);
  std::memcpy(w += 4, n->rRing, 4u * n->rRingLength);
  std::memcpy(w + 4u * n->rRingLength, &n->rRingPos, 4);
  const int ok = fe_SaveModuleRecord(&n->module, data, arg, kFeNoiseTag, payload, bytes);
  fe_ModuleFree(&n->module, payload);
  return ok;
}

int restore(FeNoise* n, TosArg data, TosArg arg) {
  const uint32_t bytes = recordBytes(n);
  uint8_t* payload = static_cast<uint8_t*>(fe_ModuleAlloc(&n->module, bytes));
  if (!payload) return 0;
  int ok = fe_ReadModuleRecord(&n->module, data, arg, kFeNoiseTag, payload, bytes);
  if (ok) {
    SavedHead head;
    uint32_t historyPos = 0, rRingPos = 0;
    const uint32_t historyBytes = 4u * n->channels * historyFrames(n);
    const uint8_t* r = payload;
    std::memcpy(&head, r, sizeof head);
    std::memcpy(&historyPos, r + sizeof head + historyBytes, 4);
    std::memcpy(&rRingPos, r + bytes - 4, 4);
    // The checks come before the first store, so a refused record leaves the module as it was. A
    // position outside its ring would make the next push write past the buffer.
    if (historyPos >= historyFrames(n) || rRingPos >= n->rRingLength || head.initSeen > n->initFrames ||
        head.speechInitialised > 1) {
      ok = fe_RefuseModuleRecord(&n->module);
    } else {
      n->initSeen = head.initSeen;
      n->frames = head.frames;
      n->speech = head.speech;
      n->speechInitialised = head.speechInitialised;
      n->r = head.r;
      std::memcpy(n->history, r + sizeof head, historyBytes);
      n->historyPos = historyPos;
      // The fill is not in the record; it follows from frames, because process counts a frame once
      // and updateNoise pushes it once.
      n->historyFill = std::min(n->frames, historyFrames(n));
      std::memcpy(n->rRing, r + sizeof head + historyBytes + 4, 4u * n->rRingLength);
      n->rRingPos = rRingPos;
    }
  }
  fe_ModuleFree(&n->module, payload);
  return ok;
}

int message(TosModule* m, uint8_t msg, TosArg data, TosArg arg) {
  FeNoise* n = self(m);
  switch (msg) {
    case kMsgSave:
      return save(n, data, arg);
    case kMsgRestore:
      if (data) return restore(n, data, arg);
      reset(n, false);
      return 1;
    case kMsgStart:
      reset(n, true);
      return 1;
    case kMsgFlush:
      return flush(n);
    case kMsgNoiseLevel:
      if (!data) return 0;
      if (n->enabled) *reinterpret_cast<int16_t*>(data) = fe_NoiseCentiDb(n->difference);
      return 1;
    case kMsgLanguageData: {
      // Frames of 14 ms or more start the estimate with their own count.
      const uint64_t ms = uint64_t{arg} * 1000u / n->sampleRate;
      // At 11000 samples a second an arg of 154 gives 14 ms and the long count, while 153 is cut
      // to 13 and gets the short one. If the new count is above initSeen, updateNoise goes back to
      // averaging.
      n->initFrames = ms >= 14 ? n->initFramesLong : n->initFramesShort;
      return 1;
    }
    case kMsgTakeOptions:
      if (!data) return 0;
      std::memcpy(n->options, reinterpret_cast<const void*>(data), sizeof n->options);
      return 1;
    case kMsgGiveOptions:
      if (!data) return 0;
      if (n->enabled) std::memcpy(reinterpret_cast<void*>(data), n->options, sizeof n->options);
      return 1;
    case kMsgEnable:
    case kMsgDisable:
      n->enabled = msg == kMsgEnable;
      return 1;
    case kTosMsgDestroy:
      for (int32_t* v : {n->noise, n->clean, n->cleanRef, n->posterior, n->previous, n->gains, n->out, n->history,
                         n->rRing, n->silence})
        fe_ModuleFree(m, v);
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

// Works from peak to peak and treats both ends of the array as peaks. Only channels strictly
// between i and j change, so the search for the next peak still sees original values.
void fe_SpreadChannels(int32_t* y, const int32_t* z, uint32_t c, int32_t theta, int32_t delta) {
  if (c < 2) return;
  bool rising = y[1] > y[0];
  uint32_t i = 0;
  while (i < c - 1) {
    uint32_t j = i + 1;
    int32_t m = z[i];
    for (;;) {
      m = std::min(m, z[j]);
      if (j >= c - 1) break;
      // Here rising describes the step into j. An equal neighbour ends the rise, so the first
      // channel of a plateau becomes the peak.
      if (y[j + 1] <= y[j] && rising) {
        rising = false;
        break;
      }
      rising = y[j + 1] > y[j];
      ++j;
    }
    if (m < theta) {
      // A Q16 factor of about 1 - (i + j + 1) / (2c), smaller for segments higher up. With c = 21,
      // i = 4 and j = 8 it is 45251, or 0.69.
      const int64_t f = 65536 - (int64_t{c} + (int64_t{i + j + 1} << 16)) / (2 * int64_t{c});
      // Forward from the peak at i, then backward from the peak at j.
      int64_t v = int64_t{y[i]} - delta, d = delta;
      for (uint32_t k = i + 1; k < j; ++k) {
        // With that factor, a 30 dB peak, a delta of 8 dB and a deep valley, the three channels
        // rise to 22, 16.5 and 12.7 dB. A channel already on or above the slope restarts it with
        // the full delta.
        if (y[k] < v) {
          d = shr(d, 16) * f;
          y[k] = add(v, 0);
        } else {
          d = delta;
        }
        v = int64_t{y[k]} - d;
      }
      v = int64_t{y[j]} - delta;
      d = delta;
      for (uint32_t k = j - 1; k > i; --k) {
        if (y[k] < v) {
          d = shr(d, 16) * f;
          y[k] = add(v, 0);
        } else {
          d = delta;
        }
        v = int64_t{y[k]} - d;
      }
    }
    i = j;
  }
}

int32_t fe_NoiseGainCorrection(int32_t x) {
  if (x < kGainLow) return fe_NoiseGainTable[0];
  const int64_t offset = int64_t{x} - kGainLow;
  const int64_t k = offset / kGainStep;
  // Besides giving 0 above the table, this keeps the read of k + 1 inside it.
  if (k >= kFeNoiseGainPoints - 1) return 0;
  const int64_t a = fe_NoiseGainTable[k], b = fe_NoiseGainTable[k + 1];
  return static_cast<int32_t>(a + (b - a) * (offset % kGainStep) / kGainStep);
}

int16_t fe_NoiseCentiDb(int32_t d) {
  // The added 38631 is half a hundredth of a dB. A difference of 10 dB, 77261935, comes to 1000.5
  // and is cut to 1000; dividing truncates toward zero, where a shift would round negative values
  // down.
  const int64_t v = (int64_t{d} + 38631) * 1821561549;
  return sat16(v / (int64_t{1} << 47));
}

TosModule* fe_CreateNoise(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 4, &process, &init, &message, sizeof(FeNoise));
}

}  // extern "C"
