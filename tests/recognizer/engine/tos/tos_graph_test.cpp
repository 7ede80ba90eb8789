// Building, running and tearing down small module graphs.
#include <gtest/gtest.h>

#include "platform/plat_faults.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

using qtest::Toy;
using qtest::ToyOwner;

using qtest::kConnections;
using qtest::kModules;
using qtest::kQueues;

// Builds module graphs through tos_SystemInit and checks how they are wired, stepped, changed by
// messages and torn down. In the usual graph the owner writes x to queue 4, scale puts 2x on queue
// 5 and sum puts x + 2x on queue 6, so the owner reads 3x. SetUp chooses toy kinds and port counts
// before a test calls owner.init, because the factory reads them while the build runs. A system
// that was built must be ended with tos_SystemTerm before TearDown closes the heap, and several
// tests compare block counts to show that nothing stays behind.
class TosGraphTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    owner.kinds[2] = Toy::Sum;
    // Two connection rows name sum as reader, 4 to 2 and 5 to 2, so it needs two input ports; with
    // the default of one the build fails.
    owner.inputs[2] = 2;
    owner.kinds[3] = Toy::Sink;
  }
  ToyOwner owner;
};

TEST_F(TosGraphTest, BuildsFromTablesAndRunsFrameByFrame) {
  ASSERT_EQ(owner.init(heap, kModules, kQueues, kConnections), 0);
  TosSystem* s = &owner.system;
  // Ids 1 to 3 are counted, so the sink is included although it is not made yet; the owner, id 0,
  // is left out.
  EXPECT_EQ(s->moduleCount, 3);
  EXPECT_EQ(s->firstModuleId, 1);
  EXPECT_EQ(s->queueCount, 3);
  EXPECT_EQ(s->firstQueueId, 4);
  EXPECT_EQ(tos_GetModule(s, 3), nullptr);  // listed without the create flag
  EXPECT_EQ(tos_GetModule(s, 4), nullptr);  // a queue id
  ASSERT_EQ(owner.written, std::vector<TosQueue*>{tos_GetQueue(s, 4)});
  // Reader slots are handed out from the highest down in connection order.
  TosModule* scale = tos_GetModule(s, 1);
  TosModule* sum = tos_GetModule(s, 2);
  EXPECT_EQ(scale->inputs[0].in.readerSlot, 1);
  EXPECT_EQ(sum->inputs[0].queue, tos_GetQueue(s, 4));
  EXPECT_EQ(sum->inputs[0].in.readerSlot, 0);
  EXPECT_EQ(sum->inputs[1].queue, tos_GetQueue(s, 5));
  ASSERT_EQ(owner.read.size(), 1u);
  // The owner's row for queue 6 comes before the sink's, so the owner takes slot 1 and slot 0
  // stays reserved for module 3 until it is made.
  EXPECT_EQ(owner.read[0].second, 1);
  EXPECT_EQ(tos_GetQueue(s, 6)->cursors[0].mode, kTosDetached);  // the sink's slot
  EXPECT_EQ(tos_GetQueue(s, 4)->frameBytes, 4);

  // For x = -5 scale writes -10 and sum writes -15. The -1 that readOwner answers for "no frame"
  // cannot be mistaken for a result, because results here are multiples of three.
  for (int32_t x : {3, -5, 100}) {
    owner.write(x);
    EXPECT_EQ(tos_Run(s, nullptr), 0);
    EXPECT_EQ(owner.readOwner(), 3 * x);
    EXPECT_EQ(owner.readOwner(), -1);  // nothing more
    EXPECT_EQ(tos_QueueCount(tos_GetQueue(s, 4)), 0u);  // read by both, released
  }
  EXPECT_EQ(tos_SystemTerm(s), 0);
}

