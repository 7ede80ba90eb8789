// Loading and saving the grammar graph's image.
#include <cstring>

#include "recognizer/engine/graph/grammar_graph.h"
#include "recognizer/engine/graph/grammar_graph_internal.h"
#include "recognizer/engine/graph/graph_status.h"

namespace {

// Turns the graph's pointers into indices for saving, and indices back into nodes for loading and
// merging. Reading makes two passes: the nodes are created from their flag bytes, then the sets
// are read in the same node order, since a set may name a node further on. Loading reads into a
// new graph and destroys it on failure, while merging reads behind the existing nodes and cuts the
// new ones off again. Writing emits header, flags and sets in the order the reader consumes them.
constexpr uint32_t kHeaderBytes = 16;
constexpr uint8_t kNoSuccessorsFlag = 1;
constexpr uint8_t kMemberSetFlag = 2;
constexpr uint8_t kPadByte = 0xAA;

uint32_t roundUp4(uint32_t n) { return (n + 3) & ~3u; }

uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void writeU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

NodeSet* memberSet(const GrammarNode* n) {
  return (n->word & kGrClassBit) ? static_cast<NodeSet*>(n->second) : nullptr;
}

GrammarNode* nodeOf(const GrammarGraph* g, uint32_t i) { return static_cast<GrammarNode*>(g->nodes->data[i]); }

// One word for the header and one per item: three items take 16 bytes. An absent set takes none,
// as the flag byte tells of its absence.
uint32_t setImageBytes(const NodeSet* s) { return s ? ((s->header & kGrSetCountMask) + 1) * 4 : 0; }

// Reads one set at *at, converting the image's indices into nodes (the
// image's node i is the graph's node base + i); false for a set that runs
// past the image or names a node that does not exist.
struct Reader {
  GrammarGraph* graph;
  const uint8_t* bytes;
  size_t size;
  size_t at;
  uint32_t base;
  uint32_t nodes;  // the image's

  QxResult readSet(NodeSet** out) {
    // The subtraction cannot wrap: `at` starts within the image and moves on only after a check of
    // what is left.
    if (size - at < 4) return graphstatus::kImageRefused;
    const uint32_t header = readU32(bytes + at);
    const uint32_t count = header & kGrSetCountMask;
    at += 4;
    if ((size - at) / 4 < count) return graphstatus::kImageRefused;
    NodeSet* set = nullptr;
    if (QxResult r = grgraph_SetAlloc(graph, count, &set)) return r;
    *out = set;
    // The set is already in the caller's hands here, so a refusal halfway through leaves it to be
    // freed with its node.
    for (uint32_t i = 0; i < count; ++i, at += 4) {
      const uint32_t index = readU32(bytes + at);
      if (index >= nodes) return graphstatus::kImageRefused;
      set->items[i] = static_cast<GrammarNode*>(graph->nodes->data[base + index]);
    }
    // Addresses differ from the writer's: the order is made again.
    if (header & kGrSetSortedByAddress) grgraph::sortByAddress(set);
    // Written last, so that the image's flag bits stand whatever the allocation or the sort put
    // there; the count is the one the set was allocated with.
    set->header = header;
    return 0;
  }
};

// The image's nodes appended after the graph's `base` nodes, with their
// sets; its start and end indices in *start and *end.
QxResult read(GrammarGraph* g, const uint8_t* bytes, size_t size, uint32_t* start, uint32_t* end) {
  if (size < kHeaderBytes) return graphstatus::kImageRefused;
  const uint32_t n = readU32(bytes), setArea = readU32(bytes + 12);
  *start = readU32(bytes + 4);
  *end = readU32(bytes + 8);
  const uint32_t base = g->nodes->count;
  // Keeps base + i within the 24 index bits, and bounds n so that rounding it up cannot wrap.
  if (n > kGrMaxNodes - base) return graphstatus::kCountOverflow;
  const uint32_t flagEnd = kHeaderBytes + roundUp4(n);
  if (flagEnd > size || setArea < flagEnd || setArea > size || (setArea & 3)) return graphstatus::kImageRefused;
  if ((*start != kGrNoIndex && *start >= n) || (*end != kGrNoIndex && *end >= n)) return graphstatus::kImageRefused;
  if (size - setArea >= 4 && readU32(bytes + setArea) == kGrImageFill) return graphstatus::kImageRefused;
  for (uint32_t i = 0; i < n; ++i) {
    GrammarNode* node = nullptr;
    if (QxResult r = grgraph_NewNode(g, &node)) return r;
    // Flag bits 1 to 7 are word bits 25 to 31; bit 0 is shifted out, because in an image it means
    // "no successors" and not the removal mark. A flag of 0x92 becomes 0x92000000: class, active
    // and member set. The active bit is set whatever the flag says.
    node->word = (base + i) | (uint32_t(bytes[kHeaderBytes + i] >> 1) << 25) | kGrActiveBit;
  }
  Reader reader{g, bytes, size, setArea, base, n};
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t flag = bytes[kHeaderBytes + i];
    auto* node = static_cast<GrammarNode*>(g->nodes->data[base + i]);
    if (!(flag & kNoSuccessorsFlag))
      if (QxResult r = reader.readSet(&node->successors)) return r;
    // On a node that is no class node the member-set bit is only a saved word bit, with no set
    // behind it; reading one would put every later set out of step.
    if ((flag & kMemberSetFlag) && (node->word & kGrClassBit)) {
      NodeSet* members = nullptr;
      QxResult r = reader.readSet(&members);
      node->second = members;
      if (r) return r;
    }
  }
  return 0;
}

