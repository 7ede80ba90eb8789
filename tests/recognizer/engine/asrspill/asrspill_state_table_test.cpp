// The recognizer's state table, driven over the recognizer's graph with
// stand-in modules in the places of the scorer, decoders, segmenter and
// extra-event detector: they log their messages, and the stand-in decoders
// post end of speech on a flagged frame and a result when stopped.
#include "recognizer/engine/asrspill/asrspill_state_table.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

using qtest::ActionCall;
using qtest::Delivery;
using qtest::Toy;
using qtest::ToyOwner;

const uint8_t kModules[] = {0, 1, 1, 1, 2, 1, 3, 0, 4, 1, 5, 1, 6, 1, 0xFF, 0};
const uint8_t kQueues[] = {7, 1, 0, 8, 1, 0, 0xFF, 0, 0};
const uint8_t kConnections[] = {8, 2, 7, 2, 8, 4, 7, 4, 8, 6, 7, 6, 7, 5, 7, 0, 8, 0, 7, 3, 8, 3, 0xFF, 0};

constexpr uint8_t kOwner = 0, kMain = 2, kTree = 4, kDecoder6 = 6;

struct Step {
  uint8_t poster;
  uint8_t event;
  int result;
  uint16_t state;  // after the post
  uint8_t action;  // called by it, 0 for none
};

class AsrStateTableTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    for (uint8_t id : {1, 2, 3, 4, 5, 6}) {
      owner.kinds[id] = Toy::Sink;
      owner.inputs[id] = id == 1 ? 0 : id == 5 ? 1 : 2;
    }
    ASSERT_EQ(owner.init(heap, kModules, kQueues, kConnections, nullptr, asrspill_GetStateTables(heap)), 0);
  }
  void TearDown() override {
    EXPECT_EQ(tos_SystemTerm(&owner.system), 0);
    TosTest::TearDown();
  }
  // The main decoder's side of the protocol: end of speech on a frame whose
  // flag is 1, a result (event 9, or 10 when resultEvent says so) on its stop
  // (message 4).
  void standInDecoder() {
    owner.duringStep = [](TosModule* m, void** in) {
      if (m->context.id == kMain && *static_cast<int32_t*>(in[0]) == 1) tos_PostEvent(&m->context, 8, 0, 0);
    };
    owner.duringMessage = [](TosModule* m, uint8_t message, TosArg) {
      if (m->context.id == kMain && message == 4) tos_PostEvent(&m->context, resultEvent, 0, 0);
    };
  }
  static inline uint8_t resultEvent = 9;

  void run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "poster " << int(s.poster) << " event " << int(s.event));
      size_t actions = owner.actions.size();
      const TosContext* from = s.poster ? &tos_GetModule(&owner.system, s.poster)->context : &owner.context;
      EXPECT_EQ(tos_PostEvent(from, s.event, 0, 0), s.result);
      EXPECT_EQ(owner.system.state, s.state);
      if (s.action) {
        ASSERT_GT(owner.actions.size(), actions);
        EXPECT_EQ(owner.actions[actions].action, s.action);
        EXPECT_EQ(owner.actions[actions].poster, s.poster);
      } else {
        EXPECT_EQ(owner.actions.size(), actions);
      }
    }
  }
  // Features and flags of one frame, then the main decoder's frame list.
  void frame(int32_t flag, const uint8_t* modules) {
    owner.write(100, 0);
    owner.write(flag, 1);
    EXPECT_EQ(tos_Run(&owner.system, modules), 0);
  }
  void toReady() {
    run({{kOwner, 42, 0, 0, 0}, {kOwner, 73, 0, 0, 0}, {kOwner, 74, 0, 0, 0}, {kOwner, 37, 0, 1, 0},
         {kOwner, 85, 0, 1, 0}, {kOwner, 86, 0, 1, 0}, {kOwner, 36, 0, 2, 0}});
  }
  ToyOwner owner;
};

TEST_F(AsrStateTableTest, AttachingDataResumesAndFeedsTheModules) {
  run({{kOwner, 37, 0, 1, 0}});
  // The segmenter (3) is not created: its messages count as delivered.
  const std::vector<Delivery> expected = {{2, 251, 0}, {4, 251, 0}, {6, 251, 0}, {5, 251, 0}, {1, 251, 0},
                                          {1, 5, 0},   {2, 34, 0},  {4, 34, 0},  {6, 34, 0},  {5, 7, 0}};
  EXPECT_EQ(owner.deliveries, expected);
  run({{kOwner, 95, 0, 0, 0}});
  EXPECT_EQ(owner.deliveries.back(), (Delivery{1, 6, 0}));
}

