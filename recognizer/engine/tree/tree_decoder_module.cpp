// The tree decoder as a module: creation, parameters, the network hook-up
// and its messages.
#include <algorithm>

#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/search/decoder_module.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/engine/tree/tree_decoder_internal.h"
#include "runtime/qx_heap.h"

namespace treedec {
namespace {

// Connects the tree search to the module protocol. Creation and init prepare the ring, the
// histogram and the result array; a network message then drops the old network, checks the new one
// and resets the search. Messages not handled here go to the shared decoder code together with
// kParts, which supplies this decoder's own process, reset, stop, configure and destroy steps.
constexpr int32_t kDefaultTrailingSilence = 30;  // units of 10 ms
constexpr int32_t kDefaultMaxNBest = 10;
constexpr int32_t kDefaultPruningOffset = 0;
constexpr uint32_t kSmallWidthFloor = 100;
constexpr uint32_t kSmallWidthLevels = 3;
constexpr uint32_t kResultsPerPath = 3;

using decodermod::recomputeTrailing;

HeapHandle heapOf(Decoder* d) { return systemOf(d)->heap; }


// Counts the nodes up to `levels` below `node`, without the node itself. With 2 children of 3
// children each, two levels give 2 + 6 = 8.
uint32_t countNear(const PrefixTree* t, const void* node, uint32_t levels) {
  uint32_t count = 0;
  const uint32_t kids = prefixtree_ChildCount(t, node);
  for (uint32_t k = 0; k < kids; ++k) {
    count += 1;
    if (levels > 1) count += countNear(t, prefixtree_Child(t, node, k), levels - 1);
  }
  return count;
}

bool sizeHistogram(Decoder* d) { return decodermod::sizeHistogram(d, kInactive); }

// An N-best count of 10 gives 30 entries, 240 bytes. Capacity and count change only after the
// reallocation succeeded, so on failure they still describe the old array. A count of 0 allocates
// one entry but records a capacity of 0.
bool sizeResults(Decoder* d, uint32_t maxNBest) {
  const uint64_t slots = uint64_t(maxNBest) * kResultsPerPath;
  if (slots > UINT32_MAX / sizeof(TreeResultEntry)) return outOfMemory(d);
  void* grown = heap_Realloc(heapOf(d), d->result.entries, std::max<size_t>(slots, 1) * sizeof(TreeResultEntry));
  if (!grown) return outOfMemory(d);
  d->result.entries = static_cast<TreeResultEntry*>(grown);
  d->resultCapacity = uint32_t(slots);
  d->maxNBest = maxNBest;
  return true;
}

// The instances go first: releasing them looks them up through the tree, so the tree pointer must
// still be set.
void dropNetwork(Decoder* d) {
  releaseInstances(d);
  d->network = nullptr;
  d->tree = nullptr;
  d->table = nullptr;
  d->root = nullptr;
  d->networkArg = 0;
}

// A network the search can walk: a root, and labels of 1 to kMaxNodeStates
// states each.
bool networkSound(const TreeNetwork* n, uint32_t* highest) {
  if (!n || !n->tree || !n->table || !prefixtree_Root(n->tree)) return false;
  *highest = 0;
  const UnitSeqTable* table = n->table;
  for (uint32_t id = 0; id < table->count; ++id) {
    const uint8_t* record = table->entries[id];
    const uint32_t length = record[0];
    // Each instance holds one score per state and comes from the frame pool, which bounds the
    // length; a label without states would have no state 0 to enter.
    if (length == 0 || length > kMaxNodeStates) return false;
    const auto* states = reinterpret_cast<const uint16_t*>(record + 2);
    for (uint32_t i = 0; i < length; ++i) *highest = std::max<uint32_t>(*highest, states[i]);
  }
  return true;
}

// The old network is gone before the new one is checked, so a refused network leaves the decoder
// with none.
int takeNetwork(Decoder* d, const TreeNetwork* n, TosArg arg) {
  dropNetwork(d);
  uint32_t highest = 0;
  if (!networkSound(n, &highest)) return 0;
  decodermod::readWindowParams(d);
  if (!sizeHistogram(d)) return 0;
  d->network = n;
  d->tree = n->tree;
  d->table = n->table;
  d->root = prefixtree_Root(n->tree);
  d->networkArg = arg;
  d->highestState = highest;
  // 40 nodes near the root still give a width of 100, while 250 give 250.
  d->smallWidth = std::max(countNear(d->tree, d->root, kSmallWidthLevels), kSmallWidthFloor);
  // The reset puts the root on the active list, so tree, table and root have to be set before it.
  if (!resetSearch(d)) {
    dropNetwork(d);
    return 0;
  }
  return 1;
}

int configure(Decoder* d, const DecoderConfig* c) {
  d->configuredWidth = c->accuracy;
  d->trailingMode = uint8_t(c->trailingSilenceMode);
  d->trailingMs = c->minTrailingSilence;
  recomputeTrailing(d);
  // Capped because a larger unsigned beam would turn negative as an int32_t.
  const int32_t range = int32_t(std::min<uint32_t>(c->initialBeam, INT32_MAX));
  if (range != d->range) {
    const int32_t old = d->range;
    d->range = range;
    if (!sizeHistogram(d)) {
      // With the old range back in place, a repeated configuration with the same beam differs
      // again and retries the sizing.
      d->range = old;
      return 0;
    }
  }
  // As the word-network decoder: at least one path, so a configuration that
  // never set the N-best count still yields a result.
  const uint32_t maxNBest = std::max<uint32_t>(c->maxNBest, 1);
  // An unchanged count keeps the array as it is.
  return maxNBest == d->maxNBest || sizeResults(d, maxNBest) ? 1 : 0;
}

void destroy(Decoder* d) {
  // Must precede freeing the ring, since the instances are found by walking the active list.
  dropNetwork(d);
  ringbuf32_Free(&d->ring);
  histprune_Free(&d->histogram);
  HeapHandle heap = heapOf(d);
  if (d->result.entries) heap_Free(heap, d->result.entries);
  for (int32_t*& t : d->result.tracks) {
    if (t) heap_Free(heap, t);
    t = nullptr;
  }
  d->result = {};
}

// Releasing the network leaves no node holding an instance; a failed stop
// leaves no search to go on with, so the network goes with it.
constexpr decodermod::ModuleParts<Decoder> kParts{
    &asrspill_Decoder4Process, &idleStep, &resetSearch, &finishSearch, true, &configure,
    &decodermod::reportWindowConfig<Decoder>, &dropNetwork, &destroy};

}  // namespace
}  // namespace treedec

