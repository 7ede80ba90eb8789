#pragma once
// Contexts compiled from rule text, and what the activation, path and
// result tests read of them: word states by text, the reachable states and
// the enabled rule ids.
#include <string>
#include <vector>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "tests/recognizer/grammar/context/context_fixture.h"

namespace qtest {

class CompiledContextTest : public ContextTest {
 protected:
  // The state of the word node with this text (the first in state order).
  static uint32_t state(const GrmCtxHandle* c, const char16_t* text);
  // The texts of the states (start and end as "<start>" and "<end>").
  static std::vector<std::string> texts(const GrmCtxHandle* c, const std::vector<uint32_t>& states);
  // GrmCtxGetActiveRuleIndices as texts, sorted.
  std::vector<std::string> active(GrmCtxHandle* c);
  // GrmCtxGetRuleIds as narrow names.
  std::vector<std::string> ruleIds(GrmCtxHandle* c, GrmHandle* g, uint32_t mask = 0);
};

}  // namespace qtest