GrammarNode* imageNode(const GrammarGraph* g, uint32_t base, uint32_t index) {
  return index == kGrNoIndex ? nullptr : static_cast<GrammarNode*>(g->nodes->data[base + index]);
}

// The image's start node's successors appended to the graph's start node's
// set, sorted once it holds kGrSortThreshold items or more.
QxResult joinStarts(GrammarGraph* g, GrammarNode* start, const GrammarNode* imageStart) {
  const NodeSet* added = imageStart->successors;
  const uint32_t more = added ? added->header & kGrSetCountMask : 0;
  if (more == 0) return 0;
  NodeSet* set = start->successors;
  const uint32_t at = set ? set->header & kGrSetCountMask : 0;
  // Works on a local pointer and is the last step that can fail, so start->successors is replaced
  // only when the join is certain.
  if (QxResult r = grgraph_SetReserve(g, more, 0, &set)) return r;
  // With two items held and three added, the new ones fill places 2 to 4.
  for (uint32_t i = 0; i < more; ++i) set->items[at + i] = added->items[i];
  start->successors = set;
  grgraph_SortSet(set);
  return 0;
}

}  // namespace

extern "C" {

QxResult grgraph_Load(HeapHandle heap, const void* image, size_t size, GrammarGraph** out) {
  *out = nullptr;
  if (!image) return graphstatus::kImageRefused;
  GrammarGraph* g = nullptr;
  if (QxResult r = grgraph_Create(heap, &g)) return r;
  uint32_t start = kGrNoIndex, end = kGrNoIndex;
  if (QxResult r = read(g, static_cast<const uint8_t*>(image), size, &start, &end)) {
    grgraph_Destroy(g);
    return r;
  }
  g->start = imageNode(g, 0, start);
  g->end = imageNode(g, 0, end);
  *out = g;
  return 0;
}

QxResult grgraph_Merge(GrammarGraph* graph, const void* image, size_t size, GrGraphMergeInfo* info) {
  *info = GrGraphMergeInfo{kGrNoIndex, kGrNoIndex, nullptr, nullptr, 0};
  if (!image) return graphstatus::kImageRefused;
  const uint32_t base = graph->nodes->count;
  uint32_t start = kGrNoIndex, end = kGrNoIndex;
  QxResult r = read(graph, static_cast<const uint8_t*>(image), size, &start, &end);
  GrammarNode* imageStart = r == 0 ? imageNode(graph, base, start) : nullptr;
  // Done before the image's start node or the graph's start and end are changed, because the
  // undoing below only drops the appended nodes.
  if (r == 0 && imageStart && graph->start) r = joinStarts(graph, graph->start, imageStart);
  if (r != 0) {
    // The graph as it was: the appended nodes go, with their sets.
    for (uint32_t i = base; i < graph->nodes->count; ++i) grgraph::freeNode(graph, nodeOf(graph, i));
    graph->nodes->count = base;
    return r;
  }
  if (imageStart && graph->start) {
    // The image's start node now stands for its words after the graph's
    // start: a class node (a word's sequence record is no member set).
    grgraph_SequenceFree(graph, imageStart);
    imageStart->word |= kGrClassBit;
  } else if (!graph->start) {
    graph->start = imageStart;
  }
  if (!graph->end) graph->end = imageNode(graph, base, end);
  *info = GrGraphMergeInfo{start, end, imageStart, imageNode(graph, base, end), graph->nodes->count - base};
  return 0;
}

uint32_t grgraph_ImageSize(const GrammarGraph* graph) {
  // Five nodes take 16 bytes of header and 8 of flags, so their sets begin at byte 24.
  uint32_t size = kHeaderBytes + roundUp4(graph->nodes->count);
  for (uint32_t i = 0; i < graph->nodes->count; ++i) {
    const auto* node = static_cast<const GrammarNode*>(graph->nodes->data[i]);
    if (node) size += setImageBytes(node->successors) + setImageBytes(memberSet(node));
  }
  return size;
}

void grgraph_WriteImage(const GrammarGraph* graph, void* buffer) {
  auto* out = static_cast<uint8_t*>(buffer);
  const uint32_t n = graph->nodes->count;
  const uint32_t setArea = kHeaderBytes + roundUp4(n);
  writeU32(out, n);
  writeU32(out + 4, graph->start ? graph->start->word & kGrIndexMask : kGrNoIndex);
  writeU32(out + 8, graph->end ? graph->end->word & kGrIndexMask : kGrNoIndex);
  writeU32(out + 12, setArea);
  // Fills the whole flag area; the loop then overwrites one byte per node, and what remains is the
  // padding.
  std::memset(out + kHeaderBytes, kPadByte, setArea - kHeaderBytes);
  uint32_t at = setArea;
  auto writeSet = [&](const NodeSet* s) {
    writeU32(out + at, s->header);
    at += 4;
    for (uint32_t k = 0; k < (s->header & kGrSetCountMask); ++k, at += 4)
      writeU32(out + at, s->items[k] ? s->items[k]->word & kGrIndexMask : kGrNoIndex);
  };
  for (uint32_t i = 0; i < n; ++i) {
    const auto* node = static_cast<const GrammarNode*>(graph->nodes->data[i]);
    const NodeSet* members = memberSet(node);
    // Bits 0 and 1 of the flag tell the reader which sets follow.
    uint8_t flag = uint8_t(node->word >> 24) & ~kNoSuccessorsFlag;
    // For a class node this bit must match what is written after it, so it is cleared and set
    // again only when there are members. A word node may keep it, as the reader then looks for no
    // set.
    if (node->word & kGrClassBit) flag = uint8_t(flag & ~kMemberSetFlag);
    if (!node->successors) flag |= kNoSuccessorsFlag;
    if (members) flag |= kMemberSetFlag;
    out[kHeaderBytes + i] = flag;
    if (node->successors) writeSet(node->successors);
    if (members) writeSet(members);
  }
}

QxResult grgraph_Save(const GrammarGraph* graph, void* buffer, uint32_t* outSize) {
  *outSize = grgraph_ImageSize(graph);
  // The writer reads a flag from the node in each place, so a gap is refused before anything is
  // written; the size has been given by then.
  for (uint32_t i = 0; i < graph->nodes->count; ++i)
    if (!graph->nodes->data[i]) return graphstatus::kInvalidArgument;
  if (buffer) grgraph_WriteImage(graph, buffer);
  return 0;
}

}  // extern "C"
