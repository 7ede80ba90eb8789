// The graph decoder as a module: creation, parameters, the network hook-up,
// the frame step around the search and the messages.
#include <algorithm>

#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/graph/graph_blocks.h"
#include "recognizer/engine/graphdec/graph_decoder_internal.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/search/decoder_module.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "runtime/qx_heap.h"

namespace graphdec {
namespace {

// Takes over a network, indexes its tree and grammar for the search, and runs one search step per
// frame. A network is accepted only after its word ends have been indexed, its result entries
// marked and a first search started; a failure on the way drops it again. The order matters,
// because a running search redirects the pointers of active nodes and the index can only be built
// from restored ones. Messages without a case of their own go to the shared handler, which gets
// the functions here through a table.
constexpr int32_t kDefaultTrailingSilence = 30;  // units of 10 ms
constexpr int32_t kDefaultMaxNBest = 10;
constexpr int32_t kDefaultPruningOffset = 0;
constexpr uint32_t kSmallWidthFloor = 100;
constexpr uint32_t kSmallWidthLevels = 3;

using decodermod::recomputeTrailing;

bool sizeHistogram(Decoder* d) { return decodermod::sizeHistogram(d, kInactive); }

// Counts the nodes below the given one, itself excluded, down to the given depth. With levels 3, a
// root with 2 children of 3 leaves each gives 2 + 6 = 8.
uint32_t countNear(const UnitNode* node, uint32_t levels) {
  const UnitNode* kids = asrspill_GraphChildren(node);
  const uint32_t n = kids ? childCount(node) : 0;
  uint32_t count = 0;
  for (uint32_t k = 0; k < n; ++k) count += 1 + (levels > 1 ? countNear(kids + k, levels - 1) : 0);
  return count;
}

// Visits every node of the tree below and at the root, parents before
// children, without recursion (the nodes know their parents).
template <class F>
bool forEachNode(UnitNode* root, F f) {
  UnitNode* node = root;
  if (!f(node)) return false;
  for (;;) {
    // The pointer is read directly as the child array, which holds only for a node that is not
    // attached. The callback runs first and can stop the walk before this read.
    if (UnitNode* kids = childCount(node) ? static_cast<UnitNode*>(node->pointer) : nullptr) {
      node = kids;
      if (!f(node)) return false;
      continue;
    }
    // Siblings lie side by side in the parent's array, so the next one is node + 1. After the last
    // sibling the walk climbs to the parent, which was already visited, and the root test keeps it
    // inside the tree.
    for (;;) {
      if (node == root) return true;
      UnitNode* parent = node->parent;
      UnitNode* siblings = static_cast<UnitNode*>(parent->pointer);
      if (node + 1 < siblings + childCount(parent)) {
        ++node;
        break;
      }
      node = parent;
    }
    if (!f(node)) return false;
  }
}

// A payload counts as a word only when looking up its own index in the grammar leads back to the
// same node. It must be null or a readable node, since its word is read to get that index.
GrammarNode* wordOf(const GrammarGraph* g, const UnitNode* node) {
  if (!(node->count & kUgWordEnd)) return nullptr;
  auto* entry = reinterpret_cast<GrammarNode*>(ugraph_Payload(node));
  return entry && grgraph_NodeAt(g, entry->word & kGrIndexMask) == entry ? entry : nullptr;
}

void dropIndex(Decoder* d) {
  heap_Free(heapOf(d), d->endStart);
  heap_Free(heapOf(d), d->ends);
  d->endStart = nullptr;
  d->ends = nullptr;
  // With a count of 0, collectWordEnds and markEnds turn away every index before they touch the
  // freed arrays.
  d->entryCount = 0;
}

// The word-end nodes of every grammar entry, and the check that every label
// has 1 to 255 states. False for a graph the search cannot walk (or out of memory).
bool indexWordEnds(Decoder* d) {
  const UnitSeqTable* table = d->units->table;
  const uint32_t entries = grgraph_NodeCount(d->grammar);
  uint32_t ends = 0, highest = 0;
  const bool sound = forEachNode(d->root, [&](const UnitNode* n) {
    if (attached(n) || (n->label & kUgLabelMask) >= table->count) return false;
    uint32_t length = 0;
    const uint16_t* states = seqtab_States(table, uint16_t(n->label & kUgLabelMask), &length);
    // The upper limit exists because a node record keeps the state count less one in a single
    // byte.
    if (!states || length == 0 || length > kMaxNodeStates) return false;
    for (uint32_t i = 0; i < length; ++i) highest = std::max<uint32_t>(highest, states[i]);
    ends += wordOf(d->grammar, n) != nullptr;
    return true;
  });
  if (!sound) return false;
  d->highestState = highest;
  // Entry i is counted in slot i + 2, so the last entry needs slot entries + 1. The counting
  // relies on zeroed memory.
  d->endStart = static_cast<uint32_t*>(heap_Calloc(heapOf(d), size_t(entries) + 2, sizeof(uint32_t)));
  d->ends = static_cast<UnitNode**>(heap_Calloc(heapOf(d), std::max<size_t>(ends, 1), sizeof(UnitNode*)));
  if (!d->endStart || !d->ends) {
    dropIndex(d);
    return outOfMemory(d);
  }
  d->entryCount = entries;
  // Counts by entry, moved up one place, then filled back down to the starts.
  forEachNode(d->root, [&](const UnitNode* n) {
    if (const GrammarNode* g = wordOf(d->grammar, n)) ++d->endStart[(g->word & kGrIndexMask) + 2];
    return true;
  });
  // Three entries with 2, 0 and 1 word ends count as 0 0 2 0 1 and sum to 0 0 2 2 3. Filling
  // advances slot i + 1 for entry i and leaves 0 2 2 3 3, so the ranges are 0 to 2, 2 to 2 and 2
  // to 3.
  for (uint32_t i = 2; i <= entries + 1; ++i) d->endStart[i] += d->endStart[i - 1];
  forEachNode(d->root, [&](UnitNode* n) {
    if (const GrammarNode* g = wordOf(d->grammar, n)) d->ends[d->endStart[(g->word & kGrIndexMask) + 1]++] = n;
    return true;
  });
  return true;
}

// Result entries: those after which the grammar's end node may follow
// (every entry without successors when there is no end node).
void markResultEntries(GrammarGraph* g) {
  for (uint32_t i = 0; i < grgraph_NodeCount(g); ++i) {
    GrammarNode* n = grgraph_NodeAt(g, i);
    // A leftover registered bit would make registerWordEnd skip the registration of an entry that
    // has no record.
    n->word &= ~(kGrResultBit | kGrRegisteredBit);
    const bool result = g->end ? grgraph_IsSuccessor(n, g->end) != 0 : n->successors == nullptr;
    if (result) n->word |= kGrResultBit;
  }
}

void dropNetwork(Decoder* d) {
  // Must come before the pointers are cleared: it writes the saved pointers back into the
  // network's nodes and clears the history store through d->history.
  releaseSearch(d);
  releasePaths(d);
  dropIndex(d);
  d->network = nullptr;
  d->units = nullptr;
  d->grammar = nullptr;
  d->ring = nullptr;
  d->history = nullptr;
  d->root = nullptr;
}

int takeNetwork(Decoder* d, Decoder6Network* n) {
  // The old network goes first even when the new one is then refused, so a failure leaves the
  // decoder with no network.
  dropNetwork(d);
  if (!n || !n->unitGraph || !n->unitGraph->root || !n->unitGraph->table || !n->grammar || !n->ring ||
      !n->history) {
    return 0;
  }
  d->network = n;
  d->units = n->unitGraph;
  d->grammar = n->grammar;
  d->ring = n->ring;
  d->history = n->history;
  d->root = n->unitGraph->root;
  d->penalty = n->activationPenalty;
  // The history node store has no use in this search.
  histstore_Destroy(n->nodes);
  // Cleared in the borrowed network itself, which would otherwise keep a pointer to the destroyed
  // store.
  n->nodes = nullptr;
  decodermod::readWindowParams(d);
  if (!indexWordEnds(d) || !sizeHistogram(d)) {
    dropNetwork(d);
    return 0;
  }
  markResultEntries(d->grammar);
  d->smallWidth = std::max(countNear(d->root, kSmallWidthLevels), kSmallWidthFloor);
  // Comes after the indexing because it attaches the root, and indexWordEnds refuses a tree with
  // an attached node.
  if (!resetSearch(d)) {
    dropNetwork(d);
    return 0;
  }
  return 1;
}

// When the histogram cannot be resized only the range is put back; the other settings keep their
// new values. A new maxNBest reaches the copy minimum at the next resetSearch.
int configure(Decoder* d, const DecoderConfig* c) {
  d->configuredWidth = c->accuracy;
  d->trailingMode = uint8_t(c->trailingSilenceMode);
  d->trailingMs = c->minTrailingSilence;
  d->maxNBest = c->maxNBest;
  recomputeTrailing(d);
  // The limit keeps a large unsigned beam from turning negative: 3000000000 becomes 2147483647.
  const int32_t range = int32_t(std::min<uint32_t>(c->initialBeam, INT32_MAX));
  if (range == d->range) return 1;
  const int32_t old = d->range;
  d->range = range;
  if (sizeHistogram(d)) return 1;
  d->range = old;
  return 0;
}

// Message 28: only the listed entries stay active.
int activate(Decoder* d, const uint32_t* ids, int32_t count) {
  if (!d->grammar) return 1;
  // Tested before the clearing, so a refused list leaves the active set as it was. A count of 0 is
  // accepted and leaves no entry active.
  if (count > 0 && !ids) return 0;
  grgraph_ClearActive(d->grammar);
  for (int32_t i = 0; i < count; ++i) {
    if (GrammarNode* n = grgraph_NodeAt(d->grammar, ids[i])) n->word |= kGrActiveBit;
  }
  return 1;
}

void destroy(Decoder* d) {
  // Restoring the nodes walks both active lists, so these are freed afterwards. The release also
  // sets the pool up afresh, hence the FreeAll that follows.
  dropNetwork(d);
  fastallo_FreeAll(&d->pool);
  heap_Free(heapOf(d), d->list);
  heap_Free(heapOf(d), d->next);
  histprune_Free(&d->histogram);
  for (int32_t*& t : d->result.tracks) {
    heap_Free(heapOf(d), t);
    t = nullptr;
  }
}

// Releasing the network restores every node first; a failed stop leaves no
// search to go on with, so the network goes with it.
constexpr decodermod::ModuleParts<Decoder> kParts{
    &asrspill_Decoder6Process, &idleStep, &resetSearch, &finishSearch, true, &configure,
    &decodermod::reportWindowConfig<Decoder>, &dropNetwork, &destroy};

}  // namespace
}  // namespace graphdec

