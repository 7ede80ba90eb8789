// The extra-event detector over graphs of one and two chains, with state
// scores set by hand in the scorer's cache after each frame start.
#include <map>

#include "platform/plat_faults.h"
#include "recognizer/engine/extraevent/extraevent.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "tests/recognizer/engine/scorer/scorer_fixture.h"

namespace sctest {
namespace {

constexpr int32_t kCeiling = kExtraEventCeiling;

class ExtraEventTest : public ScorerTest {
 protected:
  void SetUp() override {
    ScorerTest::SetUp();
    // Four states, feature length 1.
    ASSERT_EQ(setUp(model(kScorerKindFullMixture, {{distance(0)}, {distance(0)}, {distance(0)}, {distance(0)}})), 1);
    ScoringInterface s{};
    ASSERT_EQ(send(kScorerMsgInterface, reinterpret_cast<TosArg>(&s)), 1);
    ASSERT_EQ(tell(kExtraEventMsgScoring, &s), 1);
  }
  int tell(uint8_t message, const void* data = nullptr) {
    return asrspill_ExtraEventMessage(detector(), message, reinterpret_cast<TosArg>(data), 0);
  }
  // One frame: the scorer's frame start with this bias, the state scores,
  // then the detector's step through the run loop.
  void frame(uint32_t f, int16_t bias, const std::map<uint16_t, int16_t>& scores) {
    const uint8_t x = 0;
    asrspill_ScoreBatch(scorer(), cache(), &x, 1, bias, f);
    for (auto [state, value] : scores) cache()[state] = value;
    ASSERT_EQ(tos_QueueWrite(owner_.features, &x, 1), 1);
    const uint8_t run[] = {5, 0};
    ASSERT_EQ(tos_Run(&owner_.system, run), 0);
  }
  int32_t best() {
    int32_t v = -1;
    EXPECT_EQ(tell(kExtraEventMsgBestScore, &v), 1);
    return v;
  }
};

TEST_F(ExtraEventTest, OneChainEndingAtTheLastNodeLoopsWithAnEntryCostPerPass) {
  // Node 0 (state 0), then one chain of nodes 1 and 2 (states 1, 2); node 2
  // is the graph's last node. Entry cost 10.
  uint16_t states[] = {0, 1, 2};
  uint16_t bounds[] = {0, 1, 3};
  const ExtraEventGraph g{3, states, bounds, 1, 10, 0};
  ASSERT_EQ(tell(kExtraEventMsgGraph, &g), 1);
  ASSERT_EQ(tell(kExtraEventMsgStart), 1);
  EXPECT_EQ(best(), 0);
  EXPECT_EQ(tell(kExtraEventMsgBestScore), 1);  // no place to write: still 1
  // Per frame: node scores after the step {n0, n1, n2}, best = min(n0, n2).
  // Frame 4 loops back: the last node (14) was below node 0 (16).
  const int32_t expected[] = {4, 8, 12, 14, 15, 16};
  for (uint32_t f = 0; f < 6; ++f) {
    frame(f, 5, {{0, 4}, {1, 1}, {2, 1}});
    EXPECT_EQ(best(), 5 * int32_t(f + 1) + expected[f]) << "frame " << f;
  }
  ASSERT_EQ(tell(kExtraEventMsgStart), 1);  // a restart resets scores and offsets
  EXPECT_EQ(best(), 0);
  frame(0, 5, {{0, 4}, {1, 1}, {2, 1}});
  EXPECT_EQ(best(), 5 + 4);
}

TEST_F(ExtraEventTest, ChainsHandTheirLastScoreToTheGraphsLastNode) {
  // Chains 1 (nodes 1, 2) and 2 (node 3) between node 0 and node 4.
  uint16_t states[] = {0, 1, 2, 3, 0};
  uint16_t bounds[] = {0, 1, 3, 4, 5};
  const ExtraEventGraph g{5, states, bounds, 2, 3, 0};
  ASSERT_EQ(tell(kExtraEventMsgGraph, &g), 1);
  ASSERT_EQ(tell(kExtraEventMsgStart), 1);
  const int32_t expected[] = {6, 10, 11, 12, 13, 14};
  for (uint32_t f = 0; f < 6; ++f) {
    frame(f, 0, {{0, 6}, {1, 1}, {2, 2}, {3, 1}});
    EXPECT_EQ(best(), expected[f]) << "frame " << f;
  }
}

TEST_F(ExtraEventTest, ScoresStayBelowTheCeilingAndUncachedStatesAreScored) {
  uint16_t states[] = {0, 1};
  uint16_t bounds[] = {0, 1, 2};
  const ExtraEventGraph g{2, states, bounds, 1, kCeiling, kCeiling};
  ASSERT_EQ(tell(kExtraEventMsgGraph, &g), 1);
  ASSERT_EQ(tell(kExtraEventMsgStart), 1);
  frame(0, 0, {{0, 1000}, {1, 1000}});
  EXPECT_EQ(best(), kCeiling);
  frame(1, 0, {});  // states 0 and 1 not computed: the scorer scores them (30 each)
  EXPECT_EQ(cache()[0], 30);
  EXPECT_EQ(cache()[1], 30);
  EXPECT_EQ(best(), kCeiling);
}

TEST_F(ExtraEventTest, AScorerSetUpAgainWithoutTheGraphsStatesStopsTheSteps) {
  uint16_t states[] = {0, 3};
  uint16_t bounds[] = {0, 1, 2};
  const ExtraEventGraph g{2, states, bounds, 1, 0, 0};
  ASSERT_EQ(tell(kExtraEventMsgGraph, &g), 1);
  ASSERT_EQ(tell(kExtraEventMsgStart), 1);
  frame(0, 2, {{0, 1}, {3, 1}});
  EXPECT_EQ(best(), 2 + 1);
  ASSERT_EQ(setUp(model(kScorerKindFullMixture, {{distance(0)}, {distance(0)}})), 1);  // two states
  frame(1, 2, {});
  EXPECT_EQ(best(), 2 + 1);  // the frame was not taken
}

TEST_F(ExtraEventTest, GraphsTheStepCannotWalkAreRefused) {
  uint16_t states[] = {0, 1, 2};
  uint16_t beyondStates[] = {0, 4, 2};
  uint16_t bounds[] = {0, 1, 3};
  uint16_t emptyChain[] = {0, 1, 1, 3};
  uint16_t beyondNodes[] = {0, 1, 4};
  const ExtraEventGraph refused[] = {
      {3, beyondStates, bounds, 1, 0, 0},  // state 4: the model has four
      {3, states, emptyChain, 2, 0, 0},    // chain 1 has no node
      {3, states, beyondNodes, 1, 0, 0},   // chain 1 ends beyond the nodes
      {0, states, bounds, 0, 0, 0},        // no nodes
  };
  for (const ExtraEventGraph& g : refused) EXPECT_EQ(tell(kExtraEventMsgGraph, &g), 0);
  EXPECT_EQ(tell(kExtraEventMsgGraph), 0);
  const ExtraEventGraph sound{3, states, bounds, 1, 0, 0};
  EXPECT_EQ(tell(kExtraEventMsgGraph, &sound), 1);
  EXPECT_EQ(tell(kExtraEventMsgStop), 1);
  EXPECT_EQ(tell(4), 0);
}

TEST_F(ExtraEventTest, TheNodeArrayThatCannotBeMadeRecordsErrorOne) {
  uint16_t states[] = {0, 1, 2};
  uint16_t bounds[] = {0, 1, 3};
  const ExtraEventGraph g{3, states, bounds, 1, 0, 0};
  plat::faults::failAllocation(1);
  EXPECT_EQ(tell(kExtraEventMsgGraph, &g), 0);
  plat::faults::reset();
  EXPECT_EQ(owner_.system.outOfMemory, 1);
  EXPECT_EQ(owner_.system.lastError, (5u << 16) | kExtraEventErrorOutOfMemory);
}

TEST_F(ExtraEventTest, TheFeatureInputTakesTheLanguageDatasFeatureSize) {
  TosQueue* q = tos_GetQueue(&owner_.system, kFeatureQueue);
  ASSERT_EQ(q->frameBytes, 1);  // parameter 15 of the fixture's table
  auto m = model(kScorerKindFullMixture, {{distance(0)}});
  m.featureLength = 24;
  ASSERT_TRUE(openData(m));
  EXPECT_EQ(tell(kExtraEventMsgLangData, ld_), 1);
  EXPECT_EQ(detector()->inputs[0].in.frameBytes, 24);
  EXPECT_EQ(q->frameBytes, 24);
  EXPECT_EQ(tell(kExtraEventMsgLangData), 0);
}

}  // namespace
}  // namespace sctest
