/*
 * Fills a table over all prefix pairs, each cell carrying its substitution, deletion and insertion
 * counts beside its cost, so the last cell yields the result without a trace back; += sums such
 * results field by field.
 */
#include "tools/trainer/word_errors.h"

#include <algorithm>

namespace trainer {

WordErrors& WordErrors::operator+=(const WordErrors& o) {
  words += o.words;
  substitutions += o.substitutions;
  deletions += o.deletions;
  insertions += o.insertions;
  return *this;
}

WordErrors wordErrors(const std::vector<std::string>& ref, const std::vector<std::string>& hyp) {
  // cost[i][j]: edits of ref[0..i) against hyp[0..j), with the counts that got there.
  struct Cell {
    size_t cost, s, d, i;
  };
  std::vector<std::vector<Cell>> c(ref.size() + 1, std::vector<Cell>(hyp.size() + 1));
  // Against an empty string every word is a deletion, or below an insertion, so empty inputs need
  // no special case.
  for (size_t i = 0; i <= ref.size(); ++i) c[i][0] = {i, 0, i, 0};
  for (size_t j = 0; j <= hyp.size(); ++j) c[0][j] = {j, 0, 0, j};
  for (size_t i = 1; i <= ref.size(); ++i) {
    for (size_t j = 1; j <= hyp.size(); ++j) {
      const bool same = ref[i - 1] == hyp[j - 1];
      Cell diagonal = c[i - 1][j - 1];
      diagonal.cost += same ? 0 : 1;
      diagonal.s += same ? 0 : 1;
      Cell up = c[i - 1][j];
      ++up.cost;
      ++up.d;
      Cell left = c[i][j - 1];
      ++left.cost;
      ++left.i;
      // Strict comparisons let the diagonal win ties, then deletion: "a b" against "b a" counts
      // two substitutions, not a deletion and an insertion.
      Cell best = diagonal;
      if (up.cost < best.cost) best = up;
      if (left.cost < best.cost) best = left;
      c[i][j] = best;
    }
  }
  const Cell& last = c[ref.size()][hyp.size()];
  WordErrors e;
  e.words = ref.size();
  e.substitutions = last.s;
  e.deletions = last.d;
  e.insertions = last.i;
  return e;
}

}  // namespace trainer
