// Labels of the minimiser: node flags (the linked bit masked), item kind,
// then what the kind carries. Entry elements order by (grammar position,
// rule index); names, tags and null items, which carry nothing that makes
// two nodes interchangeable, order by the node's place in the list.
#include "recognizer/grammar/minimize/grm_fsm_label.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace grm {

namespace {

constexpr uint32_t kLabelMask = ~uint32_t(kGrmNodeInitial | kGrmNodeFinal | kGrmNodeLinked) & 0xFFu;

template <class T>
int order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

int compareText(const char16_t* a, const char16_t* b) {
  if (!a || !b) return order(a != nullptr, b != nullptr);
  return wideCompare(a, b);
}

int compareWords(const GrmWord* a, const GrmWord* b) {
  if (int c = order(a->value, b->value)) return c;
  if (int c = compareText(a->text, b->text)) return c;
  const bool ra = a->recordCount && a->records, rb = b->recordCount && b->records;
  if (!ra || !rb) return order(ra, rb);
  const GrmPronRecord& pa = a->records[0];
  const GrmPronRecord& pb = b->records[0];
  if (int c = order(pa.kind, pb.kind)) return c;
  if (int c = order(pa.size, pb.size)) return c;
  if (!pa.size) return 0;
  if (!pa.data || !pb.data) return order(pa.data != nullptr, pb.data != nullptr);
  const int c = std::memcmp(pa.data, pb.data, pa.size);
  return order(c, 0);
}

}  // namespace

FsmLabels::FsmLabels(GrmNode* const* nodes, uint32_t count) {
  labels_.reserve(count + 2);
  labels_.push_back({kGrmNodeInitial, 0, nullptr, 0, 0, 0});
  labels_.push_back({kGrmNodeFinal, 0, nullptr, 0, 0, 1});
  std::unordered_map<const GrmHandle*, uint32_t> grammars;
  std::unordered_map<const GrmItem*, uint32_t> ruleIndex;  // of the grammars met so far
  for (uint32_t i = 0; i < count; ++i) {
    const GrmNode* n = nodes[i];
    Label l{nodeFlags(n) & kLabelMask, n->item->kind, n->item, 0, 0, i + 2};
    if (l.kind == kGrmItemEntry) {
      const auto* e = reinterpret_cast<const GrmEntryItem*>(n->item);
      auto [at, added] = grammars.emplace(e->owner, uint32_t(grammars.size()));
      if (added && e->owner)
        for (uint32_t r = 0; r < e->owner->ruleCount; ++r)
          ruleIndex.emplace(reinterpret_cast<const GrmItem*>(e->owner->rules[r]), r);
      l.first = uint32_t(keys_.size());
      l.count = e->elementCount;
      for (uint32_t k = 0; k < e->elementCount; ++k) {
        const auto found = ruleIndex.find(e->elements[k]);
        keys_.push_back({at->second, found == ruleIndex.end() ? UINT32_MAX : found->second, e->elements[k]});
      }
    }
    labels_.push_back(l);
  }
  // Ranks: the labels sorted once, equal neighbours sharing a rank.
  std::vector<uint32_t> sorted(labels_.size());
  for (uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  std::sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) { return compareLabels(a, b) < 0; });
  rank_.assign(labels_.size(), 0);
  for (size_t i = 1; i < sorted.size(); ++i)
    rank_[sorted[i]] = rank_[sorted[i - 1]] + (compareLabels(sorted[i - 1], sorted[i]) != 0);
}

int FsmLabels::compareEntries(const Label& a, const Label& b) const {
  if (int c = order(a.count, b.count)) return c;
  for (uint32_t k = 0; k < a.count; ++k) {
    const Key& ka = keys_[a.first + k];
    const Key& kb = keys_[b.first + k];
    if (int c = order(ka.grammar, kb.grammar)) return c;
    if (int c = order(ka.rule, kb.rule)) return c;
    // An element outside its grammar's rule list orders by kind and name.
    if (ka.rule == UINT32_MAX && ka.element != kb.element) {
      if (int c = order(ka.element->kind, kb.element->kind)) return c;
      if (int c = compareText(itemName(ka.element), itemName(kb.element))) return c;
    }
  }
  return 0;
}

int FsmLabels::compareLabels(uint32_t ia, uint32_t ib) const {
  if (ia == ib) return 0;
  const Label& a = labels_[ia];
  const Label& b = labels_[ib];
  if (int c = order(a.flags, b.flags)) return c;
  if (int c = order(a.kind, b.kind)) return c;
  switch (a.kind) {
    case 0:  // the super states differ by their flags
      return 0;
    case kGrmItemWord:
      return compareWords(reinterpret_cast<const GrmWord*>(a.item), reinterpret_cast<const GrmWord*>(b.item));
    case kGrmItemRule:
    case kGrmItemTag:
      return compareText(itemName(a.item), itemName(b.item));
    case kGrmItemEntry:
      return compareEntries(a, b);
    default:
      return order(a.position, b.position);
  }
}

}  // namespace grm
