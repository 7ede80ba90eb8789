#include "recognizer/lexicon/b2n/b2n_engine.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr uint8_t E = kB2nEnd;

struct Rule {
  std::vector<uint8_t> code;
  uint8_t outputLength = 1;
  uint8_t skip = 0;
  uint8_t group = 0;
};

// A rule set made of the given passes of rules (passes numbered from 1,
// rules from 1 across them), over a chart of its own; one pass by default.
// Class table 1 row 1 is "b", class table 2 row 1 is "bdg" valued 1-3;
// variable 1 ranges over any symbol, variable 2 over row 1.
class HandRules {
 public:
  explicit HandRules(const std::vector<Rule>& rules) : HandRules(std::vector<std::vector<Rule>>{rules}) {}
  explicit HandRules(const std::vector<std::vector<Rule>>& passes) {
    offsets_.push_back(0);
    for (const std::vector<Rule>& pass : passes) {
      first_.push_back(pass.empty() ? 0 : uint16_t(offsets_.size()));
      for (const Rule& r : pass) {
        offsets_.push_back(uint32_t(code_.size() + 1));
        code_.insert(code_.end(), r.code.begin(), r.code.end());
        outputLength_.push_back(r.outputLength);
        skip_.push_back(r.skip);
        group_.push_back(r.group);
      }
      lastOfPass_.push_back(uint16_t(offsets_.size() - 1));
    }
    zeros_.assign(offsets_.size(), 0);
    boundary_.assign(offsets_.size(), kB2nBoundary);
    class1_['b' - kB2nFirstClassCode] = 1;
    for (int i = 0; i < 3; ++i) {
      class2_["bdg"[i] - kB2nFirstClassCode] = 1;
      values_["bdg"[i] - kB2nFirstClassCode] = uint8_t(i + 1);
    }
    rs_ = B2nRuleSet{kB2nTierCount, uint16_t(offsets_.size() - 1), 2, first_.data(), lastOfPass_.data(),
                     class1_.data(), class2_.data(), values_.data(), "bdgptk", 3, variables_, offsets_.data(),
                     zeros_.data(), zeros_.data(), outputLength_.data() - 1, skip_.data() - 1, group_.data() - 1,
                     boundary_.data(), boundary_.data(), code_.data(), uint32_t(code_.size()),
                     uint16_t(passes.size()), nullptr};
    outputLength_.insert(outputLength_.begin(), 0);
    skip_.insert(skip_.begin(), 0);
    group_.insert(group_.begin(), 0);
    rs_.outputLength = outputLength_.data();
    rs_.skipCount = skip_.data();
    rs_.groupSize = group_.data();
    for (int t = 0; t < kB2nTierCount; ++t) ws_.tiers[t] = rows_[t].data();
    ws_.countRow = countRow_.data();
    ws_.ruleSet = &rs_;
  }

  // Runs the pass over `text` in tier 1 (and `second` in tier 2); answers
  // the pass's result, with the tiers' strings in tier1/tier2.
  int run(const std::string& text, const std::string& second = "") {
    b2n_Reset(&ws_);
    std::copy(text.begin(), text.end(), rows_[0].begin());
    std::copy(second.begin(), second.end(), rows_[1].begin());
    end = int32_t(text.size());
    const int r = b2n_ApplyPass(&ws_, 1, 1, &end);
    // The parking area after the string holds nothing once a pass is over.
    for (int t = 0; t < kB2nTierCount && !ws_.overflow; ++t)
      for (size_t i = size_t(std::max(end, 0)); i < kB2nRowBytes; ++i)
        if (rows_[t][i] != ' ') ADD_FAILURE() << "tier " << t + 1 << " holds " << int(rows_[t][i]) << " at " << i + 1;
    tier1 = end >= 1 ? std::string(rows_[0].begin(), rows_[0].begin() + end) : "";
    tier2 = end >= 1 ? std::string(rows_[1].begin(), rows_[1].begin() + end) : "";
    return r;
  }
  bool overflow() const { return ws_.overflow != 0; }
  // The pass entries a sub-pass calls, by pass number.
  void setPassTable(const B2nPassEntry* table) { rs_.passes = table; }

  int32_t end = 0;
  std::string tier1, tier2;

