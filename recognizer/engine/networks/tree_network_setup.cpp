// The tree network of the instance: built from the installed context (all
// words, or an activation list, which prunes entries that lead nowhere),
// loaded from a network image, or taken prebuilt; and its release.
#include <cstring>
#include <initializer_list>

#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/tree_network.h"

namespace {

using netbuild::ImageParts;

constexpr uint16_t kCacheCapacity = 200, kGrowth = 200;

uint32_t tableFlags(uint32_t variant) {
  switch (variant) {
    case 1:
      return kSeqKeyTagZero | kSeqKeyCache | kSeqDirectCache;
    case 2:
      return kSeqKeyTagZero | kSeqKeyCache;
    default:
      return kSeqKeyTagZero;
  }
}

// Entry 0 is the top bit of byte 0, the order wordnet_IsActive reads: entry 10 sets 0x20 in byte
// 1. There is no range check, so `e` must lie below the context's entry count.
void setBit(uint8_t* bitmap, uint32_t e) { bitmap[e / 8] |= uint8_t(0x80u >> (e % 8)); }
void clearBit(uint8_t* bitmap, uint32_t e) { bitmap[e / 8] &= uint8_t(~(0x80u >> (e % 8))); }

struct PruneFrame {
  uint32_t entry, next;
};
// Scratch bytes per entry of the pruning walk: a frame, a finishing position, a mark.
constexpr size_t kPruneScratch = sizeof(PruneFrame) + sizeof(uint32_t) + 1;

}  // namespace

namespace netbuild {

// Called once tree and table are complete, as it makes them the instance's network. It overwrites
// the old pointers without freeing what they led to, and `wordEnds` is borrowed from the tree, so
// it must be cleared when the tree goes.
void installTree(RecognizerInstance* in, TreeNetwork* holder, UnitSeqTable* table, PrefixTree* tree) {
  holder->table = table;
  holder->tree = tree;
  in->wordNetwork = nullptr;
  in->secondPassEntryMap = nullptr;
  in->wordEnds = tree->wordEnds;
  in->treeNetwork = holder;
}

}  // namespace netbuild

extern "C" {

uint32_t asrspill_CheckTreeEnds(const ContextImageAccessor* image, uint32_t startEntry, uint32_t endEntry) {
  ImageParts img;
  if (!netbuild::readImage(image, &img) || startEntry >= img.entries || endEntry >= img.entries) return kTreeBadEnds;
  if (img.items.bytePool) return 0;
  const auto* pool = static_cast<const uint16_t*>(img.items.pool);
  // The pool word at the first item boundary of each; one past the pool is not 1.
  for (uint32_t e : {startEntry, endEntry}) {
    // The inner lookup turns the entry into the index of its first item boundary in the same
    // table; the outer one reads that boundary as an offset into the pool.
    const uint32_t at = img.entryItems[img.entryItems[e]];
    if (at >= img.poolUnits || pool[at] != 1) return kTreeBadEnds;
  }
  return 0;
}

uint32_t asrspill_PruneDeadEntries(const uint32_t* succ, uint32_t n, uint32_t entry, uint8_t* bitmap,
                                   uint8_t* scratch) {
  if (entry >= n || !wordnet_IsActive(bitmap, entry)) return 0;
  // scratch: n frames, then n finishing positions, then n marks (1 seen, 2 live).
  auto* stack = reinterpret_cast<PruneFrame*>(scratch);
  auto* order = reinterpret_cast<uint32_t*>(scratch + sizeof(PruneFrame) * n);
  uint8_t* mark = scratch + (sizeof(PruneFrame) + sizeof(uint32_t)) * n;
  std::memset(mark, 0, n);
  // Without a successor table the range is 0 to 0, so the entry counts as one without successors
  // and is live.
  auto begin = [&](uint32_t e) { return succ ? succ[e] : 0; };
  auto end = [&](uint32_t e) { return succ ? succ[e + 1] : 0; };
  auto liveNow = [&](uint32_t e) {
    if (begin(e) == end(e)) return true;
    for (uint32_t p = begin(e); p < end(e); ++p) {
      if ((mark[succ[p]] & 2) && wordnet_IsActive(bitmap, succ[p])) return true;
    }
    return false;
  };
  // Depth first over active entries, each once; an entry is judged when
  // its walk finishes, then again until nothing changes (for cycles).
  uint32_t depth = 0, finished = 0;
  stack[depth++] = {entry, begin(entry)};
  mark[entry] = 1;
  while (depth) {
    PruneFrame& f = stack[depth - 1];
    if (f.next < end(f.entry)) {
      const uint32_t s = succ[f.next++];
      // Marking on push keeps an entry from being pushed twice, so the stack never needs more than
      // n frames.
      if (!mark[s] && wordnet_IsActive(bitmap, s)) {
        mark[s] = 1;
        stack[depth++] = {s, begin(s)};
      }
      continue;
    }
    if (liveNow(f.entry)) mark[f.entry] |= 2;
    order[finished++] = f.entry;
    --depth;
  }
  // Say 0 leads to 1, 1 to 2 and 3, 2 back to 1, and 3 to nothing. Entry 2 finishes first, while 1
  // is not yet live, and stays unmarked; 3, 1 and 0 then become live, and this loop marks 2
  // through 1. A cycle with no way out never gains the mark.
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t i = 0; i < finished; ++i) {
      if (!(mark[order[i]] & 2) && liveNow(order[i])) {
        mark[order[i]] |= 2;
        changed = true;
      }
    }
  }
  // Bits are cleared only after the marks have settled, because liveNow also reads the bitmap.
  // Entries the walk did not reach keep their bits.
  for (uint32_t i = 0; i < finished; ++i) {
    if (!(mark[order[i]] & 2)) clearBit(bitmap, order[i]);
  }
  return (mark[entry] & 2) ? 1 : 0;
}

