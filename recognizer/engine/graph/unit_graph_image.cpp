// The unit graph's compact image.
#include <cstring>

#include "recognizer/engine/graph/graph_blocks.h"
#include "recognizer/engine/graph/graph_status.h"
#include "recognizer/engine/graph/unit_graph_internal.h"
#include "runtime/qx_heap.h"

using namespace ugraph;

namespace {

// Turns a unit graph into a flat byte image and rebuilds a graph from one. Writing walks the nodes
// twice in depth-first order, once to check and measure, once to store. Loading parses the header,
// sets up a bare graph and lets Loader read the nodes back in the same order, climbing by parent
// links instead of recursing. The image holds no offsets or end marks: child counts alone tell
// where a subtree stops, so reader and writer must agree on order and code sizes. A failed load
// destroys the half-built graph, so a node's count must not promise an array it lacks.
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kOldHeaderBytes = 10;

uint16_t readU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void writeU16(uint8_t* p, uint32_t v) {
  const auto u = uint16_t(v);
  std::memcpy(p, &u, sizeof u);
}

// Such a node can drop its count from the image: the reader restores a count of 1, and the
// word-start bit follows from the node's place below the root.
bool singleCode(const UnitNode* n) { return childCount(n) == 1 && !isWordEnd(n); }

struct Header {
  uint16_t variant, startUnit, defaultUnit, rootLabel, rootCount;
  bool hasWordEnds;
  uint32_t wordEnds;
  uint32_t bytes;
};

// The u16 at offset 6 tells the layouts apart: in an old image it is the root label, and labels
// stop at 0x7FFF, so 0xFFFF cannot be one. The context units must fit a byte because the graph
// stores them as uint8_t.
bool readHeader(const uint8_t* b, size_t size, Header* h) {
  if (size < kOldHeaderBytes) return false;
  h->variant = readU16(b);
  h->startUnit = readU16(b + 2);
  h->defaultUnit = readU16(b + 4);
  h->hasWordEnds = readU16(b + 6) == kUgNewHeaderMark;
  if (h->hasWordEnds) {
    if (size < kHeaderBytes) return false;
    h->wordEnds = readU32(b + 8);
    h->rootLabel = readU16(b + 12);
    h->rootCount = readU16(b + 14);
    h->bytes = kHeaderBytes;
  } else {
    h->wordEnds = 0;
    h->rootLabel = readU16(b + 6);
    h->rootCount = readU16(b + 8);
    h->bytes = kOldHeaderBytes;
  }
  return h->startUnit <= 0xFF && h->defaultUnit <= 0xFF;
}

struct Loader {
  UnitGraph* g;
  const uint8_t* bytes;
  size_t size;
  size_t at;
  uint64_t promised;  // nodes announced by their parents and not yet read

  bool labelFits(uint32_t label) const {
    return label <= kUgLabelMask && (!g->table || label < g->table->count);
  }
  // Announces the node's children and gives them their array. A node left
  // without its array has no children, so that freeing stays in bounds.
  QxResult open(UnitNode* n) {
    const uint32_t k = childCount(n);
    if (!k) return 0;
    promised += k;
    UnitNode* children = nullptr;
    QxResult r = graphstatus::kImageRefused;
    // Each announced node still needs at least one u16, so a count the remaining bytes cannot hold
    // is refused before memory is taken for it: with 10 bytes left, 5 pending nodes pass and 6 do
    // not.
    if (promised <= (size - at) / 2) {
      children = allocChildren(g, k, isWordEnd(n));
      r = graphstatus::kOutOfMemory;
    }
    if (!children) {
      n->count = uint16_t(n->count & ~kUgChildMask);
      return r;
    }
    // The parent must be set before the child is read: read() finds word starts by it and run()
    // climbs by it.
    for (uint32_t i = 0; i < k; ++i) children[i].parent = n;
    n->pointer = children;
    return 0;
  }
  QxResult read(UnitNode* n) {
    if (size - at < 2) return graphstatus::kImageRefused;
    const uint16_t code = readU16(bytes + at);
    at += 2;
    if (code & kUgSingleCode) {
      n->label = uint16_t(code & kUgLabelMask);
      n->count = 1;
    } else {
      if (size - at < 2) return graphstatus::kImageRefused;
      n->label = code;
      n->count = readU16(bytes + at);
      at += 2;
    }
    // This node's bytes are consumed, so it leaves the pending total before open() weighs that
    // total against what remains.
    --promised;
    if (!labelFits(n->label)) {
      n->count = uint16_t(n->count & ~kUgChildMask);
      return graphstatus::kImageRefused;
    }
    if (n->parent == g->root) n->count |= kUgWordStart;
    return open(n);
  }
  QxResult run(const Header& h) {
    UnitNode* root = g->root;
    root->label = h.rootLabel;
    if (!labelFits(root->label)) return graphstatus::kImageRefused;
    root->count = h.rootCount;
    if (QxResult r = open(root)) return r;
    uint32_t wordEnds = isWordEnd(root) ? 1 : 0, depth = 0;
    UnitNode* n = childCount(root) ? static_cast<UnitNode*>(root->pointer) : nullptr;
    while (n) {
      ++depth;
      if (QxResult r = read(n)) return r;
      ++g->nodeCount;
      if (isWordEnd(n)) ++wordEnds;
      if (depth > g->maxDepth) g->maxDepth = depth;
      if (childCount(n)) {
        n = static_cast<UnitNode*>(n->pointer);
        continue;
      }
      // Up to the nearest ancestor with a sibling still to read.
      --depth;
      // A node is the last sibling when the next slot is the end of its parent's array. Say the
      // root has children A and B, and A has child C. After C (depth 2) depth drops to 1, the
      // climb to A makes it 0, and moving on to B counts it up to 1 again. The root itself has no
      // depth, so reaching it takes nothing off.
      while (n != root && n + 1 == static_cast<UnitNode*>(n->parent->pointer) + childCount(n->parent)) {
        n = n->parent;
        if (n != root) --depth;
      }
      n = n == root ? nullptr : n + 1;
    }
    if (h.hasWordEnds && wordEnds != h.wordEnds) return graphstatus::kImageRefused;
    g->wordEnds = wordEnds;
    g->scratchSize = g->maxDepth;
    return 0;
  }
};

}  // namespace

