// Framing: a ring of two frames. Each slot's history (the h samples before
// it) is the end of the other slot, so an output frame reads the previous
// frame with the samples around it in place. The very first frame gets its
// own first h samples as history.
#include "recognizer/frontend/signal/fe_framing.h"

#include <algorithm>
#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"

namespace {

enum : uint8_t { kMsgStart = 1, kMsgFlush = 2, kMsgLanguageData = 3 };

FeFraming* self(TosModule* m) { return reinterpret_cast<FeFraming*>(m); }

int16_t* slot(FeFraming* f, uint32_t k) { return f->ring + size_t{k} * f->shift; }
// The h samples before slot k: the end of the other slot.
int16_t* historyOf(FeFraming* f, uint32_t k) { return slot(f, k ^ 1u) + (f->shift - f->overhang); }
uint32_t aheadLength(const FeFraming* f) { return f->windowLength - f->overhang - f->shift; }

// The window must cover history, frame and at most one frame ahead.
bool geometryFits(const FeFraming* f) {
  return f->shift > 0 && f->windowLength >= f->shift && f->outputLength > 0 && f->overhang <= f->shift &&
         aheadLength(f) <= f->shift;
}

void setPorts(FeFraming* f) {
  f->module.inputs[0].in.frameBytes = static_cast<uint16_t>(2u * f->shift);
  f->module.outputs[0].out.frameBytes = static_cast<uint16_t>(4u * f->outputLength);
}

void start(FeFraming* f) {
  f->writeSlot = 0;
  f->firstFrame = 1;
  f->nothingPending = 1;
  f->flushRequested = 0;
}

int setShift(FeFraming* f, uint32_t shift) {
  f->shift = static_cast<uint16_t>(shift);
  f->overhang = static_cast<uint16_t>(f->windowLength >= f->shift ? (f->windowLength - f->shift) / 2 : 0);
  if (!geometryFits(f)) return 0;
  setPorts(f);
  const uint32_t need = 2u * f->shift;
  if (f->ringCapacity < need) {
    auto* ring = static_cast<int16_t*>(fe_ModuleAlloc(&f->module, need * sizeof(int16_t)));
    if (!ring) return 0;
    fe_ModuleFree(&f->module, f->ring);
    f->ring = ring;
    f->ringCapacity = need;
  }
  start(f);
  return 1;
}

int init(TosModule* m) {
  FeFraming* f = self(m);
  f->windowLength = static_cast<uint16_t>(tos_GetParam(&m->context, 2, 330));
  f->outputLength = static_cast<uint16_t>(tos_GetParam(&m->context, 3, f->windowLength));
  f->window = static_cast<const int16_t*>(tos_GetParamPtr(&m->context, 4, nullptr));
  if (!f->window) {
    tos_SetError(&m->context, kTosErrorMissingTable);
    return 1;
  }
  return setShift(f, static_cast<uint32_t>(tos_GetParam(&m->context, 1, 110))) ? 0 : 1;
}

void emit(FeFraming* f, const int16_t* history, const int16_t* frame, const int16_t* ahead) {
  auto* out = static_cast<int32_t*>(tos_QueueGetWriteFrame(f->module.outputs[0].queue));
  if (!out) return;
  fe_WindowFold(f->window, f->windowLength, history, f->overhang, frame, f->shift, ahead, out, f->outputLength);
}

void process(TosModule* m, void** inputs, unsigned) {
  FeFraming* f = self(m);
  if (m->context.system->outOfMemory) return;
  if (const auto* in = static_cast<const int16_t*>(inputs[0])) {
    const size_t frameBytes = size_t{2} * f->shift;
    if (f->firstFrame) {
      int16_t* own = slot(f, f->writeSlot);
      std::memcpy(historyOf(f, f->writeSlot), in, size_t{2} * f->overhang);
      std::memcpy(own, in, frameBytes);
      f->firstFrame = 0;
      f->nothingPending = 0;
    } else {
      emit(f, historyOf(f, f->writeSlot), slot(f, f->writeSlot), in);
      f->writeSlot ^= 1u;
      std::memcpy(slot(f, f->writeSlot), in, frameBytes);
    }
  }
  if (f->flushRequested) {
    const int16_t* newest = slot(f, f->writeSlot);
    emit(f, historyOf(f, f->writeSlot), newest, newest);
    f->nothingPending = 1;
    f->flushRequested = 0;
  }
}

int message(TosModule* m, uint8_t msg, TosArg, TosArg arg) {
  FeFraming* f = self(m);
  switch (msg) {
    case kMsgStart:
      start(f);
      return 1;
    case kMsgFlush:
      if (!f->nothingPending) f->flushRequested = 1;
      return 1;
    case kMsgLanguageData:
      if (!setShift(f, static_cast<uint32_t>(arg))) return 0;
      tos_QueueReset(m->outputs[0].queue, m->outputs[0].out.frameBytes);
      return 1;
    case kTosMsgDestroy:
      fe_ModuleFree(m, f->ring);
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

// out[k] += window[t] x samples[t] for `count` samples, k running on from
// *k and wrapping at n. Taken in runs that do not wrap, so each run is one
// plain loop the compiler vectorises.
void foldRun(const int16_t* window, const int16_t* samples, uint32_t count, int32_t* out, uint32_t n, uint32_t* k) {
  while (count > 0) {
    const uint32_t run = std::min(count, n - *k);
    int32_t* to = out + *k;
    for (uint32_t t = 0; t < run; ++t) to[t] = fefix::wrap32(int64_t{to[t]} + fefix::mul16(window[t], samples[t]));
    window += run;
    samples += run;
    count -= run;
    *k += run;
    if (*k == n) *k = 0;
  }
}

}  // namespace

extern "C" {

void fe_WindowFold(const int16_t* window, uint32_t l, const int16_t* history, uint32_t h, const int16_t* frame,
                   uint32_t shift, const int16_t* ahead, int32_t* out, uint32_t n) {
  std::memset(out, 0, size_t{4} * n);
  if (n == 0) return;
  const uint32_t fromHistory = std::min(h, l);
  const uint32_t fromFrame = std::min(shift, l - fromHistory);
  uint32_t k = 0;
  foldRun(window, history, fromHistory, out, n, &k);
  foldRun(window + fromHistory, frame, fromFrame, out, n, &k);
  foldRun(window + fromHistory + fromFrame, ahead, l - fromHistory - fromFrame, out, n, &k);
}

TosModule* fe_CreateFraming(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FeFraming));
}

}  // extern "C"