uint32_t asrspill_BuildTreeNetwork(RecognizerInstance* in, const ContextImageAccessor* image, const uint32_t* entries,
                                   uint32_t entryCount) {
  ImageParts img;
  netbuild::Language lang;
  if (!netbuild::readImage(image, &img) || !netbuild::readLanguage(in->langData, &lang)) return 1;
  const uint32_t n = img.entries, bytes = (n - 1) / 8 + 1;
  auto* bitmap = static_cast<uint8_t*>(netbuild::allocate(in, bytes));
  if (!bitmap) return 1;
  if (entries) {
    std::memset(bitmap, 0, bytes);
    for (uint32_t i = 0; i < entryCount; ++i) {
      // Numbers outside the context are skipped rather than refused, and duplicates set the same
      // bit again.
      if (entries[i] < n) setBit(bitmap, entries[i]);
    }
  } else if (in->reduceNextActivation) {
    // A one-time reduced start from entries 0 and 1; the flag is used up even if the build then
    // fails. A call with an activation list leaves it pending.
    std::memset(bitmap, 0, bytes);
    for (uint32_t e = 0; e < 2 && e < n; ++e) setBit(bitmap, e);
    in->reduceNextActivation = 0;
  } else {
    std::memset(bitmap, 0xFF, bytes);
  }
  // n serves as "not found", as real entries lie below it; the first entry with each flag is
  // taken.
  uint32_t start = n, end = n;
  for (uint32_t e = 0; e < n && (start == n || end == n); ++e) {
    const uint16_t flags = netbuild::entryFlags(img, e);
    if (!(flags & kCtxEntryActivatable)) setBit(bitmap, e);
    if (start == n && (flags & kCtxEntryStart)) start = e;
    if (end == n && (flags & kCtxEntryEnd)) end = e;
  }
  uint32_t result = 1;
  TreeNetwork* holder = nullptr;
  UnitSeqTable* table = nullptr;
  PrefixTree* tree = nullptr;
  uint8_t* scratch = nullptr;
  const uint32_t variant = in->treeVariant == 1 || in->treeVariant == 2 ? in->treeVariant : 0;
  if (start == n || end == n) {
    // No start or end entry: nothing to build from.
  } else if (entries && !(scratch = static_cast<uint8_t*>(netbuild::allocate(in, size_t(n) * kPruneScratch)))) {
  } else {
    if (entries) {
      // A result of 0 means the start entry was inactive or reaches no final entry, and its bit is
      // then clear. It is set again so that the build still gets an active start.
      if (asrspill_PruneDeadEntries(img.successors, n, start, bitmap, scratch) == 0) setBit(bitmap, start);
      heap_Free(in->heap, scratch);
    }
    if (asrspill_CheckTreeEnds(image, start, end) != 0) {
      // 1: the caller reports the refusal.
    } else if (!(holder = static_cast<TreeNetwork*>(netbuild::allocateZeroed(in, 1, sizeof(TreeNetwork))))) {
    } else if (seqtab_Create(in->heap, in->langData, tableFlags(variant), kCacheCapacity, kGrowth, &table) == 0 &&
               asrspill_TreeBuild(in->heap, variant, table, image, bitmap, start, in->maxPathLength, lang.pause,
                                  lang.neutral, &tree) == 0) {
      netbuild::installTree(in, holder, table, tree);
      holder = nullptr;
      result = 0;
    }
  }
  // Nothing was installed on this path, so the instance keeps its network pointers as they were,
  // and the pieces made here are given back.
  if (result != 0) {
    asrspill_TreeDestroy(tree);
    seqtab_Destroy(table);
    heap_Free(in->heap, holder);
  }
  heap_Free(in->heap, bitmap);
  return result;
}

