// Feature record assembly: record sizes and stream order for the masks, the
// optional stream, and the masks the module refuses.
#include "recognizer/frontend/features/fe_assembly.h"

#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {

// The streams in mask-bit order: queue and the byte every frame of it holds.
struct Stream {
  uint8_t queue;
  uint8_t fill;
};
constexpr Stream kStreams[kFeStreams] = {
    {kFeQueueOptional2, 0x11}, {kFeQueueProjected, 0x22}, {kFeQueueNormalised, 0x33}, {kFeQueueFlag, 0x44},
    {kFeQueueDynamics, 0x55},  {kFeQueueNoise1, 0x66},    {kFeQueueCepstra, 0x77}};

class FeAssemblyTest : public fetest::FeModuleTest {
 protected:
  void make(bool option) {
    std::set<uint8_t> fed{kFeQueueProjected, kFeQueueNormalised, kFeQueueFlag, kFeQueueDynamics, kFeQueueNoise1,
                          kFeQueueCepstra};
    if (option) fed.insert(kFeQueueOptional2);
    ASSERT_EQ(buildFed({kFeAssembly}, fed, {kFeQueueFeatures}), 0);
    fixtures::FrontEndData data;
    if (option) data.option = 1;
    ASSERT_EQ(attach(data), 0);
  }
  int setMask(uint16_t mask) { return post(kFeEventSetAssemblyBlock, reinterpret_cast<TosArg>(&mask)); }
  uint16_t mask() {
    uint16_t m = 0;
    EXPECT_EQ(post(kFeEventFillAssemblyBlock, reinterpret_cast<TosArg>(&m)), 0);
    return m;
  }
  // One frame into every stream queue the owner writes; the records that
  // came out.
  std::vector<std::vector<uint8_t>> frame() {
    for (const Stream& s : kStreams) {
      auto it = owner.written.find(s.queue);
      if (it == owner.written.end()) continue;
      // A stream that is not selected has no reader: its queue takes nothing.
      std::vector<uint8_t> bytes(it->second->frameBytes, s.fill);
      tos_QueueWrite(it->second, bytes.data(), 1);
    }
    tos_Run(&owner.system, nullptr);
    return take<uint8_t>(kFeQueueFeatures);
  }
  // What a record of the mask holds.
  static std::vector<uint8_t> expected(uint16_t mask) {
    const uint32_t lengths[kFeStreams] = {2, 24, 39, 1, 78, 4, 26};
    std::vector<uint8_t> r;
    for (uint32_t i = 0; i < kFeStreams; ++i)
      if ((mask >> i) & 1) r.insert(r.end(), lengths[i], kStreams[i].fill);
    return r;
  }
};

TEST_F(FeAssemblyTest, RecordsOfEachMask) {
  make(true);
  EXPECT_EQ(mask(), 11);
  for (uint16_t m : {11, 10, 127, 2, 8, 16, 32, 64, 1 | 64, 4 | 8}) {
    SCOPED_TRACE(m);
    ASSERT_EQ(setMask(m), 0);
    EXPECT_EQ(mask(), m);
    EXPECT_EQ(tos_GetQueue(&owner.system, kFeQueueFeatures)->frameBytes, expected(m).size());
    const auto records = frame();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], expected(m));
  }
  EXPECT_EQ(expected(127).size(), 174u);
}

TEST_F(FeAssemblyTest, DefaultIsProjectedThenFlag) {
  make(false);
  EXPECT_EQ(mask(), 10);
  const auto records = frame();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].size(), 25u);
  EXPECT_EQ(records[0], expected(10));
}

TEST_F(FeAssemblyTest, RefusedMasksKeepTheOldOne) {
  make(false);
  ASSERT_EQ(setMask(4), 0);
  EXPECT_NE(setMask(1), 0);    // the optional stream needs the front-end option
  EXPECT_NE(setMask(128), 0);  // no such stream
  EXPECT_EQ(mask(), 4);
  // Only while ready: not once started.
  ASSERT_EQ(post(kFeEventStart), 0);
  EXPECT_EQ(setMask(10), int{kTosErrorNoTransition});
  ASSERT_EQ(post(kFeEventFlush), 0);
  EXPECT_EQ(mask(), 4);
}

}  // namespace
