/*
 * Checks with two threads that a lock counts its owner's entries and keeps others out until the
 * last is left.
 */
#include "runtime/qx_critsec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/runtime/resource_fixture.h"

namespace {

class CritsecThreadsTest : public qtest::OpenHeapTest {};

TEST_F(CritsecThreadsTest, LockIsRecursiveForItsThreadAndExcludesOthers) {
  CritsecLock* lock = nullptr;
  ASSERT_EQ(critsec_ObjOpen(11, heap, nullptr, &lock), 0u);
  critsec_Enter(lock);
  critsec_Enter(lock);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    critsec_Enter(lock);
    entered = true;
    critsec_Leave(lock);
  });
  critsec_Leave(lock);
  // Gives the other thread time to reach its Enter; a lock freed by the first Leave would let it
  // set the flag meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);  // still held once
  critsec_Leave(lock);
  other.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(critsec_ObjClose(lock), 0u);
}

}  // namespace