TEST_F(TosGraphTest, AModuleGetsInputOnlyWhenEveryActiveInputHasAFrame) {
  ASSERT_EQ(owner.init(heap, kModules, kQueues, kConnections), 0);
  TosSystem* s = &owner.system;
  TosModule* sum = tos_GetModule(s, 2);
  TosProcessFn real = sum->process;
  // Static, because a lambda with captures does not convert to a plain function pointer. It is
  // zeroed separately so that a repeated run of the test starts afresh.
  static int nullSteps;
  nullSteps = 0;
  sum->process = [](TosModule*, void** in, unsigned n) {
    EXPECT_EQ(n, 2u);
    nullSteps += in[0] == nullptr && in[1] == nullptr;
  };
  owner.write(4);
  // Ids of the modules to step, ended by 0. Leaving scale out keeps queue 5 empty while queue 4
  // has a frame, so only one of sum's two inputs is ready.
  const uint8_t sumOnly[] = {2, 0};
  tos_RunOnce(s, sumOnly);
  EXPECT_EQ(nullSteps, 1);  // called all the same, with nulls
  // Queue 4 still holds the frame for the sum's reader.
  EXPECT_EQ(tos_QueueCount(tos_GetQueue(s, 4)), 1u);
  // The cursor must not move on when the step got nulls; otherwise the 4 would be lost and the
  // full run below could not make 4 + 8 = 12.
  EXPECT_EQ(tos_GetQueue(s, 4)->cursors[0].mode, kTosReading);
  sum->process = real;
  EXPECT_EQ(tos_Run(s, nullptr), 0);
  EXPECT_EQ(owner.readOwner(), 12);
  tos_SystemTerm(s);
}

TEST_F(TosGraphTest, MessageExistsCreatesAListedModuleAndWiresItsPorts) {
  ASSERT_EQ(owner.init(heap, kModules, kQueues, kConnections), 0);
  TosSystem* s = &owner.system;
  // Module 3 is listed with create flag 0, so the build skips it and this message is what makes
  // it.
  const TosMessagePair create{3, kTosMsgExists};
  EXPECT_EQ(tos_SendMessage(s, &create, 0, 0), 1);
  TosModule* sink = tos_GetModule(s, 3);
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->inputs[0].queue, tos_GetQueue(s, 6));
  EXPECT_EQ(sink->inputs[0].in.readerSlot, 0);
  EXPECT_EQ(tos_GetQueue(s, 6)->cursors[0].mode, kTosWaiting);
  owner.write(5);
  tos_Run(s, nullptr);
  // Owner and sink have their own cursors on queue 6, so both see the single frame 5 + 10 = 15.
  EXPECT_EQ(owner.sunk, std::vector<int32_t>{15});
  EXPECT_EQ(owner.readOwner(), 15);
  // An existing module answers 248 through the framework too.
  EXPECT_EQ(tos_SendMessage(s, &create, 0, 0), 1);
  const TosMessagePair destroy{3, kTosMsgDestroy};
  EXPECT_EQ(tos_SendMessage(s, &destroy, 0, 0), 1);
  EXPECT_EQ(tos_GetModule(s, 3), nullptr);
  // The slot has to be detached with its module: an attached reader that no longer reads would
  // keep frames from being released.
  EXPECT_EQ(tos_GetQueue(s, 6)->cursors[0].mode, kTosDetached);
  tos_SystemTerm(s);
}

TEST_F(TosGraphTest, ADestroyedQueueUnhooksItsPortsAndComesBackOnDemand) {
  ASSERT_EQ(owner.init(heap, kModules, kQueues, kConnections), 0);
  TosSystem* s = &owner.system;
  const TosMessagePair destroy{5, kTosMsgDestroy}, create{5, kTosMsgExists};
  EXPECT_EQ(tos_SendMessage(s, &destroy, 0, 0), 1);
  EXPECT_EQ(tos_GetQueue(s, 5), nullptr);
  // The modules outlive the queue, so their ports must be nulled or a later step would follow a
  // pointer to a freed queue.
  EXPECT_EQ(tos_GetModule(s, 1)->outputs[0].queue, nullptr);
  EXPECT_EQ(tos_GetModule(s, 2)->inputs[1].queue, nullptr);
  EXPECT_EQ(tos_SendMessage(s, &create, 0, 0), 1);
  TosQueue* q5 = tos_GetQueue(s, 5);
  ASSERT_NE(q5, nullptr);
  EXPECT_EQ(tos_GetModule(s, 1)->outputs[0].queue, q5);
  EXPECT_EQ(tos_GetModule(s, 2)->inputs[1].queue, q5);
  EXPECT_EQ(q5->frameBytes, 4);
  owner.write(2);
  tos_Run(s, nullptr);
  // 2 straight from queue 4 plus 4 through the new queue 5, so both of its ends work again.
  EXPECT_EQ(owner.readOwner(), 6);
  // An id beyond both ranges cannot be made.
  const TosMessagePair stranger{9, kTosMsgExists};
  EXPECT_EQ(tos_SendMessage(s, &stranger, 0, 0), 0);
  tos_SystemTerm(s);
}

