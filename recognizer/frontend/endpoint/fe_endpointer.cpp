// The end-pointer: thresholds from its parameter block, the five-state
// machine over R, E, L, M and D, the silence credit of the trailing-silence
// detection, and the events it posts.
#include "recognizer/frontend/endpoint/fe_endpointer.h"

#include <algorithm>
#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/frontend/endpoint/fe_periodicity.h"
#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"
#include "recognizer/frontend/graph/fe_state_table.h"

using namespace fefix;

namespace {

// The messages answered by message() beside kTosMsgDestroy. A reply of 1 means done, 0 means
// refused, failed or unknown.
enum : uint8_t {
  kMsgStart = 100,
  kMsgGiveBlock = 101,
  kMsgTakeBlock = 102,
  kMsgRestore = 103,
  kMsgSave = 104,
  kMsgConsumerEnds = 105,
  kMsgLanguageData = 106,
  kMsgRewindFrames = 107,
  kMsgLookbackAddress = 108,
};

// Indexes both the module's input ports and the array given to process, so the order must match
// the wiring. kInputs is the port count.
enum Input : uint8_t { kAudio, kLevel, kR, kEnergy, kMedianIn, kDifference, kInputs };

// The limits share one scale of 7726193.5 per decibel: 20 dB is 154523870 and 60 dB is 463571610.
// kCentiDbQ25 is a hundredth of a decibel on that scale, rounded.
constexpr int32_t kHighLimit60Db = 463571610;
constexpr int32_t kHighLimit40Db = 309047740;
constexpr int32_t kHighLimit50Db = 386309675;
constexpr int32_t kSpeechLimit20Db = 154523870;
constexpr int32_t kCentiDbQ25 = 77262;

// The cast relies on the TosModule being at the start of FeEndPointer, for which
// fe_CreateEndPointer reserves the full size.
FeEndPointer* self(TosModule* m) { return reinterpret_cast<FeEndPointer*>(m); }
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// For 5, 1, 3 the inner values are 1 and 3, and the larger, 3, is the median. While two slots hold
// INT32_MIN the median is INT32_MIN as well.
int32_t median3(const int32_t* s) {
  return std::max(std::min(s[0], s[1]), std::min(std::max(s[0], s[1]), s[2]));
}

// Tells the queue of each connected port to start or detach this reader. The flag set at the end
// also makes process ignore frames once detached.
void setInputs(FeEndPointer* e, bool attach) {
  TosModule* m = &e->module;
  for (uint8_t p = 0; p < m->inputCount; ++p)
    if (m->inputs[p].queue)
      tos_QueueMessage(m->inputs[p].queue, attach ? kTosQueueMsgStartReader : kTosQueueMsgDetachReader,
                       m->inputs[p].in.readerSlot, 0);
  e->inputsAttached = attach;
}

// The thresholds and frame counts of the parameter block.
void derive(FeEndPointer* e) {
  const FeEndPointerBlock& b = e->block;
  auto frames = [e](int32_t ms) { return fe_FramesOf(e->sampleRate, e->samplesPerFrame, ms); };
  // One frame more than the jump-back time: at 11000 samples per second and 110 per frame, 150 ms
  // give 15 frames and so 16 here.
  e->rewindFrames = frames(b.maxJumpBack) + 1;
  e->minSpeechFrames = frames(b.minSpeech);
  e->trailingFrames = frames(b.minTrailingSilence);
  e->energyRunFrames = frames(e->energyRunMs);
  e->hangOverFrames = frames(e->hangOverMs);
  e->segmentUpdateFrames = frames(e->segmentUpdateMs);
  e->lookbackCap = frames(e->lookbackCapMs);
  e->energyFloor = clamp32(int64_t{e->floorBase} + int64_t{b.absoluteThreshold} * kCentiDbQ25);
  e->levelMargin = clamp32(int64_t{e->levelMarginDb} * 7726200);
  // Interpolates in hundredths of a decibel. With the defaults 5 and 25 and a sensitivity of 50,
  // 20 * 50 + 500 gives 1500, that is 15 dB.
  e->sensitivityOffset = clamp32(
      (int64_t{e->sensHigh - e->sensLow} * b.sensitivity + int64_t{e->sensLow} * 100) * kCentiDbQ25);
  // The percentage as a 16-bit fraction: 50 becomes 32768. The difference below is shifted down by
  // 16 first, so the product is back on the scale of voicingLow.
  const int64_t fraction = int64_t{b.sensitivity} * 65536 / 100;
  const int64_t v = int64_t{e->voicingLow} + shr(int64_t{e->voicingHigh} - e->voicingLow, 16) * fraction;
  // Taken to the logarithmic scale so that it can be compared with the detector scores in
  // fillSlot.
  e->voicingThreshold = fefix_LogScaled(static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX)), -31);
}

