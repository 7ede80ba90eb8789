// The recognizer's module factory and the decoders' time rule.
#include "recognizer/engine/asrspill/decoder_messages.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/engine/scorer/scorer_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace sctest {
namespace {

TEST_F(ScorerTest, TheFactoryMakesTheScorerTheDecodersTheSegmenterAndTheDetector) {
  struct Row {
    uint8_t id;
    bool made;
    uint8_t inputs;
  };
  const Row rows[] = {{0, false, 0}, {1, true, 0}, {2, true, 2}, {3, true, 2}, {4, true, 2},
                      {5, true, 1},  {6, true, 2}, {7, false, 0}, {255, false, 0}};
  for (const Row& r : rows) {
    TosModule* m = asrspill_ModuleFactory(&owner_.system, r.id, 0);
    ASSERT_EQ(m != nullptr, r.made) << int(r.id);
    if (!m) continue;
    EXPECT_EQ(m->context.id, r.id);
    EXPECT_EQ(m->inputCount, r.inputs);
    EXPECT_EQ(m->outputCount, 0);
    // Not in the graph: freed directly.
    heap_Free(qtest::objectHeap(), m);
  }
  EXPECT_NE(scorerModule(), nullptr);  // the graph's own were made by the factory too
  EXPECT_NE(detector(), nullptr);
}

TEST(DecoderTime, MillisecondsBecomeFrames) {
  struct Row {
    uint32_t ms, rate, shift, frames;
  };
  const Row rows[] = {
      {600, 16000, 160, 60},
      {600, 11000, 110, 60},
      {605, 16000, 160, 60},  // integer divisions
      {600, 16000, 0, 0},
      {0xFFFFFFFF, 0xFFFFFFFF, 1, 0xFFFFFFFF},  // the product needs 64 bits, the count is held
      {4000000, 16000, 160, 400000},             // 64 000 000 000 before the division
  };
  for (const Row& r : rows)
    EXPECT_EQ(asrspill_MillisecondsToFrames(r.ms, r.rate, r.shift), r.frames) << r.ms << " " << r.rate << " " << r.shift;
}

}  // namespace
}  // namespace sctest