using namespace graphdec;

extern "C" {

TosModule* asrspill_Decoder6Create(TosSystem* system, uint8_t id) {
  // Room for a whole Decoder is requested because the module is its first member, which is what
  // lets of() cast between the two.
  TosModule* m = tos_ModuleCreate(system, id, kDecoderInputCount, 0, &idleStep, &asrspill_Decoder6Init,
                                  &asrspill_Decoder6Message, sizeof(Decoder));
  if (m) fastallo_Init(&of(m)->pool, system->heap, uint16_t(graphblock::kPoolBlockBytes));
  return m;
}

// Returns 0 for success and 2 for failure, unlike the message functions, where 1 is success.
int asrspill_Decoder6Init(TosModule* module) {
  Decoder* d = of(module);
  const TosContext* c = &module->context;
  decodermod::initCommon(d, kDefaultTrailingSilence);
  d->offsetParam = tos_GetParam(c, kDecoderParamPruningOffset, kDefaultPruningOffset);
  decodermod::readWindowParams(d);
  // A negative parameter becomes 0 instead of a huge unsigned number; resetSearch then raises 0 to
  // at least one copy.
  d->maxNBest = uint32_t(std::max<int32_t>(tos_GetParam(c, kDecoderParamMaxNBest, kDefaultMaxNBest), 0));
  d->frame = 0xFFFFFFFFu;
  return sizeHistogram(d) ? 0 : 2;
}

void asrspill_Decoder6Process(TosModule* module, void** inputs, unsigned inputCount) {
  Decoder* d = of(module);
  uint32_t flag = 0;
  int16_t offset = 0;
  if (!decodermod::startFrame(d, inputs, inputCount, &flag, &offset)) return;
  // stateScore indexes the cache without a bounds test, so the search runs only when the cache
  // covers the highest state of the graph. When the search is skipped, the tracks are still
  // extended.
  if (d->root && !d->failed && d->highestState < d->cacheStates && !searchFrame(d, flag)) {
    releaseSearch(d);
    // Keeps later frames from searching after the release.
    d->failed = 1;
    outOfMemory(d);
    return;
  }
  if (!decodermod::extendReferenceTracks(d, offset, 4)) return;
  int32_t** t = d->result.tracks;
  // Entry frame + 1 holds the total including this frame. The 64-bit total is limited to the range
  // of the 32-bit track instead of wrapping.
  t[kDecoder6OffsetTrack][d->frame + 1] = int32_t(std::clamp<int64_t>(d->offsetTotal, INT32_MIN, INT32_MAX));
  // The test against 0 matters when trailingFrames is 0: the comparison alone would then hold
  // before any word end had taken the lead.
  if (d->trailingMode && d->endCounter != 0 && d->endCounter >= d->trailingFrames) {
    // Going idle stops the search and keeps the next frame from posting the event again.
    module->process = &idleStep;
    tos_PostEvent(&module->context, kDecoderEventEndOfSpeech, d->frame, 0);
  }
}

int asrspill_Decoder6Message(TosModule* module, uint8_t message, TosArg data, TosArg arg) {
  Decoder* d = of(module);
  switch (message) {
    case kDecoderMsgSetActive:
      return activate(d, reinterpret_cast<const uint32_t*>(data), int32_t(arg));
    case kDecoderMsgGetActive:
      return 1;
    case kDecoderMsgDeactivate:  // every entry active again
      if (d->grammar) grgraph_SetActive(d->grammar);
      return 1;
    case kDecoderMsgLangData:
      return decodermod::takeLangData(d, reinterpret_cast<const LangData*>(data));
    case kDecoderMsgNetwork:
      return takeNetwork(d, reinterpret_cast<Decoder6Network*>(data));
    default:
      return decodermod::sharedMessage(d, message, data, arg, kParts);
  }
}

}  // extern "C"
