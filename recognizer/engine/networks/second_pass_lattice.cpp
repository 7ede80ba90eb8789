// The lattice of the second pass: built from the first pass's word
// sequences, expanded into one copy per cross-word context, and written as
// a word network of kind 0 in the instance's second-pass slot.
#include "recognizer/engine/networks/second_pass_lattice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/second_pass.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"

namespace secondpass {
namespace {

// Turns word sequences into a second-pass word network whose entries are word copies with known
// neighbours. Builder works in stages: it merges the sequences into a trie, adds start-word
// repeats, multiplies the nodes into copies, gives the copies their edge units and writes flat
// arrays. Each stage indexes into vectors filled by the ones before it, so the order in run is
// fixed. install puts a zeroed network into the instance first and releases it again when a stage
// fails.
constexpr uint16_t kStartFlag = 1, kEndFlag = 2, kActivatable = 0x80;

struct Node {
  uint32_t entry, pron;  // the word and its pronunciation
  uint32_t links = kNone;
  uint32_t firstCopy = 0;
  // in and out count lattice links and stay 0 until expand; copiesUsed is how many copies incoming
  // links have taken so far, so the next link's block starts there.
  uint32_t in = 0, out = 0, copiesUsed = 0;
};
struct Link {
  uint32_t target, next;
};

class Builder {
 public:
  Builder(RecognizerInstance* in, const WordSource& source) : in_(in), src_(source) {}

  bool run(const Words& words) {
    buildLattice(words);
    addStartWordRepeats();
    expand();
    contexts();
    return write();
  }

 private:
  uint32_t prons(uint32_t e) const { return src_.prons(e); }
  uint32_t firstPron(uint32_t e) const { return src_.firstPron(e); }
  uint8_t firstUnit(uint32_t pron) const { return src_.firstUnit(pron); }
  uint8_t lastUnit(uint32_t pron) const { return src_.lastUnit(pron); }

  // A new link goes to the head of the list, so a node's links are walked newest first.
  void link(uint32_t from, uint32_t to) {
    links_.push_back({to, nodes_[from].links});
    nodes_[from].links = uint32_t(links_.size() - 1);
  }

  // A trie over the word sequences; a word's pronunciations are consecutive nodes.
  void buildLattice(const Words& words) {
    nodes_.push_back({kNone, kNone});
    for (const auto& path : words) {
      // level is the first node of the current word's pronunciations and width their number; the
      // root counts as one. The first loop follows words already in the trie, the second adds the
      // rest of the path as new nodes.
      uint32_t level = 0, width = 1, w = 0;
      for (; w < path.size(); ++w) {
        const uint32_t e = path[w], p = firstPron(e);
        uint32_t child = kNone;
        for (uint32_t l = nodes_[level].links; l != kNone && child == kNone; l = links_[l].next) {
          const Node& c = nodes_[links_[l].target];
          // Comparing the first pronunciation is enough: its siblings sit at the next indices and
          // lead to the same successors.
          if (c.entry == e && c.pron == p) child = links_[l].target;
        }
        if (child == kNone) break;
        level = child;
        width = prons(e);
      }
      for (; w < path.size(); ++w) {
        const uint32_t e = path[w], first = uint32_t(nodes_.size());
        for (uint32_t k = 0; k < prons(e); ++k) nodes_.push_back({e, firstPron(e) + k});
        // Each pronunciation of the previous word leads to each one of this word, so 2 before 3
        // give 6 links.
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
    // Node 1 is the first word of the first non-empty path, which must therefore be the start
    // word.
    start_ = nodes_[1].entry;
    const uint32_t sPron = nodes_[1].pron;
    // Repeats are appended behind this bound and not visited, so a repeat gets no further repeat
    // after it.
    const uint32_t original = uint32_t(nodes_.size());
    for (uint32_t n = 0; n < original; ++n) {
      if (nodes_[n].pron == sPron || nodes_[n].links == kNone) continue;
      std::vector<uint32_t> targets;
      for (uint32_t l = nodes_[n].links; l != kNone; l = links_[l].next) {
        const uint32_t t = links_[l].target;
        // A target without links ends its path, and no start word is put before it.
        if (nodes_[t].links != kNone && src_.startMayPrecede(nodes_[t].pron, sPron)) targets.push_back(t);
      }
      if (targets.empty()) continue;
      const uint32_t s = uint32_t(nodes_.size());
      nodes_.push_back({start_, sPron});
      // The direct links from n to the targets stay, which makes the repeat optional.
      link(n, s);
      for (uint32_t t : targets) link(s, t);
    }
  }

  bool single(uint32_t n) const { return n == 0 || nodes_[n].entry == start_; }
  // A missing side counts as 1: 2 links in and 3 out give 6 copies, a last word with 2 in and none
  // out gives 2.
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
    // All firstCopy values must be known before copies are linked, since a repeat's node number is
    // higher than those of its targets.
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
          // Copies are ordered by incoming link, then by outgoing link: with 2 in and 3 out,
          // outgoing link j = 1 leaves from copies 1 and 4.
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
      // The successors of an ordinary copy all belong to one node, so the first one's unit holds
      // for all. A start-word copy may lead to several words and takes the unit of the first.
      copies_[x].right = first == kNone ? 0 : firstUnit(copies_[copyLinks_[first].target].pron);
      for (uint32_t l = first; l != kNone; l = copyLinks_[l].next) {
        copies_[copyLinks_[l].target].left = lastUnit(copies_[x].pron);
      }
    }
  }

