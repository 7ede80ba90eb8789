/*
 * Checks waiting on manual and automatic events, one at a time and in lists. A wait that succeeds
 * resets an automatic event but leaves a manual one set, so the order of the calls in each test
 * matters. Refused calls are told apart by the last error.
 */
#include "platform/plat_event.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/plat_lasterror.h"

namespace {

// Both events start unsignalled; the first argument of createEvent picks manual reset, the second
// the initial state. The destructor closes them even when an ASSERT leaves the test early.
struct Events {
  plat::Event* manual = plat::createEvent(true, false);
  plat::Event* automatic = plat::createEvent(false, false);
  ~Events() {
    plat::closeEvent(manual);
    plat::closeEvent(automatic);
  }
};

TEST(EventTest, ManualEventsStayAndAutomaticOnesReleaseOneWait) {
  Events e;
  EXPECT_EQ(plat::waitForSingleObject(e.manual, 0), plat::kWaitTimeout);
  ASSERT_TRUE(plat::setEvent(e.manual));
  EXPECT_EQ(plat::waitForSingleObject(e.manual, 0), plat::kWaitObject0);
  EXPECT_EQ(plat::waitForSingleObject(e.manual, 0), plat::kWaitObject0);
  ASSERT_TRUE(plat::resetEvent(e.manual));
  EXPECT_EQ(plat::waitForSingleObject(e.manual, 0), plat::kWaitTimeout);

  ASSERT_TRUE(plat::setEvent(e.automatic));
  // The event is already set, so the endless wait returns at once. It also uses up the signal, so
  // the next wait times out.
  EXPECT_EQ(plat::waitForSingleObject(e.automatic, plat::kInfinite), plat::kWaitObject0);
  EXPECT_EQ(plat::waitForSingleObject(e.automatic, 0), plat::kWaitTimeout);
  plat::Event* signalled = plat::createEvent(false, true);
  EXPECT_EQ(plat::waitForSingleObject(signalled, 0), plat::kWaitObject0);
  plat::closeEvent(signalled);
}

TEST(EventTest, AnyAnswersTheLowestSignalledAndAllWaitsForEvery) {
  Events e;
  plat::Event* both[] = {e.manual, e.automatic};
  ASSERT_TRUE(plat::setEvent(e.automatic));
  // Only one of the two is set, so the wait for all times out, and it must not use up the
  // automatic event. The wait for all further down succeeds only if that signal survived both this
  // call and the wait for any.
  EXPECT_EQ(plat::waitForMultipleObjects(2, both, true, 0), plat::kWaitTimeout);
  ASSERT_TRUE(plat::setEvent(e.manual));
  EXPECT_EQ(plat::waitForMultipleObjects(2, both, false, 0), plat::kWaitObject0);  // the lowest index
  EXPECT_EQ(plat::waitForMultipleObjects(2, both, true, 0), plat::kWaitObject0);
  // Waiting for all reset the automatic one; the manual one stays.
  EXPECT_EQ(plat::waitForSingleObject(e.automatic, 0), plat::kWaitTimeout);
  plat::Event* reversed[] = {e.automatic, e.manual};
  // The automatic event at index 0 is reset by now, so the answer is index 1, the manual one.
  EXPECT_EQ(plat::waitForMultipleObjects(2, reversed, false, 0), plat::kWaitObject0 + 1);
}

TEST(EventTest, ATimeoutWaitsAboutAsLongAsAsked) {
  Events e;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::waitForSingleObject(e.manual, 30), plat::kWaitTimeout);
  // Only a lower bound is checked, since a busy machine may wake the thread later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(EventTest, BadHandlesAndListsAreRefused) {
  Events e;
  plat::Event* closed = plat::createEvent(true, true);
  ASSERT_TRUE(plat::closeEvent(closed));
  struct Case {
    const char* what;
    std::vector<plat::Event*> list;
    uint32_t error;
  };
  const Case cases[] = {
      {"no events", {}, plat::error::kInvalidParameter},
      {"one twice", {e.manual, e.manual}, plat::error::kInvalidParameter},
      {"too many", std::vector<plat::Event*>(plat::kMaximumWaitObjects + 1, e.manual), plat::error::kInvalidParameter},
      {"a closed one", {e.manual, closed}, plat::error::kInvalidHandle},
      {"null", {nullptr}, plat::error::kInvalidHandle},
  };
  for (const Case& c : cases) {
    // Clears the error, so that a code left by the case before cannot pass for this one.
    plat::setLastError(0);
    EXPECT_EQ(plat::waitForMultipleObjects(uint32_t(c.list.size()), c.list.data(), false, 0), plat::kWaitFailed)
        << c.what;
    EXPECT_EQ(plat::lastError(), c.error) << c.what;
  }
  EXPECT_FALSE(plat::setEvent(closed));
  EXPECT_FALSE(plat::resetEvent(nullptr));
  // A second close of the same event fails as well.
  EXPECT_FALSE(plat::closeEvent(closed));
  EXPECT_EQ(plat::lastError(), plat::error::kInvalidHandle);
}

}  // namespace
