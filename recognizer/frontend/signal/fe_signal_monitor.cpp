// The signal monitor: clipping and flat-signal checks, then the filter
// cascade. The clipping check looks at every fourth sample first and at the
// rest only while the frame comes near the clipping level.
#include "recognizer/frontend/signal/fe_signal_monitor.h"

#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"
#include "recognizer/frontend/graph/fe_state_table.h"

namespace {

enum : uint8_t { kMsgClearStates = 1, kMsgSave = 2, kMsgRestore = 3, kMsgLanguageData = 4, kMsgStart = 5 };

FeSignalMonitor* self(TosModule* m) { return reinterpret_cast<FeSignalMonitor*>(m); }

void setFrameSize(FeSignalMonitor* s, uint32_t samples) {
  s->samplesPerFrame = static_cast<uint16_t>(samples / s->divisor);
  const uint16_t bytes = static_cast<uint16_t>(2u * s->samplesPerFrame);
  s->module.inputs[0].in.frameBytes = bytes;
  s->module.outputs[0].out.frameBytes = bytes;
  s->flatFrame = s->samplesPerFrame ? s->flatWindow / s->samplesPerFrame : 0;
}

uint32_t stateBytes(const FeSignalMonitor* s) { return uint32_t{s->sectionCount} * sizeof(FeSectionState); }

int init(TosModule* m) {
  FeSignalMonitor* s = self(m);
  const int32_t divisor = tos_GetParam(&m->context, 5, 1);
  s->divisor = static_cast<uint16_t>(divisor > 0 ? divisor : 1);
  s->enabled = tos_GetParam(&m->context, 6, 1) != 0;
  s->sectionCount = static_cast<uint16_t>(tos_GetParam(&m->context, 2, 1));
  s->sections = static_cast<const FeFilterSection*>(tos_GetParamPtr(&m->context, 3, nullptr));
  if (!s->sections) s->sectionCount = 0;
  s->flatWindow = static_cast<uint32_t>(tos_GetParam(&m->context, 4, 80000));
  setFrameSize(s, static_cast<uint32_t>(tos_GetParam(&m->context, 1, 110)));
  if (s->sectionCount) {
    s->states = static_cast<FeSectionState*>(fe_ModuleAlloc(m, stateBytes(s)));
    if (!s->states) return 1;
  }
  return 0;
}

// Posts a signal event; nonzero when the post failed.
int signal(FeSignalMonitor* s, TosArg data) {
  return tos_PostEvent(&s->module.context, kFeEventSignal, data, s->frameCount);
}

void process(TosModule* m, void** inputs, unsigned) {
  FeSignalMonitor* s = self(m);
  if (!inputs[0]) return;
  auto* out = static_cast<int16_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  ++s->frameCount;
  std::memcpy(out, inputs[0], 2u * s->samplesPerFrame);
  bool postFailed = false;
  if (s->enabled && s->clippingFrames < kFeClipFramesReported) {
    if (fe_FrameClips(out, s->samplesPerFrame, &s->activity) &&
        ++s->clippingFrames == kFeClipFramesReported)
      postFailed = signal(s, 0) != 0;
    if (s->frameCount == s->flatFrame && !s->activity) postFailed = signal(s, 1) != 0 || postFailed;
  }
  if (postFailed) return;
  for (uint16_t k = 0; k < s->sectionCount; ++k) {
    fe_SettleSection(&s->sections[k], &s->states[k], out, s->samplesPerFrame);
    fe_FilterSection(&s->sections[k], &s->states[k], out, s->samplesPerFrame);
  }
}

int message(TosModule* m, uint8_t msg, TosArg data, TosArg arg) {
  FeSignalMonitor* s = self(m);
  switch (msg) {
    case kMsgClearStates:
      if (s->states) std::memset(s->states, 0, stateBytes(s));
      return 1;
    case kMsgSave:
      return fe_SaveModuleRecord(m, data, arg, kFeFilterTag, s->states, stateBytes(s));
    case kMsgRestore:
      if (!data) return message(m, kMsgClearStates, 0, 0);
      return fe_ReadModuleRecord(m, data, arg, kFeFilterTag, s->states, stateBytes(s));
    case kMsgLanguageData:
      setFrameSize(s, static_cast<uint32_t>(arg));
      tos_QueueReset(m->outputs[0].queue, m->outputs[0].out.frameBytes);
      return 1;
    case kMsgStart:
      s->clippingFrames = 0;
      s->frameCount = 0;
      s->activity = 0;
      return 1;
    case kTosMsgDestroy:
      fe_ModuleFree(m, s->states);
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

// Max and min over samples first, first + 4, ...
void scan(const int16_t* x, uint32_t n, uint32_t first, int32_t* max, int32_t* min) {
  for (uint32_t i = first; i < n; i += 4) {
    if (x[i] > *max) *max = x[i];
    if (x[i] < *min) *min = x[i];
  }
}

// The output of a section with zero input, from its last two outputs.
int16_t zeroInputStep(const FeFilterSection* c, int16_t y1, int16_t y2) {
  const int64_t acc = int64_t{fefix::mul16(c->a1, y1)} + fefix::mul16(c->a2, y2) + int64_t{c->rounding};
  return fefix::sat16(fefix::shr(acc, c->shift));
}

bool clips(int32_t max, int32_t min) {
  return max >= int32_t{kFeClipLevel} || min <= -int32_t{kFeClipLevel};
}

}  // namespace

extern "C" {

int fe_FrameClips(const int16_t* x, uint32_t n, uint32_t* activity) {
  if (n == 0) return 0;
  int32_t max = x[0], min = x[0];
  int result = 0;
  // Each pass adds a quarter of the samples; a frame that stays inside the
  // pass's limit is taken as clear without looking further (a limit of 0
  // never holds: the third pass always goes on to the fourth).
  constexpr struct {
    uint32_t first;
    int32_t clear;
  } kPasses[] = {{0, 14000}, {2, 18000}, {1, 0}, {3, kFeClipLevel}};
  for (const auto& pass : kPasses) {
    scan(x, n, pass.first, &max, &min);
    if (clips(max, min)) {
      result = 1;
      break;
    }
    if (max < pass.clear && min > -pass.clear) break;
  }
  if (max - min >= int32_t{kFeActivityRange}) *activity = 1;
  return result;
}

void fe_SettleSection(const FeFilterSection* c, FeSectionState* st, const int16_t* samples, uint32_t n) {
  if (st->x1 != 0 || st->x2 != 0 || (st->y1 == 0 && st->y2 == 0)) return;
  // The rounding keeps a section fed with zeros at a small output for ever
  // (the 16 kHz high-pass at a constant of up to 14 in magnitude): a state
  // that its zero-input step brings back within two samples. Without this
  // the spectrum of digital silence after speech never reaches the floor
  // of an all-zero frame, and the noise estimate made of that floor never
  // lets the speech end.
  const int16_t n1 = zeroInputStep(c, st->y1, st->y2);
  const int16_t n2 = zeroInputStep(c, n1, st->y1);
  if (n2 != st->y1 || n1 != st->y2) return;
  for (uint32_t i = 0; i < n; ++i)
    if (samples[i] != 0) return;
  *st = FeSectionState{0, 0, 0, 0};
}

// The coefficients and the state are held in locals over the frame: the
// samples are i16 like the state, so through the pointers every store to a
// sample would make the compiler load the state again.
void fe_FilterSection(const FeFilterSection* c, FeSectionState* st, int16_t* samples, uint32_t n) {
  const int32_t b0 = c->b0, b1 = c->b1, b2 = c->b2, a1 = c->a1, a2 = c->a2;
  const int64_t rounding = c->rounding;
  const int shift = c->shift;
  int16_t x1 = st->x1, x2 = st->x2, y1 = st->y1, y2 = st->y2;
  for (uint32_t i = 0; i < n; ++i) {
    const int16_t x = samples[i];
    const int64_t acc = int64_t{fefix::mul16(b0, x)} + fefix::mul16(b1, x1) + fefix::mul16(b2, x2) +
                        fefix::mul16(a1, y1) + fefix::mul16(a2, y2) + rounding;
    const int16_t y = fefix::sat16(fefix::shr(acc, shift));
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    samples[i] = y;
  }
  *st = {x1, x2, y1, y2};
}

TosModule* fe_CreateSignalMonitor(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FeSignalMonitor));
}

}  // extern "C"
