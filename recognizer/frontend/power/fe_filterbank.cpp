// The filterbank: weighted sums of the powers per channel, the floor added
// at the spectrum's exponent, then the channel shift and the logarithm.
#include "recognizer/frontend/power/fe_filterbank.h"

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"

namespace {

FeFilterbank* self(TosModule* m) { return reinterpret_cast<FeFilterbank*>(m); }

// The floor at the frame's exponent difference d from the set's reference.
uint32_t floorAt(uint32_t floor, int32_t d) { return d >= 0 ? fefix::shrU(floor, d) : fefix::shlU(floor, -d); }

// A channel's log energy from its weighted sum with the floor added.
int32_t channelLog(const FeWeightSet* set, uint16_t c, uint64_t v, int32_t d) {
  if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  if (v == 0) v = 1;
  return fefix_LogScaled(fefix::shrU(static_cast<uint32_t>(v), set->shifts[c]), d);
}

// A set is usable when all four tables are there and every channel lies in
// the spectrum's bins.
bool usable(const FeWeightSet& set, uint16_t channels, uint16_t bins) {
  if (!set.weights || !set.shifts || !set.firstBins || !set.binCounts) return false;
  for (uint16_t c = 0; c < channels; ++c)
    if (uint32_t{set.firstBins[c]} + set.binCounts[c] > bins) return false;
  return true;
}

int init(TosModule* m) {
  FeFilterbank* f = self(m);
  const TosContext* c = &m->context;
  f->bins = static_cast<uint16_t>(tos_GetParam(c, 1, 0));
  f->channels = static_cast<uint16_t>(tos_GetParam(c, 2, 21));
  f->floor = static_cast<uint32_t>(tos_GetParam(c, 3, 10));
  for (int s = 0; s < kFeWeightSets; ++s) {
    const uint16_t base = static_cast<uint16_t>(4 + 5 * s);
    FeWeightSet& set = f->sets[s];
    set.referenceExponent = tos_GetParam(c, base, 0);
    set.weights = static_cast<const uint16_t*>(tos_GetParamPtr(c, base + 1, nullptr));
    set.shifts = static_cast<const uint16_t*>(tos_GetParamPtr(c, base + 2, nullptr));
    set.firstBins = static_cast<const uint16_t*>(tos_GetParamPtr(c, base + 3, nullptr));
    set.binCounts = static_cast<const uint16_t*>(tos_GetParamPtr(c, base + 4, nullptr));
    if (usable(set, f->channels, f->bins)) f->usable |= 1u << s;
  }
  f->currentSet = 0;
  if (!(f->usable & 1u)) {
    tos_SetError(c, kTosErrorMissingTable);
    return 1;
  }
  m->inputs[0].in.frameBytes = static_cast<uint16_t>(4u * (f->bins + 1u));
  m->outputs[0].out.frameBytes = static_cast<uint16_t>(4u * f->channels);
  return 0;
}

void process(TosModule* m, void** inputs, unsigned) {
  FeFilterbank* f = self(m);
  if (!inputs[0]) return;
  auto* out = static_cast<int32_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  fe_FilterbankFrame(&f->sets[f->currentSet], f->channels, f->floor, static_cast<const uint32_t*>(inputs[0]), out);
}

int message(TosModule* m, uint8_t msg, TosArg data, TosArg) {
  FeFilterbank* f = self(m);
  switch (msg) {
    case kFeFilterbankSelectSet:
      if (data >= kFeWeightSets || !(f->usable >> data & 1u)) return 0;
      f->currentSet = static_cast<uint32_t>(data);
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

void fe_FilterbankFrame(const FeWeightSet* set, uint16_t channels, uint32_t floor, const uint32_t* frame,
                        int32_t* out) {
  const int32_t e = static_cast<int16_t>(frame[0] & 0xFFFFu);
  const int32_t d = e - set->referenceExponent;
  const uint32_t scaledFloor = floorAt(floor, d);
  const uint32_t* p = frame + 1;
  const uint16_t* w = set->weights;
  for (uint16_t c = 0; c < channels; ++c) {
    // Summed wide and limited: a channel of loud bins saturates instead of
    // wrapping round to a small energy.
    uint64_t sum = 0;
    const uint32_t* bin = p + set->firstBins[c];
    for (uint16_t j = 0; j < set->binCounts[c]; ++j) sum += uint64_t{*w++} * bin[j];
    out[c] = channelLog(set, c, sum + scaledFloor, d);
  }
}

void fe_FilterbankSilence(const FeFilterbank* f, int32_t* out) {
  // An all-zero spectrum frame: exponent word 0, every power 0.
  const FeWeightSet* set = &f->sets[f->currentSet];
  const int32_t d = -set->referenceExponent;
  const uint32_t scaledFloor = floorAt(f->floor, d);
  for (uint16_t c = 0; c < f->channels; ++c) out[c] = channelLog(set, c, scaledFloor, d);
}

TosModule* fe_CreateFilterbank(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FeFilterbank));
}

}  // extern "C"
