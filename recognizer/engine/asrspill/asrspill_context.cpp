// Context installation with the choice of recognition mode, the extra-event
// detector's set-up, the network defaults and the activation of entries.
//
// The word-network modes (1, 9 and the two-pass mode 3) are built here, the
// tree modes (2 and 8, and the requested modes 4, 5 and 6) in
// asrspill_context_tree.cpp and the graph mode (7) in
// asrspill_context_graph.cpp.
#include <cstring>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/networks/second_pass.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"
#include "runtime/qx_heap.h"

namespace {

// Swaps the recognizer's context and keeps mode, networks and decoders in step with it.
// asrspill_SetContext makes its checks first, then lets the old context go, records the new one
// and passes control to the word-network, tree or graph installer, with the extra-event detector
// set up last. A failure after the old context went ends in no context at all. The defaults and
// activation calls read the recorded mode and image, so they follow an installation.
constexpr uint32_t kFeatureNetworkCheck = 256;
enum : uint32_t { kImageTwoPass = 1, kImageTree = 2, kImageCheck = 4, kImageNoSecondPass = 8, kImageWordNet = 16,
                  kImageGraph = 32, kImagePrebuilt = 64 };

// Request 0 lets the image choose, and the first matching test wins: an image with both
// kImageTwoPass and kImageTree gives kAsrModeTwoPass, one with none of the five flags gives
// kAsrModeWordNet. Numbers outside the cases pass through unchecked, so the caller has to refuse
// unknown modes.
uint32_t modeFor(uint32_t requested, const ContextImageAccessor& a) {
  switch (requested) {
    case 4: case 5: case 6:
      return kAsrModeTree;
    case 0:
      if (ctxdata_ImageTestFlags(&a, kImageWordNet)) return kAsrModeWordNetFlag16;
      if (ctxdata_ImageTestFlags(&a, kImageGraph)) return kAsrModeGraph;
      if (ctxdata_ImageTestFlags(&a, kImagePrebuilt)) return kAsrModePrebuiltTree;
      if (ctxdata_ImageTestFlags(&a, kImageTwoPass)) return kAsrModeTwoPass;
      if (ctxdata_ImageTestFlags(&a, kImageTree)) return kAsrModeTree;
      return kAsrModeWordNet;
    default:
      return requested;
  }
}

bool wordNetMode(uint32_t mode) {
  return mode == kAsrModeWordNet || mode == kAsrModeWordNetFlag16 || mode == kAsrModeTwoPass;
}
bool treeMode(uint32_t mode) { return mode == kAsrModeTree || mode == kAsrModePrebuiltTree; }

// Takes the installed context out: its network released, its mark cleared.
void removeContext(RecognizerInstance* in) {
  // asrspill_SetActivation raised this flag; event 116 has to go out while the graph network still
  // exists.
  if (in->mode == kAsrModeGraph && in->decoder6NeedsMessage30) {
    asr::post(in, 116);
    in->decoder6NeedsMessage30 = 0;
  }
  // The decoders let go of the network here, before asrspill_ReleaseNetworks frees it.
  asr::post(in, 41);
  in->installedContext->inUse = 0;
  asrspill_ReleaseSecondPass(in);
  asrspill_ReleaseNetworks(in);
  in->firstPassNetworkLost = 0;
  // The installed context, its image and the mode still hold their old values; the caller must
  // overwrite them or call forgetContext next.
  in->imageFlag8 = in->imageFlag4 = in->imageFlag2 = 0;
}

// Back to no context after the old one was let go.
void forgetContext(RecognizerInstance* in) {
  in->installedContext = nullptr;
  in->contextImage = ContextImageAccessor{};
  in->decoderConfig.maxNBest = 0;
  in->mode = kAsrModeNone;
  in->maxPathLength = 0;
  in->treeVariant = 0;
  // Set directly and not through an event, so the state is the same after a failed installation as
  // after a plain removal.
  in->system.state = kAsrStateNoContext;
}

uint32_t installWordNetwork(RecognizerInstance* in) {
  const LangData* ld = in->langData;
  if (ld->slots.featureFlags(ld, kFeatureNetworkCheck) && in->imageFlag4) return asr::fail(in, kAsrNeedsDataFeature);
  if (asrspill_BuildWordNetwork(in, &in->contextImage) != 0) {
    return in->system.outOfMemory ? asr::fail(in, kAsrOutOfMemory) : asr::fail(in, kAsrNoNetwork);
  }
  // The chain stops at the first event that fails. Event 36 hands over the network, so it must be
  // built by now.
  const bool ok = asr::post(in, 97) == 0 && asr::post(in, 114) == 0 && asr::post(in, 87) == 0 &&
                  asr::post(in, 36, asr::arg(in->wordNetwork)) == 0 &&
                  asr::post(in, 84, asr::arg(&in->decoderConfig)) == 0;
  if (ok) return kAsrOk;
  asrspill_ReleaseNetworks(in);
  return asr::failedStep(in);
}

}  // namespace

