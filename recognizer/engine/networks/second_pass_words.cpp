// The second-pass word network of the one-pass mode, built from the first
// pass's N-best paths.
//
// 1. A lattice: a trie over the paths' word sequences, one node per
//    pronunciation of each word, and the start word allowed again between
//    any two words.
// 2. Every lattice node becomes one copy per pair of incoming and outgoing
//    link (the start word and the root one copy), so each copy has one left
//    and one right neighbour whose edge units give its cross-word context.
// 3. Every copy becomes an entry: its word's first-pass states with the
//    edge units expanded again in that context.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "recognizer/engine/wordnet/wordnet_decoder.h"
#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/second_pass.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kWordStart = 1, kWordEnd = 2, kBothEdges = 3, kLongItem = 4;
constexpr uint16_t kStartFlag = 1, kEndFlag = 2, kActivatable = 0x80;
constexpr uint32_t kExpandRoom = 1024;

struct Node {
  uint32_t entry, pron;  // the first-pass entry and its global pronunciation index
  uint32_t links = kNone;
  uint32_t firstCopy = 0;
  uint32_t in = 0, out = 0, copiesUsed = 0;
};
struct Link {
  uint32_t target, next;
};
struct Copy {
  uint32_t entry, pron, node;
  uint32_t links = kNone;  // into the expanded links
  uint8_t right = 0, left = 0;
};

// The paths' words: first-pass entry numbers, one list per path.
using Words = std::vector<std::vector<uint32_t>>;

bool readWords(const WordNetwork* net, const Decoder2Result* result, Words* out) {
  for (const PathRecord* p = result ? result->firstPath : nullptr; p; p = p->next) {
    std::vector<uint32_t> words;
    for (const PathItem* it = p->first; it; it = it->next) {
      if (it->element < 0 || uint64_t(it->element) + 2 >= net->elementCount) return false;
      const uint32_t e = uint32_t(net->elements[it->element + 1]) | uint32_t(net->elements[it->element + 2]) << 16;
      if (e >= net->entryCount || net->pronunciations[e + 1] == net->pronunciations[e]) return false;
      words.push_back(e);
    }
    if (!words.empty()) out->push_back(std::move(words));
  }
  return !out->empty();
}

class Builder {
 public:
  Builder(RecognizerInstance* in, const netbuild::Language& lang) : in_(in), lang_(lang), fp_(in->wordNetwork) {}

  bool run(const Words& words) {
    buildLattice(words);
    addStartWordRepeats();
    expand();
    contexts();
    return write();
  }

 private:
  uint32_t prons(uint32_t e) const { return fp_->pronunciations[e + 1] - fp_->pronunciations[e]; }
  uint32_t firstPron(uint32_t e) const { return fp_->pronunciations[e] - (fp_->entryCount + 1); }
  const PronBoundary& boundary(uint32_t pron) const { return in_->pronBoundaries[pron]; }
  uint8_t firstUnit(uint32_t pron) const { return boundary(pron).edgeUnits[0]; }
  uint8_t lastUnit(uint32_t pron) const {
    const PronBoundary& b = boundary(pron);
    return b.edgeUnits[b.edgeKind ? b.edgeKind - 1 : 0];
  }
  uint16_t firstState(uint32_t pron) const { return fp_->elements[boundary(pron).start]; }

  void link(uint32_t from, uint32_t to) {
    links_.push_back({to, nodes_[from].links});
    nodes_[from].links = uint32_t(links_.size() - 1);
  }

  // A trie over the word sequences; a word's pronunciations are consecutive nodes.
  void buildLattice(const Words& words) {
    nodes_.push_back({kNone, kNone});
    for (const auto& path : words) {
      uint32_t level = 0, width = 1, w = 0;
      for (; w < path.size(); ++w) {
        const uint32_t e = path[w], p = firstPron(e);
        uint32_t child = kNone;
        for (uint32_t l = nodes_[level].links; l != kNone && child == kNone; l = links_[l].next) {
          const Node& c = nodes_[links_[l].target];
          if (c.entry == e && c.pron == p) child = links_[l].target;
        }
        if (child == kNone) break;
        level = child;
        width = prons(e);
      }
      for (; w < path.size(); ++w) {
        const uint32_t e = path[w], first = uint32_t(nodes_.size());
        for (uint32_t k = 0; k < prons(e); ++k) nodes_.push_back({e, firstPron(e) + k});
        for (uint32_t q = 0; q < width; ++q) {
          for (uint32_t k = 0; k < prons(e); ++k) link(level + q, first + k);
        }
        level = first;
        width = prons(e);
      }
    }
  }

