// Walking recognised state sequences back through a context network.
#include <cstdio>
#include <string>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "tests/recognizer/grammar/context/compiled_context_fixture.h"

namespace qtest {
namespace {

// Runs GrmCtxFindPath on compiled contexts and copies its answer into plain strings, so a test can
// compare a whole path with a literal.
class GrmCtxFindPathTest : public CompiledContextTest {
 protected:
  struct Found {
    uint32_t found = 0;
    std::vector<std::string> path;  // tags as {name}
    std::string rule;
    GrmHandle* grammar = nullptr;
  };
  // Expects result 0 even for a sequence that fits no path; only f.found tells the two apart. The
  // names are copied into f before the node array is given back, and the array must be null
  // exactly when the count is 0.
  Found find(GrmCtxHandle* c, std::vector<uint32_t> states) {
    Found f;
    GrmNode** path = nullptr;
    uint32_t count = 0;
    GrmItem* rule = nullptr;
    EXPECT_EQ(GrmCtxFindPath(c, nullptr, states.data(), uint32_t(states.size()), &path, &count, &f.found, &rule,
                             &f.grammar),
              0u);
    for (uint32_t i = 0; i < count; ++i) {
      const std::string text = narrow(grm::itemName(path[i]->item));
      f.path.push_back(path[i]->item->kind == kGrmItemTag ? "{" + text + "}" : text);
    }
    if (rule) f.rule = narrow(grm::itemName(rule));
    EXPECT_EQ(path == nullptr, count == 0);
    EXPECT_EQ(GrmCtxFreeMemory(c, path), 0u);
    return f;
  }
  // The words w0000 ... as alternatives, and "{t} x".
  static std::u16string wordList(int words) {
    std::u16string body;
    for (int i = 0; i < words; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "w%04d", i);
      // Takes five characters, so 7 gives w0007; from 10000 on the last digit would be cut off and
      // names would repeat.
      body += std::u16string(name, name + 5) + u" | ";
    }
    return u"9 <list> = " + body + u"{t} x";
  }
};

using Path = std::vector<std::string>;

// Past 1,000 successors the entry node's sorted list is bisected; the
// answers are those of a short list.
TEST_F(GrmCtxFindPathTest, ShortAndLongSuccessorListsGiveTheSamePaths) {
  for (int words : {3, 1200}) {
    SCOPED_TRACE(words);
    GrmHandle* g = grammar(wordList(words));
    GrmCtxHandle* c = context({g});
    ASSERT_NE(c, nullptr);
    // The last node is the entry node. Without this check the 1200-word round could pass without
    // having a list of more than 1,000 successors.
    ASSERT_GT(grm::successorCount(c->nodes[c->nodeCount - 1]) + 0u, words > 1000 ? 1000u : 0u);
    const uint32_t last = state(c, words > 1000 ? u"w1100" : u"w0002");
    Found f = find(c, {0, last, 1});
    EXPECT_EQ(f.found, 1u);
    EXPECT_EQ(f.path, Path{words > 1000 ? "w1100" : "w0002"});
    EXPECT_EQ(f.rule, "<list>");
    EXPECT_EQ(f.grammar, g);
    // Not a successor of the entry node: reached through the tag.
    f = find(c, {0, state(c, u"x"), 1});
    EXPECT_EQ(f.found, 1u);
    EXPECT_EQ(f.path, (Path{"{t}", "x"}));
    // In turn: two alternatives one after the other, start to end with no word between, and a
    // state number one past the last.
    for (std::vector<uint32_t> bad : std::vector<std::vector<uint32_t>>{
             {0, state(c, u"w0001"), state(c, u"w0000"), 1}, {0, 1}, {0, c->stateCount, 1}}) {
      f = find(c, bad);
      EXPECT_EQ(f.found, 0u);
      EXPECT_EQ(f.path, Path{});
      EXPECT_EQ(f.rule, "");
    }
  }
}

TEST_F(GrmCtxFindPathTest, APathReportsTheOuterRuleAndStopsAtDisabledEntries) {
  GrmHandle* g = grammar(u"9 <x> = inner {in}; 9 <top> = go <x> {out}");
  GrmCtxHandle* c = context({g});
  ASSERT_NE(c, nullptr);
  std::vector<uint32_t> inner;
  for (uint32_t s = 0; s < c->stateCount; ++s)
    if (grm::wideEqual(grm::itemName(c->nodes[s]->item), u"inner")) inner.push_back(s);
  // The word has two states, one for <x> taken as a rule by itself and one for its use inside
  // <top>. Only one of them follows go, and the test assumes no order, so it tries both.
  ASSERT_EQ(inner.size(), 2u);
  const uint32_t go = state(c, u"go");
  Found viaTop = find(c, {0, go, inner[0], 1});
  if (!viaTop.found) viaTop = find(c, {0, go, inner[1], 1});
  EXPECT_EQ(viaTop.found, 1u);
  // The start and end states add no entry of their own, while tags passed on the way do, the inner
  // rule's before the outer's.
  EXPECT_EQ(viaTop.path, (Path{"go", "inner", "{in}", "{out}"}));
  EXPECT_EQ(viaTop.rule, "<top>");
  // Ending inside the path: the sequence is used up at its last word.
  EXPECT_EQ(find(c, {0, go}).path, Path{"go"});
  const char16_t* x[] = {u"<x>"};
  ASSERT_EQ(GrmCtxDeactivateRules(c, g, x, 1), 0u);
  // The state numbers collected earlier stay usable because the context is not built again. A sum
  // of 0 means neither copy of inner is reachable, while go, which comes before <x>, still is.
  EXPECT_EQ(find(c, {0, go, inner[0], 1}).found + find(c, {0, go, inner[1], 1}).found, 0u);
  EXPECT_EQ(find(c, {0, go}).found, 1u);
}

// Long chains need no deep native stack.
TEST_F(GrmCtxFindPathTest, ALongSequenceIsFollowedToItsEnd) {
  constexpr int kWords = 4000;
  std::u16string body = u"9 <chain> =";
  for (int i = 0; i < kWords; ++i) body += u" w" + std::u16string(1, char16_t(u'a' + i % 26));
  GrmHandle* g = grammar(body);
  GrmCtxHandle* c = context({g});
  ASSERT_NE(c, nullptr);
  std::vector<uint32_t> states{0};
  for (uint32_t s = 2; s < c->stateCount; ++s) states.push_back(s);
  states.push_back(1);
  // The words repeat after 26, but each occurrence needs its own state: start, 4000 words and end
  // make 4002. The loop above also relies on states from 2 up being numbered in chain order.
  ASSERT_EQ(states.size(), size_t(kWords + 2));
  uint32_t found = 0;
  EXPECT_EQ(GrmCtxFindPathFromStart(c, states.data(), uint32_t(states.size()), &found), 0u);
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(GrmCtxFindPathFromStart(nullptr, states.data(), 1, &found), grm::kCtxNullPointer);
}

}  // namespace
}  // namespace qtest
