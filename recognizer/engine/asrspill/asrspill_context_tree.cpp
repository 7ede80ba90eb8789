// Context installation of the tree modes: the prefix-tree network built
// from the context's word paths (mode 2, variants 0-2), loaded from a
// network image (requested mode 6) or taken prebuilt from the context's
// setting word 8 (mode 8, which then runs as mode 2 variant 3), handed to
// the tree decoder; the activation of entries in these modes; and the
// saving of the installed tree as a network image.
#include <new>
#include <vector>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint32_t kFeatureNetworkCheck = 256;
constexpr uint32_t kPrebuiltTreeSetting = 8;
constexpr uint32_t kMaxPathWords = 100, kPrebuiltPathWords = 100;
enum : uint32_t { kRequestedSimple = 4, kRequestedHeadContext = 5, kRequestedImage = 6 };

uint32_t variantFor(uint32_t requested) {
  switch (requested) {
    case kRequestedSimple: return 1;
    case kRequestedHeadContext: return 2;
    case kRequestedImage: return kTreeVariantPrebuilt;
    default: return 0;
  }
}

PrefixTree* prebuiltTree(const CtxContextHandle* context) {
  return reinterpret_cast<PrefixTree*>(context->settings[kPrebuiltTreeSetting]);
}

uint32_t noNetwork(RecognizerInstance* in) {
  return asr::fail(in, in->system.outOfMemory ? kAsrOutOfMemory : kAsrNoNetwork);
}

}  // namespace

namespace asr {

uint32_t checkTreeRequest(RecognizerInstance* in, const CtxContextHandle* context, uint32_t mode, uint32_t requested,
                          const void* option) {
  // A prebuilt tree is never read through a missing pointer.
  if (mode == kAsrModePrebuiltTree && !prebuiltTree(context)) return fail(in, kAsrNoNetwork);
  if (mode == kAsrModeTree && requested != kRequestedImage && option) {
    const uint32_t words = *static_cast<const uint32_t*>(option);
    if (words < 1 || words > kMaxPathWords) return fail(in, kAsrBadParam);
  }
  return kAsrOk;
}

uint32_t installTreeNetwork(RecognizerInstance* in, uint32_t requested, const void* option) {
  const LangData* ld = in->langData;
  if (ld->slots.featureFlags(ld, kFeatureNetworkCheck) && !in->imageFlag4) return fail(in, kAsrNeedsImageFeature);
  if (in->mode == kAsrModePrebuiltTree) {
    in->maxPathLength = kPrebuiltPathWords;
    if (asrspill_UsePrebuiltTree(in, prebuiltTree(in->installedContext)) != 0) return noNetwork(in);
    in->mode = kAsrModeTree;
    in->treeVariant = kTreeVariantPrebuilt;
  } else {
    in->treeVariant = variantFor(requested);
    const void* image = nullptr;
    size_t bytes = 0;
    if (requested == kRequestedImage) {
      if (const auto* carried = static_cast<const AsrNetworkImage*>(option)) {
        image = carried->image;
        bytes = carried->bytes;
        // Present but empty is not an image: refused rather than built.
        if (!image) return fail(in, kAsrNoNetwork);
      }
    } else {
      in->maxPathLength = option ? *static_cast<const uint32_t*>(option) : 1;
    }
    if (asrspill_SetupTreeNetwork(in, &in->contextImage, image, bytes) != 0) return noNetwork(in);
  }
  const bool ok = post(in, 85, arg(&in->scoring)) == 0 && post(in, 98, arg(in->langData)) == 0 &&
                  post(in, 86, arg(&in->scoring)) == 0 && post(in, 90) == 0 &&
                  post(in, 36, arg(in->treeNetwork)) == 0 && post(in, 84, arg(&in->decoderConfig)) == 0;
  if (ok) return kAsrOk;
  asrspill_ReleaseNetworks(in);
  return failedStep(in);
}

uint32_t setTreeActivation(RecognizerInstance* in, const uint32_t* list, int32_t count) {
  std::vector<uint32_t> entries;
  try {
    if (count < 0) {
      // A negative count adds the entries to the active ones.
      uint32_t* active = nullptr;
      uint32_t n = 0;
      if (const uint32_t s = asrspill_TreeGetActivation(in, &active, &n)) return fail(in, s);
      entries.assign(active, active + n);
      heap_Free(in->heap, active);
      entries.insert(entries.end(), list, list + size_t(-int64_t(count)));
    } else {
      entries.assign(list, list + count);
    }
  } catch (const std::bad_alloc&) {
    in->system.outOfMemory = 1;
    return fail(in, kAsrOutOfMemory);
  }
  const uint32_t s = asrspill_TreeSetActivation(in, entries.data(), uint32_t(entries.size()));
  return s ? fail(in, s) : kAsrOk;
}

}  // namespace asr

extern "C" uint32_t asrspill_SaveNetwork(RecognizerInstance* in, void* buffer, uint32_t* inOutSize, uint32_t swap) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (!inOutSize) return asr::fail(in, kAsrNullArgument);
  // The graph network has no image form.
  if (in->mode == kAsrModeGraph) return asr::fail(in, in->graphNetwork ? kAsrFailed : kAsrNeedsImageFeature);
  const uint32_t s = asrspill_WriteNetworkImage(in, buffer, inOutSize, swap);
  return s ? asr::fail(in, s) : kAsrOk;
}
