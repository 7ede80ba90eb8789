/*
 * Checks that srvspi_SecLock and srvspi_SecUnlock shut out other threads, by having four threads
 * raise one plain counter 10000 times each.
 */
#include "runtime/qx_section.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/runtime/resource_fixture.h"

namespace {

class SectionThreadsTest : public qtest::ResourceTest {};

TEST_F(SectionThreadsTest, LockSerialisesThreads) {
  SectionHandle s;
  ASSERT_EQ(srvspi_SecOpen(rsrc, 1, &s), 0u);
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        // ++counter reads, adds and writes back; without the lock two threads could lose an
        // increment and end below 40000.
        srvspi_SecLock(s);
        ++counter;
        srvspi_SecUnlock(s);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(srvspi_SecClose(&s), 0u);
}

}  // namespace