// The owner's queue made again on demand takes its frame size from its
// readers' ports; readers that disagree refuse it.
TEST_F(TosGraphTest, AQueueMadeOnDemandSettlesItsFrameSizeFromItsPorts) {
  ASSERT_EQ(owner.init(heap, kModules, kQueues, kConnections), 0);
  TosSystem* s = &owner.system;
  const TosMessagePair destroy{4, kTosMsgDestroy}, create{4, kTosMsgExists};
  EXPECT_EQ(tos_SendMessage(s, &destroy, 0, 0), 1);
  EXPECT_EQ(tos_SendMessage(s, &create, 0, 0), 1);
  ASSERT_NE(tos_GetQueue(s, 4), nullptr);
  EXPECT_EQ(tos_GetQueue(s, 4)->frameBytes, 4);
  // Remaking queue 4 offers it to the owner once more and ownerAsWriter appends it, so the last
  // entry is the live queue while the first still points to the destroyed one.
  owner.write(7, owner.written.size() - 1);
  tos_Run(s, nullptr);
  EXPECT_EQ(owner.readOwner(), 21);
  EXPECT_EQ(tos_SendMessage(s, &destroy, 0, 0), 1);
  // Sum's port now asks for 8 bytes while scale's still says 4, so no single frame size suits
  // queue 4.
  tos_GetModule(s, 2)->inputs[0].in.frameBytes = 8;
  EXPECT_EQ(tos_SendMessage(s, &create, 0, 0), 0);
  EXPECT_EQ(tos_GetQueue(s, 4), nullptr);
  // A refused creation must also leave the readers unhooked, including scale, whose own size was
  // acceptable.
  EXPECT_EQ(tos_GetModule(s, 1)->inputs[0].queue, nullptr);
  tos_SystemTerm(s);
}

struct BadGraph {
  const char* what;
  std::vector<uint8_t> modules, queues, connections;
};

TEST_F(TosGraphTest, BrokenTablesFailTheBuildAndLeaveNothingBehind) {
  // The third value of a queue row is its writer; a connection row is a queue, then a reader. In
  // the last case the owner, id 0, is at both ends of queue 3, so no module port gives it a frame
  // size.
  const BadGraph cases[] = {
      {"module ids 1, 2, 4", {0, 1, 1, 1, 2, 1, 4, 1, 0xFF, 0}, {5, 1, 1, 0xFF, 0, 0}, {5, 2, 5, 4, 0xFF, 0}},
      {"first row not the owner", {1, 1, 2, 1, 0xFF, 0}, {4, 1, 1, 0xFF, 0, 0}, {4, 2, 0xFF, 0}},
      {"queue ids not consecutive", {0, 1, 1, 1, 0xFF, 0}, {3, 1, 0, 5, 1, 1, 0xFF, 0, 0}, {3, 1, 0xFF, 0}},
      {"queue id among the modules", {0, 1, 1, 1, 2, 1, 0xFF, 0}, {2, 1, 1, 0xFF, 0, 0}, {2, 2, 0xFF, 0}},
      {"unknown reader", {0, 1, 1, 1, 0xFF, 0}, {2, 1, 1, 0xFF, 0, 0}, {2, 7, 0xFF, 0}},
      {"unknown queue in a connection", {0, 1, 1, 1, 0xFF, 0}, {2, 1, 1, 0xFF, 0, 0}, {3, 0, 0xFF, 0}},
      {"queue no module port names", {0, 1, 1, 1, 0xFF, 0}, {2, 1, 1, 3, 1, 0, 0xFF, 0, 0}, {2, 0, 3, 0, 0xFF, 0}},
  };
  const size_t before = blocks();
  for (const BadGraph& c : cases) {
    // A fresh owner for each case keeps the system state and callback records of one failure out
    // of the next.
    ToyOwner o;
    o.inputs[1] = 1;
    EXPECT_EQ(o.init(heap, c.modules.data(), c.queues.data(), c.connections.data()), 1) << c.what;
    EXPECT_EQ(blocks(), before) << c.what;
  }
}

