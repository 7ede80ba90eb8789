#pragma once
// The demo's context descriptions (the fixture tool's context format),
// written from the vocabulary's pronunciations: every entry is a word with
// its pronunciations as phonetic items, between a start and an end entry
// of the silence unit.
//
// - a word list: start, one of the words, end (yes/no, the command list);
// - a digit string: start, one or more digit words, end, with an optional
//   pause (the silence unit) between two digits.
//
// Alongside the text, the word each entry stands for ("" for the start,
// the end and the pause), for reading results back.
#include <string>
#include <vector>

#include "tools/train/language_data.h"

namespace train {

struct ContextDescription {
  std::string text;
  std::vector<std::string> entryWords;
};

ContextDescription wordListContext(const ModelSet& models, const std::vector<VocabularyWord>& words,
                                   const Provenance& provenance);
ContextDescription digitStringContext(const ModelSet& models, const std::vector<VocabularyWord>& digits,
                                      const Provenance& provenance);

// The words of `names` from the vocabulary, in the order of `names`;
// throws std::invalid_argument for a name it lacks.
std::vector<VocabularyWord> pick(const std::vector<VocabularyWord>& vocabulary, const std::vector<std::string>& names);

}  // namespace train
