// Release of the first-pass networks: the word network with its mode-3
// view and the arrays the instance holds for it, the pronunciation
// boundaries, the second-pass entry map, the tree network, the graph
// network and the extra-event graph.
#include "recognizer/engine/graph/graph_network.h"
#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/tree_network.h"

namespace {

void releaseWordNetwork(RecognizerInstance* in) {
  const HeapHandle heap = in->heap;
  WordNetwork* net = in->wordNetwork;
  if (WordNetwork* view = in->mode3View) {
    // The view shares the network's arrays except where it has its own.
    if (!net || view->penalties != net->penalties) heap_Free(heap, view->penalties);
    if (!net || view->entryFlags != net->entryFlags) heap_Free(heap, const_cast<uint16_t*>(view->entryFlags));
    if (!net || view->successors != net->successors) heap_Free(heap, const_cast<uint32_t*>(view->successors));
    heap_Free(heap, view);
    in->mode3View = nullptr;
  }
  if (net) {
    // Entry flags and successors are the image's, or the instance's copies below.
    heap_Free(heap, net->elements);
    heap_Free(heap, net->penalties);
    heap_Free(heap, net->activation);
    heap_Free(heap, net->pronunciations);
    heap_Free(heap, net);
    in->wordNetwork = nullptr;
  }
  heap_Free(heap, in->ownedEntryFlags);
  heap_Free(heap, in->ownedSuccessors);
  in->ownedEntryFlags = nullptr;
  in->ownedSuccessors = nullptr;
}

}  // namespace

extern "C" {

void asrspill_ReleaseNetworks(RecognizerInstance* in) {
  releaseWordNetwork(in);
  heap_Free(in->heap, in->pronBoundaries);
  heap_Free(in->heap, in->secondPassEntryMap);
  in->pronBoundaries = nullptr;
  in->secondPassEntryMap = nullptr;
  asrspill_ReleaseTreeNetwork(in);
  asrspill_ReleaseGraphNetwork(in);
  asrspill_FreeExtraEventGraph(in);
}

}  // extern "C"
