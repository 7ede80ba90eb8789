/*
 * Runs the event waits of plat against real threads: one wait over three events, four waiters
 * sharing one auto-reset event, and a wait that ends because its event is closed. The worker
 * threads report through captured locals, which the test thread reads through an atomic or after
 * join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/plat_event.h"

namespace {

// A stream loop's wait: another thread signals one of three events.
TEST(EventThreadsTest, ASignalFromAnotherThreadEndsTheWait) {
  plat::Event* events[] = {plat::createEvent(false, false), plat::createEvent(false, false),
                           plat::createEvent(false, false)};
  for (uint32_t which = 0; which < 3; ++which) {
    std::thread signaller([&] { plat::setEvent(events[which]); });
    // The answer is the base value plus the index of the signalled event, so a signal on events[2]
    // must give kWaitObject0 + 2.
    EXPECT_EQ(plat::waitForMultipleObjects(3, events, false, 10000), plat::kWaitObject0 + which);
    signaller.join();
  }
  for (plat::Event* e : events) plat::closeEvent(e);
}

// Each setting of an auto-reset event lets exactly one waiter through.
TEST(EventThreadsTest, AnAutomaticEventReleasesOneWaiterPerSignal) {
  plat::Event* go = plat::createEvent(false, false);
  constexpr int kWaiters = 4;
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (plat::waitForSingleObject(go, 10000) == plat::kWaitObject0) ++through;
    });
  }
  for (int released = 1; released <= kWaiters; ++released) {
    // The next signal waits until the last one is counted: an auto-reset event set twice before a
    // waiter wakes holds one signal, and one waiter would be left behind.
    plat::setEvent(go);
    while (through.load() < released) std::this_thread::yield();
    EXPECT_EQ(through.load(), released);
  }
  for (std::thread& t : waiters) t.join();
  plat::closeEvent(go);
}

// Closing the event that a thread waits on ends its wait.
TEST(EventThreadsTest, ClosingAnEventEndsItsWaits) {
  plat::Event* e = plat::createEvent(true, false);
  std::atomic<bool> waiting{false};
  uint32_t answer = 0;
  std::thread waiter([&] {
    waiting = true;
    answer = plat::waitForSingleObject(e, plat::kInfinite);
  });
  while (!waiting) std::this_thread::yield();
  // The flag goes up just before the wait call, so this pause gives the thread time to enter it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  plat::closeEvent(e);
  waiter.join();
  EXPECT_EQ(answer, plat::kWaitFailed);
}

}  // namespace
