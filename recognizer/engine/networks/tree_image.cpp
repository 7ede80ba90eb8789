// The tree network image: a 28-byte header, the word-end list, the node
// records (depth first: a node's children one after another, then each
// child's subtree; a node's link is the index of its first child counted
// from the root record) and the unit-sequence table, optionally in the other
// byte order. Loading reads the image in place and never writes to it: an
// image whose links were relocated to 32-bit addresses by an earlier load on
// the target is read by turning each link back into an index.
#include <cstring>

#include "recognizer/engine/langdata/langdata_byteorder.h"
#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/tree_network.h"

namespace {

constexpr QxResult kOutOfMemory = qx::result(0x8000200A);
constexpr QxResult kBadImage = kCtxBadImage;
constexpr uint32_t kHeaderBytes = 28, kHeaderWords = 7;
constexpr uint32_t kRelocated = 1u << 16, kUnusedPathBits = 0x00FE0000;
constexpr uint16_t kGrowth = 200;

enum Header : uint32_t { kVariant, kNodes, kSequences, kNodeBytes, kTableBytes, kWordEnds, kPathWord };

uint32_t countNodes(const PrefixTree* t, const void* node) {
  uint32_t count = 1;
  const uint32_t kids = prefixtree_ChildCount(t, node);
  for (uint32_t i = 0; i < kids; ++i) count += countNodes(t, prefixtree_Child(t, node, i));
  return count;
}

void putNode(uint8_t* records, uint32_t index, uint32_t link, uint16_t label, uint16_t count) {
  const TreeImageNode r{link, label, count};
  std::memcpy(records + 8 * size_t(index), &r, sizeof r);
}

// Writes the children of `node` (whose record is at `index`) from *next on,
// then each child's subtree.
void writeNodes(const PrefixTree* t, const void* node, uint32_t index, uint8_t* records, uint32_t* next) {
  const uint32_t kids = prefixtree_ChildCount(t, node);
  if (kids == 0) return;
  const uint32_t first = *next;
  *next += kids;
  for (uint32_t i = 0; i < kids; ++i) {
    const void* child = prefixtree_Child(t, node, i);
    const uint32_t grandchildren = prefixtree_ChildCount(t, child);
    putNode(records, first + i, grandchildren ? 0 : uint32_t(prefixtree_Payload(t, child)),
            prefixtree_Label(t, child), uint16_t(grandchildren));
  }
  for (uint32_t i = 0; i < kids; ++i) writeNodes(t, prefixtree_Child(t, node, i), first + i, records, next);
  std::memcpy(records + 8 * size_t(index), &first, 4);
}

uint32_t word(const uint8_t* image, Header h) {
  uint32_t v;
  std::memcpy(&v, image + 4 * h, 4);
  return v;
}

// The table's records (u16 length, the states, u16 0) fill exactly `bytes`,
// and every state is one the scorer scores.
bool tableHolds(const uint8_t* table, uint64_t bytes, uint32_t count, uint64_t stateCount) {
  uint64_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t n, zero;
    if (at + 2 > bytes) return false;
    std::memcpy(&n, table + at, 2);
    if (at + (uint64_t(n) + 2) * 2 > bytes) return false;
    for (uint32_t k = 0; k < n; ++k) {
      uint16_t state;
      std::memcpy(&state, table + at + 2 + 2 * k, 2);
      if (state >= stateCount) return false;
    }
    at += (uint64_t(n) + 2) * 2;
    std::memcpy(&zero, table + at - 2, 2);
    if (zero != 0) return false;
  }
  return at == bytes;
}