using namespace treedec;

extern "C" {

TosModule* asrspill_Decoder4Create(TosSystem* system, uint8_t id) {
  TosModule* m = tos_ModuleCreate(system, id, kDecoderInputCount, 0, &idleStep, &asrspill_Decoder4Init,
                                  &asrspill_Decoder4Message, sizeof(Decoder));
  // The ring gets its memory at the first reset that has a network.
  if (m) ringbuf32_Init(&of(m)->ring, system->heap);
  return m;
}

// Answers 0 for success and 2 when the histogram or the result array cannot be sized. A negative
// N-best parameter counts as 0.
int asrspill_Decoder4Init(TosModule* module) {
  Decoder* d = of(module);
  const TosContext* c = &module->context;
  decodermod::initCommon(d, kDefaultTrailingSilence);
  d->offsetParam = tos_GetParam(c, kDecoderParamPruningOffset, kDefaultPruningOffset);
  decodermod::readWindowParams(d);
  d->frame = 0xFFFFFFFFu;
  const int32_t n = tos_GetParam(c, kDecoderParamMaxNBest, kDefaultMaxNBest);
  return sizeHistogram(d) && sizeResults(d, uint32_t(std::max(n, 0))) ? 0 : 2;
}

int asrspill_Decoder4Message(TosModule* module, uint8_t message, TosArg data, TosArg arg) {
  Decoder* d = of(module);
  switch (message) {
    case kDecoderMsgSetActive:  // a tree network is rebuilt for a new activation instead
    case kDecoderMsgGetActive:
    case kDecoderMsgDeactivate:
      return 1;
    case kDecoderMsgLangData:
      return decodermod::takeLangData(d, reinterpret_cast<const LangData*>(data));
    case kDecoderMsgNetwork:
      return takeNetwork(d, reinterpret_cast<const TreeNetwork*>(data), arg);
    default:
      return decodermod::sharedMessage(d, message, data, arg, kParts);
  }
}

}  // extern "C"
