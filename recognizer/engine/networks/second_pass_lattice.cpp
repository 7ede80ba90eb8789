// The second-pass network from the first pass's hypotheses.
//
// 1. A lattice: a trie over the hypotheses' word sequences, one node per
//    pronunciation of each word, and the start word allowed again between
//    any two words.
// 2. Every lattice node becomes one copy per pair of incoming and outgoing
//    link (the start word and the root one copy), so each copy has one left
//    and one right neighbour whose edge units give its cross-word context.
// 3. Every copy becomes an entry of a word network of kind 0: its states in
//    that context, the end bit on the last and its entry number after them.
#include "recognizer/engine/networks/second_pass_lattice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/second_pass.h"
#include "recognizer/engine/networks/word_network.h"

namespace secondpass {

void Builder::link(uint32_t from, uint32_t to) {
  links_.push_back({to, nodes_[from].links});
  nodes_[from].links = uint32_t(links_.size() - 1);
}

// A trie over the word sequences; a word's pronunciations are consecutive
// nodes, and new links go in front, so that links are searched newest first.
void Builder::buildLattice(const Hypotheses& hypotheses) {
  nodes_.push_back({kNone, kNone});
  for (const auto& words : hypotheses) {
    uint32_t level = 0, width = 1, w = 0;
    for (; w < words.size(); ++w) {
      const Word& word = words[w];
      uint32_t child = kNone;
      for (uint32_t l = nodes_[level].links; l != kNone && child == kNone; l = links_[l].next) {
        const Node& c = nodes_[links_[l].target];
        if (c.entry == word.entry && c.pron == word.firstPron) child = links_[l].target;
      }
      if (child == kNone) break;
      level = child;
      width = word.prons;
    }
    for (; w < words.size(); ++w) {
      const Word& word = words[w];
      const uint32_t first = uint32_t(nodes_.size());
      for (uint32_t k = 0; k < word.prons; ++k) nodes_.push_back({word.entry, word.firstPron + k});
      for (uint32_t q = 0; q < width; ++q) {
        for (uint32_t k = 0; k < word.prons; ++k) link(level + q, first + k);
      }
      level = first;
      width = word.prons;
    }
  }
}

// The start word may come again between two words.
void Builder::addStartWordRepeats() {
  if (nodes_.size() < 2) return;
  start_ = nodes_[1].entry;
  const uint32_t sPron = nodes_[1].pron, repeat = repeatPron(sPron);
  const uint32_t original = uint32_t(nodes_.size());
  for (uint32_t n = 0; n < original; ++n) {
    if (nodes_[n].pron == sPron || nodes_[n].links == kNone) continue;
    std::vector<uint32_t> targets;
    for (uint32_t l = nodes_[n].links; l != kNone; l = links_[l].next) {
      const uint32_t t = links_[l].target;
      if (nodes_[t].links != kNone && mayRepeatBefore(nodes_[t].pron, sPron)) targets.push_back(t);
    }
    if (targets.empty()) continue;
    const uint32_t s = uint32_t(nodes_.size());
    nodes_.push_back({start_, repeat});
    link(n, s);
    for (uint32_t t : targets) link(s, t);
  }
}

uint32_t Builder::copiesOf(uint32_t n) const {
  return single(n) ? 1 : std::max(nodes_[n].in, 1u) * std::max(nodes_[n].out, 1u);
}

void Builder::expand() {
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
void Builder::addCopyLink(uint32_t x, uint32_t to) {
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

void Builder::contexts() {
  for (uint32_t l = copies_[0].links; l != kNone; l = copyLinks_[l].next) copies_[copyLinks_[l].target].left = 0;
  for (uint32_t x = 1; x < copies_.size(); ++x) {
    const uint32_t first = copies_[x].links;
    copies_[x].right = first == kNone ? 0 : firstUnit(copies_[copyLinks_[first].target].pron);
    for (uint32_t l = first; l != kNone; l = copyLinks_[l].next) {
      copies_[copyLinks_[l].target].left = lastUnit(copies_[x].pron);
    }
  }
}

bool Builder::write() {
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
    uint16_t flag = 0;
    if (copy.links == kNone) {
      flags[j] |= kEndFlag;
    } else if (flags[j] != kStartFlag && successorFlag(copy, &flag)) {
      flags[j] = flag;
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

bool Builder::run(const Hypotheses& hypotheses) {
  buildLattice(hypotheses);
  addStartWordRepeats();
  expand();
  contexts();
  return write();
}

uint32_t build(RecognizerInstance* in, Builder& builder, const Hypotheses& hypotheses) {
  in->secondPassNetwork = static_cast<WordNetwork*>(netbuild::allocateZeroed(in, 1, sizeof(WordNetwork)));
  if (!in->secondPassNetwork) return 1;
  bool built = false;
  try {
    built = builder.run(hypotheses);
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

}  // namespace secondpass
