/*
 * Turns a context's state numbers and rule ids into plain strings that tests can compare. Lists
 * handed out by the library are copied into vectors and then given back through the matching free
 * call.
 */
#include "tests/recognizer/grammar/context/compiled_context_fixture.h"

#include <algorithm>

#include "runtime/qx_heap.h"

namespace qtest {

uint32_t CompiledContextTest::state(const GrmCtxHandle* c, const char16_t* text) {
  for (uint32_t s = 0; s < c->stateCount; ++s)
    if (grm::wideEqual(grm::itemName(c->nodes[s]->item), text)) return s;
  // A missing text fails the test but does not stop it; the value returned next is never a real
  // state index.
  ADD_FAILURE() << "no state " << narrow(text);
  return 0xFFFFFFFFu;
}

std::vector<std::string> CompiledContextTest::texts(const GrmCtxHandle* c, const std::vector<uint32_t>& states) {
  std::vector<std::string> out;
  for (uint32_t s : states) {
    const GrmNode* n = grm::stateNode(c, s);
    out.push_back(n == c->startNode ? "<start>" : n == c->endNode ? "<end>" : n ? narrow(grm::itemName(n->item)) : "?");
  }
  return out;
}

std::vector<std::string> CompiledContextTest::active(GrmCtxHandle* c) {
  uint32_t* list = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(GrmCtxGetActiveRuleIndices(c, &list, &count), 0u);
  // The states are copied out because the list is freed next.
  std::vector<uint32_t> states(list, list + count);
  EXPECT_EQ(GrmCtxFreeMemory(c, list), 0u);
  EXPECT_TRUE(std::is_sorted(states.begin(), states.end()));
  std::vector<std::string> out = texts(c, states);
  // Ordering by text frees expectations from state numbering: "<end>" comes before "<start>".
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> CompiledContextTest::ruleIds(GrmCtxHandle* c, GrmHandle* g, uint32_t mask) {
  const char16_t** ids = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(GrmCtxGetRuleIds(c, g, &ids, mask, &count), 0u);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(narrow(ids[i]));
  // The id array goes back through the grammar, not through the context as in active.
  EXPECT_EQ(GrmFreeMemory(g, ids), 0u);
  return out;
}

}  // namespace qtest