// Checks the node records: labels name sequences of the table, every node
// but the root is the child of exactly one earlier node, leaves name word-end
// entries that exist or entries of the context, and the tree is not deeper
// than kTreeMaxDepth.
bool nodesHold(const PrefixTree* t, uint32_t sequences, uint32_t entryCount, uint32_t* depth) {
  const uint32_t c = t->nodeCount;
  for (uint32_t i = 0; i < c; ++i) {
    const TreeImageNode& n = t->imageNodes[i];
    // The saver writes counts of bits 0-14 only.
    if (n.label >= sequences || (n.count & kTreeIndirect)) return false;
    const uint32_t kids = n.count & kTreeChildMask;
    if (kids == 0) {
      const int32_t payload = int32_t(n.link);
      if (i == 0 && payload != 0) return false;  // a root without children is saved with link 0
      if (payload < 0 && uint32_t(-1 - int64_t(payload)) >= t->wordEndCount) return false;
      if (i != 0 && payload >= 0 && uint32_t(payload) >= entryCount) return false;
      continue;
    }
    const uint32_t offset = n.link - t->linkBase;
    if (t->linkShift && (offset & 7)) return false;
    const uint64_t first = offset >> t->linkShift;
    if (first <= i || first + kids > c) return false;
    if (depth[i] >= kTreeMaxDepth) return false;
    for (uint32_t k = 0; k < kids; ++k) {
      if (depth[first + k] != 0) return false;
      depth[first + k] = depth[i] + 1;
    }
  }
  for (uint32_t i = 1; i < c; ++i) {
    if (depth[i] == 0) return false;
  }
  return true;
}

bool wordEndsHold(const WordEndEntry* list, uint32_t count, uint32_t entryCount) {
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i].word >= entryCount || list[i].previous < -1 || list[i].previous >= int64_t(i)) return false;
  }
  return true;
}

}  // namespace

