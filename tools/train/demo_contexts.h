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

// The transcripts of a vocabulary file (tools/train/demo-vocabulary.txt):
// one entry a line, the transcript before an optional tab; `#` lines and
// empty lines are skipped.
std::vector<std::string> vocabularyNames(const std::string& text);

// The demo's three contexts from the vocabulary file's names and the
// pronunciations: "digits" (zero to nine and oh), "yes-no", and "commands"
// (every other name, in file order).
struct DemoContexts {
  ContextDescription digits, yesNo, commands;
};
DemoContexts demoContexts(const ModelSet& models, const std::vector<VocabularyWord>& vocabulary,
                          const std::vector<std::string>& names, const Provenance& provenance);

// The words of `names` from the vocabulary, in the order of `names`;
// throws std::invalid_argument for a name it lacks.
std::vector<VocabularyWord> pick(const std::vector<VocabularyWord>& vocabulary, const std::vector<std::string>& names);

}  // namespace train
