// Building the front end's first modules and handing them language data with
// comfort noise, with every allocation failing in turn: each failure is
// reported and leaves nothing behind.
#include "platform/plat_faults.h"
#include "platform/plat_heap.h"
#include "tests/recognizer/frontend/fe_module_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

class FeOutOfMemoryTest : public fetest::FeModuleTest {
 protected:
  size_t blocks() const {
    return qtest::kHeapIsTracked ? plat::heapBlockCount(static_cast<plat::Heap*>(qtest::objectHeap())) : 0;
  }
};

TEST_F(FeOutOfMemoryTest, EveryAllocationFailingInTurn) {
  fixtures::FrontEndData data;
  data.noiseOption = 2;
  ASSERT_NE(openLangData(data), nullptr);
  const std::set<uint8_t> modules = {kFeSignalMonitor, kFeFraming, kFeSpectrum, kFeFilterbank, kFeRateReduction};
  const size_t before = blocks();
  int failures = 0;
  for (int n = 1; n < 200; ++n) {
    plat::faults::failAllocation(n);
    const int built = build(modules, kFeQueueAudio, {kFeQueueChannels, kFeQueueHalfRate});
    const int attached = built == 0 ? attachOpened() : 1;
    const bool outOfMemory = owner.system.outOfMemory != 0;
    plat::faults::reset();
    if (built == 0 && attached == 0) {
      EXPECT_FALSE(outOfMemory);
      term();
      EXPECT_EQ(blocks(), before);
      EXPECT_GT(failures, 0);
      return;
    }
    ++failures;
    if (built == 0) {
      EXPECT_TRUE(outOfMemory) << n;
      term();
    }
    EXPECT_EQ(blocks(), before) << n;
  }
  ADD_FAILURE() << "never built";
}

}  // namespace