// Clears the counters of one run but leaves level, levelValid and the median, so the speech level
// learned earlier carries over to the next start.
void reset(FeEndPointer* e) {
  e->frameIndex = e->lookback = e->speechCount = e->silenceCount = 0;
  e->speechFound = e->rewindPosted = 0;
  // Without begin-of-speech detection the periodicity detector is not run from a start, so the
  // voicing condition counts as met from the outset.
  e->voiced = e->block.bosEnable == 0;
  e->state = 0;
  fe_PeriodicityClear(&e->detector);
}

bool trailingOn(const FeEndPointer* e) { return e->block.trailingMode > 0; }

int post(FeEndPointer* e, uint8_t event, TosArg data, TosArg arg) {
  return tos_PostEvent(&e->module.context, event, data, arg);
}

// The silence credit after a pause, by the speech-to-noise difference.
void adjustCredit(FeEndPointer* e, int32_t d) {
  const uint32_t h = e->highRunLongest, z = e->silenceCount, n = e->trailingFrames;
  uint32_t c = e->silenceCredit;
  // A large difference with a high run under 4 frames treats the whole segment as silence: its
  // length, the old credit and the pause add up. Above 8 frames only the new pause counts. Between
  // the two, the old credit is kept but capped: 55 with 60 trailing frames becomes 52.
  if (d >= 1500) {
    if (h < 4) c = e->segmentLength + c + z;
    else if (h > 8) c = z;
    else c = n > 8 ? std::min(c, n - 8) : 0;
  } else if (h > 3) {
    c = z;
  } else {
    c += z;
    // The cap leaves at least 6 frames to go before the end can be reported: 50 + 15 = 65 becomes
    // 54 when 60 are needed. The test on n keeps the unsigned subtraction from wrapping.
    c = n > 6 ? std::min(c, n - 6) : 0;
  }
  e->silenceCredit = c;
}

void updateLevel(FeEndPointer* e) {
  // The level is the median of the segment maxima inserted so far, which keeps a single loud
  // segment from setting it alone.
  e->level = fe_MedianInsert(&e->median, e->segmentMax);
  e->levelUpdated = e->levelValid = 1;
}

// The voicing slot of a frame inside a segment: a fresh slot while not voiced.
void nextSlot(FeEndPointer* e) {
  if (e->voiced) return;
  // One slot per frame, so the three scores cover the last three frames. A frame that is not loud
  // leaves its slot at INT32_MIN.
  e->slot = (e->slot + 1) % 3;
  e->scores[e->slot] = INT32_MIN;
}
void fillSlot(FeEndPointer* e, bool loud) {
  if (!loud || e->voiced) return;
  e->scores[e->slot] = e->detector.score;
  // Needs at least two of the last three frames above the threshold. Once set, voiced stops both
  // slot functions until it is cleared again.
  e->voiced = median3(e->scores) > e->voicingThreshold;
}

// The input values of one frame, gathered by process; d is widened from 16 bits.
struct Frame {
  int32_t l, r, energy, m;
  int32_t d;
};

