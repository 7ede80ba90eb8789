// The extra-event detector: its record, messages and frame step.
#include "recognizer/engine/extraevent/extraevent.h"

#include <algorithm>

#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "runtime/qx_heap.h"

namespace {

// The feature-frame size until the parameter row or the language data gives one.
constexpr int32_t kDefaultFeatureBytes = 4;

struct Node {
  int32_t score;
  uint32_t state;
};
static_assert(sizeof(Node) == 8, "a node is 8 bytes");

struct Detector {
  TosModule module;  // first: the detector is its module
  void* scorer;
  AsrScoreStateFn scoreState;
  AsrScoreCacheFn scoreCacheOf;
  AsrFrameOffsetFn frameOffsetOf;
  int16_t* cache;          // taken from the scorer every frame, so a new set-up never leaves it stale
  uint32_t highestState;   // of the graph's nodes
  ExtraEventGraph graph;  // the words of the graph in use
  Node* nodes;            // graph.nodeCount
  int32_t frame;          // -1 before the first frame
  int64_t offsetTotal;    // the offsets the scorer subtracted, summed over the frames
  int32_t best;           // the lower of node 0's and the last node's scores
};

Detector* of(TosModule* module) { return reinterpret_cast<Detector*>(module); }
HeapHandle heapOf(const Detector* d) { return d->module.context.system->heap; }

int32_t held(int64_t score) { return int32_t(std::clamp<int64_t>(score, INT32_MIN, kExtraEventCeiling)); }

int32_t stateScore(Detector* d, uint32_t state) {
  int16_t& cached = d->cache[state];
  if (cached == kScoreNotComputed) cached = d->scoreState(d->scorer, state);
  return cached;
}

// One frame: every chain takes its entry from node 0, moves its scores one
// node along, hands its last node's score to the graph's last node, the last
// node loops back to node 0, then every node adds its state's score.
void step(TosModule* module, void** inputs, unsigned) {
  Detector* d = of(module);
  if (!inputs[0] || !d->nodes) return;  // input 0: the feature queue
  uint32_t states = 0;
  d->cache = d->scoreCacheOf(d->scorer, &states);
  if (!d->cache || d->highestState >= states) return;
  d->frame += 1;
  d->offsetTotal += d->frameOffsetOf(d->scorer);
  Node* nodes = d->nodes;
  const uint32_t last = d->graph.nodeCount - 1;
  const int32_t e0 = nodes[last].score;
  for (uint32_t c = 1; c <= d->graph.chainCount; ++c) {
    const uint32_t first = d->graph.bounds[c], end = d->graph.bounds[c + 1];
    int64_t running = int64_t(nodes[0].score) + d->graph.entryCost;
    for (uint32_t i = first; i + 1 < end; ++i) {
      const int32_t previous = nodes[i].score;
      if (running < previous) nodes[i].score = held(running);
      running = previous;
    }
    Node& chainLast = nodes[end - 1];
    const int32_t previous = chainLast.score;
    if (previous < e0) nodes[last].score = previous;
    if (running < previous) chainLast.score = held(running);
  }
  if (e0 < nodes[0].score) nodes[0].score = nodes[last].score;
  for (uint32_t i = 0; i <= last; ++i) nodes[i].score = held(int64_t(nodes[i].score) + stateScore(d, nodes[i].state));
  d->best = std::min(nodes[0].score, nodes[last].score);
}

void reset(Detector* d) {
  d->frame = -1;
  d->offsetTotal = 0;
  d->best = 0;
  if (!d->nodes) return;
  for (uint32_t i = 0; i < d->graph.nodeCount; ++i) d->nodes[i] = {kExtraEventCeiling, d->graph.states[i]};
  d->nodes[0].score = d->graph.initialScore;
}

// A graph the step can walk: chains of at least one node inside the node
// array, and states the score cache holds.
bool graphSound(const ExtraEventGraph* g, uint32_t cacheStates, uint32_t* highestState) {
  if (g->nodeCount == 0 || !g->states || (g->chainCount && !g->bounds)) return false;
  for (uint32_t c = 1; c <= g->chainCount; ++c) {
    if (g->bounds[c] >= g->bounds[c + 1] || g->bounds[c + 1] > g->nodeCount) return false;
  }
  *highestState = 0;
  for (uint32_t i = 0; i < g->nodeCount; ++i) *highestState = std::max<uint32_t>(*highestState, g->states[i]);
  return *highestState < cacheStates;
}

int takeGraph(Detector* d, const ExtraEventGraph* g) {
  if (d->nodes) heap_Free(heapOf(d), d->nodes);
  d->nodes = nullptr;
  if (!g || !d->scorer) return 0;
  uint32_t states = 0;
  d->cache = d->scoreCacheOf(d->scorer, &states);
  if (!d->cache || !graphSound(g, states, &d->highestState)) return 0;
  d->graph = *g;
  d->nodes = static_cast<Node*>(heap_Alloc(heapOf(d), uint64_t(g->nodeCount) * sizeof(Node)));
  if (!d->nodes) {
    d->module.context.system->outOfMemory = 1;
    tos_SetError(&d->module.context, kExtraEventErrorOutOfMemory);
    return 0;
  }
  reset(d);
  return 1;
}

// The feature input takes the language data's feature-vector size.
int takeFeatureSize(Detector* d, const LangData* ld) {
  if (!ld) return 0;
  const uint32_t bytes = ld->slots.featureLength(ld);
  if (bytes > UINT16_MAX) return 0;
  TosPort& port = d->module.inputs[0];
  if (port.in.frameBytes == bytes) return 1;
  port.in.frameBytes = uint16_t(bytes);
  if (port.queue) tos_QueueReset(port.queue, uint16_t(bytes));
  return 1;
}

void idle(TosModule*, void**, unsigned) {}

int init(TosModule* module) {
  module->inputs[0].in.frameBytes = uint16_t(tos_GetParam(&module->context, kDecoderParamFeatureBytes, kDefaultFeatureBytes));
  return 0;
}

}  // namespace

TosModule* asrspill_ExtraEventCreate(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 1, 0, &idle, &init, &asrspill_ExtraEventMessage, sizeof(Detector));
}

int asrspill_ExtraEventMessage(TosModule* module, uint8_t message, TosArg data, TosArg) {
  Detector* d = of(module);
  switch (message) {
    case kExtraEventMsgBestScore:
      if (int32_t* out = reinterpret_cast<int32_t*>(data))
        *out = int32_t(std::clamp<int64_t>(d->offsetTotal + d->best, INT32_MIN, INT32_MAX));
      return 1;
    case kExtraEventMsgStart:
      reset(d);
      module->process = &step;
      return 1;
    case kExtraEventMsgStop:
      return 1;
    case kExtraEventMsgScoring: {
      const ScoringInterface* s = reinterpret_cast<const ScoringInterface*>(data);
      if (!s) return 0;
      d->scorer = s->scorer;
      d->scoreState = s->scoreState;
      d->scoreCacheOf = &asrspill_ScorerScoreCache;
      d->frameOffsetOf = &asrspill_ScorerFrameOffset;
      return 1;
    }
    case kExtraEventMsgLangData:
      return takeFeatureSize(d, reinterpret_cast<const LangData*>(data));
    case kExtraEventMsgGraph:
      return takeGraph(d, reinterpret_cast<const ExtraEventGraph*>(data));
    case kTosMsgDestroy:
      if (d->nodes) heap_Free(heapOf(d), d->nodes);
      tos_ModuleDestroy(module);
      return 1;
    default:
      return 0;
  }
}
