#pragma once
// Word errors of a recognized word string against its reference: the
// alignment of least edits, counted as substitutions, deletions and
// insertions.
#include <cstddef>
#include <string>
#include <vector>

namespace trainer {

struct WordErrors {
  size_t words = 0;  // in the reference
  size_t substitutions = 0, deletions = 0, insertions = 0;
  size_t errors() const { return substitutions + deletions + insertions; }
  WordErrors& operator+=(const WordErrors& o);
};

WordErrors wordErrors(const std::vector<std::string>& reference, const std::vector<std::string>& recognized);

}  // namespace trainer