TEST_F(TosGraphTest, RefusalsOfTheOwnerFactoryAndModulesFailTheBuild) {
  const size_t before = blocks();
  // Spoils one thing in a graph that otherwise builds, so an answer of 1 can be put down to that
  // change.
  auto attempt = [&](auto&& spoil) {
    ToyOwner o;
    o.kinds[2] = Toy::Sum;
    o.inputs[2] = 2;
    spoil(o);
    int r = o.init(heap, kModules, kQueues, kConnections);
    EXPECT_EQ(blocks(), before);
    return r;
  };
  EXPECT_EQ(attempt([](ToyOwner& o) { o.refusePorts = true; }), 1);
  // Init's 3 comes back as a plain 1: the build passes on the failure, not the value.
  EXPECT_EQ(attempt([](ToyOwner& o) { o.initResult = 3; }), 1);
  EXPECT_EQ(attempt([](ToyOwner& o) { o.inputs[2] = 1; }), 1);  // fewer ports than its rows
  EXPECT_EQ(attempt([](ToyOwner& o) { o.callbacks.moduleFactory = nullptr; }), 1);
  EXPECT_EQ(attempt([](ToyOwner& o) { o.callbacks.ownerAsWriter = [](TosSystem*, TosQueue*) { return 1; }; }), 1);
  // The first column holds a queue id here: queue 4 is told to use 8-byte frames while the ports
  // of scale and sum ask for 4.
  const TosParamRow wrongSize[] = {{4, 0, kTosQueueParamFrameBytes, 8}, {0xFF, 0, 0, 0}};
  ToyOwner o;
  o.kinds[2] = Toy::Sum;
  o.inputs[2] = 2;
  EXPECT_EQ(o.init(heap, kModules, kQueues, kConnections, wrongSize), 1);
  EXPECT_EQ(blocks(), before);
}

TEST_F(TosGraphTest, PortsThatDisagreeOnAFrameSizeFailTheStart) {
  // Wraps the stock factory and swaps only sum's init, which works because the build calls init
  // after the factory has returned the module.
  owner.callbacks.moduleFactory = [](TosSystem* s, uint8_t id, uint16_t slot) {
    TosModule* m = ToyOwner::factory(s, id, slot);
    if (id == 2)
      m->init = [](TosModule* mod) {
        mod->inputs[0].in.frameBytes = 4;
        mod->inputs[1].in.frameBytes = 8;  // queue 5's writer makes 4
        mod->outputs[0].out.frameBytes = 4;
        return 0;
      };
    return m;
  };
  const size_t before = blocks();
  EXPECT_EQ(owner.init(heap, kModules, kQueues, kConnections), 1);
  EXPECT_EQ(blocks(), before);
}

