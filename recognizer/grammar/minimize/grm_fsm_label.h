#pragma once
// The labels that decide which nodes the minimiser may merge. Labels are a
// strict weak order, built only from what a node carries (never from where
// a record lies in memory), so the minimised network and the state numbers
// it leads to are the same from run to run.
#include <cstdint>
#include <vector>

#include "recognizer/grammar/model/grm_model.h"

namespace grm {

class FsmLabels {
 public:
  // Labels 0 and 1 are the super-start and super-final states; label k + 2
  // is nodes[k]'s.
  FsmLabels(GrmNode* const* nodes, uint32_t count);
  // Three-way comparison of two labels.
  int compare(uint32_t a, uint32_t b) const { return rank_[a] < rank_[b] ? -1 : (rank_[a] > rank_[b] ? 1 : 0); }
  // The label's place in label order: equal labels share it, so comparing
  // ranks is comparing labels.
  uint32_t rank(uint32_t label) const { return rank_[label]; }

 private:
  struct Label {
    uint32_t flags;  // node flags without initial, final and linked
    uint32_t kind;   // 0 for the super states
    const GrmItem* item;
    uint32_t first = 0,
             count = 0;  // entry elements: keys[first .. first + count)
    uint32_t position;   // the node's place, for items that equal only themselves
  };
  // An entry element: its grammar's place among the grammars met in the
  // network, and its index in that grammar's rule list.
  struct Key {
    uint32_t grammar, rule;
    const GrmItem* element;
  };
  int compareLabels(uint32_t a, uint32_t b) const;
  int compareEntries(const Label& a, const Label& b) const;
  std::vector<Label> labels_;
  std::vector<Key> keys_;
  std::vector<uint32_t> rank_;
};

}  // namespace grm
