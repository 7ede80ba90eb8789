/*
 * Checks one thread priority seen through two scales, where levels 0 to 7 of the narrow scale are
 * 248 to 255 of the wide one. Values are set through one scale and read through the other, then
 * bad levels and a null thread are tried.
 */
#include "platform/plat_thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/plat_lasterror.h"

namespace {

TEST(ThreadPriorityTest, TheTwoScalesShareTheLastEightLevels) {
  // A thread of its own takes the changes, so the main thread can be checked afterwards for its
  // default of 251.
  std::thread([] {
    plat::Thread* self = plat::currentThread();
    EXPECT_EQ(plat::getThreadPriority(self), plat::kThreadPriorityNormal);
    EXPECT_EQ(plat::ceGetThreadPriority(self), 251);
    ASSERT_TRUE(plat::setThreadPriority(self, 0));
    EXPECT_EQ(plat::ceGetThreadPriority(self), 248);
    ASSERT_TRUE(plat::setThreadPriority(self, 7));
    EXPECT_EQ(plat::ceGetThreadPriority(self), 255);
    // 100 lies below the shared range, so the narrow scale reports its most urgent level; 252
    // reads as 252 - 248 = 4.
    ASSERT_TRUE(plat::ceSetThreadPriority(self, 100));
    EXPECT_EQ(plat::getThreadPriority(self), plat::kThreadPriorityTimeCritical);
    ASSERT_TRUE(plat::ceSetThreadPriority(self, 252));
    EXPECT_EQ(plat::getThreadPriority(self), 4);
  }).join();
  // Each thread has its own.
  EXPECT_EQ(plat::ceGetThreadPriority(plat::currentThread()), 251);
}

TEST(ThreadPriorityTest, LevelsOutOfRangeAndOtherThreadsAreRefused) {
  plat::Thread* self = plat::currentThread();
  for (int p : {-1, 8, 1 << 30}) {
    EXPECT_FALSE(plat::setThreadPriority(self, p)) << p;
    EXPECT_EQ(plat::lastError(), plat::error::kInvalidParameter);
  }
  for (int level : {-1, 256}) {
    EXPECT_FALSE(plat::ceSetThreadPriority(self, level)) << level;
    EXPECT_EQ(plat::lastError(), plat::error::kInvalidParameter);
  }
  // The refused calls left the level as it was.
  EXPECT_EQ(plat::ceGetThreadPriority(self), 251);
  EXPECT_FALSE(plat::setThreadPriority(nullptr, 3));
  EXPECT_EQ(plat::lastError(), plat::error::kInvalidHandle);
  EXPECT_EQ(plat::getThreadPriority(nullptr), -1);
}

}  // namespace
