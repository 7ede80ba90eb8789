// The front end's graph tables, parameter set and state table, driven with
// stand-in modules in the places of the eighteen module types.
#include "recognizer/frontend/graph/fe_graph.h"

#include <gtest/gtest.h>

#include <map>

#include "recognizer/frontend/graph/fe_state_table.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

using qtest::ActionCall;
using qtest::Delivery;
using qtest::Toy;

// The rate is a code, not a frequency in hertz: 16 is accepted while 16000 is refused like the
// rest.
TEST(FeParamSet, OnlyRate16HasASet) {
  const TosParamRow* primary = nullptr;
  const TosPtrParamRow* secondary = nullptr;
  for (uint32_t rate : {0u, 8u, 11u, 22u, 32u, 16000u})
    EXPECT_EQ(fe_GetParamSet(rate, &primary, &secondary), 0x85f02100u) << rate;
  // The refused calls must leave the caller's pointer as it was; it still holds the null set
  // above.
  EXPECT_EQ(primary, nullptr);
  ASSERT_EQ(fe_GetParamSet(16, &primary, &secondary), 0u);

  std::map<uint8_t, int> perModule;
  size_t rows = 0;
  for (const TosParamRow* r = primary; r->module != kTosEndOfTable; ++r, ++rows) {
    // The first row has no predecessor, so r[-1] may be read only from the second row on. Equal
    // neighbours pass: a module's rows stand together, in ascending module order.
    if (rows) {
      EXPECT_GE(r->module, r[-1].module) << rows;
    }
    ++perModule[r->module];
  }
  EXPECT_EQ(rows, 102u);
  EXPECT_EQ(perModule.begin()->first, 1);
  EXPECT_EQ(perModule.rbegin()->first, 18);
  EXPECT_EQ(perModule[3], 12);
  EXPECT_EQ(perModule[5], 22);

  // Lookups through the framework with the module's own id.
  TosSystem system{};
  system.params = primary;
  // The cache ids start at the end marker, which no row before the end carries, rather than at the
  // zero that TosSystem{} leaves.
  system.paramCacheId = kTosEndOfTable;
  system.ptrParams = secondary;
  system.ptrParamCacheId = kTosEndOfTable;
  const struct {
    uint8_t module;
    uint16_t id;
    int32_t value;
  } values[] = {{1, 4, 80000},  {2, 2, 400},   {3, 7, 895903334}, {3, 13, 646160750}, {4, 2, 34},
                {5, 50, 4},     {5, 25, 34},   {8, 6, 30},        {14, 2, 0},         {18, 103, 39},
                {1, 5, 12345},  {6, 99, -1}};  // the last two absent: the default
  for (const auto& v : values) {
    const TosContext c{&system, v.module};
    // A row that exists is asked for with 777, which is none of the expected values, so a failed
    // lookup can't pass by returning its default. For an absent row the default is the expected
    // value itself: module 1, id 5 is asked for with 12345 and must give 12345 back.
    const int32_t fallback = v.value == 12345 || v.value == -1 ? v.value : 777;
    EXPECT_EQ(tos_GetParam(&c, v.id, fallback), v.value) << int(v.module) << " " << v.id;
  }
  size_t pointers = 0;
  for (const TosPtrParamRow* r = secondary; r->module != kTosEndOfTable; ++r, ++pointers) {
    if (pointers) {
      EXPECT_GE(r->module, r[-1].module) << pointers;
    }
    EXPECT_NE(r->value, nullptr) << pointers;
  }
  EXPECT_EQ(pointers, 28u);
  const TosContext filterbank{&system, kFeFilterbank};
  // The ids run from 5 to 23 without 9, 14 and 19. With a null default, a non-null answer shows
  // that the row was found.
  for (uint16_t id : {5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18, 20, 21, 22, 23})
    EXPECT_NE(tos_GetParamPtr(&filterbank, id, nullptr), nullptr) << id;
  const struct {
    uint8_t module;
    uint16_t id;
  } tables[] = {{1, 3}, {2, 4}, {3, 9}, {5, 15}, {5, 16}, {5, 18}, {5, 19}, {8, 3}, {8, 16}, {9, 4}, {16, 13}, {17, 4}};
  for (const auto& t : tables) {
    const TosContext c{&system, t.module};
    EXPECT_NE(tos_GetParamPtr(&c, t.id, nullptr), nullptr) << int(t.module) << " " << t.id;
  }
  const TosContext endPointer{&system, kFeEndPointer};
  const auto* block = static_cast<const int32_t*>(tos_GetParamPtr(&endPointer, 3, nullptr));
  // The block is compared by position as seven int32_t values, so two values changing places fails
  // here too.
  EXPECT_EQ(std::vector<int32_t>(block, block + 7), (std::vector<int32_t>{0, 0, 700, 50, 60, -6000, 150}));
  // Released last, because the system and the block above still point into the set.
  fe_ReleaseParamSet(16);
}