uint32_t asrspill_SetupTreeNetwork(RecognizerInstance* in, const ContextImageAccessor* image, const void* networkImage,
                                   size_t networkImageBytes) {
  if (networkImage) {
    ImageParts img;
    if (!netbuild::readImage(image, &img)) return 1;
    return asrspill_LoadTreeNetwork(in, img.entries, networkImage, networkImageBytes);
  }
  return asrspill_BuildTreeNetwork(in, image, nullptr, 0);
}

uint32_t asrspill_UsePrebuiltTree(RecognizerInstance* in, PrefixTree* tree) {
  // Cleared before the check, so a refused tree leaves the instance with no network set.
  in->graphNetwork = nullptr;
  in->wordNetwork = nullptr;
  in->secondPassEntryMap = nullptr;
  in->treeNetwork = nullptr;
  in->wordEnds = nullptr;
  // A context without a prebuilt tree is refused.
  if (!tree || !prefixtree_Root(tree) || !tree->table) return 1;
  auto* holder = static_cast<TreeNetwork*>(netbuild::allocateZeroed(in, 1, sizeof(TreeNetwork)));
  if (!holder) return 1;
  holder->tableNotOwned = 1;
  holder->treeNotOwned = 1;
  netbuild::installTree(in, holder, tree->table, tree);
  in->maxPathLength = tree->maxPathLength;
  return 0;
}

void asrspill_ReleaseTreeNetwork(RecognizerInstance* in) {
  TreeNetwork* holder = in->treeNetwork;
  in->treeNetwork = nullptr;
  in->wordEnds = nullptr;
  if (holder) {
    // The tree goes before the table it points to, and the holder last because its flags decide
    // what is freed. A prebuilt tree and its table are left to their owner.
    if (!holder->treeNotOwned) asrspill_TreeDestroy(holder->tree);
    if (!holder->tableNotOwned) seqtab_Destroy(holder->table);
  }
  heap_Free(in->heap, in->secondPassEntryMap);
  in->secondPassEntryMap = nullptr;
  heap_Free(in->heap, holder);
}

uint32_t asrspill_RebuildTreeNetwork(RecognizerInstance* in, const uint32_t* entries, uint32_t count) {
  if (!in->installedContext) return 1;
  ContextImageAccessor a{};
  ctxdata_InitImageAccessor(&a);
  a.image = in->installedContext->image;
  return asrspill_BuildTreeNetwork(in, &a, entries, count);
}

}  // extern "C"
