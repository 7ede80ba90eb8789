// Rate reduction by two: each output is a quarter of an even sample, half of
// the odd sample before it and a quarter of the even sample before that.
#include "recognizer/frontend/signal/fe_rate_reduction.h"

#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"

namespace {

// Smooths and decimates audio frames with a filter that runs on across frame borders, or copies
// them unchanged when halving is off. process() takes a frame from the input queue and hands it to
// fe_HalveRate(), which leaves two rounded terms in the module for the first output of the next
// frame. Those two terms are all that is saved and restored. The frame sizes are set at init and
// again when the language data changes.
enum : uint8_t { kMsgClearStates = 1, kMsgSave = 2, kMsgRestore = 3, kMsgLanguageData = 4, kMsgStart = 5 };

// The carried values in a record: i16 quarter, i16 half.
struct Carried {
  int16_t quarter;
  int16_t half;
};
// What (e + 2) >> 2 and (o + 1) >> 1 can give for i16 samples.
constexpr int32_t kQuarterMin = -8192, kQuarterMax = 8192;
constexpr int32_t kHalfMin = -16384, kHalfMax = 16384;

FeRateReduction* self(TosModule* m) { return reinterpret_cast<FeRateReduction*>(m); }

// Needs the divisor and the halve flag set first. With 110 samples, divisor 1 and halving on, the
// input frame is 110 samples (220 bytes) and the output frame 55 samples (110 bytes).
void setFrameSize(FeRateReduction* r, uint32_t samples) {
  r->inputSamples = static_cast<uint16_t>(samples / r->divisor);
  r->outputSamples = r->halve ? r->inputSamples / 2 : r->inputSamples;
  r->module.inputs[0].in.frameBytes = static_cast<uint16_t>(2u * r->inputSamples);
  r->module.outputs[0].out.frameBytes = static_cast<uint16_t>(2u * r->outputSamples);
}

int init(TosModule* m) {
  FeRateReduction* r = self(m);
  const int32_t divisor = tos_GetParam(&m->context, 2, 1);
  // A zero or negative parameter becomes 1, since setFrameSize() divides by it.
  r->divisor = static_cast<uint16_t>(divisor > 0 ? divisor : 1);
  r->halve = tos_GetParam(&m->context, 3, 1) != 0;
  setFrameSize(r, static_cast<uint32_t>(tos_GetParam(&m->context, 1, 110)));
  return 0;
}

void process(TosModule* m, void** inputs, unsigned) {
  FeRateReduction* r = self(m);
  if (!inputs[0]) return;
  auto* out = static_cast<int16_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  ++r->frameCount;
  const auto* in = static_cast<const int16_t*>(inputs[0]);
  if (r->halve)
    fe_HalveRate(in, 2u * r->outputSamples, out, &r->carriedQuarter, &r->carriedHalf);
  else
    std::memcpy(out, in, 2u * r->inputSamples);
}

// Reads into a local and checks the ranges before storing, so a refused record leaves the carried
// values as they were.
int restore(FeRateReduction* r, TosArg data, TosArg arg) {
  Carried c{};
  if (!fe_ReadModuleRecord(&r->module, data, arg, kFeDecimationTag, &c, sizeof c)) return 0;
  if (c.quarter < kQuarterMin || c.quarter > kQuarterMax || c.half < kHalfMin || c.half > kHalfMax)
    return fe_RefuseModuleRecord(&r->module);
  r->carriedQuarter = c.quarter;
  r->carriedHalf = c.half;
  return 1;
}

int message(TosModule* m, uint8_t msg, TosArg data, TosArg arg) {
  FeRateReduction* r = self(m);
  switch (msg) {
    case kMsgClearStates:
      r->carriedQuarter = 0;
      r->carriedHalf = 0;
      return 1;
    case kMsgSave: {
      const Carried c{r->carriedQuarter, r->carriedHalf};
      return fe_SaveModuleRecord(m, data, arg, kFeDecimationTag, &c, sizeof c);
    }
    case kMsgRestore:
      return data ? restore(r, data, arg) : message(m, kMsgClearStates, 0, 0);
    case kMsgLanguageData:
      // The new size must be set before the queue reset, which takes the output frame size from
      // the port.
      setFrameSize(r, static_cast<uint32_t>(arg));
      tos_QueueReset(m->outputs[0].queue, m->outputs[0].out.frameBytes);
      return 1;
    case kMsgStart:
      r->frameCount = 0;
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

// From zeroed carries, the input 100, 200, 300, 400 gives q = 25 and output 25, then carries 25
// and 100; the next q is 75, so the output is 75 + 100 + 25 = 200.
void fe_HalveRate(const int16_t* in, uint32_t n, int16_t* out, int16_t* carriedQuarter, int16_t* carriedHalf) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const int32_t q = (int32_t{in[i]} + 2) >> 2;
    // Full-scale positive input sums to 32768: limited, not wrapped to -32768.
    out[i / 2] = fefix::sat16(q + *carriedHalf + *carriedQuarter);
    *carriedQuarter = static_cast<int16_t>(q);
    *carriedHalf = static_cast<int16_t>((int32_t{in[i + 1]} + 1) >> 1);
  }
}

TosModule* fe_CreateRateReduction(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FeRateReduction));
}

}  // extern "C"