// Enters a segment; from silence (fromPause false) or from a pause.
void enterSegment(FeEndPointer* e, const Frame& f, int32_t s2, int32_t te, bool fromPause) {
  e->state = 1;
  e->confirmed = e->energyRunFound = 0;
  e->speechCount = e->segmentLength = 1;
  if (fromPause) {
    e->highRun = 0;
    e->segmentMax = std::max(e->segmentMax, f.m);
  } else {
    // Entering from silence starts a new credit from the silence counted so far. Entering from a
    // pause keeps the credit, the longest high run and the segment maximum.
    e->silenceCredit = e->silenceCount;
    e->levelUpdated = 0;
    e->highRun = f.r > s2;
    e->highRunLongest = e->highRun;
    e->segmentMax = f.m;
  }
  e->energyRunCount = f.energy >= te;
  e->silenceCount = 0;
  e->peakR = f.r;
}

// One step of the state machine; nonzero when an event post failed.
int stateStep(FeEndPointer* e, const Frame& f) {
  // The frame's own threshold: its level input plus the margin, but not below the energy floor.
  const int32_t t = std::max(clamp32(int64_t{f.l} + e->levelMargin), e->energyFloor);
  // Until a level has been learned it is chosen so that the next line yields t again: adding the
  // offset here cancels the subtraction there, unless a clamp takes effect.
  if (!e->levelValid) e->level = clamp32(int64_t{e->sensitivityOffset} + t);
  const int32_t te = std::max(t, clamp32(int64_t{e->level} - e->sensitivityOffset));
  int32_t s1 = e->speechLimit, s2 = kHighLimit60Db;
  // After speech, the limits follow the difference: below 1000 the high limit is 40 dB, below 1500
  // it is 50 dB. From 1500 on it stays at 60 dB and the speech limit becomes 20 dB.
  if (e->speechFound && trailingOn(e)) {
    if (f.d < 1000) s2 = kHighLimit40Db;
    else if (f.d < 1500) s2 = kHighLimit50Db;
    else s1 = kSpeechLimit20Db;
  }
  const bool loud = f.energy >= te;
  const bool detecting = e->runMode == kFeRunBeginOfSpeech || e->runMode == kFeRunConsumerEnds;
  bool becameSpeech = false;
  switch (e->state) {
    case 0:
      // process adds one per frame; the cap keeps a long silence from stretching the onset
      // position. At 100 ms and 10 ms frames an onset reports at most 10.
      e->lookback = std::min(e->lookback, e->lookbackCap);
      if (f.r <= s1) {
        // Silence is counted only after speech has been found. process compares this count with
        // the trailing frames.
        if (e->speechFound && trailingOn(e)) ++e->silenceCount;
        if (e->runMode == kFeRunBeginOfSpeech) fe_PeriodicityNoiseFrame(&e->detector);
        break;
      }
      enterSegment(e, f, s2, te, false);
      if (!detecting) return 0;
      if (post(e, kFeEventOnset, e->lookback, e->frameIndex)) return 1;
      if (e->runMode == kFeRunBeginOfSpeech) {
        // The voicing test starts afresh for the segment. In the consumer-ends mode the detector
        // does not run, so voiced keeps its earlier value there.
        e->scores[0] = e->scores[1] = e->scores[2] = INT32_MIN;
        e->slot = 0;
        if (loud) e->scores[0] = e->detector.score;
        e->voiced = 0;
      }
      break;
    case 1:
      nextSlot(e);
      if (f.r > s2) e->highRunLongest = std::max(e->highRunLongest, ++e->highRun);
      else e->highRun = 0;
      // A lower limit than the one for entering: the default silenceLimit is 16380 against a
      // speechLimit of 36885150, so values in between keep the segment going.
      if (f.r <= e->silenceLimit) {
        e->silenceCount = 1;
        e->state = 2;
        break;
      }
      e->segmentMax = std::max(e->segmentMax, f.m);
      ++e->segmentLength;
      ++e->speechCount;
      e->peakR = std::max(e->peakR, f.r);
      e->energyRunCount = loud ? e->energyRunCount + 1 : 0;
      if (e->energyRunCount >= e->energyRunFrames) e->energyRunFound = 1;
      fillSlot(e, loud);
      // Confirmation takes enough speech frames, a sufficient peak of r and a maximum that reaches
      // the current threshold. It then holds until the next entry into a segment.
      if (e->speechCount >= e->minSpeechFrames && e->peakR > e->confirmPeak && e->segmentMax >= t) e->confirmed = 1;
      if (e->speechCount == e->segmentUpdateFrames) {
        if (!e->confirmed) break;
        updateLevel(e);
        // Put back to the minimum and not to zero, so the length condition for confirmation stays
        // met while counting towards the next update.
        e->speechCount = e->minSpeechFrames;
        e->segmentMax = f.m;
      }
      // All three proofs are needed: a confirmed segment, a long enough run of loud frames and
      // voicing.
      if (e->confirmed && e->energyRunFound && e->voiced) {
        e->state = 3;
        e->speechFound = 1;
        becameSpeech = true;
      }
      break;
    case 2:
      nextSlot(e);
      if (f.r <= s1) {
        // The count was set to 1 on entering the pause. With 15 hang-over frames the sixteenth
        // quiet frame ends the segment.
        if (++e->silenceCount <= e->hangOverFrames) break;
        if (e->speechFound && trailingOn(e)) {
          adjustCredit(e, f.d);
          // The credit replaces the plain count, so a short noise within the trailing silence need
          // not start the wait from zero.
          e->silenceCount = e->silenceCredit;
        }
        e->state = 0;
        if (detecting) {
          if (post(e, kFeEventBackToSilence, e->frameIndex, 0)) return 1;
          e->rewindPosted = 0;
        }
        // The hang-over frames just passed are the silence a new onset may reach back into,
        // limited by rewindFrames.
        e->lookback = std::min(e->hangOverFrames, e->rewindFrames);
        // A long segment has already given its level while running, and an unconfirmed one gives
        // none.
        if (!e->levelUpdated && e->confirmed) updateLevel(e);
        break;
      }
      // Must come before enterSegment, which resets the silence count and the segment length that
      // the credit is computed from.
      if (e->speechFound && trailingOn(e)) adjustCredit(e, f.d);
      enterSegment(e, f, s2, te, true);
      fillSlot(e, loud);
      break;
    case 3:
      if (f.r <= e->silenceLimit) {
        e->state = 4;
        e->silenceCount = 1;
        return 0;
      }
      e->segmentMax = std::max(e->segmentMax, f.m);
      // Long speech refreshes the level at every full update interval, starting a new maximum each
      // time.
      if (++e->speechCount == e->segmentUpdateFrames) {
        updateLevel(e);
        e->speechCount = 0;
        e->segmentMax = f.m;
      }
      return 0;
    default:  // 4: a pause in speech
      if (f.r > e->speechLimit) {
        ++e->speechCount;
        e->segmentMax = std::max(e->segmentMax, f.m);
        e->state = 3;
        return 0;
      }
      // silenceCount is not reset on the way to state 0, so the pause counts towards the trailing
      // silence.
      if (++e->silenceCount > e->hangOverFrames) {
        e->state = 0;
        if (!e->levelUpdated) updateLevel(e);
      }
      return 0;
  }
  // Posted once when the lookback reaches the jump-back limit before speech is established. On the
  // frame that becomes speech it is left out, since process posts the begin of speech then.
  if (e->runMode == kFeRunBeginOfSpeech && e->lookback >= e->rewindFrames && !e->rewindPosted && !becameSpeech) {
    if (post(e, kFeEventOnsetRewind, e->lookback, e->frameIndex)) return 1;
    e->rewindPosted = 1;
  }
  return 0;
}

