// Event posting and message delivery over a toy state table.
#include <gtest/gtest.h>

#include "platform/plat_faults.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

using qtest::ActionCall;
using qtest::Delivery;
using qtest::Toy;
using qtest::ToyOwner;

using qtest::kConnections;
using qtest::kModules;
using qtest::kQueues;

// State 0: the owner starts (1, to state 1, action 3), stays (2), names its
// own state (3) or steps on (4); module 1 posts 5 (to state 2, running the
// graph after each message). State 1: suspend (6), message (7) and resume
// (8) module 2, two messages of which the first fails (9), create the sink
// (10). State 2: back to 0 (11). Module 1 also posts 12 in state 0, which
// destroys it before the action (6) runs.
constexpr TosMessagePair kStartMsgs[] = {{1, 20}, {2, 21}, {0, 0}};
constexpr TosMessagePair kFromModuleMsgs[] = {{2, 22}, {0, 0}};
constexpr TosMessagePair kSuspendMsgs[] = {{2, kTosMsgSuspend}, {0, 0}};
constexpr TosMessagePair kPlainMsgs[] = {{2, 30}, {0, 0}};
constexpr TosMessagePair kResumeMsgs[] = {{2, kTosMsgResume}, {0, 0}};
constexpr TosMessagePair kFailingMsgs[] = {{1, 40}, {2, 41}, {0, 0}};
constexpr TosMessagePair kCreateMsgs[] = {{3, kTosMsgExists}, {0, 0}};
constexpr TosMessagePair kNone[] = {{0, 0}};
constexpr TosMessagePair kDestroyPosterMsgs[] = {{1, kTosMsgDestroy}, {0, 0}};
constexpr TosTransition kStart = {1, 0, 1, 3, kStartMsgs};
constexpr TosTransition kStay = {2, 0, kTosStay, 0, kNone};
constexpr TosTransition kSame = {3, 0, 0, 0, kNone};
constexpr TosTransition kStep = {4, 0, kTosNextState, 0, kNone};
constexpr TosTransition kFromModule = {5, 1, 2, 0, kFromModuleMsgs};
constexpr TosTransition kLaterStart = {1, 0, 2, 0, kNone};  // never used: the first match wins
constexpr TosTransition kSuspend = {6, 0, kTosStay, 0, kSuspendMsgs};
constexpr TosTransition kPlain = {7, 0, kTosStay, 0, kPlainMsgs};
constexpr TosTransition kResume = {8, 0, kTosStay, 0, kResumeMsgs};
constexpr TosTransition kFailing = {9, 0, kTosStay, 5, kFailingMsgs};
constexpr TosTransition kCreate = {10, 0, kTosStay, 0, kCreateMsgs};
constexpr TosTransition kBack = {11, 0, 0, 0, kNone};
constexpr TosTransition kDestroyPoster = {12, 0, kTosStay, 6, kDestroyPosterMsgs};
constexpr const TosTransition* kOwner0[] = {&kStart, &kStay, &kSame, &kStep, &kLaterStart, nullptr};
constexpr const TosTransition* kModule0[] = {&kFromModule, &kDestroyPoster, nullptr};
constexpr const TosTransition* kOwner1[] = {&kSuspend, &kPlain, &kResume, &kFailing, &kCreate, nullptr};
constexpr const TosTransition* kOwner2[] = {&kBack, nullptr};
constexpr TosStateEntry kState0[] = {{0, kOwner0}, {1, kModule0}, {0, nullptr}};
constexpr TosStateEntry kState1[] = {{0, kOwner1}, {0, nullptr}};
constexpr TosStateEntry kState2[] = {{0, kOwner2}, {0, nullptr}};
constexpr const TosStateEntry* kStates[] = {kState0, kState1, kState2};
constexpr TosTableSet kSet{3, kStates};
constexpr TosStateTables kRoot{1, &kSet};

class TosEventTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    owner.kinds[2] = Toy::Sum;
    owner.inputs[2] = 2;
    owner.kinds[3] = Toy::Sink;
    ASSERT_EQ(owner.init(heap, kModules, kQueues, kConnections, nullptr, &kRoot), 0);
  }
  void TearDown() override {
    tos_SystemTerm(&owner.system);
    TosTest::TearDown();
  }
  int post(uint8_t event, TosArg data = 0, TosArg arg = 0) { return tos_PostEvent(&owner.context, event, data, arg); }
  ToyOwner owner;
};

TEST_F(TosEventTest, ATransitionChangesStateDeliversItsMessagesAndCallsItsAction) {
  int payload = 0;
  const TosArg data = reinterpret_cast<TosArg>(&payload);  // pointers travel whole
  EXPECT_EQ(post(1, data, 77), 0);
  EXPECT_EQ(owner.system.state, 1);
  EXPECT_EQ(owner.stateChanges, std::vector<uint16_t>{1});
  EXPECT_EQ(owner.deliveries, (std::vector<Delivery>{{1, 20, data}, {2, 21, data}}));
  EXPECT_EQ(owner.actions, (std::vector<ActionCall>{{3, 0, 1, data, 77}}));
}