  bool write() {
    // The root, copy 0, is not written, so copy x becomes entry x - 1.
    const uint32_t n2 = uint32_t(copies_.size() - 1);
    if (n2 == 0) return false;
    uint32_t rootLinks = 0, allLinks = uint32_t(copyLinks_.size());
    for (uint32_t l = copies_[0].links; l != kNone; l = copyLinks_[l].next) ++rootLinks;
    const uint32_t successorCount = allLinks - rootLinks;

    WordNetwork* net = in_->secondPassNetwork;
    // n2 + 1 offsets come first, then the successor lists they point to; entry j's list ends where
    // that of j + 1 begins.
    auto* successors = static_cast<uint32_t*>(netbuild::allocate(in_, (size_t(n2) + 1 + successorCount) * 4));
    auto* flags = static_cast<uint16_t*>(netbuild::allocateZeroed(in_, n2, sizeof(uint16_t)));
    net->successors = successors;
    net->entryFlags = flags;
    net->penalties = static_cast<int16_t*>(netbuild::allocate(in_, size_t(n2) * sizeof(int16_t)));
    // The first half indexes the second, which holds element offsets. With n2 = 3, slots 0 to 3
    // hold 4 to 7, slots 4 to 6 the entries' starts and slot 7 the element total.
    net->pronunciations = static_cast<uint32_t*>(netbuild::allocate(in_, (size_t(n2) + 1) * 2 * sizeof(uint32_t)));
    in_->secondPassEntryMap = static_cast<uint32_t*>(netbuild::allocate(in_, size_t(n2) * sizeof(uint32_t)));
    // The pointers are stored in the instance before this test, so that install's release finds
    // whatever was allocated.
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
      if (!src_.units(copy, &elements) || elements.size() == before) return false;
      elements.back() |= kWordNetEndBit;
      // The entry number follows the last state, low half first: 70000 is written as 4464, 1.
      elements.push_back(uint16_t(j & 0xFFFF));
      elements.push_back(uint16_t(j >> 16));
      // A last copy gets the end flag on top of a possible start flag and never the word's own
      // flags; an inner copy takes those unless they equal kStartFlag.
      if (copy.links == kNone) {
        flags[j] |= kEndFlag;
      } else if (flags[j] != kStartFlag && src_.entryFlags(copy.entry) != kStartFlag) {
        flags[j] = src_.entryFlags(copy.entry);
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
  const WordSource& src_;
  uint32_t start_ = kNone;
  std::vector<Node> nodes_;
  std::vector<Link> links_;
  std::vector<Copy> copies_;
  std::vector<Link> copyLinks_;
};

}  // namespace

uint32_t install(RecognizerInstance* in, const WordSource& source, const Words& words) {
  // This overwrites the slot, so an earlier network must have been released by the caller.
  in->secondPassNetwork = static_cast<WordNetwork*>(netbuild::allocateZeroed(in, 1, sizeof(WordNetwork)));
  if (!in->secondPassNetwork) return 1;
  bool built = false;
  try {
    built = Builder(in, source).run(words);
  } catch (const std::bad_alloc&) {
    in->system.outOfMemory = 1;
  }
  if (!built) {
    asrspill_ReleaseSecondPass(in);
    return 1;
  }
  // The estimate reads the finished network and its activation bits, so it has to follow a
  // successful build.
  in->decoderConfig.oneStepTarget = asrspill_EstimateSecondPassAccuracy(in, 1);
  in->decoderConfig.setFlags |= kDecoderSetOneStepTarget;
  return 0;
}

}  // namespace secondpass