void process(TosModule* m, void** inputs, unsigned) {
  FeEndPointer* e = self(m);
  if (!inputs[kAudio] || !e->inputsAttached) return;
  // A frame with any input absent is dropped whole, before the frame index or a counter moves.
  for (uint8_t p = 1; p < kInputs; ++p)
    if (!inputs[p]) return;
  ++e->frameIndex;
  // The detector comes before stateStep, which reads its score for this same frame.
  if (e->runMode == kFeRunBeginOfSpeech) fe_PeriodicityFrame(e, static_cast<const int16_t*>(inputs[kAudio]));
  if (e->runMode == kFeRunBeginOfSpeech || e->runMode == kFeRunConsumerEnds) ++e->lookback;
  const Frame f{*static_cast<const int32_t*>(inputs[kLevel]), *static_cast<const int32_t*>(inputs[kR]),
                *static_cast<const int32_t*>(inputs[kEnergy]), *static_cast<const int32_t*>(inputs[kMedianIn]),
                *static_cast<const int16_t*>(inputs[kDifference])};
  if (stateStep(e, f)) return;
  // In idle mode the inputs stay attached until the speech has returned to silence, so the closing
  // pause can still update the level.
  if (e->runMode == kFeRunIdle && e->speechFound && e->state == 0) {
    setInputs(e, false);
    return;
  }
  if ((e->runMode == kFeRunBeginOfSpeech || e->runMode == kFeRunConsumerEnds) && e->state == 3) {
    e->rewindPosted = 0;
    // The mode changes only if the event was posted. Otherwise the machine is still in state 3,
    // and the next frame that stays there tries again.
    if (post(e, kFeEventSpeechBegin, e->lookback, e->frameIndex) == 0)
      e->runMode = trailingOn(e) ? kFeRunTrailing : kFeRunIdle;
    return;
  }
  // Strictly more than the required count: with 60 trailing frames the event goes out at 61, which
  // may include credited silence.
  if (e->runMode == kFeRunTrailing && e->speechFound && e->silenceCount > e->trailingFrames) {
    e->state = 0;
    e->speechFound = 0;
    if (e->block.trailingMode == 2) {
      // Mode 2 keeps the inputs attached and looks for speech again, while the other mode detaches
      // them once the event is posted.
      e->runMode = kFeRunConsumerEnds;
      post(e, kFeEventEndForConsumer, e->frameIndex, 0);
    } else {
      e->runMode = kFeRunIdle;
      if (post(e, kFeEventSpeechEnd, e->frameIndex, 0) == 0) setInputs(e, false);
    }
  }
}