TEST_F(TosEventTest, StayingOrNamingTheCurrentStateCallsNoStateChange) {
  EXPECT_EQ(post(2), 0);
  EXPECT_EQ(post(3), 0);
  EXPECT_TRUE(owner.stateChanges.empty());
  EXPECT_EQ(post(4), 0);  // current plus one
  EXPECT_EQ(owner.system.state, 1);
  EXPECT_EQ(owner.stateChanges, std::vector<uint16_t>{1});
}

TEST_F(TosEventTest, AnEventListedOnlyForAnotherPosterIsAMissingTransition) {
  EXPECT_EQ(post(5), 5);  // only module 1 posts 5 here
  EXPECT_EQ(owner.system.lastError, 5u);
  TosContext scale = tos_GetModule(&owner.system, 1)->context;
  tos_GetError(&scale);
  EXPECT_EQ(tos_PostEvent(&scale, 1, 0, 0), 5);
  EXPECT_EQ(owner.system.lastError, 0x00010005u);
  EXPECT_EQ(post(99), 5);
  EXPECT_EQ(owner.system.state, 0);
  owner.system.state = 7;  // beyond the table set: nothing is listed
  EXPECT_EQ(post(1), 5);
}

TEST_F(TosEventTest, ARefusingStateChangeStopsTheTransition) {
  owner.stopAtState = 1;
  EXPECT_EQ(post(1), 1);
  EXPECT_EQ(owner.system.state, 1);  // the state stays changed
  EXPECT_TRUE(owner.deliveries.empty());
  EXPECT_TRUE(owner.actions.empty());
}

TEST_F(TosEventTest, ASuspendedModuleDropsMessagesUntilItIsResumed) {
  post(1);
  owner.deliveries.clear();
  TosModule* sum = tos_GetModule(&owner.system, 2);
  EXPECT_EQ(post(6), 0);
  EXPECT_EQ(sum->active, 0);
  EXPECT_EQ(tos_GetQueue(&owner.system, 4)->cursors[0].mode, kTosDetached);  // its inputs let go
  EXPECT_EQ(post(7), 0);  // dropped, and counted as delivered
  EXPECT_EQ(owner.deliveries, (std::vector<Delivery>{{2, kTosMsgSuspend, 0}}));
  // So is a second suspend; a suspended module neither runs nor reads.
  EXPECT_EQ(post(6), 0);
  owner.write(5);
  tos_Run(&owner.system, nullptr);
  EXPECT_EQ(owner.readOwner(), -1);
  EXPECT_EQ(post(8), 0);
  EXPECT_EQ(sum->active, 1);
  EXPECT_EQ(post(7), 0);
  EXPECT_EQ(owner.deliveries.back(), (Delivery{2, 30, 0}));
  owner.write(6);
  tos_Run(&owner.system, nullptr);
  EXPECT_EQ(owner.readOwner(), 18);
}

TEST_F(TosEventTest, StopAndReattachTheInputsOfAModule) {
  TosSystem* s = &owner.system;
  TosQueue* q4 = tos_GetQueue(s, 4);
  TosQueue* q5 = tos_GetQueue(s, 5);
  const TosMessagePair stop{2, kTosMsgStopInputs}, reattach{2, kTosMsgReattachInputs};
  EXPECT_EQ(tos_SendMessage(s, &stop, 0, 0), 1);
  EXPECT_EQ(q4->cursors[0].mode, kTosStopped);
  EXPECT_EQ(q5->cursors[0].mode, kTosStopped);
  EXPECT_EQ(q5->state, kTosQueueClosed);  // its only reader stopped
  EXPECT_EQ(tos_SendMessage(s, &reattach, 0, 0), 1);
  EXPECT_EQ(q4->cursors[0].mode, kTosWaiting);
  EXPECT_EQ(q5->state, kTosQueueOpen);
  owner.write(2);
  tos_Run(s, nullptr);
  EXPECT_EQ(owner.readOwner(), 6);
  // Neither command reaches a suspended module's queues.
  const TosMessagePair suspend{2, kTosMsgSuspend};
  tos_SendMessage(s, &suspend, 0, 0);
  EXPECT_EQ(q5->cursors[0].mode, kTosDetached);
  EXPECT_EQ(tos_SendMessage(s, &reattach, 0, 0), 1);  // dropped as delivered
  EXPECT_EQ(q5->cursors[0].mode, kTosDetached);
}

