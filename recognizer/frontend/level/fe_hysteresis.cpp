// The hysteresis flag.
#include "recognizer/frontend/level/fe_hysteresis.h"

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"

namespace {

// The cast holds because module is the first member of FeHysteresis and fe_CreateHysteresis asks
// for sizeof(FeHysteresis) bytes.
FeHysteresis* self(TosModule* m) { return reinterpret_cast<FeHysteresis*>(m); }

int init(TosModule* m) {
  FeHysteresis* h = self(m);
  // Kept as their low 16 bits: 16009533 becomes 18749.
  h->on = static_cast<uint16_t>(static_cast<uint32_t>(tos_GetParam(&m->context, 1, 16009533)) & 0xFFFFu);
  h->off = static_cast<uint16_t>(static_cast<uint32_t>(tos_GetParam(&m->context, 2, 0)) & 0xFFFFu);
  h->flag = 0;
  m->inputs[0].in.frameBytes = 4;
  m->outputs[0].out.frameBytes = 1;
  return 0;
}

void process(TosModule* m, void** inputs, unsigned) {
  // A missing input frame leaves both the flag and the output queue untouched, so the next frame
  // continues from the same state.
  if (!inputs[0]) return;
  auto* out = static_cast<uint8_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  *out = fe_HysteresisStep(self(m), *static_cast<const int32_t*>(inputs[0]));
}

int message(TosModule* m, uint8_t msg, TosArg, TosArg) {
  if (msg != kTosMsgDestroy) return 0;
  tos_ModuleDestroy(m);
  return 1;
}

}  // namespace

extern "C" {

uint8_t fe_HysteresisStep(FeHysteresis* h, int32_t v) {
  // Both comparisons are strict, so an input equal to a threshold keeps the flag. With on 18749
  // and off 0, the inputs 18750, 0, -1 give 1, 1, 0.
  if (!h->flag && v > int32_t{h->on}) h->flag = 1;
  else if (h->flag && v < int32_t{h->off}) h->flag = 0;
  return h->flag;
}

TosModule* fe_CreateHysteresis(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FeHysteresis));
}

}  // extern "C"