int takeBlock(FeEndPointer* e, const FeEndPointerBlock& b) {
  // Every test precedes the assignment, so a refused block leaves the old one and its derived
  // values in force.
  if (b.trailingMode < 0 || b.trailingMode > 2 || b.sensitivity < 0 || b.sensitivity > 100 || b.minSpeech < 0 ||
      b.minTrailingSilence < 0 || b.maxJumpBack < 0)
    return 0;
  e->block = b;
  derive(e);
  return 1;
}

int init(TosModule* m) {
  FeEndPointer* e = self(m);
  const TosContext* c = &m->context;
  e->sampleRate = static_cast<uint32_t>(std::max(tos_GetParam(c, 1, 11000), 1));
  e->samplesPerFrame = static_cast<uint32_t>(std::max(tos_GetParam(c, 2, 110), 2));
  const auto* block = static_cast<const int32_t*>(tos_GetParamPtr(c, 3, nullptr));
  e->floorBase = tos_GetParam(c, 4, 0);
  e->sensLow = tos_GetParam(c, 5, 5);
  e->sensHigh = tos_GetParam(c, 6, 25);
  e->voicingLow = tos_GetParam(c, 7, 0x60000000);
  e->voicingHigh = tos_GetParam(c, 8, 0x53333333);
  e->energyRunMs = tos_GetParam(c, 9, 30);
  e->hangOverMs = tos_GetParam(c, 10, 150);
  e->segmentUpdateMs = tos_GetParam(c, 11, 1000);
  e->silenceLimit = tos_GetParam(c, 12, 16380);
  e->speechLimit = tos_GetParam(c, 13, 36885150);
  e->confirmPeak = tos_GetParam(c, 14, 154544835);
  e->levelMarginDb = tos_GetParam(c, 15, 17);
  e->taps = static_cast<const int16_t*>(tos_GetParamPtr(c, 16, nullptr));
  const int32_t halfTaps = tos_GetParam(c, 17, 6);
  const int32_t shift = tos_GetParam(c, 18, 12);
  const int32_t lagMin = tos_GetParam(c, 19, 27), lagMax = tos_GetParam(c, 20, 77);
  e->voicingMargin = tos_GetParam(c, 21, 46357161);
  const int32_t window = tos_GetParam(c, 23, 20);
  e->lookbackCapMs = tos_GetParam(c, 24, 100);
  // These ranges also make the 16-bit conversions below lossless.
  if (!e->taps || halfTaps < 1 || halfTaps > 32 || shift < 1 || shift > 30 || lagMin < 1 || lagMax < lagMin ||
      lagMax > 4096 || window < 1 || window > 16383) {
    tos_SetError(c, kTosErrorMissingTable);
    return 1;
  }
  e->halfTaps = static_cast<uint16_t>(halfTaps);
  e->filterShift = static_cast<uint16_t>(shift);
  e->lagMin = static_cast<uint16_t>(lagMin);
  e->lagMax = static_cast<uint16_t>(lagMax);
  e->medianWindow = static_cast<uint16_t>(window);
  // Used when parameter 3 is null; a given block replaces all of it.
  FeEndPointerBlock b{0, 0, 700, 50, 60, -6000, 150};
  if (block) std::memcpy(&b, block, sizeof b);
  // takeBlock derives frame counts, so the sample rate, the frame length and the millisecond
  // settings must have been read before it.
  if (!takeBlock(e, b)) {
    tos_SetError(c, kTosErrorMissingTable);
    return 1;
  }
  e->medianNodes = static_cast<FeMedianNode*>(fe_ModuleAlloc(m, sizeof(FeMedianNode) * e->medianWindow));
  if (!e->medianNodes) return 1;
  fe_MedianInit(&e->median, e->medianNodes, e->medianWindow);
  if (!fe_PeriodicitySize(e, e->samplesPerFrame)) return 1;
  m->inputs[kAudio].in.frameBytes = static_cast<uint16_t>(2u * e->samplesPerFrame);
  for (uint8_t p : {kLevel, kR, kEnergy, kMedianIn}) m->inputs[p].in.frameBytes = 4;
  m->inputs[kDifference].in.frameBytes = 2;
  e->inputsAttached = 1;
  e->runMode = kFeRunIdle;
  reset(e);
  return 0;
}

