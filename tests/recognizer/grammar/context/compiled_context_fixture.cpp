#include "tests/recognizer/grammar/context/compiled_context_fixture.h"

#include <algorithm>

#include "runtime/qx_heap.h"

namespace qtest {

void CompiledContextTest::TearDown() {
  for (GrmCtxHandle* c : contexts_) EXPECT_EQ(GrmCtxDestroy(c), 0u);
  for (GrmHandle* g : grammars_) EXPECT_EQ(GrmClose(&g), 0u);
  GrammarTest::TearDown();
}

GrmHandle* CompiledContextTest::grammar(const std::u16string& text, uint32_t options) {
  GrmHandle* g = nullptr;
  EXPECT_EQ(openText(&g, text, options), 0u) << lastMessage();
  if (g) grammars_.push_back(g);
  return g;
}

GrmCtxHandle* CompiledContextTest::context(std::vector<GrmHandle*> grammars, uint32_t options) {
  void* image = nullptr;
  GrmCtxHandle* c = nullptr;
  EXPECT_EQ(GrmCtxCreate(rsrc, 1, grammars.data(), uint32_t(grammars.size()), 0, options, &GrammarTest::logMessage,
                         this, &image, &c),
            0u)
      << lastMessage();
  if (c) contexts_.push_back(c);
  return c;
}

uint32_t CompiledContextTest::state(const GrmCtxHandle* c, const char16_t* text) {
  for (uint32_t s = 0; s < c->stateCount; ++s)
    if (grm::wideEqual(grm::itemName(c->nodes[s]->item), text)) return s;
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
  std::vector<uint32_t> states(list, list + count);
  EXPECT_EQ(GrmCtxFreeMemory(c, list), 0u);
  EXPECT_TRUE(std::is_sorted(states.begin(), states.end()));
  std::vector<std::string> out = texts(c, states);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> CompiledContextTest::ruleIds(GrmCtxHandle* c, GrmHandle* g, uint32_t mask) {
  const char16_t** ids = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(GrmCtxGetRuleIds(c, g, &ids, mask, &count), 0u);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(narrow(ids[i]));
  EXPECT_EQ(GrmFreeMemory(g, ids), 0u);
  return out;
}

}  // namespace qtest