TEST(FeModuleFactory, RefusesIdsOutsideTheTypes) {
  TosSystem system{};
  // 0 and 19 are the nearest ids on either side of the valid range, 1 to 18.
  for (uint8_t id : {0, 19, 38, 255}) EXPECT_EQ(fe_ModuleFactory(&system, id, 0), nullptr) << int(id);
}

// The whole graph with stand-ins: port counts from the tables, sinks where a
// module writes no queue.
class FeGraphTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    // The arrays are indexed directly by id, hence the extra entry for the unused 0. Ids above the
    // module types keep these defaults: a Scale with one input and one output.
    owner.kinds.resize(kFeQueueFeatures + 1, Toy::Scale);
    owner.inputs.resize(kFeQueueFeatures + 1, 1);
    owner.outputs.resize(kFeQueueFeatures + 1, 1);
    for (uint8_t id = 1; id <= kFeModuleTypes; ++id) {
      owner.inputs[id] = count(fe_ConnectionTable, 2, 1, id);
      owner.outputs[id] = count(fe_QueueTable, 3, 2, id);
      owner.kinds[id] = owner.outputs[id] ? Toy::Scale : Toy::Sink;
    }
    // The kinds and port counts are filled in before this call, which sets up the system from the
    // same tables.
    ASSERT_EQ(owner.init(heap, fe_ModuleTable, fe_QueueTable, fe_ConnectionTable, nullptr, fe_GetStateTables(heap)),
              0);
  }
  void TearDown() override {
    // The system was built on the base fixture's heap, so it has to be terminated before that
    // fixture is torn down.
    EXPECT_EQ(tos_SystemTerm(&owner.system), 0);
    TosTest::TearDown();
  }
  static uint8_t count(const uint8_t* table, int width, int column, uint8_t id) {
    uint8_t n = 0;
    // Rows are width bytes long and a first byte of 0xFF ends the table. With width 3 and column 2
    // the bytes compared are 2, 5, 8 and so on.
    for (; table[0] != 0xFF; table += width) n += table[column] == id;
    return n;
  }
  // The poster becomes the module id of the context. The tests use 0, which is no module type, for
  // events that come from outside the modules.
  int post(uint8_t poster, uint8_t event, TosArg data = 0, TosArg arg = 0) {
    const TosContext c{&owner.system, poster};
    return tos_PostEvent(&c, event, data, arg);
  }
  // Callers note the size of owner.deliveries before posting, so that only what the post caused is
  // compared.
  std::vector<Delivery> deliveriesAfter(size_t from) const {
    return {owner.deliveries.begin() + from, owner.deliveries.end()};
  }
  qtest::ToyOwner owner;
};

TEST_F(FeGraphTest, OptionalModulesComeOnlyOnDemand) {
  for (uint8_t id : {15, 16, 17}) EXPECT_EQ(tos_GetModule(&owner.system, id), nullptr) << int(id);
  for (uint8_t id : {35, 36, 37}) EXPECT_EQ(tos_GetQueue(&owner.system, id), nullptr) << int(id);
  for (uint8_t id : {1, 5, 8, 14, 18}) EXPECT_NE(tos_GetModule(&owner.system, id), nullptr) << int(id);
  // Messages to them are skipped while they are absent.
  const size_t before = owner.deliveries.size();
  // The post succeeds although module 15 is absent; a skipped receiver is not an error.
  EXPECT_EQ(post(0, kFeEventRestoreState), 0);
  for (const Delivery& d : deliveriesAfter(before)) EXPECT_NE(d.module, 15);

  EXPECT_EQ(post(0, kFeEventCreateOptional), 0);
  for (uint8_t id : {15, 16, 17}) EXPECT_NE(tos_GetModule(&owner.system, id), nullptr) << int(id);
  for (uint8_t id : {35, 36, 37}) EXPECT_NE(tos_GetQueue(&owner.system, id), nullptr) << int(id);
}

