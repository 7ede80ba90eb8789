// Utterances from hand-assembled engine results over compiled contexts.
#include "recognizer/grammar/result/grm_result.h"

#include <deque>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "tests/recognizer/grammar/context/compiled_context_fixture.h"

namespace qtest {
namespace {

// The engine's result as the result object assembles it: hypotheses whose
// item i spans samples [10 i, 10 i + 9] and whose alternatives carry the
// values 100 + i and 200 + i.
class Hypotheses {
 public:
  // One alternative per item.
  void add(std::vector<uint32_t> states, uint32_t confidence = 5000) {
    // Each state becomes a position of its own with one alternative: {0, one, two, 1} gives four
    // items.
    std::vector<std::vector<uint32_t>> alternatives;
    for (uint32_t s : states) alternatives.push_back({s});
    addAlternatives(alternatives, confidence);
  }
  void addAlternatives(const std::vector<std::vector<uint32_t>>& items, uint32_t confidence = 5000) {
    auto& its = items_.emplace_back();
    for (uint32_t i = 0; i < items.size(); ++i) {
      auto& alts = alternatives_.emplace_back();
      for (uint32_t s : items[i]) alts.push_back(AsrAlternative{int32_t(100 + i), int32_t(200 + i), s});
      // The pointer is taken only once alts is full, since push_back may move a vector's elements.
      // The same holds for its.data() below.
      its.push_back(AsrItem{uint32_t(alts.size()), 10 * i, 10 * i + 9, alts.data()});
    }
    // The hypothesis starts at 0 and ends at 10 times its item count, so four items end at 40. The
    // 7 comes back as the utterance's second field.
    hyps_.push_back(AsrHypothesis{uint32_t(its.size()), int32_t(confidence), 7, 0, 10 * uint32_t(its.size()),
                                  its.data()});
  }
  const GrmResultRecord* record(uint32_t kind = 0) {
    // The record points into hyps_, which may move when a hypothesis is added, so it has to be
    // fetched again after every add.
    record_ = GrmResultRecord{kind, uint32_t(hyps_.size()), hyps_.data()};
    return &record_;
  }
  std::vector<AsrHypothesis> hyps_;

 private:
  // Deques, because appending to one leaves references to its existing elements valid. The
  // hypotheses and items already built keep pointing at the right vectors.
  std::deque<std::vector<AsrAlternative>> alternatives_;
  std::deque<std::vector<AsrItem>> items_;
  GrmResultRecord record_{};
};

struct Item {
  std::string text;
  uint32_t start, end, tag;
  // The default is what a tag's entry carries as its value, so expected tags can leave this field
  // out.
  uint32_t value = 0xFFFFFFFFu;
  bool operator==(const Item&) const = default;
};
// GoogleTest prints items through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << "{" << i.text << " " << i.start << "-" << i.end << " tag " << i.tag << " value " << i.value << "}";
}

class GrmResultTest : public CompiledContextTest {
 protected:
  void SetUp() override {
    CompiledContextTest::SetUp();
    // The rules differ in their words, and the words in their values, so a rule name or value
    // found in an utterance shows which path was taken.
    g = grammar(u"9 <a> = one:5 {t1} two:6 {t2}; 9 <b> = three:7");
    ASSERT_NE(g, nullptr);
    // Only the address matters: tests expect the utterance to hand back this same pointer.
    g->owner = &ownerMark;
    c = context({g});
    ASSERT_NE(c, nullptr);
    // States are looked up in the compiled context, so the tests do not depend on how the compiler
    // numbers them.
    one = state(c, u"one"), two = state(c, u"two"), three = state(c, u"three");
  }
  void TearDown() override {
    // The result was created over the context, so it goes before the base class takes its own
    // things down.
    if (res) {
      EXPECT_EQ(GrmResDestroy(&res), 0u);
    }
    CompiledContextTest::TearDown();
  }
  QxResult create(uint32_t maximum = 0, uint32_t offset = 0, uint32_t letters = 0) {
    // Releasing the previous result lets a test call create repeatedly, as the loops over cases
    // do.
    if (res) GrmResDestroy(&res);
    return GrmResCreate(c, maximum, hyps.record(), offset, letters, &res);
  }
  uint32_t count() {
    uint32_t n = 0;
    EXPECT_EQ(GrmResGetNbrOfUtterances(res, &n), 0u);
    return n;
  }
  const GrmUtterance* utterance(uint32_t i) {
    const GrmUtterance* u = nullptr;
    EXPECT_EQ(GrmResGetUtterance(res, i, &u), 0u);
    return u;
  }
  std::vector<Item> items(const GrmUtterance* u) {
    std::vector<Item> out;
    for (uint32_t i = 0; i < u->itemCount; ++i) {
      const GrmResultItem& it = u->items[i];
      // Meant for results with one entry per item. Letter mode can give more, so its test reads
      // the entries directly.
      EXPECT_EQ(it.entryCount, 1u);
      out.push_back({narrow(it.entries[0].text), it.start, it.end, it.tag, it.entries[0].value});
    }
    return out;
  }