namespace asr {

uint32_t setUpExtraEvents(RecognizerInstance* in) {
  asrspill_FreeExtraEventGraph(in);
  // Detection needs both the enable flag and the accessor that asrspill_SetData stores. With
  // either absent, only event 101 is posted and that counts as success.
  if (!(in->extraEventEnable && in->extraEventAccessor)) return post(in, 101) == 0 ? kAsrOk : failedStep(in);
  if (post(in, 100) != 0 || post(in, 86, arg(&in->scoring)) != 0) return failedStep(in);
  if (asrspill_BuildExtraEventGraph(in) != 0) return failedStep(in);
  if (post(in, 102, arg(in->extraEventGraph)) != 0) return failedStep(in);
  return kAsrOk;
}

}  // namespace asr

extern "C" {

// A null context just removes the installed one. The tree mode reads `option` as an
// AsrNetworkImage for request 6 and otherwise as a word count from 1 to 100, null meaning 1; the
// word-network and graph modes ignore it.
uint32_t asrspill_SetContext(RecognizerInstance* in, CtxContextHandle* context, uint32_t requested,
                             const void* option) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (!asr::inState(in, {kAsrStateNoContext, kAsrStateReady, 20})) return asr::fail(in, kAsrWrongState);
  // Kept in a local until the checks are through, so a refusal leaves the installed context's
  // image untouched.
  ContextImageAccessor image{};
  ctxdata_InitImageAccessor(&image);
  uint32_t mode = kAsrModeNone;
  if (context) {
    image.image = context->image;
    // Reading langData here relies on the state check above, which keeps out kAsrStateNoData.
    if (std::memcmp(ctxdata_ImageGetLanguageBlock(&image), in->langData->slots.languageBlock(in->langData),
                    kCtxLanguageBlockBytes) != 0) {
      return asr::fail(in, kAsrLanguageMismatch);
    }
    mode = modeFor(requested, image);
    // Refused before the installed context is touched.
    if (!wordNetMode(mode) && !treeMode(mode) && mode != kAsrModeGraph) return asr::fail(in, kAsrNoNetwork);
    // The graph mode never runs without its graphs.
    if (mode == kAsrModeGraph && !asr::carriesGraphs(context)) return asr::fail(in, kAsrNoNetwork);
    if (const uint32_t s = asr::checkTreeRequest(in, context, mode, requested, option)) return s;
  }
  // A result of the old context is gone with it.
  asr::dropPendingResult(in);
  if (in->installedContext) removeContext(in);
  if (!context) {
    forgetContext(in);
    return kAsrOk;
  }
  // The installers read the context, image, flags and mode from the instance, so these are filled
  // in before any of them runs.
  in->installedContext = context;
  in->contextImage = image;
  in->imageFlag8 = ctxdata_ImageTestFlags(&image, kImageNoSecondPass) != 0;
  in->imageFlag4 = ctxdata_ImageTestFlags(&image, kImageCheck) != 0;
  in->imageFlag2 = ctxdata_ImageTestFlags(&image, kImageTree) != 0;
  in->mode = mode;
  in->wordNetwork = nullptr;
  in->treeVariant = 0;
  // The scorer keeps its record table for the two-pass mode only.
  const TosArg table = mode == kAsrModeTwoPass ? TosArg(in->mode3Table) : 0;
  // Posted in every mode: the zero takes back a table left from an earlier two-pass context. From
  // here each step runs only while status is kAsrOk, and the first failure falls through to the
  // clean-up.
  uint32_t status = asr::post(in, 112, table) == 0 ? kAsrOk : asr::failedStep(in);
  in->decoderConfig.maxNBest = in->maxNBestSecondPass;
  if (status == kAsrOk && asr::post(in, 85, asr::arg(&in->scoring)) != 0) status = asr::failedStep(in);
  if (status == kAsrOk) {
    // Installing a prebuilt tree changes in->mode from 8 to 2, while the local mode keeps 8.
    status = mode == kAsrModeGraph ? asr::installGraphNetwork(in)
             : treeMode(mode)      ? asr::installTreeNetwork(in, requested, option)
                                   : installWordNetwork(in);
  }
  if (status == kAsrOk) status = asr::setUpExtraEvents(in);
  if (status != kAsrOk) {
    // The old context was already let go: back to no context. The decoders
    // let go of the new network before it is freed.
    asr::releaseFromDecoders(in);
    asrspill_ReleaseNetworks(in);
    forgetContext(in);
    return status;
  }
  // Marked only after full success; removeContext clears it again.
  context->inUse = 1;
  return asr::recorded(in);
}

