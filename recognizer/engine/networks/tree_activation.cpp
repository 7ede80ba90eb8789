// Activation of the tree network: a new activation list rebuilds the tree
// (the decoders let go of the old one first and take the new one after);
// the active entries are the fixed entries plus every word a leaf names.
#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/tree_network.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/framework/ooc_algorithms.h"

namespace {

enum : uint8_t { kEventNetwork = 36, kEventRelease = 41 };
enum : uint32_t { kStatusFailed = 1, kStatusOutOfMemory = 2, kStatusPrebuilt = 9 };

// The recorded error of a failed event; 1 when the failure recorded none,
// so a failed event is never reported as success.
uint32_t eventFailure(RecognizerInstance* in) {
  const uint32_t error = tos_GetError(&in->context);
  return error ? error : kStatusFailed;
}

bool hasRoot(const RecognizerInstance* in) {
  return in->treeNetwork && in->treeNetwork->tree && prefixtree_Root(in->treeNetwork->tree);
}

// The installed image's entries without flag bit 7: counted, or listed into `out`.
uint32_t fixedEntries(const RecognizerInstance* in, uint32_t* out) {
  if (!in->installedContext) return 0;
  ContextImageAccessor a{};
  ctxdata_InitImageAccessor(&a);
  a.image = in->installedContext->image;
  netbuild::ImageParts img;
  if (!netbuild::readImage(&a, &img)) return 0;
  uint32_t count = 0;
  for (uint32_t e = 0; e < img.entries; ++e) {
    if (netbuild::entryFlags(img, e) & kCtxEntryActivatable) continue;
    if (out) out[count] = e;
    ++count;
  }
  return count;
}

// Every word named by the leaves under `node`: counted, or listed from `at`.
// A word-end chain is followed from the last word back to the first.
void leafWords(const PrefixTree* t, const void* node, uint32_t* out, uint64_t* at) {
  const uint32_t kids = prefixtree_ChildCount(t, node);
  if (kids == 0) {
    const int32_t payload = prefixtree_Payload(t, node);
    if (payload >= 0) {
      if (out) out[*at] = uint32_t(payload);
      ++*at;
      return;
    }
    // Chains run to lower indices (checked at load), so they end.
    for (int64_t i = -1 - int64_t(payload); i >= 0 && i < t->wordEndCount; i = t->wordEnds[i].previous) {
      if (out) out[*at] = t->wordEnds[i].word;
      ++*at;
    }
    return;
  }
  for (uint32_t i = 0; i < kids; ++i) leafWords(t, prefixtree_Child(t, node, i), out, at);
}

int compareU32(const void* a, const void* b) {
  const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

extern "C" {

uint32_t asrspill_TreeSetActivation(RecognizerInstance* in, const uint32_t* entries, uint32_t count) {
  if (in->treeVariant == kTreeVariantPrebuilt) return kStatusPrebuilt;
  if (!hasRoot(in)) return kTreeNoTree;
  if (tos_PostEvent(&in->context, kEventRelease, 0, 0) != 0) return eventFailure(in);
  asrspill_ReleaseTreeNetwork(in);
  // A count of 0 is still a given, empty list.
  static const uint32_t kNone = 0;
  if (asrspill_RebuildTreeNetwork(in, entries ? entries : &kNone, entries ? count : 0) != 0) return kStatusFailed;
  if (tos_PostEvent(&in->context, kEventNetwork, reinterpret_cast<TosArg>(in->treeNetwork), 0) != 0) {
    asrspill_ReleaseNetworks(in);
    return eventFailure(in);
  }
  return 0;
}

uint32_t asrspill_TreeGetActivation(RecognizerInstance* in, uint32_t** outList, uint32_t* outCount) {
  if (!hasRoot(in)) return kTreeNoTree;
  const PrefixTree* t = in->treeNetwork->tree;
  const void* root = prefixtree_Root(t);
  const uint32_t fixed = fixedEntries(in, nullptr);
  uint64_t words = 0;
  if (prefixtree_ChildCount(t, root) != 0) leafWords(t, root, nullptr, &words);
  const uint64_t total = fixed + words;
  auto* list = total > 0xFFFFFFFFu ? nullptr
                                   : static_cast<uint32_t*>(netbuild::allocate(in, size_t(total ? total : 1) * 4));
  if (!list) {
    in->system.outOfMemory = 1;
    return kStatusOutOfMemory;
  }
  fixedEntries(in, list);
  uint64_t at = fixed;
  if (words) leafWords(t, root, list, &at);
  ooc_QSort(list, uint32_t(total), sizeof(uint32_t), compareU32);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < total; ++i) {
    if (kept == 0 || list[kept - 1] != list[i]) list[kept++] = list[i];
  }
  *outList = list;
  *outCount = kept;
  return 0;
}

}  // extern "C"