TEST_F(AsrStateTableTest, SinglePassStartFramesEndOfSpeechAndResult) {
  standInDecoder();
  toReady();
  owner.deliveries.clear();
  run({{kOwner, 1, 0, 3, 0}, {kOwner, 2, 0, 4, 0}});
  EXPECT_EQ(owner.deliveries, (std::vector<Delivery>{{2, 3, 0}, {4, 3, 0}, {6, 3, 0}, {5, 2, 0}}));
  const uint8_t mainList[] = {2, 5, 0};
  frame(0, mainList);
  frame(0, mainList);
  EXPECT_EQ(owner.system.state, 4);
  owner.deliveries.clear();
  frame(1, mainList);  // the decoder declares the end of speech, and its stop yields a result
  EXPECT_EQ(owner.system.state, 5);
  // Messages come before the transition's action: the result posted while the
  // decoder stops is handled first.
  EXPECT_EQ(owner.actions, (std::vector<ActionCall>{{3, kMain, 9, 0, 0}, {1, kMain, 8, 0, 0}}));
  EXPECT_EQ(owner.deliveries, (std::vector<Delivery>{{2, 4, 0}, {4, 4, 0}, {6, 4, 0}, {5, 3, 0}}));
  run({{kOwner, 2, 0, 6, 0}, {kOwner, 8, 5, 6, 0}, {kMain, 9, 0, 2, 2}});
}

TEST_F(AsrStateTableTest, EndOfInputBeforeSpeechAndNoResult) {
  standInDecoder();
  resultEvent = 10;
  toReady();
  run({{kOwner, 1, 0, 3, 0}});
  // The stop finds nothing: the decoder's answer takes the machine back to ready.
  EXPECT_EQ(tos_PostEvent(&owner.context, 3, 0, 0), 0);
  EXPECT_EQ(owner.system.state, 2);
  EXPECT_EQ(owner.actions, (std::vector<ActionCall>{{6, kMain, 10, 0, 0}}));
  resultEvent = 9;
}

TEST_F(AsrStateTableTest, TreeDecoderPath) {
  toReady();
  run({{kOwner, 8, 0, 11, 0}, {kOwner, 2, 0, 12, 0}, {kMain, 8, 5, 12, 0}, {kTree, 8, 0, 13, 1},
       {kTree, 13, 0, 13, 5}, {kTree, 9, 0, 13, 3}, {kOwner, 2, 0, 14, 0},
       // The result state is the main decoder's, whatever made the first pass.
       {kTree, 9, 5, 14, 0}, {kOwner, 31, 0, 14, 0}, {kMain, 13, 0, 14, 4}, {kMain, 9, 0, 2, 2}});
}

TEST_F(AsrStateTableTest, TwoPassPath) {
  toReady();
  run({{kOwner, 6, 0, 7, 0}, {kOwner, 3, 0, 9, 0}, {kMain, 9, 0, 9, 3}, {kOwner, 2, 0, 10, 0},
       {kOwner, 99, 0, 10, 0}, {kOwner, 113, 0, 10, 0}, {kMain, 9, 0, 10, 7}, {kMain, 10, 0, 10, 8},
       {kOwner, 7, 0, 2, 0}});
}

TEST_F(AsrStateTableTest, Decoder6Path) {
  toReady();
  run({{kOwner, 9, 0, 21, 0}, {kOwner, 2, 0, 22, 0}, {kDecoder6, 8, 0, 23, 1}, {kDecoder6, 13, 0, 23, 16},
       {kOwner, 2, 0, 24, 0}, {kDecoder6, 10, 5, 24, 0}, {kMain, 10, 0, 2, 6}});
}

TEST_F(AsrStateTableTest, AFailedFrameStepKeepsItsOwnErrorRecorded) {
  toReady();
  run({{kOwner, 1, 0, 3, 0}, {kOwner, 2, 0, 4, 0}});
  const TosContext* decoder = &tos_GetModule(&owner.system, kMain)->context;
  tos_SetError(decoder, 113);
  EXPECT_EQ(tos_PostEvent(decoder, 11, 0, 0), 5);  // no state lists it
  EXPECT_EQ(owner.system.lastError, 0x00020071u);
}

TEST_F(AsrStateTableTest, ModuleFiveIsCreatedAndDestroyedByEvents) {
  toReady();
  run({{kOwner, 101, 0, 2, 0}});
  EXPECT_EQ(tos_GetModule(&owner.system, 5), nullptr);
  EXPECT_EQ(tos_GetQueue(&owner.system, 7)->cursors[2].mode, kTosDetached);  // module 5's slot
  run({{kOwner, 100, 0, 2, 0}});
  ASSERT_NE(tos_GetModule(&owner.system, 5), nullptr);
  EXPECT_EQ(tos_GetQueue(&owner.system, 7)->cursors[2].mode, kTosWaiting);
}

