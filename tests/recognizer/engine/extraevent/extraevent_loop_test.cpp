// The extra-event loop end to end: the graph built from an extra-event blob
// over the sample unit tables, scored by the scorer from the same language
// data, frame by frame through the run loop.
#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/extraevent/extraevent.h"
#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "tests/recognizer/engine/scorer/scorer_fixture.h"
#include "tools/fixtures/extra_event_blob_writer.h"
#include "tools/fixtures/samples.h"
#include "tests/recognizer/object_heap.h"

namespace sctest {
namespace {

// 23 model states of one component each, feature length 1: at byte 0 the
// boundary state 5 scores 47 (distance 76), every other state 30.
fixtures::LangDataDesc language() {
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU test");
  d.units = fixtures::sampleUnitTables();
  d.garbageSwitch = 2;
  fixtures::Acoustic a;
  a.featureLength = 1;
  a.groups = {{0}};
  a.entries = {{0}, {0}, {0}};
  a.entryFlags = {0, 0, 0};
  a.extraStates = 20;
  for (uint16_t s = 0; s < 23; ++s) a.mixtures.push_back({distance(s == 5 ? 76 : 0)});
  d.acoustic = a;
  return d;
}

TEST_F(ScorerTest, TheExtraEventLoopScoresTheGraphBuiltFromTheBlob) {
  ASSERT_TRUE(openDesc(language()));
  ASSERT_EQ(send(kScorerMsgSetUp, reinterpret_cast<TosArg>(ld_)), 1);
  // List "a", "b b": nodes 5 | 11 13 | 20 21 | 5.
  fixtures::ExtraEventBlobDesc b;
  b.lists = {{{0}, {1, 1}}};
  b.boundaryState = 5;
  b.initialScore = -4;
  const std::vector<uint8_t> blob = fixtures::writeExtraEventBlob(b);
  BlobAccessor accessor{};
  ASSERT_EQ(ctxdata_InitBlobAccessor(&accessor, blob.data(), blob.size()), kCtxOk);
  RecognizerInstance in{};
  in.heap = qtest::objectHeap();
  in.langData = ld_;
  in.mode = kAsrModeWordNet;
  in.extraEventAccessor = &accessor;
  ASSERT_EQ(asrspill_BuildExtraEventGraph(&in), 0u);
  const ExtraEventGraph* g = in.extraEventGraph;
  ASSERT_EQ(std::vector<uint16_t>(g->states, g->states + g->nodeCount), (std::vector<uint16_t>{5, 11, 13, 20, 21, 5}));

  ScoringInterface s{};
  ASSERT_EQ(send(kScorerMsgInterface, reinterpret_cast<TosArg>(&s)), 1);
  TosModule* d = detector();
  ASSERT_EQ(asrspill_ExtraEventMessage(d, kExtraEventMsgScoring, reinterpret_cast<TosArg>(&s), 0), 1);
  ASSERT_EQ(asrspill_ExtraEventMessage(d, kExtraEventMsgLangData, reinterpret_cast<TosArg>(ld_), 0), 1);
  ASSERT_EQ(asrspill_ExtraEventMessage(d, kExtraEventMsgGraph, reinterpret_cast<TosArg>(g), 0), 1);

  // Node 0 loops on 47 a frame; the chains reach the last node at frame 2
  // (56 + 47) and it loops back into node 0 at frame 3 (86 + 47). With a
  // bias of 3 every score is 3 lower and the offsets add it back.
  const int32_t expected[] = {43, 90, 103, 133, 163, 193, 223, 253};
  for (int16_t bias : {0, 3}) {
    ASSERT_EQ(asrspill_ExtraEventMessage(d, kExtraEventMsgStart, 0, 0), 1);
    for (uint32_t f = 0; f < 8; ++f) {
      const uint8_t x = 0;
      s.batchFrameStart(s.scorer, cache(), &x, 1, bias, f);  // as the decoder of the frame does
      ASSERT_EQ(tos_QueueWrite(owner_.features, &x, 1), 1);
      const uint8_t run[] = {5, 0};
      ASSERT_EQ(tos_Run(&owner_.system, run), 0);
      int32_t best = 0;
      ASSERT_EQ(asrspill_ExtraEventMessage(d, kExtraEventMsgBestScore, reinterpret_cast<TosArg>(&best), 0), 1);
      EXPECT_EQ(best, expected[f]) << "bias " << bias << ", frame " << f;
    }
  }
  asrspill_FreeExtraEventGraph(&in);
}

}  // namespace
}  // namespace sctest
