// The projection module: one matrix row per output byte.
#include "recognizer/frontend/features/fe_projection.h"

#include <cstring>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"

namespace {

// Multiplies a frame of feature bytes by a matrix from the language data and writes one clamped
// byte per row. The init function sizes the ports, the message function installs or drops the
// matrix, and process computes a frame through fe_ProjectRow. They share the matrix pointer, which
// is null until a fitting table arrives, so frames before that give no output.
enum : uint8_t { kMsgLanguageData = 1, kMsgLanguageReleased = 2 };
enum : uint32_t { kMatrixHeadBytes = 8 };

FeProjection* self(TosModule* m) { return reinterpret_cast<FeProjection*>(m); }

int init(TosModule* m) {
  FeProjection* p = self(m);
  p->inputs = static_cast<uint16_t>(tos_GetParam(&m->context, 1, 39));
  p->outputs = static_cast<uint16_t>(tos_GetParam(&m->context, 2, 25));
  if (p->inputs == 0 || p->outputs == 0) {
    tos_SetError(&m->context, kTosErrorMissingTable);
    return 1;
  }
  m->inputs[0].in.frameBytes = p->inputs;
  m->outputs[0].out.frameBytes = p->outputs;
  return 0;
}

void process(TosModule* m, void** inputs, unsigned) {
  FeProjection* p = self(m);
  if (!inputs[0] || !p->matrix) return;
  auto* out = static_cast<uint8_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  const auto* in = static_cast<const uint8_t*>(inputs[0]);
  // A row is the weights plus one bias, two bytes each: with 39 inputs it takes 80 bytes, so
  // output 3 starts 240 bytes into the matrix.
  const uint32_t rowBytes = 2u * (p->inputs + 1u);
  for (uint32_t o = 0; o < p->outputs; ++o)
    out[o] = fe_ProjectRow(p->matrix + o * rowBytes, in, p->inputs, p->firstShift, p->secondShift);
}

// The language data's matrix; its rows must take D inputs and a bias.
int languageData(FeProjection* p, const LangData* ld) {
  const auto* table = ld ? static_cast<const uint8_t*>(ld->slots.projection(ld)) : nullptr;
  // Cleared first, so a missing or refused table cannot leave the previous matrix in use.
  p->matrix = nullptr;
  if (!table) return 1;
  const uint16_t rows = fe::load<uint16_t>(table);
  // The stored column count includes the bias, so 39 inputs need a table with 40 columns.
  if (fe::load<uint16_t>(table + 2) != p->inputs + 1u || rows == 0) {
    tos_SetError(&p->module.context, kTosErrorMissingTable);
    return 0;
  }
  p->firstShift = fe::load<uint16_t>(table + 4);
  p->secondShift = fe::load<uint16_t>(table + 6);
  p->matrix = table + kMatrixHeadBytes;
  // The matrix decides the output width, and port and queue must follow it before process writes a
  // frame of that size.
  if (rows != p->outputs) {
    p->outputs = rows;
    p->module.outputs[0].out.frameBytes = rows;
    tos_QueueReset(p->module.outputs[0].queue, rows);
  }
  return 1;
}

int message(TosModule* m, uint8_t msg, TosArg data, TosArg) {
  FeProjection* p = self(m);
  switch (msg) {
    case kMsgLanguageData:
      return languageData(p, reinterpret_cast<const LangData*>(data));
    case kMsgLanguageReleased:
      // The pointer leads into the language data, so it must not outlive it.
      p->matrix = nullptr;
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

uint8_t fe_ProjectRow(const uint8_t* row, const uint8_t* in, uint32_t d, uint32_t firstShift, uint32_t secondShift) {
  // Products reach 32768 x 255 in size, so 258 inputs could already overflow a 32-bit sum.
  int64_t acc = 0;
  for (uint32_t i = 0; i < d; ++i) acc += int64_t{static_cast<int16_t>(fe::load<uint16_t>(row + 2 * i))} * in[i];
  const int16_t bias = static_cast<int16_t>(fe::load<uint16_t>(row + 2 * d));
  // The bias is on the scale of the once-shifted sum: sum 51200, shifts 8 and 1 and bias 56 give
  // 200, then 256, then 128.
  const int64_t v = fefix::shr(bias + fefix::shr(acc, static_cast<int>(firstShift)), static_cast<int>(secondShift));
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

TosModule* fe_CreateProjection(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FeProjection));
}

}  // extern "C"