// Configuration events are accepted, without a change of state, exactly in
// their states; everywhere else they are missing transitions.
TEST_F(AsrStateTableTest, ConfigurationEventsAreAcceptedExactlyInTheirStates) {
  const std::vector<std::pair<uint8_t, std::set<uint16_t>>> accepted = {
      {15, {15}},
      {16, {1, 20}},
      {17, {0, 1, 2, 4, 6, 8, 10, 12, 14, 20, 22, 24}},
      {21, {1, 2, 20}},
      {25, {2}},
      {26, {2, 3, 4, 7, 8, 11, 12, 21, 22}},
      {31, {6, 10, 14, 24}},
      {32, {6, 10, 14, 24}},
      {34, {1, 20}},
      {35, {1, 20}},
      {38, {1, 2, 20}},
      {39, {1, 2, 18, 20}},
      {41, {0, 1, 2, 20}},
      {42, {0}},
      {73, {0}},
      {74, {0, 1, 2, 6, 10, 14, 20, 24}},
      {83, {0, 1, 2, 20}},
      {84, {0, 1, 2, 6, 10, 14, 20, 24}},
      {85, {1, 2, 15, 20}},
      {86, {1, 2, 15, 20}},
      {87, {1, 2, 6, 14, 20, 24}},
      {88, {15}},
      {90, {1, 2, 6, 14, 20, 24}},
      {91, {1, 2, 6, 14, 20, 24}},
      {96, {15}},
      {97, {1, 2, 20}},
      {98, {1, 2, 20}},
      {99, {2, 10}},
      {100, {0, 2}},
      {101, {0, 2}},
      {102, {2}},
      {103, {2}},
      {112, {1, 2, 20}},
      {113, {10}},
      {114, {1, 2, 20}},
      {115, {1, 2, 20}},
      {116, {1, 2, 20}},
  };
  for (const auto& [event, states] : accepted) {
    for (uint16_t state = 0; state < kAsrStateCount; ++state) {
      owner.system.state = state;
      tos_GetError(&owner.context);
      EXPECT_EQ(tos_PostEvent(&owner.context, event, 0, 0), states.count(state) ? 0 : 5)
          << "event " << int(event) << " in state " << state;
      EXPECT_EQ(owner.system.state, state);
    }
  }
  EXPECT_TRUE(owner.actions.empty());
  EXPECT_TRUE(owner.stateChanges.empty());
}

// The message list of every configuration event, the same wherever the
// event is accepted.
TEST(AsrStateTableData, ConfigurationEventsCarryTheirMessages) {
  using Pairs = std::vector<std::pair<uint8_t, uint8_t>>;
  const std::vector<std::pair<uint8_t, Pairs>> expected = {
      {15, {{3, 5}}},
      {16, {{3, 255}, {1, 9}}},
      {17, {{2, 38}, {4, 38}, {6, 38}}},
      {21, {{2, 37}, {4, 37}, {6, 37}}},
      {25, {{2, 28}, {6, 28}}},
      {26, {{2, 29}}},
      {31, {{2, 3}, {5, 252}}},
      {32, {{5, 251}, {2, 4}}},
      {34, {}},
      {35, {}},
      {38, {{1, 251}, {1, 1}}},
      {39, {{1, 251}, {1, 2}}},
      {41, {{2, 39}, {4, 39}, {6, 39}}},
      {42, {}},
      {73, {{1, 251}, {1, 3}}},
      {74, {{2, 27}}},
      {83, {{1, 251}, {1, 4}}},
      {84, {{2, 26}, {4, 26}, {6, 26}}},
      {85, {{1, 251}, {1, 7}}},
      {86, {{2, 36}, {4, 36}, {6, 36}, {5, 6}, {3, 9}}},
      {87, {{2, 251}, {3, 252}, {1, 251}, {4, 252}, {6, 252}}},
      {88, {{2, 252}, {3, 251}, {1, 251}, {4, 252}, {6, 252}, {3, 8}}},
      {90, {{4, 251}, {6, 252}, {2, 252}, {3, 252}, {1, 252}}},
      {91, {{6, 251}, {4, 252}, {2, 252}, {3, 252}, {1, 252}}},
      {96, {}},
      {97, {{4, 255}}},
      {98, {{4, 248}, {4, 34}}},
      {99, {{5, 1}}},
      {100, {{5, 248}}},
      {101, {{5, 255}}},
      {102, {{5, 8}}},
      {103, {{5, 255}}},
      {112, {{1, 12}}},
      {113, {{1, 13}}},
      {114, {{6, 255}}},
      {115, {{6, 248}, {6, 34}}},
      {116, {{6, 30}}},
  };
  const TosTableSet& set = asrspill_GetStateTables(nullptr)->sets[0];
  for (const auto& [event, pairs] : expected) {
    int seen = 0;
    for (uint16_t state = 0; state < set.stateCount; ++state) {
      const TosStateEntry* owner = set.states[state];  // the owner's entry comes first
      if (!owner->transitions || owner->poster != 0) continue;
      for (const TosTransition* const* t = owner->transitions; *t; ++t) {
        if ((*t)->event != event) continue;
        Pairs listed;
        for (const TosMessagePair* m = (*t)->messages; m->message; ++m) listed.emplace_back(m->target, m->message);
        EXPECT_EQ(listed, pairs) << "event " << int(event) << " in state " << state;
        EXPECT_EQ((*t)->run, 0);
        ++seen;
        break;
      }
    }
    EXPECT_GT(seen, 0) << "event " << int(event);
  }
}

}  // namespace