// A null instance reports mode 0 and still answers kAsrOk.
uint32_t asrspill_GetMode(const RecognizerInstance* in, uint32_t* mode) {
  if (mode) *mode = in ? in->mode : 0;
  return kAsrOk;
}

uint32_t asrspill_ApplyNetworkDefaults(RecognizerInstance* in) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  if (!in->installedContext) return kAsrOk;
  const ContextImageAccessor* a = &in->contextImage;
  const uint32_t halfSilence = a->setting[0](a);
  // The image stores half the silence: 300 becomes 600, and 0 falls back to 700.
  if (uint32_t s = asrspill_SetParam(in, kAsrParamMinTrailingSilence, halfSilence ? int32_t(2 * halfSilence) : 700))
    return s;
  if (uint32_t s = asrspill_SetParam(in, kAsrParamGarbage, int32_t(a->setting[3](a)))) return s;
  int32_t accuracy = 0;
  if (uint32_t s = asrspill_GetParamEffective(in, kAsrParamAccuracy, &accuracy)) return s;
  if (uint32_t s = asrspill_SetParam(in, kAsrParamAccuracy, accuracy)) return s;
  const LangData* ld = in->langData;
  // Slot 1 serves the two-pass mode, slot 0 the others.
  const int32_t penalty = ld->slots.activation[in->mode == kAsrModeTwoPass ? 1 : 0](ld);
  return asrspill_SetParam(in, kAsrParamActivationPenalty, penalty);
}

// The sign of count matters in the tree mode: 3 replaces the active entries with three, -3 adds
// three to them. A null list is accepted only with a count of 0.
uint32_t asrspill_SetActivation(RecognizerInstance* in, const uint32_t* list, int32_t count) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (!list && count) return asr::fail(in, kAsrNullArgument);
  if (in->mode == kAsrModeGraph) in->decoder6NeedsMessage30 = 1;
  if (in->mode == kAsrModeTree) return asr::setTreeActivation(in, list, count);
  if (asr::post(in, 25, count ? asr::arg(list) : 0, TosArg(count)) != 0) return asr::fail(in, kAsrFailed);
  return kAsrOk;
}

// On success the list comes from the instance's heap and the caller frees it there. The graph mode
// answers kAsrOk without writing either output.
uint32_t asrspill_GetActivation(RecognizerInstance* in, uint32_t** list, uint32_t* count) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (!list || !count) return asr::fail(in, kAsrNullArgument);
  if (in->mode == kAsrModeGraph) return kAsrOk;
  if (in->mode == kAsrModeTree) {
    const uint32_t s = asrspill_TreeGetActivation(in, list, count);
    return s ? asr::fail(in, s) : kAsrOk;
  }
  const uint8_t* bitmap = nullptr;
  uint32_t bytes = 0;
  if (asr::post(in, 26, asr::arg(&bitmap), asr::arg(&bytes)) != 0) return asr::failedStep(in);
  uint32_t n = 0;
  // Each bitmap byte covers eight entries, so 3 bytes span entries 0 to 23; a null bitmap counts
  // as none active.
  for (uint32_t e = 0; bitmap && e < 8 * bytes; ++e) n += wordnet_IsActive(bitmap, e);
  // With nothing active one word is still allocated, so a null pointer means only that memory ran
  // out.
  uint32_t* out = static_cast<uint32_t*>(heap_Alloc(in->heap, sizeof(uint32_t) * (n ? n : 1)));
  if (!out) {
    in->system.outOfMemory = 1;
    return asr::fail(in, kAsrOutOfMemory);
  }
  uint32_t at = 0;
  for (uint32_t e = 0; bitmap && e < 8 * bytes; ++e) {
    // The same test as in the counting loop, so exactly n entries are written, in ascending order.
    if (wordnet_IsActive(bitmap, e)) out[at++] = e;
  }
  *list = out;
  *count = n;
  return kAsrOk;
}

void asrspill_ReduceNextActivation(RecognizerInstance* in) {
  if (asrspill_CheckHandle(in) == kAsrOk) in->reduceNextActivation = 1;
}

uint32_t asrspill_CheckOption(const RecognizerInstance* in, uint32_t value) { return in && value ? 1 : 0; }

}  // extern "C"
