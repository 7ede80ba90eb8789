// Set-up and release of the graph network: the graphs come from the
// context's setting words; the ring and the stores are made new for every
// installation.
#include "recognizer/engine/graph/graph_network.h"

#include "runtime/qx_heap.h"

namespace {

void destroyParts(Decoder6Network* net) {
  btring_Destroy(net->ring);
  histstore_Destroy(net->nodes);
  wordhist_Destroy(net->history);
}

}  // namespace

extern "C" {

uint32_t asrspill_BuildGraphNetwork(RecognizerInstance* in, const CtxContextHandle* context) {
  in->graphNetwork = nullptr;
  in->wordNetwork = nullptr;
  in->secondPassEntryMap = nullptr;
  in->wordEnds = nullptr;
  if (!context) return 1;
  // A context made without its graphs is refused before anything reads them.
  auto* units = reinterpret_cast<UnitGraph*>(context->settings[kGraphSettingUnitGraph]);
  auto* grammar = reinterpret_cast<GrammarGraph*>(context->settings[kGraphSettingGrammarGraph]);
  if (!units || !units->root || !units->table || !grammar || !grammar->start) return 1;

  const HeapHandle heap = in->heap;
  Decoder6Network parts{units, nullptr, nullptr, nullptr, grammar, in->activationPenalty};
  bool built = wordhist_Create(heap, grammar, &parts.history) == 0 &&
               btring_Create(heap, &parts.ring, kBtWordEndPayload, kBtWordEndAlignment) == 0 &&
               histstore_Create(heap, &parts.nodes) == 0;
  Decoder6Network* net = nullptr;
  if (built) {
    net = static_cast<Decoder6Network*>(heap_Calloc(heap, 1, sizeof(Decoder6Network)));
    built = net != nullptr;
  }
  if (!built) {
    // Every failure past the checks above is a failed allocation.
    in->system.outOfMemory = 1;
    destroyParts(&parts);
    return 1;
  }
  *net = parts;
  in->graphNetwork = net;
  return 0;
}

void asrspill_ReleaseGraphNetwork(RecognizerInstance* in) {
  Decoder6Network* net = in->graphNetwork;
  in->graphNetwork = nullptr;
  if (!net) return;
  destroyParts(net);
  heap_Free(in->heap, net);
}

}  // extern "C"