 private:
  std::vector<uint8_t> code_;
  std::vector<uint32_t> offsets_;
  std::vector<uint8_t> outputLength_, skip_, group_, zeros_, boundary_;
  std::array<uint8_t, kB2nClassRowBytes> class1_{}, class2_{}, values_{};
  uint8_t variables_[4] = {0, 0, 5, 0};
  std::vector<uint16_t> first_, lastOfPass_;
  B2nRuleSet rs_{};
  std::array<std::array<uint8_t, kB2nRowBytes>, kB2nTierCount> rows_{};
  std::array<uint8_t, kB2nRowBytes> countRow_{};
  B2nWorkspace ws_{};
};

// An unanchored rule over every position: focus, left, right, output.
Rule every(std::vector<uint8_t> focus, std::vector<uint8_t> left, std::vector<uint8_t> right,
           std::vector<uint8_t> output, uint8_t length, uint8_t type = 5) {
  Rule r{{type}, length};
  for (auto* section : {&focus, &left, &right, &output}) {
    r.code.insert(r.code.end(), section->begin(), section->end());
    r.code.push_back(E);
  }
  return r;
}

TEST(B2nEngineTest, RulesRewriteTheirFocusInContext) {
  const struct {
    const char* name;
    std::vector<Rule> rules;
    const char* in;
    const char* out;
    int applied;
  } cases[] = {
      {"literal", {every({'a'}, {}, {}, {'X'}, 1)}, "bab", "bXb", 1},
      {"no match", {every({'a'}, {}, {}, {'X'}, 1)}, "bcb", "bcb", 0},
      {"left and right", {every({'a'}, {'b'}, {'c'}, {'X'}, 1)}, "baca", "bXca", 1},
      {"shorter output", {every({'a', 'b'}, {}, {}, {'X'}, 1)}, "cabc", "cXc", 1},
      {"deleted focus", {every({'a'}, {}, {}, {}, 0)}, "bab", "bb", 1},
      // The boundary is a literal 14 only.
      {"boundary", {every({'a'}, {}, {kB2nBoundary}, {'X'}, 1)}, "aba", "abX", 1},
      {"not boundary", {every({'a'}, {}, {kB2nNotSymbol, 'c'}, {'X'}, 1)}, "aba", "Xba", 1},
      // An optional sequence, first tried without, then with it.
      {"optional without", {every({'a'}, {}, {kB2nOptional, 1, 'b', kB2nOptional, 0, 'c'}, {'X'}, 1)}, "ac", "Xc", 1},
      {"optional with", {every({'a'}, {}, {kB2nOptional, 1, 'b', kB2nOptional, 0, 'c'}, {'X'}, 1)}, "abc", "Xbc", 1},
      {"optional neither", {every({'a'}, {}, {kB2nOptional, 1, 'b', kB2nOptional, 0, 'c'}, {'X'}, 1)}, "abd", "abd", 0},
      // Alternatives in order, with backtracking into the next one.
      {"second alternative",
       {every({'a'}, {}, {kB2nAlternatives, 1, 'b', 'b', kB2nAlternatives, 2, 'b', kB2nAlternatives, 0, 'c'}, {'X'}, 1)},
       "abc", "Xbc", 1},
      {"left alternatives nearest first",
       {every({'a'}, {kB2nAlternatives, 1, 'c', 'd', kB2nAlternatives, 2, 'e', kB2nAlternatives, 0}, {}, {'X'}, 1)},
       "dcaea", "dcXeX", 1},
      // A repeated group: its minimum first, one more on each backtracking step.
      {"repeated group", {every({'a'}, {}, {kB2nGroup, 1, 3, kB2nClass1, 1, kB2nGroup, 'x'}, {'X'}, 1)}, "abbx", "Xbbx", 1},
      {"repeated group past maximum",
       {every({'a'}, {}, {kB2nGroup, 1, 2, kB2nClass1, 1, kB2nGroup, 'x'}, {'X'}, 1)}, "abbbx", "abbbx", 0},
      // Greedy repetitions take what they can and give nothing back.
      {"greedy", {every({'a'}, {}, {kB2nRepeat, 0, kB2nUnlimited, kB2nClass1, 1, 'x'}, {'X'}, 1)}, "abbxax", "XbbxXx", 1},
      // A variable binds in the focus and is written by the output; the binding
      // of a failed try (a, before b) is gone at the next position.
      {"variable", {every({kB2nVariable, 1}, {}, {'x'}, {kB2nVariable, 1, kB2nVariable, 1}, 2)}, "abx", "abbx", 1},
      // A variable of a class binds only its members.
      {"class variable", {every({kB2nVariable, 2}, {}, {}, {'X'}, 1)}, "adk", "aXk", 1},
      // The place of a stop picks a stop letter: d is the second, the group after gives t.
      {"stop letter", {every({kB2nPlace, 1}, {}, {}, {kB2nPlace, 2}, 1)}, "ada", "ata", 1},
      // Anchored rules compare their first focus byte before matching the rest.
      {"anchored", {every({'a', 'b'}, {}, {}, {'X'}, 1, 1)}, "cabab", "cXX", 1},
      // A type 7 rule stops at its first application and skips the next rule.
      {"first application", {[] { Rule r = every({'a'}, {}, {}, {'X'}, 1, 7); r.skip = 1; return r; }(),
                             every({'a'}, {}, {}, {'Y'}, 1)}, "aa", "Xa", 1},
      // A backward rule sees its own earlier rewrites to the right.
      {"backward", {every({'a'}, {}, {'X'}, {'X'}, 1, 6)}, "aaaX", "XXXX", 1},
      // Tier selection: read tier 1, write tier 2.
      {"tier selection", {{{kB2nTierSelection, 1, 2}}, every({'a'}, {}, {}, {'X'}, 1)}, "ab", "ab", 1},
  };
  for (const auto& c : cases) {
    HandRules rules(c.rules);
    EXPECT_EQ(rules.run(c.in), c.applied) << c.name;
    EXPECT_EQ(rules.tier1, c.out) << c.name;
    EXPECT_FALSE(rules.overflow()) << c.name;
  }
}