TEST_F(TosGraphTest, TermFreesModulesQueuesFramesAndNamedData) {
  const size_t before = blocks();
  ASSERT_EQ(owner.init(heap, kModules, kQueues, kConnections), 0);
  TosSystem* s = &owner.system;
  const TosMessagePair create{3, kTosMsgExists};
  tos_SendMessage(s, &create, 0, 0);
  for (int32_t x = 0; x < 40; ++x) owner.write(x);  // left unread in the queues
  tos_Run(s, nullptr);
  ASSERT_EQ(tos_SetNamedData(s, "gain", "\x01\x02", 2), 0);
  EXPECT_EQ(tos_SystemTerm(s), 0);
  EXPECT_EQ(blocks(), before);
  // The total of three also shows that neither the creating message nor the run reached a toy's
  // handler.
  EXPECT_EQ(owner.deliveries.size(), 3u);  // 255 to each module
}

TEST_F(TosGraphTest, AModuleThatRefusesDestructionMakesTermAnswerOne) {
  ASSERT_EQ(owner.init(heap, kModules, kQueues, kConnections), 0);
  TosModule* stubborn = tos_GetModule(&owner.system, 2);
  // Answers 0 without calling tos_ModuleDestroy, so the block stays on the heap and has to be
  // freed by hand before TearDown closes it.
  stubborn->message = [](TosModule*, uint8_t, TosArg, TosArg) { return 0; };
  EXPECT_EQ(tos_SystemTerm(&owner.system), 1);
  heap_Free(heap, stubborn);  // left to its owner
}

TEST_F(TosGraphTest, EveryFailedAllocationDuringInitIsReportedAndCleanedUp) {
  const size_t before = blocks();
  // Fails the nth allocation, raising n until the build needs fewer than n and succeeds, so each
  // allocation gets its turn without a fixed count to maintain.
  for (int n = 1;; ++n) {
    ToyOwner o;
    o.kinds[2] = Toy::Sum;
    o.inputs[2] = 2;
    plat::faults::failAllocation(n);
    int r = o.init(heap, kModules, kQueues, kConnections);
    plat::faults::reset();
    if (r == 0) {
      // Guards the loop itself: if the injected failures never took effect, the build would
      // succeed at n = 1 and prove nothing.
      EXPECT_GT(n, 4);
      tos_SystemTerm(&o.system);
      EXPECT_EQ(blocks(), before);
      break;
    }
    EXPECT_EQ(o.system.outOfMemory, 1) << n;
    EXPECT_EQ(blocks(), before) << n;
  }
}

TEST_F(TosGraphTest, OutOfMemoryStopsTheRunAndRecordsErrorTwoForAModule) {
  ASSERT_EQ(owner.init(heap, kModules, kQueues, kConnections), 0);
  TosSystem* s = &owner.system;
  // Fill the spare and pool lists first so the next frames need new memory.
  plat::faults::failAllocation(1, -1);
  int32_t x = 1;
  int accepted = 0;
  while (tos_QueueWrite(tos_GetQueue(s, 4), &x, 1)) ++accepted;
  EXPECT_EQ(s->outOfMemory, 1);
  EXPECT_EQ(tos_Run(s, nullptr), 1);
  EXPECT_EQ(tos_ModuleCreate(s, 3, 1, 0, nullptr, nullptr, nullptr, 64), nullptr);
  // The upper half holds the module id and the lower half the error: 3 << 16 | 2.
  EXPECT_EQ(s->lastError, 0x00030002u);
  plat::faults::reset();
  EXPECT_EQ(tos_SystemTerm(s), 0);
}

TEST_F(TosGraphTest, ASystemWithoutTablesHasNoModulesAndNoQueues) {
  // ToyOwner::init puts in an empty state table set when given none, so only the graph is missing
  // and the build succeeds.
  ASSERT_EQ(owner.init(heap, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(owner.system.moduleCount, 0);
  EXPECT_EQ(tos_GetModule(&owner.system, 1), nullptr);
  EXPECT_EQ(tos_Run(&owner.system, nullptr), 0);
  EXPECT_EQ(tos_SystemTerm(&owner.system), 0);
  // Without state tables there is no system.
  TosSystem s{};
  EXPECT_EQ(tos_SystemInit(&s, heap, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           [](HeapHandle) -> const TosStateTables* { return nullptr; }, nullptr, nullptr, 0, 0),
            1);
}

}  // namespace