// Two words, the level flag and the count, followed by room for a full window: with 20 values that
// is 4 + 4 * 21 = 88 bytes, however many are in use.
uint32_t recordBytes(const FeEndPointer* e) { return 4u + 4u * (e->medianWindow + 1u); }

int save(FeEndPointer* e, TosArg data, TosArg arg) {
  const uint32_t bytes = recordBytes(e);
  auto* payload = static_cast<uint32_t*>(fe_ModuleAlloc(&e->module, bytes));
  if (!payload) return 0;
  payload[0] = e->levelValid;
  payload[1] = e->median.count;
  fe_MedianValues(&e->median, reinterpret_cast<int32_t*>(payload + 2));
  const int ok = fe_SaveModuleRecord(&e->module, data, arg, kFeTriggerTag, payload, bytes);
  fe_ModuleFree(&e->module, payload);
  return ok;
}

int restore(FeEndPointer* e, TosArg data, TosArg arg) {
  const uint32_t bytes = recordBytes(e);
  auto* payload = static_cast<uint32_t*>(fe_ModuleAlloc(&e->module, bytes));
  if (!payload) return 0;
  int ok = fe_ReadModuleRecord(&e->module, data, arg, kFeTriggerTag, payload, bytes);
  // The count is tested before the loop uses it, so a larger one cannot run past the payload. The
  // present median is still untouched at this point.
  if (ok && (payload[0] > 1 || payload[1] > e->medianWindow)) ok = fe_RefuseModuleRecord(&e->module);
  if (ok) {
    fe_MedianReset(&e->median);
    int32_t median = 0;
    // Reinserting the values rebuilds the median, and the last result is the restored level. With
    // no values levelValid becomes 0, and stateStep works from its threshold.
    for (uint32_t i = 0; i < payload[1]; ++i) median = fe_MedianInsert(&e->median, static_cast<int32_t>(payload[2 + i]));
    e->levelValid = payload[0] && payload[1] > 0;
    if (e->levelValid) e->level = median;
  }
  fe_ModuleFree(&e->module, payload);
  return ok;
}

