#pragma once
// A grammar parser for tests that writes rules as text (UTF-16, the byte
// size including no terminator):
//
//   body        alternative | alternative | ...
//   alternative tokens separated by spaces; an empty one declares the rule
//               nullable
//   token       word, word:value, ~word (no pronunciation: the lexicon is
//               asked), <Rule> (a reference), {tag}
//
// Each alternative becomes a chain of nodes: its first node initial, its
// last final, each linked to the next. Words carry a kind-2 pronunciation
// of their own 8-bit text unless written with ~, and value 0 unless given.
//
// Parse reads a whole grammar: definitions separated by ';', each
// "[flags] <Name> = body" with the rule flags in decimal. DefineRule and
// AddToRule read one body (AddToRule appends its alternatives);
// RemoveFromRule takes every one-token alternative out through
// GrmRuleRemoveItem; GetRuleContent writes the words of the body's
// unlinked nodes, separated by '|', as UTF-16 with a terminating zero.
#include <string>

#include "recognizer/grammar/store/grm_parser.h"

namespace qtest {

struct RuleTextParser {
  GrmParser base;
};

QxResult RuleTextParser_Con(RuleTextParser* parser);

// The byte size of a text as the parser takes it.
inline uint32_t textBytes(const std::u16string& text) { return uint32_t(text.size() * sizeof(char16_t)); }

}  // namespace qtest
