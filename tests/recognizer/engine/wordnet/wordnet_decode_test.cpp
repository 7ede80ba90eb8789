// The word-network decoder end to end: feature streams made of the model's
// own means decoded through small word networks of both kinds, so the best
// path, its boundaries and its score are known.
#include "tests/recognizer/engine/wordnet/wordnet_fixture.h"

namespace wntest {
namespace {

using Items = std::vector<std::pair<int32_t, uint32_t>>;

// Silence, then "ab" or "cd", then silence.
std::vector<Entry> oneWord(uint16_t endFlags = 2, std::vector<uint32_t> afterEnd = {}) {
  return {{1, {{{kSil}}}, {1, 2}},
          {0, {{{kA, kB}}}, {3}},
          {0, {{{kC, kD}}}, {3}},
          {endFlags, {{{kSil}}}, afterEnd}};
}

// Silence, "ab" or "ac", "d", silence: "d" is reached from both words.
std::vector<Entry> twoPaths() {
  return {{1, {{{kSil}}}, {1, 2}}, {0, {{{kA, kB}}}, {3}}, {0, {{{kA, kC}}}, {3}}, {0, {{{kD}}}, {4}},
          {2, {{{kSil}}}, {}}};
}

// A path's total is the running offset total: the best token's score up to
// the frame before the last, whose scores the last frame's offset would bring.
std::vector<uint16_t> beforeLast(std::vector<uint16_t> states) {
  states.pop_back();
  return states;
}

class KindTest : public DecoderTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(KindTest, TheBestPathHasTheStreamsWordsBoundariesAndScore) {
  const uint32_t kind = GetParam();
  Net n(kind, oneWord());
  hookUp(&n.net, 1);
  const auto x = stream({{kSil, 4}, {kA, 3}, {kB, 3}, {kSil, 5}});
  const int32_t best = oracle(x, beforeLast(alignment({{kSil, 4}, {kA, 3}, {kB, 3}, {kSil, 5}})));
  feed(x);
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  const Decoder2Result* r = result();
  ASSERT_NE(r, nullptr);
  const PathRecord* p = r->firstPath;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->next, nullptr);
  EXPECT_EQ(itemsOf(p->first), (Items{{n.lastOf[0], 4}, {n.lastOf[1], 10}, {n.lastOf[3], 15}}));
  EXPECT_EQ(p->total, best);
  const PathItem* last = p->first->next->next;
  EXPECT_EQ(last->absScore, best);  // the best path's total is the running total
  // An earlier item holds the absolute score at its boundary: the path's
  // cost through the frame before it.
  EXPECT_EQ(p->first->absScore, oracle(x, alignment({{kSil, 4}})));
  EXPECT_EQ(p->first->next->absScore, oracle(x, alignment({{kSil, 4}, {kA, 3}, {kB, 3}})));
  // The reference tracks cover every frame.
  EXPECT_EQ(r->trackCapacity, 150u);
  EXPECT_EQ(r->tracks[0][0], 0);
}

TEST_P(KindTest, TheNBestPathsComeBestFirstAndTheOwnerDecides) {
  const uint32_t kind = GetParam();
  Net n(kind, twoPaths());
  const auto x = stream({{kSil, 4}, {kA, 3}, {kB, 3}, {kD, 3}, {kSil, 4}});
  const Items viaB{{n.lastOf[0], 4}, {n.lastOf[1], 10}, {n.lastOf[3], 13}, {n.lastOf[4], 17}};
  const Items viaC{{n.lastOf[0], 4}, {n.lastOf[2], 10}, {n.lastOf[3], 13}, {n.lastOf[4], 17}};
  struct Row {
    const char* name;
    uint32_t maxNBest;
    std::function<bool(const PathItem*)> accept;
    std::vector<Items> candidates, paths;
  };
  int seen = 0;
  const std::vector<Row> rows = {
      {"all", 5, [](const PathItem*) { return true; }, {viaB, viaC}, {viaB, viaC}},
      {"one", 1, [](const PathItem*) { return true; }, {viaB}, {viaB}},
      {"none wanted is one", 0, [](const PathItem*) { return true; }, {viaB}, {viaB}},
      {"first rejected", 5, [&seen](const PathItem*) { return seen++ > 0; }, {viaB, viaC}, {viaC}},
      {"all rejected", 5, [](const PathItem*) { return false; }, {viaB, viaC}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    events_.clear();
    candidates_.clear();
    seen = 0;
    accept_ = row.accept;
    hookUp(&n.net, row.maxNBest);
    const int32_t b = oracle(x, beforeLast(alignment({{kSil, 4}, {kA, 3}, {kB, 3}, {kD, 3}, {kSil, 4}})));
    const int32_t c = oracle(x, beforeLast(alignment({{kSil, 4}, {kA, 3}, {kC, 3}, {kD, 3}, {kSil, 4}})));
    feed(x);
    ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
    EXPECT_EQ(candidates_, row.candidates);
    std::vector<Items> paths;
    std::vector<int32_t> totals;
    if (const Decoder2Result* r = result()) {
      for (const PathRecord* p = r->firstPath; p; p = p->next) {
        paths.push_back(itemsOf(p->first));
        totals.push_back(p->total);
      }
      EXPECT_EQ(eventsOf(kDecoderEventResult)[0].arg, 0u);
    } else {
      ASSERT_EQ(eventsOf(kDecoderEventNoResult).size(), 1u);
      EXPECT_EQ(eventsOf(kDecoderEventNoResult)[0].arg, 0u);
    }
    EXPECT_EQ(paths, row.paths);
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(totals[i], paths[i] == viaB ? b : c);
  }
}

// Two end entries (C and C costing 3 more) behind one word end of B, which
// is reached from A and from A costing 5 more: the two final tokens share
// B's word end, and each keeps its own way back through both A's, so all
// four paths come back best first.
TEST_P(KindTest, FinalTokensThatShareAWordEndEachKeepItsAlternatives) {
  Net n(GetParam(), {{1, {{{kSil}}}, {1, 2}},
                     {0, {{{kA}}}, {3}},
                     {0, {{{kA}}}, {3}, 5},
                     {0, {{{kB}}}, {4, 5}},
                     {2, {{{kC}}}, {}},
                     {2, {{{kC}}}, {}, 3}});
  hookUp(&n.net, 10);
  feed(stream({{kSil, 3}, {kA, 3}, {kB, 3}, {kC, 3}}));
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  ASSERT_NE(result(), nullptr);
  std::vector<std::vector<uint32_t>> words;
  std::vector<int32_t> extra;
  const PathRecord* first = result()->firstPath;
  for (const PathRecord* p = first; p; p = p->next) {
    std::vector<uint32_t> w;
    for (const PathItem* i = p->first; i; i = i->next)
      for (uint32_t e = 0; e < n.lastOf.size(); ++e)
        if (uint32_t(i->element) == n.lastOf[e]) w.push_back(e);
    words.push_back(w);
    extra.push_back(p->total - first->total);
  }
  EXPECT_EQ(words, (std::vector<std::vector<uint32_t>>{{0, 1, 3, 4}, {0, 1, 3, 5}, {0, 2, 3, 4}, {0, 2, 3, 5}}));
  EXPECT_EQ(extra, (std::vector<int32_t>{0, 3, 5, 8}));
}

INSTANTIATE_TEST_SUITE_P(BothLoops, KindTest, ::testing::Values(kWordNetSecondPass, kWordNetFirstPass));

TEST_F(DecoderTest, StopWithTheDiscardFlagGivesNoResultEvenWithPaths) {
  Net n(kWordNetSecondPass, oneWord());
  hookUp(&n.net);
  feed(stream({{kSil, 4}, {kA, 3}, {kB, 3}, {kSil, 5}}));
  ASSERT_EQ(send(kDecoderMsgStop, 0, 1), 1);
  EXPECT_TRUE(candidates_.empty());
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].event, kDecoderEventNoResult);
  EXPECT_EQ(events_[0].arg, 1u);
}