int message(TosModule* m, uint8_t msg, TosArg data, TosArg arg) {
  FeEndPointer* e = self(m);
  switch (msg) {
    case kMsgStart:
      reset(e);
      if (e->block.bosEnable) {
        e->runMode = kFeRunBeginOfSpeech;
        setInputs(e, true);
      } else if (trailingOn(e)) {
        e->runMode = kFeRunTrailing;
        setInputs(e, true);
      } else {
        // With neither detection wanted the inputs are detached, and process ignores frames.
        e->runMode = kFeRunIdle;
        setInputs(e, false);
      }
      return post(e, kFeEventEndPointer206, e->block.bosEnable ? 1 : 0, 0) == 0;
    case kMsgGiveBlock:
      if (!data) return 0;
      std::memcpy(reinterpret_cast<void*>(data), &e->block, sizeof e->block);
      return 1;
    case kMsgTakeBlock: {
      if (!data) return 0;
      FeEndPointerBlock b;
      std::memcpy(&b, reinterpret_cast<const void*>(data), sizeof b);
      return takeBlock(e, b);
    }
    case kMsgRestore:
      if (data) return restore(e, data, arg);
      // A null address means forgetting what was learned: the median, the level and the detector
      // state.
      fe_MedianReset(&e->median);
      e->levelValid = 0;
      fe_PeriodicityClear(&e->detector);
      return 1;
    case kMsgSave:
      return save(e, data, arg);
    case kMsgConsumerEnds:
      // Outside mode 2 the message is acknowledged without any change.
      if (e->block.trailingMode != 2) return 1;
      e->runMode = kFeRunConsumerEnds;
      e->speechFound = 0;
      e->state = 0;
      e->speechCount = e->silenceCount = 0;
      return 1;
    case kMsgLanguageData:
      if (arg < 2 || arg > 0x7FFF) return 0;
      e->samplesPerFrame = static_cast<uint32_t>(arg);
      m->inputs[kAudio].in.frameBytes = static_cast<uint16_t>(2u * e->samplesPerFrame);
      // The frame counts depend on the frame length, so they are derived again before the detector
      // is resized.
      derive(e);
      return fe_PeriodicitySize(e, e->samplesPerFrame);
    case kMsgRewindFrames:
      if (!data) return 0;
      *reinterpret_cast<uint32_t*>(data) = e->rewindFrames;
      return 1;
    case kMsgLookbackAddress:
      // Gives out the address of the live counter, not a copy: it changes with the frames and is
      // valid only while the module exists.
      if (!data) return 0;
      *reinterpret_cast<uint32_t**>(data) = &e->lookback;
      return 1;
    case kTosMsgDestroy:
      // The module's own memory goes first, because these calls still need the module that
      // tos_ModuleDestroy ends.
      fe_PeriodicityFree(e);
      fe_ModuleFree(m, e->medianNodes);
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

uint32_t fe_FramesOf(uint32_t sampleRate, uint32_t samplesPerFrame, int32_t milliseconds) {
  if (milliseconds <= 0 || samplesPerFrame == 0) return 0;
  // The 64-bit product cannot overflow, and both divisions round down: 155 ms at 11000 and 110
  // give 1705 samples and so 15 frames.
  return static_cast<uint32_t>(uint64_t{sampleRate} * static_cast<uint32_t>(milliseconds) / 1000u / samplesPerFrame);
}

TosModule* fe_CreateEndPointer(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, kInputs, 0, &process, &init, &message, sizeof(FeEndPointer));
}

}  // extern "C"
