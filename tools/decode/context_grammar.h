#pragma once
// The rule a compiled context image stands for, written as the recognizer
// server writes SAPI 5 rules (Sapi5GrammarDesc), so that qolm-decode can
// hand its context to the engine's grammar objects: one arc per entry other
// than the start and the end, in entry order; its word is the entry's
// word (from entryWords, "" for a pause or other entry of no word) with the
// entry's items as its pronunciations (phonetic items as phoneme strings
// through the language's phoneme symbols, other items as binary data of
// their units); an arc begins the rule when the start entry leads to it and
// ends it when it leads to the end entry; its successors are the entry's
// other successors. Each arc's value is its entry's number, so that a
// result's words lead back to the entries.
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognizer/api/lng_object.h"
#include "recognizer/api/parser/sapi5_grammar_desc.h"

namespace decode {

class ContextRule {
 public:
  // The image must be in host byte order; throws std::runtime_error for an
  // image whose layout does not hold, whose items a phoneme symbol cannot
  // name, or that asks for a search the grammars cannot give (the graph and
  // prebuilt-tree searches, which need data only the engine's own callers
  // hand it).
  ContextRule(const LngObject& language, const std::vector<uint8_t>& image, const std::vector<std::string>& words);
  ContextRule(const ContextRule&) = delete;
  ContextRule& operator=(const ContextRule&) = delete;

  // The record, over this object's storage.
  const Sapi5GrammarDesc* desc() const { return &desc_; }
  // The recognition mode the image's own flags choose, for the
  // recognizer's SetContext: the compiled grammar's flags need not be the
  // image's (a word list compiles to the tree search).
  uint32_t searchMode() const { return searchMode_; }

 private:
  std::deque<std::u16string> texts_;
  std::deque<std::string> bytes_;
  std::deque<std::vector<Sapi5PronEntry>> prons_;
  std::deque<std::vector<uint32_t>> next_;
  std::vector<Sapi5WordCell> words_;
  std::vector<Sapi5ArcCell> arcs_;
  Sapi5GrammarDesc desc_{};
  uint32_t searchMode_ = 0;
};

}  // namespace decode
