// Context installation in the graph mode (7): the graph network over the
// unit graph and grammar graph the context carries in its setting words 0
// and 6, handed to the graph decoder (module 6), which is created for it.
#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/graph/graph_network.h"
#include "recognizer/engine/networks/network_setup.h"

namespace {

constexpr uint32_t kFeatureNetworkCheck = 256;
constexpr uint32_t kImageCheck = 4;

}  // namespace

namespace asr {

void releaseFromDecoders(RecognizerInstance* in) {
  post(in, 41);
  // Once memory ran out the event stops after its first message: the graph
  // decoder, which holds nodes of the context's unit graph, is told directly.
  static constexpr TosMessagePair kRelease = {kAsrModuleDecoder6, kDecoderMsgReleaseNetwork};
  tos_SendMessage(&in->system, &kRelease, 0, 0);
}

bool carriesGraphs(const CtxContextHandle* context) {
  return context->settings[kGraphSettingUnitGraph] != 0 && context->settings[kGraphSettingGrammarGraph] != 0;
}

uint32_t installGraphNetwork(RecognizerInstance* in) {
  const LangData* ld = in->langData;
  if (ld->slots.featureFlags(ld, kFeatureNetworkCheck) && !ctxdata_ImageTestFlags(&in->contextImage, kImageCheck))
    return fail(in, kAsrNeedsImageFeature);
  if (asrspill_BuildGraphNetwork(in, in->installedContext) != 0) {
    return in->system.outOfMemory ? fail(in, kAsrOutOfMemory) : fail(in, kAsrNoNetwork);
  }
  const bool ok = post(in, 85, arg(&in->scoring)) == 0 && post(in, 115, arg(in->langData)) == 0 &&
                  post(in, 86, arg(&in->scoring)) == 0 && post(in, 91) == 0 &&
                  post(in, 36, arg(in->graphNetwork)) == 0 && post(in, 84, arg(&in->decoderConfig)) == 0;
  if (ok) return kAsrOk;
  releaseFromDecoders(in);
  asrspill_ReleaseNetworks(in);
  return failedStep(in);
}

}  // namespace asr
