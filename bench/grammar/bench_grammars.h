#pragma once
// Grammars for the grammar benchmarks, built through the rule-editing
// primitives: a word list of one rule and digit strings whose rules refer
// to each other and loop.
#include <string>

#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_types.h"

namespace bench {

struct Resources {
  HeapHandle heap = nullptr;
  CritsecClass locks = 0;
  ResourceHandle rsrc{};
  Resources();
  ~Resources();
};

// An empty grammar; `options` as GrmOpen takes them.
GrmHandle* emptyGrammar(const Resources& r, uint32_t options = kGrmNoCompile);
// One root rule whose body is a list of distinct words.
GrmHandle* wordList(const Resources& r, int words, uint32_t options = kGrmNoCompile);
// A carrier phrase that holds a word list twice: the root rule <phrase> is
// <list> "to" <list>, where <list> is a rule of distinct words (neither
// root nor activatable, so its copies are inlined without entry nodes).
GrmHandle* carrierPhrase(const Resources& r, int words, uint32_t options = kGrmNoCompile);
// <digit> is one of ten words; <digits> is a digit then optionally more
// digits (a reference to itself at its end, which becomes a loop); <dial>
// is "dial" and digits, <pin> four digits, <code> "code", digits, "end".
GrmHandle* digitStrings(const Resources& r);

}  // namespace bench
