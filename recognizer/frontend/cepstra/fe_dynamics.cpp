// The dynamic features: a 5-frame delta, the delta-delta over three deltas,
// and the flush of the held frames at the end of speech.
#include "recognizer/frontend/cepstra/fe_dynamics.h"

#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"

using namespace fefix;

namespace {

// Keeps the last four static frames and three deltas in rings and writes each static frame three
// frames late, beside the differences centred on it. In process, the first three inputs are just
// stored; later ones go through frame, which computes the differences, stores the input and calls
// emit. A flush message only sets a flag; process then writes the held frames, one per call
// without input. The rings, their positions and the frame count are shared by both paths, and
// reset clears them together at init and on the start message.
enum : uint8_t { kMsgStart = 1, kMsgFlush = 2 };

FeDynamics* self(TosModule* m) { return reinterpret_cast<FeDynamics*>(m); }

int16_t* staticFrame(FeDynamics* d, uint32_t slot) { return d->buffer + size_t{slot % kFeStaticFrames} * d->k; }
// The delta ring lies behind the four static frames: with k = 13, slot 0 starts at value 52.
int16_t* deltaFrame(FeDynamics* d, uint32_t slot) {
  return d->buffer + size_t{kFeStaticFrames + slot % kFeDeltaFrames} * d->k;
}
int16_t* deltaDelta(FeDynamics* d) { return d->buffer + size_t{kFeStaticFrames + kFeDeltaFrames} * d->k; }
// The static frame received `back` frames before the newest.
int16_t* previousStatic(FeDynamics* d, uint32_t back) { return staticFrame(d, d->staticPos + kFeStaticFrames - 1 - back); }

void reset(FeDynamics* d) {
  // The zeros are output as well: the first frames of a stream are emitted before their deltas
  // exist, and read cleared slots instead.
  std::memset(d->buffer, 0, sizeof(int16_t) * 8u * d->k);
  d->frames = d->staticPos = d->deltaPos = 0;
  d->flushRequested = d->flushing = d->pending = 0;
}

int init(TosModule* m) {
  FeDynamics* d = self(m);
  const int32_t k = tos_GetParam(&m->context, 1, 13);
  // The upper limit keeps the output frame size, 6k bytes, within 16 bits: 1024 gives 6144.
  if (k < 1 || k > 1024) {
    tos_SetError(&m->context, kTosErrorMissingTable);
    return 1;
  }
  d->k = static_cast<uint16_t>(k);
  d->buffer = static_cast<int16_t*>(fe_ModuleAlloc(m, sizeof(int16_t) * 8u * d->k));
  if (!d->buffer) return 1;
  m->inputs[0].in.frameBytes = static_cast<uint16_t>(2u * d->k);
  m->outputs[0].out.frameBytes = static_cast<uint16_t>(6u * d->k);
  reset(d);
  return 0;
}

// Writes one output frame in the vector's order.
void emit(const FeDynamics* d, const int16_t* s, const int16_t* delta, const int16_t* dd, int16_t* out) {
  const uint16_t k = d->k;
  // Coefficient 0 is left out here and goes to the end. With k = 13, statics fill 0..11, deltas
  // 12..23, delta-deltas 24..35, and the three values of coefficient 0 fill 36..38.
  for (uint16_t i = 1; i < k; ++i) {
    out[i - 1] = s[i];
    out[k - 1 + i - 1] = delta ? delta[i] : 0;
    out[2 * (k - 1) + i - 1] = dd[i];
  }
  out[3 * (k - 1)] = static_cast<int16_t>(shr(int32_t{s[0]} * 13107, 16));
  // Factors below 65536 only shrink the value, so no limiting is needed: 32767 gives 17475, and
  // the product stays within 32 bits.
  out[3 * (k - 1) + 1] = static_cast<int16_t>(shr(int32_t{delta ? delta[0] : 0} * 34953, 16));
  out[3 * (k - 1) + 2] = static_cast<int16_t>(shr(int32_t{dd[0]} * 34953, 16));
}

void frame(FeDynamics* d, const int16_t* x, int16_t* out) {
  ++d->frames;
  const uint16_t k = d->k;
  if (d->frames >= 5) {
    // The input is not stored yet, so "0 back" is the frame before it and "3 back" the fourth
    // before it.
    const int16_t* x1 = previousStatic(d, 0);
    const int16_t* x3 = previousStatic(d, 2);
    const int16_t* x4 = previousStatic(d, 3);
    int16_t* delta = deltaFrame(d, d->deltaPos);
    for (uint16_t i = 0; i < k; ++i) {
      // A slope over five frames, centred on the one two back, whose own value drops out. A rise
      // of 8 per frame gives 32 * 2 + 16 = 80, scaled by 3/8 to 30.
      const int32_t v = (int32_t{x[i]} - x4[i]) * 2 - x3[i] + x1[i];
      // The product is taken in 64 bits because full-scale input gives 196605 * 12288, which
      // passes 32 bits.
      delta[i] = sat16(shr(int64_t{v} * 12288, 15));
    }
    d->deltaPos = (d->deltaPos + 1) % kFeDeltaFrames;
  }
  // The third delta exists from the seventh frame on. After the advance above, deltaPos names the
  // oldest delta and the slot before it the newest.
  if (d->frames >= 7) {
    const int16_t* newest = deltaFrame(d, d->deltaPos + kFeDeltaFrames - 1);
    const int16_t* oldest = deltaFrame(d, d->deltaPos);
    for (uint16_t i = 0; i < k; ++i) deltaDelta(d)[i] = sat16(int32_t{newest[i]} - oldest[i]);
  }
  // Stored after the delta is computed, since this overwrites the fourth frame back that the delta
  // needs.
  std::memcpy(staticFrame(d, d->staticPos), x, 2u * k);
  d->staticPos = (d->staticPos + 1) % kFeStaticFrames;
  // The frame three back, with the middle delta: both centred on it.
  if (d->frames >= 4) emit(d, previousStatic(d, 3), deltaFrame(d, d->deltaPos + 1), deltaDelta(d), out);
}

void process(TosModule* m, void** inputs, unsigned) {
  FeDynamics* d = self(m);
  if (inputs[0]) {
    if (d->frames < 3) {  // nothing to write yet
      ++d->frames;
      std::memcpy(staticFrame(d, d->staticPos), inputs[0], 2u * d->k);
      d->staticPos = (d->staticPos + 1) % kFeStaticFrames;
      return;
    }
    auto* out = static_cast<int16_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
    if (!out || m->context.system->outOfMemory) return;
    frame(d, static_cast<const int16_t*>(inputs[0]), out);
    return;
  }
  if (d->flushRequested && d->frames > 0) {
    d->flushRequested = 0;
    d->flushing = 1;
    d->pending = d->frames >= 4 ? 3 : d->frames;
    // The frames after a delta-delta's centre are missing for the held frames, so theirs is
    // written as zero.
    std::memset(deltaDelta(d), 0, 2u * d->k);
  }
  if (!d->flushing || d->pending == 0) return;
  auto* out = static_cast<int16_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  // The held frames oldest first; the first of three after a full stream
  // still has its delta (the newest one).
  const uint32_t held = d->frames >= 4 ? 3 : d->frames;
  const uint32_t index = held - d->pending;
  // The newest delta is centred two frames back, which is the oldest held frame; the other two get
  // zeros.
  const bool withDelta = d->frames >= 5 && held == 3 && index == 0;
  emit(d, previousStatic(d, held - 1 - index), withDelta ? deltaFrame(d, d->deltaPos + kFeDeltaFrames - 1) : nullptr,
       deltaDelta(d), out);
  // Counted down only after the write, so a call that got no write frame leaves the same frame
  // pending.
  if (--d->pending == 0) d->flushing = 0;
}

int message(TosModule* m, uint8_t msg, TosArg, TosArg) {
  FeDynamics* d = self(m);
  switch (msg) {
    case kMsgStart:
      reset(d);
      return 1;
    case kMsgFlush:
      // No output is written here; process does that on its next calls without input.
      d->flushRequested = 1;
      return 1;
    case kTosMsgDestroy:
      fe_ModuleFree(m, d->buffer);
      tos_ModuleDestroy(m);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" TosModule* fe_CreateDynamics(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FeDynamics));
}