TEST_F(DecoderTest, TokensOutsideAnEndEntrysLastElementGiveNoPath) {
  Net n(kWordNetSecondPass, oneWord(0));  // no end entry at all
  hookUp(&n.net);
  feed(stream({{kSil, 4}, {kA, 3}, {kB, 3}, {kSil, 5}}));
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  EXPECT_TRUE(candidates_.empty());
  EXPECT_EQ(eventsOf(kDecoderEventNoResult).size(), 1u);
}

// The end of speech comes at the (m + 2)-th consecutive frame whose best
// token lies in one end entry; a frame elsewhere restarts the count.
TEST_F(DecoderTest, EndOfSpeechComesAfterTheMinimumTrailingSilence) {
  struct Row {
    uint32_t frames;  // minimum trailing silence
    std::vector<std::pair<uint16_t, int>> runs;
    uint32_t eventFrame;
  };
  const Row rows[] = {
      {0, {{kSil, 4}, {kA, 3}, {kB, 3}, {kSil, 8}}, 11},
      {3, {{kSil, 4}, {kA, 3}, {kB, 3}, {kSil, 8}}, 14},
      {3, {{kSil, 4}, {kA, 3}, {kB, 3}, {kSil, 4}, {kA, 3}, {kB, 3}, {kSil, 8}}, 24},
  };
  for (const Row& row : rows) {
    events_.clear();
    Net n(kWordNetSecondPass, oneWord(2, {1, 2}));
    hookUp(&n.net, 1, row.frames * 10, true);  // 10 ms a frame until the language data says otherwise
    std::vector<uint8_t> x;
    for (auto [state, count] : row.runs) x.insert(x.end(), size_t(count), kMeans[state]);
    feed(x);
    const auto ends = eventsOf(kDecoderEventEndOfSpeech);
    ASSERT_EQ(ends.size(), 1u) << row.eventFrame;
    EXPECT_EQ(ends[0].data, row.eventFrame);
  }
}