  int ownerMark = 0;
  GrmHandle* g = nullptr;
  GrmCtxHandle* c = nullptr;
  GrmResHandle* res = nullptr;
  Hypotheses hyps;
  uint32_t one = 0, two = 0, three = 0;
};

TEST_F(GrmResultTest, APathGivesItsRuleWordsAndTags) {
  // States 0 and 1 frame the path and give no items of their own. With the offset of 1000, the
  // word at position 1 spans 1010 to 1019, and the four positions end at 1040.
  hyps.add({0, one, two, 1}, 6000);
  ASSERT_EQ(create(0, 1000), 0u);
  ASSERT_EQ(count(), 1u);
  const GrmUtterance* u = utterance(0);
  EXPECT_EQ(u->owner, &ownerMark);
  EXPECT_EQ(narrow(u->ruleId), "<a>");
  EXPECT_EQ(u->confidence, 6000u);
  EXPECT_EQ(u->second, 7u);
  EXPECT_EQ(u->start, 1000u);
  EXPECT_EQ(u->end, 1040u);
  // A tag sits at the end of the word before it.
  EXPECT_EQ(items(u), (std::vector<Item>{{"one", 1010, 1019, 0, 5},
                                         {"t1", 1019, 1019, 1},
                                         {"two", 1020, 1029, 0, 6},
                                         {"t2", 1029, 1029, 1}}));
  const GrmResultEntry& word = u->items[0].entries[0];
  EXPECT_EQ(word.zero, 0u);
  // The word comes from position 1, hence 100 + 1 here and 200 + 1 below.
  EXPECT_EQ(word.first, 101u);
  EXPECT_EQ(word.second, 201u);
  EXPECT_EQ(u->items[0].kind, uint32_t(kGrmResultWord));
  const GrmResultEntry& tag = u->items[1].entries[0];
  // A tag comes from the grammar and not from an engine alternative, so it has no such values to
  // carry.
  EXPECT_EQ(tag.first, kGrmNoPosition);
  EXPECT_EQ(tag.second, kGrmNoPosition);
  // Starts at a value other than the expected 0, so the check shows that the call wrote it.
  uint32_t kind = 9;
  EXPECT_EQ(GrmResGetType(res, &kind), 0u);
  EXPECT_EQ(kind, 0u);
}

// Duplicates, hypotheses without a path or of a single item, and the limit.
TEST_F(GrmResultTest, TheNBestListKeepsDistinctPathsUpToTheMaximum) {
  hyps.add({0, one, two, 1});
  hyps.add({0, one, two, 1});  // the same sequence again
  // In <a> the word two can only follow one, so this sequence matches neither rule.
  hyps.add({0, two, 1});       // no path
  hyps.add({0});               // a single item
  hyps.add({0, three, 1});
  struct Case {
    // A maximum of 0 sets no limit, and 5 is more than the two distinct paths there are. With 1
    // only the earliest hypothesis remains.
    uint32_t maximum;
    std::vector<std::string> rules;
  } cases[] = {{0, {"<a>", "<b>"}}, {1, {"<a>"}}, {2, {"<a>", "<b>"}}, {5, {"<a>", "<b>"}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.maximum);
    ASSERT_EQ(create(k.maximum), 0u);
    std::vector<std::string> rules;
    for (uint32_t i = 0; i < count(); ++i) rules.push_back(narrow(utterance(i)->ruleId));
    EXPECT_EQ(rules, k.rules);
  }
  // A rule closed since recognition gives no utterance.
  const char16_t* b[] = {u"<b>"};
  ASSERT_EQ(GrmCtxDeactivateRules(c, g, b, 1), 0u);
  // The hypotheses are the same as before, so the missing utterance is due to the deactivation
  // alone.
  ASSERT_EQ(create(), 0u);
  EXPECT_EQ(count(), 1u);
}

TEST_F(GrmResultTest, PositionsWithoutAValueStayWithout) {
  hyps.add({0, three, 1});
  hyps.hyps_[0].start = kGrmNoPosition;
  // The hypothesis exposes its items as const, but the vector behind them is not, so writing
  // through the cast is well defined.
  const_cast<AsrItem&>(hyps.hyps_[0].items[1]).end = kGrmNoPosition;
  ASSERT_EQ(create(0, 500), 0u);
  const GrmUtterance* u = utterance(0);
  // A missing position is not shifted by the offset, while the others are: the three items end at
  // 30 + 500 = 530, and the word starts at 10 + 500 = 510.
  EXPECT_EQ(u->start, kGrmNoPosition);
  EXPECT_EQ(u->end, 530u);
  EXPECT_EQ(items(u), (std::vector<Item>{{"three", 510, kGrmNoPosition, 0, 7}}));
}

// Letter mode: each position but the last lists the alternatives that are
// words (a position without any is dropped); the rule comes from the first
// two states.
TEST_F(GrmResultTest, LetterModeListsTheAlternativesOfEachPosition) {
  // Letter mode is reached in two ways: by the letters argument with an ordinary grammar, and by
  // the grammar's spelling field with that argument 0.
  for (bool spellingGrammar : {false, true}) {
    SCOPED_TRACE(spellingGrammar);
    hyps = Hypotheses();
    // Position 0 holds no word and is dropped, position 1 keeps one and three, position 2 keeps
    // two, the next two give nothing, and the last is not listed. Two items remain. The first
    // states, 0 and one, select <a> although three belongs to <b>.
    hyps.addAlternatives({{0, 1}, {one, three, 1}, {two}, {}, {0}, {1}});
    g->spelling = spellingGrammar ? 1 : 0;
    ASSERT_EQ(create(0, 1000, spellingGrammar ? 0 : 1), 0u);
    ASSERT_EQ(count(), 1u);
    const GrmUtterance* u = utterance(0);
    EXPECT_EQ(narrow(u->ruleId), "<a>");
    ASSERT_EQ(u->itemCount, 2u);
    const GrmResultItem& first = u->items[0];
    ASSERT_EQ(first.entryCount, 2u);
    EXPECT_EQ(narrow(first.entries[0].text), "one");
    EXPECT_EQ(narrow(first.entries[1].text), "three");
    EXPECT_EQ(first.entries[1].value, 7u);
    // Alternatives of one position share its number, so the second entry also has 100 + 1.
    EXPECT_EQ(first.entries[1].first, 101u);
    EXPECT_EQ(first.start, 1010u);
    EXPECT_EQ(first.end, 1019u);
    EXPECT_EQ(narrow(u->items[1].entries[0].text), "two");
  }
  g->spelling = 0;
}

TEST_F(GrmResultTest, QueriesAndFailures) {
  hyps.add({0, three, 1});
  // Called directly because create() passes a record of kind 0, and a kind of 3 shows that the
  // type is taken from the record.
  ASSERT_EQ(GrmResCreate(c, 0, hyps.record(3), 0, 0, &res), 0u);
  uint32_t kind = 0;
  EXPECT_EQ(GrmResGetType(res, &kind), 0u);
  EXPECT_EQ(kind, 3u);
  const GrmUtterance* u = nullptr;
  // There is one utterance, so index 1 is the first one out of range.
  EXPECT_EQ(GrmResGetUtterance(res, 1, &u), 0x82113454u);
  EXPECT_EQ(GrmResGetUtterance(res, 0, nullptr), grm::kResNullPointer);
  EXPECT_EQ(GrmResGetNbrOfUtterances(nullptr, &kind), grm::kResNullPointer);
  EXPECT_EQ(GrmResGetType(res, nullptr), grm::kResNullPointer);
  GrmResHandle* other = nullptr;
  EXPECT_EQ(GrmResCreate(c, 0, nullptr, 0, 0, &other), grm::kResNullPointer);
  EXPECT_EQ(GrmResCreate(nullptr, 0, hyps.record(), 0, 0, &other), grm::kResNullPointer);
  EXPECT_EQ(GrmResCreate(c, 0, hyps.record(), 0, 0, nullptr), grm::kResNullPointer);
  GrmResHandle* none = nullptr;
  // Both a null handle and a null pointer to a handle are refused.
  EXPECT_EQ(GrmResDestroy(&none), grm::kResNullPointer);
  EXPECT_EQ(GrmResDestroy(nullptr), grm::kResNullPointer);
  uint32_t version = 0;
  EXPECT_EQ(GrmResGetVersion(&version), 0u);
  EXPECT_EQ(version, 0x2020000u);
  EXPECT_EQ(GrmResGetVersion(nullptr), grm::kResVersionNull);
  // No hypotheses: no utterances.
  Hypotheses empty;
  GrmResHandle* nothing = nullptr;
  ASSERT_EQ(GrmResCreate(c, 0, empty.record(), 0, 0, &nothing), 0u);
  EXPECT_EQ(nothing->utteranceCount, 0u);
  EXPECT_EQ(GrmResDestroy(&nothing), 0u);
  // Destroying clears the caller's handle, which is why the fixture can test res for null.
  EXPECT_EQ(nothing, nullptr);
}

// Every allocation of the creation fails in turn: a clean failure each
// time, with nothing left behind.
TEST_F(GrmResultTest, RunningOutOfMemoryLeavesNothing) {
  hyps.add({0, one, two, 1});
  hyps.add({0, three, 1});
  // Counted after the hypotheses are in place. Where the heap is not tracked, liveBlocks gives 0
  // on both sides and the comparison below checks nothing.
  const size_t before = liveBlocks();
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    // The failing allocation moves one further each round. Once nth exceeds the number the
    // creation makes, the call succeeds and the loop ends.
    plat::faults::failAllocation(nth);
    GrmResHandle* r = nullptr;
    const QxResult result = GrmResCreate(c, 0, hyps.record(), 0, 0, &r);
    // Reset before the checks, so that no pending failure can hit the destroy call or the next
    // round.
    plat::faults::reset();
    if (result == 0) {
      EXPECT_EQ(r->utteranceCount, 2u);
      EXPECT_EQ(GrmResDestroy(&r), 0u);
      break;
    }
    // Running out of memory can be reported with the result's own code or with the context's, so
    // both are accepted.
    EXPECT_TRUE(result == grm::kResNoMemory || result == grm::kCtxNoMemory) << std::hex << result;
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(liveBlocks(), before);
  }
}

}  // namespace
}  // namespace qtest