TEST_F(FeGraphTest, AnUtteranceWalksTheStates) {
  // Each step starts from the state the one before it left, so a row can't be moved or removed
  // alone. Speech begin shows the three outcomes: refused without data, accepted without effect
  // while ready, and a move to speech with an action while listening. A refused event leaves the
  // state unchanged, and action 0 means that none may run.
  const struct {
    uint8_t poster, event;
    int result;
    uint16_t state;
    uint8_t action;
  } steps[] = {
      {0, kFeEventStart, kTosErrorNoTransition, kFeStateNoData, 0},  // no language data yet
      {8, kFeEventSpeechBegin, kTosErrorNoTransition, kFeStateNoData, 0},
      {1, kFeEventSignal, 0, kFeStateNoData, kFeActionSignalEvent},
      {0, kFeEventDataAttached, 0, kFeStateReady, 0},
      {0, kFeEventDataAttached, 0, kFeStateReady, 0},
      {8, kFeEventSpeechBegin, 0, kFeStateReady, 0},  // ignored while ready
      {0, kFeEventStart, 0, kFeStateListening, 0},
      {0, kFeEventSetLevelBlock, kTosErrorNoTransition, kFeStateListening, 0},  // blocks only while ready
      {8, kFeEventOnset, 0, kFeStateListening, kFeActionOnset},
      {8, kFeEventSpeechBegin, 0, kFeStateSpeech, kFeActionSpeechBegin},
      {6, kFeEventSignal, 0, kFeStateSpeech, kFeActionLevelEvent},
      {5, kFeEventNoiseSignal, 0, kFeStateSpeech, kFeActionSignalEvent},
      {8, kFeEventEndForConsumer, 0, kFeStateSpeech, kFeActionEndNotice},
      {8, kFeEventSpeechEnd, 0, kFeStateReady, kFeActionSpeechEnd},
      {0, kFeEventStart, 0, kFeStateListening, 0},
      {0, kFeEventStartInSpeech, 0, kFeStateSpeech, 0},
      {0, kFeEventFlush, 0, kFeStateReady, 0},
      {0, kFeEventDataReleased, 0, kFeStateNoData, 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    const size_t actions = owner.actions.size();
    // Data and argument differ, 7 and 9, so an action that received them swapped would be noticed.
    EXPECT_EQ(post(s.poster, s.event, 7, 9), s.result) << i;
    EXPECT_EQ(owner.system.state, s.state) << i;
    if (s.action) {
      // This has to stop the test on failure, since back() on an empty list is undefined.
      ASSERT_EQ(owner.actions.size(), actions + 1) << i;
      EXPECT_EQ(owner.actions.back(), (ActionCall{s.action, s.poster, s.event, 7, 9})) << i;
    } else {
      EXPECT_EQ(owner.actions.size(), actions) << i;
    }
  }
}

TEST_F(FeGraphTest, StartAndFlushDeliverInOrder) {
  // The optional modules must exist for 15, 16 and 17 to appear in the lists below, and data must
  // be attached before a start is accepted. Both posts come before the mark is taken, so their own
  // deliveries don't count.
  ASSERT_EQ(post(0, kFeEventCreateOptional), 0);
  ASSERT_EQ(post(0, kFeEventDataAttached), 0);
  size_t from = owner.deliveries.size();
  ASSERT_EQ(post(0, kFeEventStart, 5), 0);
  // Each entry is the module, the message and the posted data, here 5. The order is part of the
  // check and doesn't follow the ids: 10 comes before 6.
  const std::vector<Delivery> start = {{1, 5, 5},   {2, 1, 5},  {3, 2, 5},  {10, 106, 5}, {6, 6, 5},  {11, 1, 5},
                                       {5, 3, 5},   {8, 100, 5}, {12, 3, 5}, {15, 5, 5},   {16, 3, 5}, {17, 2, 5}};
  EXPECT_EQ(deliveriesAfter(from), start);
  from = owner.deliveries.size();
  ASSERT_EQ(post(0, kFeEventFlush), 0);
  // Flush is posted without data, so each entry ends in 0. Module 3 comes last, after 17.
  const std::vector<Delivery> flush = {{2, 2, 0}, {5, 4, 0}, {11, 2, 0}, {17, 3, 0}, {3, 3, 0}};
  EXPECT_EQ(deliveriesAfter(from), flush);
  // The warp estimator's choice reaches the filterbank.
  from = owner.deliveries.size();
  ASSERT_EQ(post(kFeWarpEstimator, kFeEventWarpChosen, 2), 0);
  // The list is compared whole: module 4 gets message 101 with the choice, 2, and no other module
  // gets anything.
  EXPECT_EQ(deliveriesAfter(from), (std::vector<Delivery>{{4, 101, 2}}));
}

}  // namespace