TEST(B2nEngineTest, ALongerOutputInsertsDeletionMarksInTheOtherTiers) {
  HandRules rules({every({'a'}, {}, {}, {'x', 'y'}, 2)});
  EXPECT_EQ(rules.run("bab", "123"), 1);
  EXPECT_EQ(rules.end, 4);
  EXPECT_EQ(rules.tier1, "bxyb");
  EXPECT_EQ(rules.tier2, "12~3");
  // A position the output leaves unwritten keeps its mark, which every test
  // skips: the focus "x b" matches across it.
  HandRules across({every({'a'}, {}, {}, {'x'}, 2), every({'x', 'b'}, {}, {}, {'Z'}, 1)});
  EXPECT_EQ(across.run("ab"), 1);
  EXPECT_EQ(across.tier1, "Z");
}

TEST(B2nEngineTest, AFirstMatchGroupAppliesOneRuleAndScansOnAfterIt) {
  Rule head = every({'a'}, {}, {}, {'a', 'a'}, 2, 13);
  head.group = 1;
  head.skip = 1;
  HandRules rules({head, every({'a'}, {}, {}, {'Y'}, 1, 13), every({'a'}, {}, {}, {'Z'}, 1)});
  // Each a doubles once (scanning goes on after the output); the member and
  // the group's rules are then skipped, the rule after the group runs.
  EXPECT_EQ(rules.run("ab"), 1);
  EXPECT_EQ(rules.tier1, "ZZb");
}

TEST(B2nEngineTest, GrowingToTheParkingAreaOverflows) {
  HandRules rules({every({'a'}, {}, {}, {'a', 'a', 'a'}, 3)});
  const std::string text(600, 'a');
  EXPECT_EQ(rules.run(text), 1);
  EXPECT_TRUE(rules.overflow());
  EXPECT_EQ(rules.end, -1);  // start - 2
  // A string that does not fit with its boundaries is refused before any rule.
  HandRules unfit({every({'b'}, {}, {}, {'X'}, 1)});
  EXPECT_EQ(unfit.run(std::string(kB2nRowBytes - 3, 'a')), 0);
  EXPECT_TRUE(unfit.overflow());
  EXPECT_EQ(unfit.end, -1);
}

TEST(B2nEngineTest, AContextPastTheChoicePointStackDoesNotMatch) {
  // Every optional sequence left untaken is a pending choice point.
  auto optionals = [](int n) {
    std::vector<uint8_t> right;
    for (int i = 0; i < n; ++i) right.insert(right.end(), {kB2nOptional, 1, 'z', kB2nOptional, 0});
    right.push_back('c');
    return right;
  };
  HandRules fits({every({'a'}, {}, optionals(kB2nChoicePoints), {'X'}, 1)});
  EXPECT_EQ(fits.run("ac"), 1);
  EXPECT_EQ(fits.tier1, "Xc");
  HandRules past({every({'a'}, {}, optionals(kB2nChoicePoints + 1), {'X'}, 1)});
  EXPECT_EQ(past.run("ac"), 0);
  EXPECT_EQ(past.tier1, "ac");
}

