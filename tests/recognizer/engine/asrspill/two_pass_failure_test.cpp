// The two-pass mode in either edition with a failing allocation at every
// step of the end of input: no result, the instance ready with its readers
// attached, nothing leaked, and the next recognition as usual. The CE 5
// edition's first allocation of the pass, its weight buffer, leaves the
// instance's warning 1.
#include "runtime/qx_edition.h"
#include "tests/recognizer/engine/asrspill/two_pass_fixture.h"

namespace asrtest {
namespace {

TEST_F(TwoPassTest, AFailingStepLeavesNoResultAndTheInstanceReady) {
  const size_t before = blocks();
  const std::vector<uint8_t> frames = spelledUtterance();
  bool sawFailure = false, sawWarning = false;
  for (int nth = 1; nth < 1000; ++nth) {
    SCOPED_TRACE(nth);
    ready();
    const uint32_t status = endOfDataFailingAt(nth, frames);
    EXPECT_EQ(in->system.state, kAsrStateReady);
    EXPECT_EQ(in->secondPassPending, 0u);
    EXPECT_NE(in->featureQueue->cursors[in->featureReaderSlot].mode, kTosDetached);
    EXPECT_EQ(in->decoderConfig.trailingSilenceMode, 0u);
    LowLevelResult* r = nullptr;
    if (status != 0) {
      sawFailure = true;
      sawWarning = sawWarning || (in->system.firstWarning & 0xFF) == 1;
      EXPECT_EQ(status, kAsrOutOfMemory);
      EXPECT_EQ(in->resultReady, 0u);
      EXPECT_EQ(asrspill_GetResult(in, &r), kAsrFailed);
    } else {
      ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
      asrspill_FreeResult(in, r);
    }
    // The instance recognizes again (installed afresh: memory that ran out
    // while the first-pass network went back leaves the decoder without one).
    ASSERT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
    recognize(frames);
    ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
    EXPECT_TRUE(framed(r, 4)) << "after status " << status;
    asrspill_FreeResult(in, r);
    ASSERT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
    ASSERT_EQ(asrspill_Destroy(in), 0u);
    in = nullptr;
    if (status == 0) break;  // every allocation of the end of input has failed once
  }
  EXPECT_TRUE(sawFailure);
  EXPECT_EQ(sawWarning, qx::kCe5);
  EXPECT_EQ(blocks(), before);
}

}  // namespace
}  // namespace asrtest
