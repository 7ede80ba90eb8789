#pragma once
// Grammars written in the rule text notation, compiled into grammar
// contexts that the test's queries and results run over; the contexts and
// grammars are released after the test.
#include <string>
#include <vector>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {

class CompiledContextTest : public GrammarTest {
 protected:
  void TearDown() override;

  // A grammar from rule text; closed after the test.
  GrmHandle* grammar(const std::u16string& text, uint32_t options = 0);
  // A context over the grammars; destroyed after the test.
  GrmCtxHandle* context(std::vector<GrmHandle*> grammars, uint32_t options = 0);

  // The state of the word node with this text (the first in state order).
  static uint32_t state(const GrmCtxHandle* c, const char16_t* text);
  // The texts of the states (start and end as "<start>" and "<end>").
  static std::vector<std::string> texts(const GrmCtxHandle* c, const std::vector<uint32_t>& states);
  // GrmCtxGetActiveRuleIndices as texts, sorted.
  std::vector<std::string> active(GrmCtxHandle* c);
  // GrmCtxGetRuleIds as narrow names.
  std::vector<std::string> ruleIds(GrmCtxHandle* c, GrmHandle* g, uint32_t mask = 0);

  std::vector<GrmHandle*> grammars_;
  std::vector<GrmCtxHandle*> contexts_;
};

}  // namespace qtest