  // The start word may come again between two words.
  void addStartWordRepeats() {
    if (nodes_.size() < 2) return;
    start_ = nodes_[1].entry;
    const uint32_t sPron = nodes_[1].pron;
    const uint32_t original = uint32_t(nodes_.size());
    for (uint32_t n = 0; n < original; ++n) {
      if (nodes_[n].pron == sPron || nodes_[n].links == kNone) continue;
      std::vector<uint32_t> targets;
      for (uint32_t l = nodes_[n].links; l != kNone; l = links_[l].next) {
        const uint32_t t = links_[l].target;
        if (nodes_[t].links != kNone && firstState(nodes_[t].pron) != firstState(sPron)) targets.push_back(t);
      }
      if (targets.empty()) continue;
      const uint32_t s = uint32_t(nodes_.size());
      nodes_.push_back({start_, sPron});
      link(n, s);
      for (uint32_t t : targets) link(s, t);
    }
  }

  bool single(uint32_t n) const { return n == 0 || nodes_[n].entry == start_; }
  uint32_t copiesOf(uint32_t n) const {
    return single(n) ? 1 : std::max(nodes_[n].in, 1u) * std::max(nodes_[n].out, 1u);
  }

  void expand() {
    for (const Node& n : nodes_) {
      for (uint32_t l = n.links; l != kNone; l = links_[l].next) ++nodes_[links_[l].target].in;
    }
    for (Node& n : nodes_) {
      for (uint32_t l = n.links; l != kNone; l = links_[l].next) ++n.out;
    }
    for (uint32_t n = 0; n < nodes_.size(); ++n) {
      nodes_[n].firstCopy = uint32_t(copies_.size());
      for (uint32_t c = 0; c < copiesOf(n); ++c) copies_.push_back({nodes_[n].entry, nodes_[n].pron, n});
    }
    for (uint32_t n = 0; n < nodes_.size(); ++n) {
      const Node& node = nodes_[n];
      const uint32_t contexts = single(n) ? 1 : std::max(node.in, 1u), outs = std::max(node.out, 1u);
      uint32_t j = 0;
      for (uint32_t l = node.links; l != kNone; l = links_[l].next, ++j) {
        // One block of the target's copies per lattice link: every copy of
        // this node has the same last unit, so they share the block.
        Node& t = nodes_[links_[l].target];
        const uint32_t block = single(links_[l].target) ? 1 : std::max(t.out, 1u);
        const uint32_t from = t.firstCopy + (single(links_[l].target) ? 0 : t.copiesUsed);
        if (!single(links_[l].target)) t.copiesUsed += block;
        for (uint32_t c = 0; c < contexts; ++c) {
          const uint32_t x = node.firstCopy + (single(n) ? 0 : c * outs + j);
          for (uint32_t b = 0; b < block; ++b) addCopyLink(x, from + b);
        }
      }
    }
  }

  // Appended at the end of the copy's list, so successors keep their order.
  void addCopyLink(uint32_t x, uint32_t to) {
    copyLinks_.push_back({to, kNone});
    const uint32_t at = uint32_t(copyLinks_.size() - 1);
    if (copies_[x].links == kNone) {
      copies_[x].links = at;
      return;
    }
    uint32_t l = copies_[x].links;
    while (copyLinks_[l].next != kNone) l = copyLinks_[l].next;
    copyLinks_[l].next = at;
  }

  void contexts() {
    for (uint32_t l = copies_[0].links; l != kNone; l = copyLinks_[l].next) copies_[copyLinks_[l].target].left = 0;
    for (uint32_t x = 1; x < copies_.size(); ++x) {
      const uint32_t first = copies_[x].links;
      copies_[x].right = first == kNone ? 0 : firstUnit(copies_[copyLinks_[first].target].pron);
      for (uint32_t l = first; l != kNone; l = copyLinks_[l].next) {
        copies_[copyLinks_[l].target].left = lastUnit(copies_[x].pron);
      }
    }
  }