extern "C" {

uint32_t asrspill_WriteNetworkImage(const RecognizerInstance* in, void* buffer, uint32_t* inOutSize, uint32_t swap) {
  const TreeNetwork* net = in->treeNetwork;
  if (!net || !net->tree || !net->table || !prefixtree_Root(net->tree)) return kTreeNoNetwork;
  const PrefixTree* t = net->tree;
  const void* root = prefixtree_Root(t);
  const uint32_t c = countNodes(t, root), w = t->wordEndCount;
  uint32_t tableBytes = 0;
  seqtab_WriteImage(net->table, nullptr, &tableBytes);
  const uint64_t treeBytes = kHeaderBytes + 8 * (uint64_t(w) + c);
  const uint64_t total = treeBytes + tableBytes;
  if (total > 0xFFFFFFFFu) return kTreeSizeMismatch;
  if (!buffer) {
    *inOutSize = uint32_t(total);
    return 0;
  }
  if (*inOutSize != total) return kTreeSizeMismatch;
  auto* out = static_cast<uint8_t*>(buffer);
  const uint32_t header[kHeaderWords] = {in->treeVariant, c, net->table->count, 8 * c, tableBytes, w,
                                         in->maxPathLength & 0xFFFF};
  std::memcpy(out, header, sizeof header);
  if (w) std::memcpy(out + kHeaderBytes, t->wordEnds, 8 * size_t(w));
  uint8_t* records = out + kHeaderBytes + 8 * size_t(w);
  const uint32_t rootKids = prefixtree_ChildCount(t, root);
  putNode(records, 0, 0, prefixtree_Label(t, root), uint16_t(rootKids));
  uint32_t next = 1;
  writeNodes(t, root, 0, records, &next);
  seqtab_WriteImage(net->table, out + treeBytes, &tableBytes);
  if (swap) {
    langdata_SwapArray(out, kHeaderWords + 2 * w, 4);
    for (uint32_t i = 0; i < c; ++i) {
      langdata_SwapArray(records + 8 * size_t(i), 1, 4);
      langdata_SwapArray(records + 8 * size_t(i) + 4, 2, 2);
    }
    langdata_SwapArray(out + treeBytes, tableBytes / 2, 2);
  }
  return 0;
}

QxResult asrspill_TreeLoadImage(HeapHandle heap, const void* image, size_t length, const TreeImageLimits* limits,
                                PrefixTree** out) {
  *out = nullptr;
  const auto* p = static_cast<const uint8_t*>(image);
  // Records are read in place as words.
  if (!p || !limits || length < kHeaderBytes || reinterpret_cast<uintptr_t>(p) % 4) return kBadImage;
  const uint32_t c = word(p, kNodes), w = word(p, kWordEnds), s = word(p, kSequences), path = word(p, kPathWord);
  const uint64_t tableAt = kHeaderBytes + 8 * (uint64_t(w) + c);
  if (c == 0 || word(p, kNodeBytes) != 8 * uint64_t(c) || s > kSeqMaxId + 1u ||
      tableAt + word(p, kTableBytes) > length ||
      !tableHolds(p + tableAt, word(p, kTableBytes), s, limits->stateCount)) {
    return kBadImage;
  }
  const auto* wordEnds = reinterpret_cast<const WordEndEntry*>(p + kHeaderBytes);
  if (!wordEndsHold(wordEnds, w, limits->entryCount)) return kBadImage;
  // Bits 17-23 are never set; bits 24-31 only with the relocation bit.
  const bool relocated = (path & kRelocated) != 0;
  if ((path & kUnusedPathBits) || (!relocated && (path >> 24))) return kBadImage;

  auto* t = static_cast<PrefixTree*>(heap_Calloc(heap, 1, sizeof(PrefixTree)));
  if (!t) return kOutOfMemory;
  t->heap = heap;
  t->imageBacked = 1;
  t->wordEnds = w ? wordEnds : nullptr;
  t->wordEndCapacity = t->wordEndCount = w;
  t->maxPathLength = path & 0xFFFF;
  // A relocated image keeps its variant in bits 24-31 and the node area's
  // 32-bit address in bytes 0-3; its links are that address + 8 x index.
  t->variant = relocated ? path >> 24 : word(p, kVariant);
  t->linkBase = relocated ? word(p, kVariant) : 0;
  t->linkShift = relocated ? 3 : 0;
  t->imageNodes = reinterpret_cast<const TreeImageNode*>(p + kHeaderBytes + 8 * size_t(w));
  t->nodeCount = c;
  t->rootLabel = t->imageNodes[0].label;
  t->instances = static_cast<void**>(heap_Calloc(heap, c, sizeof(void*)));
  auto* depth = static_cast<uint32_t*>(heap_Calloc(heap, c, sizeof(uint32_t)));
  QxResult r = !t->instances || !depth ? kOutOfMemory : nodesHold(t, s, limits->entryCount, depth) ? 0 : kBadImage;
  heap_Free(heap, depth);
  if (r != 0) {
    asrspill_TreeDestroy(t);
    return r;
  }
  *out = t;
  return 0;
}

uint32_t asrspill_LoadTreeNetwork(RecognizerInstance* in, uint32_t entryCount, const void* image, size_t length) {
  netbuild::Language lang;
  if (!netbuild::readLanguage(in->langData, &lang)) return 1;
  const TreeImageLimits limits{entryCount, lang.stateCount};
  auto* holder = static_cast<TreeNetwork*>(netbuild::allocateZeroed(in, 1, sizeof(TreeNetwork)));
  if (!holder) return 1;
  PrefixTree* tree = nullptr;
  UnitSeqTable* table = nullptr;
  const auto* p = static_cast<const uint8_t*>(image);
  if (asrspill_TreeLoadImage(in->heap, image, length, &limits, &tree) == 0 &&
      seqtab_ReadImage(in->heap, kSeqKeyTagZero, p + kHeaderBytes + 8 * (size_t(tree->wordEndCount) + tree->nodeCount),
                       word(p, kTableBytes), uint16_t(word(p, kSequences)), in->langData, kGrowth, &table) == 0) {
    tree->table = table;
    netbuild::installTree(in, holder, table, tree);
    in->maxPathLength = tree->maxPathLength;
    return 0;
  }
  asrspill_TreeDestroy(tree);
  heap_Free(in->heap, holder);
  return 1;
}

}  // extern "C"