// Two start entries whose tokens tie in every frame: the one in the end
// entry is the best, whichever comes first, so the end of speech comes.
TEST_F(DecoderTest, OnATieTheTokenInAnEndEntryIsTheBest) {
  for (bool endFirst : {true, false}) {
    events_.clear();
    const Entry end{3, {{{kSil}}}, {}}, other{1, {{{kSil}}}, {}};
    Net n(kWordNetSecondPass, endFirst ? std::vector<Entry>{end, other} : std::vector<Entry>{other, end});
    hookUp(&n.net, 1, 20, true);
    feed(stream({{kSil, 6}}));
    const auto ends = eventsOf(kDecoderEventEndOfSpeech);
    ASSERT_EQ(ends.size(), 1u) << endFirst;
    // Counting starts in frame 0 only when the end entry is entry 0, the
    // entry remembered at the start.
    EXPECT_EQ(ends[0].data, endFirst ? 2u : 3u);
  }
}

}  // namespace
}  // namespace wntest

namespace wntest {
namespace {

// Two final tokens, one per pronunciation of the end entry: a rejected
// candidate takes its token out of the running and the other one follows.
TEST_F(DecoderTest, ARejectedTokenLeavesTheNextToTheOthers) {
  Net n(kWordNetSecondPass, {{3, {Pron({kSil, kA}), Pron({kSil})}, {}}});
  const Items first{{1, 5}}, second{{4, 5}};  // the last elements of the two pronunciations
  struct Row {
    bool rejectFirst;
    std::vector<Items> paths;
  };
  for (const Row& row : {Row{false, {first, second}}, Row{true, {second}}}) {
    events_.clear();
    candidates_.clear();
    int seen = 0;
    accept_ = [&](const PathItem*) { return !(row.rejectFirst && seen++ == 0); };
    hookUp(&n.net, 5);
    feed(stream({{kSil, 4}, {kA, 1}}));
    ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
    EXPECT_EQ(candidates_, (std::vector<Items>{first, second}));
    std::vector<Items> paths;
    ASSERT_NE(result(), nullptr);
    for (const PathRecord* p = result()->firstPath; p; p = p->next) paths.push_back(itemsOf(p->first));
    EXPECT_EQ(paths, row.paths) << row.rejectFirst;
  }
}

}  // namespace
}  // namespace wntest