  // One unit's states in its window, written only when they fit `out`
  // (kExpandRoom); the count either way.
  uint32_t edge(uint8_t a, uint8_t b, uint8_t c, uint32_t flag, uint16_t* out) const {
    const uint8_t window[3] = {a, b, c};
    const uint32_t n = lang_.ld->slots.expandKey(lang_.ld, window, flag, nullptr, nullptr);
    if (n <= kExpandRoom) lang_.ld->slots.expandKey(lang_.ld, window, flag, out, nullptr);
    return n;
  }

  // Appends (or with a null `out`, counts) one copy's states, times 4.
  bool units(const Copy& x, std::vector<uint16_t>* out) const {
    const PronBoundary& r = boundary(x.pron);
    uint16_t buffer[kExpandRoom];
    auto appendExpanded = [&](uint32_t n) {
      if (n > kExpandRoom) return false;
      for (uint32_t i = 0; i < n; ++i) out->push_back(uint16_t(buffer[i] << kWordNetStateShift));
      return true;
    };
    const uint16_t* firstPass = fp_->elements + r.start;
    if (r.edgeKind == kLongItem) {
      if (r.headStates + r.tailStates > r.stateCount) return false;
      const uint32_t middle = r.stateCount - r.headStates - r.tailStates;
      if (!appendExpanded(edge(x.left, r.edgeUnits[0], r.edgeUnits[1], kWordStart, buffer))) return false;
      out->insert(out->end(), firstPass + r.headStates, firstPass + r.headStates + middle);
      return appendExpanded(edge(r.edgeUnits[2], r.edgeUnits[3], x.right, kWordEnd, buffer));
    }
    if (r.headStates != 0) {
      const uint8_t* u = r.edgeUnits;
      const uint32_t n = lang_.ld->slots.expandRange8(lang_.ld, u, u + r.edgeKind, x.left, x.right, kBothEdges,
                                                      buffer, kExpandRoom, nullptr);
      return appendExpanded(n);
    }
    out->insert(out->end(), firstPass, firstPass + r.stateCount);
    return true;
  }

  bool write() {
    const uint32_t n2 = uint32_t(copies_.size() - 1);
    if (n2 == 0) return false;
    uint32_t rootLinks = 0, allLinks = uint32_t(copyLinks_.size());
    for (uint32_t l = copies_[0].links; l != kNone; l = copyLinks_[l].next) ++rootLinks;
    const uint32_t successorCount = allLinks - rootLinks;

    WordNetwork* net = in_->secondPassNetwork;
    auto* successors = static_cast<uint32_t*>(netbuild::allocate(in_, (size_t(n2) + 1 + successorCount) * 4));
    auto* flags = static_cast<uint16_t*>(netbuild::allocateZeroed(in_, n2, sizeof(uint16_t)));
    net->successors = successors;
    net->entryFlags = flags;
    net->penalties = static_cast<int16_t*>(netbuild::allocate(in_, size_t(n2) * sizeof(int16_t)));
    net->pronunciations = static_cast<uint32_t*>(netbuild::allocate(in_, (size_t(n2) + 1) * 2 * sizeof(uint32_t)));
    in_->secondPassEntryMap = static_cast<uint32_t*>(netbuild::allocate(in_, size_t(n2) * sizeof(uint32_t)));
    if (!successors || !flags || !net->penalties || !net->pronunciations || !in_->secondPassEntryMap) return false;
    if (asrspill_InitActivationBits(in_, net, n2) != 0) return false;

    for (uint32_t l = copies_[0].links; l != kNone; l = copyLinks_[l].next) flags[copyLinks_[l].target - 1] = kStartFlag;
    std::vector<uint16_t> elements;
    uint32_t position = n2 + 1;
    for (uint32_t x = 1; x <= n2; ++x) {
      const uint32_t j = x - 1;
      const Copy& copy = copies_[x];
      in_->secondPassEntryMap[j] = copy.entry;
      successors[j] = position;
      net->pronunciations[j] = n2 + 1 + j;
      net->pronunciations[n2 + 1 + j] = uint32_t(elements.size());
      const size_t before = elements.size();
      if (!units(copy, &elements) || elements.size() == before) return false;
      elements.back() |= kWordNetEndBit;
      elements.push_back(uint16_t(j & 0xFFFF));
      elements.push_back(uint16_t(j >> 16));
      if (copy.links == kNone) {
        flags[j] |= kEndFlag;
      } else if (flags[j] != kStartFlag && fp_->entryFlags[copy.entry] != kStartFlag) {
        flags[j] = fp_->entryFlags[copy.entry];
      }
      net->penalties[j] = (flags[j] & kActivatable) ? in_->activationPenalty : 0;
      for (uint32_t l = copy.links; l != kNone; l = copyLinks_[l].next) successors[position++] = copyLinks_[l].target - 1;
    }
    successors[n2] = position;
    net->pronunciations[n2] = 2 * n2 + 1;
    net->pronunciations[2 * n2 + 1] = uint32_t(elements.size());
    net->elements = static_cast<uint16_t*>(netbuild::allocate(in_, elements.size() * sizeof(uint16_t)));
    if (!net->elements) return false;
    std::memcpy(net->elements, elements.data(), elements.size() * sizeof(uint16_t));
    net->kind = kWordNetSecondPass;
    net->entryCount = n2;
    net->elementCount = uint32_t(elements.size());
    return true;
  }