// The sub-pass action: pass k runs on the focus span, parked after the
// string, and its result takes the span's place in every tier.
TEST(B2nEngineTest, ASubPassRewritesTheFocusInPlace) {
  const Rule subPass = every({'a', 'b'}, {}, {}, {kB2nAction, 3}, 2);
  const struct {
    const char* name;
    std::vector<Rule> third;  // pass 3's rules
    const char* in;
    const char* second;
    const char* out;
    const char* secondOut;
  } cases[] = {
      // Longer: the rest of the string moves on, inserted positions hold marks.
      {"longer", {every({'a'}, {}, {}, {'x', 'y'}, 2)}, "cabd", "1234", "cxybd", "12~34"},
      {"shorter", {every({'b'}, {}, {}, {}, 0)}, "cabd", "1234", "cad", "124"},
      // Inside the span the boundaries stand around it: b is the last there.
      {"its own boundaries", {every({'b'}, {}, {kB2nBoundary}, {'E'}, 1)}, "cabd", "1234", "caEd", "1234"},
      // Scanning goes on after the result: both spans.
      {"twice", {every({'a'}, {}, {}, {'x', 'y'}, 2)}, "abab", "", "xybxyb", ""},
      // A pass without rules leaves the span as it was.
      {"empty pass", {}, "cabd", "1234", "cabd", "1234"},
  };
  for (const auto& c : cases) {
    HandRules rules(std::vector<std::vector<Rule>>{{subPass}, {}, c.third});
    EXPECT_EQ(rules.run(c.in, c.second), 1) << c.name;
    EXPECT_EQ(rules.tier1, c.out) << c.name;
    EXPECT_EQ(rules.tier2.substr(0, std::string(c.secondOut).size()), c.secondOut) << c.name;
    EXPECT_FALSE(rules.overflow()) << c.name;
  }
}

int passEntryCalls = 0;
int countingPass3(B2nWorkspace* ws, int32_t start, int32_t* end) {
  ++passEntryCalls;
  return b2n_ApplyPass(ws, 3, start, end);
}

TEST(B2nEngineTest, ASubPassGoesThroughThePassTableAndStopsAtItsDepth) {
  HandRules rules(std::vector<std::vector<Rule>>{{every({'a'}, {}, {}, {kB2nAction, 3}, 1)}, {},
                                                 {every({'a'}, {}, {}, {'z'}, 1)}});
  const B2nPassEntry table[kB2nPassTableEntries] = {nullptr, nullptr, nullptr, countingPass3};
  rules.setPassTable(table);
  passEntryCalls = 0;
  EXPECT_EQ(rules.run("aca"), 1);
  EXPECT_EQ(rules.tier1, "zcz");
  EXPECT_EQ(passEntryCalls, 2);
  // A pass that runs itself as a sub-pass on its focus stops as an overflow.
  HandRules endless(std::vector<std::vector<Rule>>{{every({'a'}, {}, {}, {kB2nAction, 3}, 1)}, {},
                                                   {every({'a'}, {}, {}, {kB2nAction, 3}, 1)}});
  EXPECT_EQ(endless.run("ba"), 0);  // nothing applied before the overflow
  EXPECT_TRUE(endless.overflow());
  EXPECT_EQ(endless.end, -1);
  // A span with no room after the string overflows before the sub-pass.
  HandRules full(std::vector<std::vector<Rule>>{{every({'a', 'b'}, {}, {}, {kB2nAction, 3}, 2)}, {},
                                                {every({'a'}, {}, {}, {'z'}, 1)}});
  EXPECT_EQ(full.run(std::string(740, 'c') + "ab"), 1);
  EXPECT_FALSE(full.overflow());
  EXPECT_EQ(full.tier1.substr(740), "zb");
  EXPECT_EQ(full.run(std::string(kB2nRowBytes - 8, 'c') + "ab"), 0);
  EXPECT_TRUE(full.overflow());
}

}  // namespace
