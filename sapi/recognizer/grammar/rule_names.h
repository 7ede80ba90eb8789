#pragma once
// The names under which the server defines SAPI rules in engine grammars:
// "<R" and the rule handle in lower-case hexadecimal and ">", and "<T" and
// a text buffer's grammar cookie likewise for the rules that stand for text
// buffers. A 32-bit handle needs at most 11 characters and the terminator,
// so every name fits a rule-name cell of a rule description. Results name
// their rule the same way; a name is read back only when it has that form.
#include <cstdint>

#include "recognizer/api/parser/sapi5_grammar_desc.h"

inline constexpr char16_t kRuleNameLetter = u'R';
inline constexpr char16_t kTextBufferNameLetter = u'T';
// "<R", eight digits, ">" and the terminator.
inline constexpr uint32_t kRuleNameUnits = 12;
static_assert(kRuleNameUnits <= kSapi5RuleNameUnits, "a rule name must fit its cell");

// Writes "<" letter, the handle in hexadecimal, ">" and a terminator into
// `name`, which holds at least kRuleNameUnits units.
void FormatRuleName(char16_t letter, uint32_t handle, char16_t* name);

// The handle of a name of the form "<R" + 1 to 8 hexadecimal digits + ">"
// (digits of either case); false for anything else, a null name included.
bool ParseRuleName(const char16_t* name, uint32_t* handle);