extern "C" {

// With a null buffer only the size is reported and the payloads stay untouched, so a caller can
// measure, allocate and call again. A root with one child that leads to a word-end leaf takes 16 +
// 2 + 4 = 22 bytes.
QxResult ugraph_WriteImage(const UnitGraph* graph, void* buffer, uint32_t* outSize, uintptr_t* payloads) {
  uint32_t size = kHeaderBytes, wordEnds = 0;
  UnitNode* root = graph->root;
  for (UnitNode* n = root; n; n = nextInOrder(n, root)) {
    // Bit 15 of a stored label means the short code, so a node on which the decoder has it set
    // cannot be written. The root is exempt, as its label is masked below.
    if ((n->label & kUgLabelMask) != n->label && n != root) return graphstatus::kImageRefused;
    if (isWordEnd(n)) ++wordEnds;
    if (n != root) size += singleCode(n) ? 2 : 4;
  }
  *outSize = size;
  if (!buffer) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  writeU16(out, graph->variant);
  writeU16(out + 2, graph->startUnit);
  writeU16(out + 4, graph->defaultUnit);
  writeU16(out + 6, kUgNewHeaderMark);
  std::memcpy(out + 8, &wordEnds, sizeof wordEnds);
  writeU16(out + 12, root->label & kUgLabelMask);
  writeU16(out + 14, root->count);
  uint32_t at = kHeaderBytes, w = 0;
  for (UnitNode* n = root; n; n = nextInOrder(n, root)) {
    if (isWordEnd(n) && payloads) payloads[w++] = ugraph_Payload(n);
    if (n == root) continue;
    if (singleCode(n)) {
      writeU16(out + at, (n->label & kUgLabelMask) | kUgSingleCode);
      at += 2;
    } else {
      writeU16(out + at, n->label & kUgLabelMask);
      writeU16(out + at + 2, n->count);
      at += 4;
    }
  }
  return 0;
}

QxResult ugraph_Load(HeapHandle heap, const void* image, size_t size, UnitSeqTable* table, UnitGraph** out) {
  *out = nullptr;
  Header h{};
  if (!image || !readHeader(static_cast<const uint8_t*>(image), size, &h)) return graphstatus::kImageRefused;
  auto* g = static_cast<UnitGraph*>(heap_Calloc(heap, 1, sizeof(UnitGraph)));
  if (!g) return graphstatus::kOutOfMemory;
  g->heap = heap;
  g->table = table;
  fastallo_Init(&g->pool, heap, graphblock::kPoolBlockBytes);
  g->startUnit = uint8_t(h.startUnit);
  g->defaultUnit = uint8_t(h.defaultUnit);
  ugraph_SetVariant(g, h.variant);
  g->rootLabel = h.rootLabel;
  g->root = static_cast<UnitNode*>(heap_Calloc(heap, 1, sizeof(UnitNode)));
  QxResult r = graphstatus::kOutOfMemory;
  if (g->root) {
    g->nodeCount = 1;
    Loader loader{g, static_cast<const uint8_t*>(image), size, h.bytes, 0};
    r = loader.run(h);
  }
  if (r) {
    ugraph_Destroy(g);
    return r;
  }
  *out = g;
  return 0;
}

// Compares header fields only; the node data is not looked at.
QxResult ugraph_CheckCompatible(const UnitGraph* graph, const void* image, size_t size) {
  Header h{};
  if (!image || !readHeader(static_cast<const uint8_t*>(image), size, &h)) return graphstatus::kImageRefused;
  if (h.variant != graph->variant || h.startUnit != graph->startUnit || h.defaultUnit != graph->defaultUnit)
    return graphstatus::kImageRefused;
  return 0;
}

}  // extern "C"