  RecognizerInstance* in_;
  const netbuild::Language& lang_;
  const WordNetwork* fp_;
  uint32_t start_ = kNone;
  std::vector<Node> nodes_;
  std::vector<Link> links_;
  std::vector<Copy> copies_;
  std::vector<Link> copyLinks_;
};

bool active(const WordNetwork* net, uint32_t e) { return wordnet_IsActive(net->activation, e); }

}  // namespace

extern "C" {

uint32_t asrspill_BuildSecondPassWords(RecognizerInstance* in) {
  asrspill_ReleaseSecondPass(in);
  netbuild::Language lang;
  Words words;
  const WordNetwork* fp = in->wordNetwork;
  if (!fp || !in->pronBoundaries || !netbuild::readLanguage(in->langData, &lang) ||
      !readWords(fp, static_cast<const Decoder2Result*>(in->secondPassResult), &words)) {
    return 1;
  }
  in->secondPassNetwork = static_cast<WordNetwork*>(netbuild::allocateZeroed(in, 1, sizeof(WordNetwork)));
  if (!in->secondPassNetwork) return 1;
  bool built = false;
  try {
    built = Builder(in, lang).run(words);
  } catch (const std::bad_alloc&) {
    in->system.outOfMemory = 1;
  }
  if (!built) {
    asrspill_ReleaseSecondPass(in);
    return 1;
  }
  in->decoderConfig.oneStepTarget = asrspill_EstimateSecondPassAccuracy(in, 1);
  in->decoderConfig.setFlags |= kDecoderSetOneStepTarget;
  return 0;
}

uint32_t asrspill_EstimateSecondPassAccuracy(const RecognizerInstance* in, uint32_t activeOnly) {
  if (!in || in->magic != kAsrInstanceMagic) return 5;
  if (in->mode == kAsrModeTwoPass) return 1500;
  const WordNetwork* net = in->secondPassNetwork;
  uint64_t entries = 0, total = 0, widest = 0;
  for (uint32_t e = 0; net && e < net->entryCount; ++e) {
    if (activeOnly && !active(net, e)) continue;
    ++entries;
    uint64_t count = 0;
    for (uint32_t p = net->successors[e]; p < net->successors[e + 1]; ++p) {
      count += !activeOnly || active(net, net->successors[p]);
    }
    total += count;
    widest = std::max(widest, count);
  }
  uint64_t b = 6 * widest;
  b = entries ? std::max(b, 50 * total / entries) : 150;
  const uint64_t c = 2 * (entries + 25 * uint64_t(in->decoderConfig.maxNBest));
  return uint32_t(std::min<uint64_t>(std::max(b, c), 10000));
}

void asrspill_ReleaseSecondPass(RecognizerInstance* in) {
  const HeapHandle heap = in->heap;
  heap_Free(heap, in->secondPassEntryMap);
  in->secondPassEntryMap = nullptr;
  if (WordNetwork* net = in->secondPassNetwork) {
    heap_Free(heap, net->pronunciations);
    heap_Free(heap, net->elements);
    heap_Free(heap, const_cast<uint32_t*>(net->successors));
    heap_Free(heap, net->penalties);
    heap_Free(heap, const_cast<uint16_t*>(net->entryFlags));
    heap_Free(heap, net->activation);
    heap_Free(heap, net);
    in->secondPassNetwork = nullptr;
  }
}

}  // extern "C"
