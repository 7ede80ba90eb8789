// The cosine transform.
#include "recognizer/frontend/cepstra/fe_cepstra.h"

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"

using namespace fefix;

namespace {

// Turns a frame of channel values into a frame of cosine-transform coefficients. Init checks the
// parameters, sets the frame sizes and builds the cosine matrix through fe_CosineFold; process
// then passes the input and a write frame to fe_CepstraFrame, which reads that matrix. The matrix
// depends on table, used and count, so it must be rebuilt when they change. The module is the
// first member of FeCepstra, which is what makes the cast valid.
FeCepstra* self(TosModule* m) { return reinterpret_cast<FeCepstra*>(m); }

int init(TosModule* m) {
  FeCepstra* c = self(m);
  const TosContext* ctx = &m->context;
  const int32_t channels = tos_GetParam(ctx, 1, 21);
  const int32_t highest = tos_GetParam(ctx, 2, 12);
  const int32_t first = tos_GetParam(ctx, 3, 1);
  const int32_t shift = tos_GetParam(ctx, 5, 0);
  c->table = static_cast<const int16_t*>(tos_GetParamPtr(ctx, 4, nullptr));
  // These limits leave at least one used channel, keep the frame sizes within 16 bits and keep the
  // rounding shift at 30 or less.
  if (!c->table || channels < 1 || channels > 1024 || first < 1 || first > channels || highest < 0 ||
      highest > 1023 || shift < 0 || shift > 31) {
    tos_SetError(ctx, kTosErrorMissingTable);
    return 1;
  }
  c->inputChannels = static_cast<uint16_t>(channels);
  // The first channel counts from 1: with 21 channels and first 3, 2 are skipped and 19 used.
  c->skipped = static_cast<uint16_t>(first - 1);
  c->used = static_cast<uint16_t>(channels - c->skipped);
  c->count = static_cast<uint16_t>(highest + 1);
  c->shift = static_cast<uint16_t>(shift);
  // Half the divisor, so the shift rounds to nearest: shift 4 adds 8. Shift 0 would otherwise
  // shift by -1.
  c->rounding = shift ? int32_t{1} << (shift - 1) : 0;
  m->inputs[0].in.frameBytes = static_cast<uint16_t>(2u * c->inputChannels);
  m->outputs[0].out.frameBytes = static_cast<uint16_t>(2u * c->count);
  // Init runs again when the graph starts: the cosines are made afresh.
  fe_ModuleFree(m, const_cast<int32_t*>(c->cosines));
  // Cleared at once, so a failed allocation below leaves no freed pointer for destroy.
  c->cosines = nullptr;
  if (c->count > 1) {
    auto* cosines = static_cast<int32_t*>(fe_ModuleAlloc(m, sizeof(int32_t) * (c->count - 1u) * c->used));
    if (!cosines) return 1;
    fe_CepstraCosines(c, cosines);
    c->cosines = cosines;
  }
  return 0;
}

void process(TosModule* m, void** inputs, unsigned) {
  if (!inputs[0]) return;
  auto* out = static_cast<int16_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  fe_CepstraFrame(self(m), static_cast<const int16_t*>(inputs[0]), out);
}

int message(TosModule* m, uint8_t msg, TosArg, TosArg) {
  if (msg != kTosMsgDestroy) return 0;
  fe_ModuleFree(m, const_cast<int32_t*>(self(m)->cosines));
  tos_ModuleDestroy(m);
  return 1;
}

}  // namespace

extern "C" {

int32_t fe_CosineFold(const int16_t* table, uint32_t n, uint32_t m) {
  // The cosine repeats after 4n steps. With n = 2, m = 3 gives -table[1] and m = 7 gives table[1].
  m %= 4u * n;
  if (m <= n) return table[m];
  if (m <= 2u * n) return -table[2u * n - m];
  if (m <= 3u * n) return -table[m - 2u * n];
  return table[4u * n - m];
}

void fe_CepstraCosines(const FeCepstra* c, int32_t* cosines) {
  const uint32_t n = c->used;
  for (uint32_t k = 1; k < c->count; ++k)
    for (uint32_t i = 0; i < n; ++i) *cosines++ = fe_CosineFold(c->table, n, k * (2u * i + 1u));
}

void fe_CepstraFrame(const FeCepstra* c, const int16_t* channels, int16_t* out) {
  const int16_t* x = channels + c->skipped;
  const uint32_t n = c->used;
  // Summed wide: 34 channels of full-scale values times the largest table
  // value pass 32 bits.
  int64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += x[i];
  // Row 0 would be constant, so the sum is multiplied once, by half of table[0].
  out[0] = sat16(shr(sum * (c->table[0] >> 1) + c->rounding, c->shift));
  const int32_t* row = c->cosines;
  for (uint32_t k = 1; k < c->count; ++k, row += n) {
    int64_t acc = 0;
    for (uint32_t i = 0; i < n; ++i) acc += int64_t{x[i]} * row[i];
    out[k] = sat16(shr(acc + c->rounding, c->shift));
  }
}

TosModule* fe_CreateCepstra(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FeCepstra));
}

}  // extern "C"
