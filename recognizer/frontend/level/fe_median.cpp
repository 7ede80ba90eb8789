// The running median: a sorted chain threaded through a circular window.
#include "recognizer/frontend/level/fe_median.h"

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/frontend/graph/fe_module.h"

namespace {

constexpr int16_t kNone = -1;

// Takes node k out of the chain but leaves its own links stale until linkAbove rewrites them. If k
// was the median, a neighbour stands in, merely as a starting point for the next search.
void unlink(FeMedian* m, int16_t k) {
  FeMedianNode& n = m->nodes[k];
  if (n.down != kNone) m->nodes[n.down].up = n.up;
  if (n.up != kNone) m->nodes[n.up].down = n.down;
  if (m->smallest == k) m->smallest = n.up;
  if (m->largest == k) m->largest = n.down;
  if (m->median == k) m->median = n.up != kNone ? n.up : n.down;
  --m->count;
}

// Links node k above node at (or as the new smallest when at is none).
void linkAbove(FeMedian* m, int16_t k, int16_t at) {
  FeMedianNode& n = m->nodes[k];
  n.down = at;
  // Reads the upper neighbour before the link of at is overwritten below. The count is left to the
  // caller.
  n.up = at == kNone ? m->smallest : m->nodes[at].up;
  if (n.up != kNone) m->nodes[n.up].down = k;
  if (at != kNone) m->nodes[at].up = k;
  if (n.down == kNone) m->smallest = k;
  if (n.up == kNone) m->largest = k;
}

}  // namespace

extern "C" {

void fe_MedianInit(FeMedian* m, FeMedianNode* nodes, uint16_t window) {
  m->nodes = nodes;
  m->window = window;
  fe_MedianReset(m);
}

void fe_MedianReset(FeMedian* m) {
  // The nodes need no clearing, because only slots filled since the reset are ever linked or read.
  m->count = m->writeIndex = 0;
  m->smallest = m->largest = m->median = kNone;
}

int32_t fe_MedianInsert(FeMedian* m, int32_t value) {
  if (m->window == 0) return value;
  const auto k = static_cast<int16_t>(m->writeIndex);
  // In a full window the write slot holds the oldest value, so it must leave the chain before the
  // slot is reused.
  if (m->count == m->window) unlink(m, k);
  m->nodes[k].value = value;
  // Starting from the last median shortens the search for values near the middle.
  int16_t at = m->median != kNone ? m->median : m->smallest;
  if (at == kNone) {
    linkAbove(m, k, kNone);
  } else if (m->nodes[at].value <= value) {
    // Equal values go above the older ones.
    while (m->nodes[at].up != kNone && m->nodes[m->nodes[at].up].value <= value) at = m->nodes[at].up;
    linkAbove(m, k, at);
  } else {
    while (m->nodes[at].down != kNone && m->nodes[m->nodes[at].down].value > value) at = m->nodes[at].down;
    // The walk stopped at the lowest node still greater than value, so the new node goes directly
    // beneath it.
    linkAbove(m, k, m->nodes[at].down);
  }
  m->writeIndex = static_cast<uint16_t>((m->writeIndex + 1) % m->window);
  ++m->count;
  int16_t mid = m->smallest;
  // Five values take two steps to the middle one; four also take two, landing on the upper of the
  // middle pair.
  for (uint16_t s = 0; s < m->count / 2; ++s) mid = m->nodes[mid].up;
  m->median = mid;
  const int32_t v = m->nodes[mid].value;
  if (m->count % 2) return v;
  // Halving before adding avoids overflow but drops each odd bit: 3 and 5 give 1 + 2 = 3.
  return (v >> 1) + (m->nodes[m->nodes[mid].down].value >> 1);
}

void fe_MedianValues(const FeMedian* m, int32_t* out) {
  // Values come out oldest first. Once the window is full the oldest sits at writeIndex, before
  // that at slot 0.
  const uint16_t first = m->count == m->window ? m->writeIndex : 0;
  for (uint16_t i = 0; i < m->count; ++i) out[i] = m->nodes[(first + i) % m->window].value;
}

}  // extern "C"

namespace {

FeMedianModule* self(TosModule* m) { return reinterpret_cast<FeMedianModule*>(m); }

int init(TosModule* m) {
  FeMedianModule* s = self(m);
  const int32_t window = tos_GetParam(&m->context, 1, 1);
  // The upper bound keeps every node index within int16_t, clear of the negative kNone.
  if (window < 1 || window > 16383) {
    tos_SetError(&m->context, kTosErrorMissingTable);
    return 1;
  }
  auto* nodes = static_cast<FeMedianNode*>(fe_ModuleAlloc(m, sizeof(FeMedianNode) * static_cast<size_t>(window)));
  if (!nodes) return 1;
  fe_MedianInit(&s->median, nodes, static_cast<uint16_t>(window));
  m->inputs[0].in.frameBytes = 4;
  m->outputs[0].out.frameBytes = 4;
  return 0;
}

void process(TosModule* m, void** inputs, unsigned) {
  if (!inputs[0]) return;
  auto* out = static_cast<int32_t*>(tos_QueueGetWriteFrame(m->outputs[0].queue));
  if (!out || m->context.system->outOfMemory) return;
  *out = fe_MedianInsert(&self(m)->median, *static_cast<const int32_t*>(inputs[0]));
}

int message(TosModule* m, uint8_t msg, TosArg, TosArg) {
  if (msg != kTosMsgDestroy) return 0;
  // The node array is a separate allocation reached through the module, so it must be freed before
  // the module is destroyed.
  fe_ModuleFree(m, self(m)->median.nodes);
  tos_ModuleDestroy(m);
  return 1;
}

}  // namespace

extern "C" TosModule* fe_CreateMedian(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 1, &process, &init, &message, sizeof(FeMedianModule));
}
