#pragma once
// Rule descriptions as the recognizer server writes them, for the SAPI 5
// grammar parser's tests, benchmarks and fuzz seeds: word cells with their
// pronunciations, rule-name and special-rule-name cells, and arcs with
// their successors. desc() lays the record out over this object's storage,
// which must outlive the record's use; call it again after any change.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "recognizer/api/parser/sapi5_grammar_desc.h"

namespace qtest {

class RuleDescription {
 public:
  struct Pronunciation {
    uint32_t type;
    std::string bytes;
  };

  // A word cell; its number.
  uint32_t word(const std::u16string& text, std::vector<Pronunciation> pronunciations = {}) {
    texts_.push_back(text);
    Sapi5WordCell cell{};
    cell.lexical = texts_.back().c_str();
    words_.push_back(cell);
    prons_.emplace_back();
    for (Pronunciation& p : pronunciations) {
      bytes_.push_back(std::move(p.bytes));
      prons_.back().push_back({p.type, uint32_t(bytes_.back().size()), bytes_.back().data()});
    }
    return uint32_t(words_.size() - 1);
  }
  uint32_t ruleName(const std::u16string& name) { return nameCell(ruleNames_, name); }
  uint32_t specialName(const std::u16string& name) { return nameCell(specialNames_, name); }

  // An arc; its number.
  uint32_t arc(uint32_t kind, uint32_t index, uint32_t flags, uint32_t value, std::vector<uint32_t> next = {}) {
    arcs_.push_back({kind, index, flags, value, 0, nullptr});
    next_.push_back(std::move(next));
    return uint32_t(arcs_.size() - 1);
  }
  uint32_t wordArc(uint32_t cell, uint32_t flags, uint32_t value, std::vector<uint32_t> next = {}) {
    return arc(kSapi5ArcWord, cell, flags, value, std::move(next));
  }
  uint32_t ruleArc(uint32_t cell, uint32_t flags, std::vector<uint32_t> next = {}) {
    return arc(kSapi5ArcRuleRef, cell, flags, kSapi5NoIndex, std::move(next));
  }
  void follow(uint32_t arc, std::vector<uint32_t> next) { next_[arc] = std::move(next); }

  void setEmptyMatch(uint32_t flag) { emptyMatch_ = flag; }

  // The record over the cells as they stand.
  Sapi5GrammarDesc* desc() {
    for (size_t i = 0; i < words_.size(); ++i) {
      words_[i].pronunciations = prons_[i].empty() ? nullptr : prons_[i].data();
      words_[i].pronunciationCount = uint32_t(prons_[i].size());
    }
    for (size_t i = 0; i < arcs_.size(); ++i) {
      arcs_[i].successorCount = uint32_t(next_[i].size());
      arcs_[i].successors = next_[i].empty() ? nullptr : next_[i].data();
    }
    desc_ = {kSapi5DescKind,
             0x1a2b,
             emptyMatch_,
             uint32_t(words_.size()),
             words_.empty() ? nullptr : words_.data(),
             uint32_t(ruleNames_.size()),
             ruleNames_.empty() ? nullptr : ruleNames_.data(),
             uint32_t(specialNames_.size()),
             specialNames_.empty() ? nullptr : specialNames_.data(),
             uint32_t(arcs_.size()),
             arcs_.empty() ? nullptr : arcs_.data()};
    return &desc_;
  }

  // The cells, for tests that spoil them.
  std::vector<Sapi5WordCell>& words() { return words_; }
  std::vector<Sapi5RuleNameCell>& ruleNames() { return ruleNames_; }
  std::vector<Sapi5ArcCell>& arcs() { return arcs_; }

 private:
  static uint32_t nameCell(std::vector<Sapi5RuleNameCell>& cells, const std::u16string& name) {
    Sapi5RuleNameCell cell{};
    for (size_t i = 0; i < name.size() && i < kSapi5RuleNameUnits; ++i) cell.name[i] = name[i];
    cells.push_back(cell);
    return uint32_t(cells.size() - 1);
  }

  std::deque<std::u16string> texts_;
  std::deque<std::string> bytes_;
  std::vector<Sapi5WordCell> words_;
  std::vector<std::vector<Sapi5PronEntry>> prons_;
  std::vector<Sapi5RuleNameCell> ruleNames_;
  std::vector<Sapi5RuleNameCell> specialNames_;
  std::vector<Sapi5ArcCell> arcs_;
  std::vector<std::vector<uint32_t>> next_;
  uint32_t emptyMatch_ = 0;
  Sapi5GrammarDesc desc_{};
};

}  // namespace qtest