TEST_F(TosEventTest, AFailedMessageStillLetsTheOthersAndTheActionRun) {
  post(1);
  owner.failingMessage = 40;
  owner.deliveries.clear();
  EXPECT_EQ(post(9), 1);
  EXPECT_EQ(owner.deliveries, (std::vector<Delivery>{{1, 40, 0}, {2, 41, 0}}));
  EXPECT_EQ(owner.actions.back().action, 5);
}

TEST_F(TosEventTest, MessageExistsFromATransitionCreatesTheModule) {
  post(1);
  EXPECT_EQ(post(10), 0);
  ASSERT_NE(tos_GetModule(&owner.system, 3), nullptr);
  owner.write(1);
  tos_Run(&owner.system, nullptr);
  EXPECT_EQ(owner.sunk, std::vector<int32_t>{3});
}

// The poster's context lies inside the module that the transition destroys:
// the action still learns who posted.
TEST_F(TosEventTest, AnEventWhoseMessageDestroysThePosterStillNamesItToTheAction) {
  TosModule* scale = tos_GetModule(&owner.system, 1);
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(tos_PostEvent(&scale->context, 12, 0, 0), 0);
  EXPECT_EQ(tos_GetModule(&owner.system, 1), nullptr);
  EXPECT_EQ(owner.actions, (std::vector<ActionCall>{{6, 1, 12, 0, 0}}));
}

TEST_F(TosEventTest, OutOfMemoryEndsThePostWithOne) {
  post(1);
  owner.duringMessage = [](TosModule* m, uint8_t, TosArg) { m->context.system->outOfMemory = 1; };
  owner.deliveries.clear();
  EXPECT_EQ(post(9), 1);
  EXPECT_EQ(owner.deliveries.size(), 1u);  // stopped after the first
  EXPECT_EQ(owner.actions.size(), 1u);     // only the start's
}

// A module posts an event from inside its step; the transition runs the whole
// graph, which steps the same module again before its own step is over.
TEST_F(TosEventTest, AnEventPostedInsideAStepLeavesTheStepsInputsIntact) {
  static int posted;
  posted = 0;
  owner.duringStep = [](TosModule* m, void** in) {
    if (m->context.id != 1 || posted++) return;
    void* mine = in[0];
    EXPECT_EQ(tos_PostEvent(&m->context, 5, reinterpret_cast<TosArg>(mine), 0), 0);
    EXPECT_EQ(in[0], mine);
  };
  owner.write(7);
  EXPECT_EQ(tos_Run(&owner.system, nullptr), 0);
  EXPECT_EQ(owner.system.state, 2);
  EXPECT_EQ(owner.deliveries.size(), 1u);
  EXPECT_EQ(owner.deliveries[0].message, 22);
  EXPECT_EQ(owner.readOwner(), 21);
  EXPECT_EQ(owner.readOwner(), -1);
}

// Two modules read the owner's queue of heap-sized frames. The first posts an
// event in its second step, whose run lets the second module catch up and
// read every frame; the frame in the first step's hands must outlive that.
TEST_F(TosEventTest, AFrameInTheHandsOfAStepSurvivesTheRunOfItsEvent) {
  static constexpr uint8_t kTwoReaders[] = {0, 1, 1, 1, 2, 1, 0xFF, 0};
  static constexpr uint8_t kOwnQueues[] = {3, 1, 0, 4, 1, 1, 5, 1, 2, 0xFF, 0, 0};
  static constexpr uint8_t kOwnReads[] = {3, 1, 3, 2, 4, 0, 5, 0, 0xFF, 0};
  ToyOwner big;
  big.frameBytes = 64;
  ASSERT_EQ(big.init(heap, kTwoReaders, kOwnQueues, kOwnReads, nullptr, &kRoot), 0);
  TosQueue* shared = tos_GetQueue(&big.system, 3);
  big.duringStep = [shared](TosModule* m, void** in) {
    if (m->context.id != 1 || *static_cast<int32_t*>(in[0]) != 2) return;
    EXPECT_EQ(tos_PostEvent(&m->context, 5, 0, 0), 0);
    EXPECT_EQ(tos_QueueCount(shared), 2u);  // nothing freed under the step
    EXPECT_EQ(*static_cast<int32_t*>(in[0]), 2);
  };
  big.write(1);
  big.write(2);
  static constexpr uint8_t kFirstOnly[] = {1, 0};
  EXPECT_EQ(tos_Run(&big.system, kFirstOnly), 0);
  EXPECT_EQ(big.system.state, 2);
  EXPECT_EQ(tos_QueueCount(shared), 0u);  // the outer step released them
  for (size_t end : {0, 1}) {
    EXPECT_EQ(big.readOwner(end), 2);
    EXPECT_EQ(big.readOwner(end), 4);
  }
  EXPECT_EQ(tos_SystemTerm(&big.system), 0);
}

}  // namespace
