// The statuses of the recognizer's entry points on a table of wrong calls,
// what a refused call keeps, the state blob's bytes in both byte orders,
// and what is kept or dropped around a result.
#include <cstring>

#include "platform/plat_faults.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "tests/recognizer/engine/asrspill/engine_fixture.h"

namespace asrtest {
namespace {

LowLevelResult* fetch(RecognizerInstance* in, uint32_t* status) {
  LowLevelResult* r = nullptr;
  *status = asrspill_GetResult(in, &r);
  return r;
}

TEST_F(EngineTest, WrongCallsAndTheirStatuses) {
  in = asrspill_Create(heap, &owner, this);
  ASSERT_NE(in, nullptr);
  RecognizerInstance fake{};
  uint32_t u = 0;
  int32_t v = 0;
  uint32_t* list = nullptr;
  const uint8_t frame[2] = {0, 0};
  struct Row {
    const char* call;
    std::function<uint32_t()> run;
    uint32_t status;
  };
  const std::vector<Row> noData = {
      {"Destroy(null)", [&] { return asrspill_Destroy(nullptr); }, kAsrNullInstance},
      {"Start(null)", [&] { return asrspill_Start(nullptr); }, kAsrNullInstance},
      {"SetData(null)", [&] { return asrspill_SetData(nullptr, data); }, kAsrNullInstance},
      {"Start(not an instance)", [&] { return asrspill_Start(&fake); }, kAsrNotInstance},
      {"SetParam(not an instance)", [&] { return asrspill_SetParam(&fake, 1, 0); }, kAsrNotInstance},
      {"SetContext before data", [&] { return asrspill_SetContext(in, context, 0, nullptr); }, kAsrWrongState},
      {"Start before data", [&] { return asrspill_Start(in); }, kAsrWrongState},
      {"unknown parameter", [&] { return asrspill_SetParam(in, 2, 0); }, kAsrBadParam},
      {"unknown parameter read", [&] { return asrspill_GetParam(in, 27, &v); }, kAsrBadParam},
      {"effective 26", [&] { return asrspill_GetParamEffective(in, 26, &v); }, kAsrBadParam},
      {"N-best 0", [&] { return asrspill_SetParam(in, kAsrParamMaxNBestSecondPass, 0); }, kAsrBadParam},
      {"N-best 101", [&] { return asrspill_SetParam(in, kAsrParamMaxNBestSecondPass, 101); }, kAsrBadParam},
      {"parameter 22 outside state 2", [&] { return asrspill_SetParam(in, kAsrParamActivationPenalty, 3); },
       kAsrWrongState},
      {"format 3", [&] { return asrspill_GetFrameInfo(in, 3, &u, &u); }, kAsrFormatMismatch},
  };
  for (const Row& r : noData) EXPECT_EQ(r.run(), r.status) << r.call;
  // The recorded error carries the status in its low byte.
  EXPECT_EQ(asrspill_SetParam(in, 2, 0), kAsrBadParam);
  EXPECT_EQ(in->system.lastError & 0xFF, kAsrBadParam);

  const uint32_t unknown[4] = {77, 0, 0, 0};
  CtxDataHandle* other = nullptr;
  ASSERT_EQ(ctxdata_DataCreate(heap, unknown, &other), 0u);
  EXPECT_EQ(asrspill_SetData(in, other), kAsrUnknownData);
  ctxdata_DataDestroy(other);

  ASSERT_EQ(asrspill_SetData(in, data), 0u);
  ASSERT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, 0), 0u);
  const std::vector<Row> ready = {
      {"ProcessFrames before start", [&] { return asrspill_ProcessFrames(in, 2, frame, 2, &u); }, kAsrWrongState},
      {"EndOfData before start", [&] { return asrspill_EndOfData(in); }, kAsrWrongState},
      {"Stop before start", [&] { return asrspill_Stop(in); }, kAsrWrongState},
      {"no result yet", [&] { return fetch(in, &u), u; }, kAsrFailed},
      {"activation without a bitmap", [&] { return asrspill_SetActivation(in, nullptr, 3); }, kAsrNullArgument},
      {"activation without outputs", [&] { return asrspill_GetActivation(in, nullptr, &u); }, kAsrNullArgument},
      {"graph mode", [&] { return asrspill_SetContext(in, context, 7, nullptr); }, kAsrNoNetwork},
      {"prebuilt tree mode", [&] { return asrspill_SetContext(in, context, 8, nullptr); }, kAsrNoNetwork},
  };
  for (const Row& r : ready) EXPECT_EQ(r.run(), r.status) << r.call;
  // The refused installations kept the context.
  EXPECT_EQ(in->installedContext, context);
  EXPECT_EQ(in->system.state, kAsrStateReady);
  // The tree modes cannot build a tree of this network (its start entry's
  // first item is literal): the old context is let go, as by any failed build.
  for (uint32_t requested : {2u, 4u, 6u}) {
    EXPECT_EQ(asrspill_SetContext(in, context, requested, nullptr), kAsrNoNetwork) << requested;
    EXPECT_EQ(in->installedContext, nullptr);
    EXPECT_EQ(in->system.state, kAsrStateNoContext);
    ASSERT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
  }

  ASSERT_EQ(asrspill_Start(in), 0u);
  const std::vector<Row> started = {
      {"wrong format", [&] { return asrspill_ProcessFrames(in, kAsrInput8000, frame, 2, &u); }, kAsrFormatMismatch},
      {"SetData while running", [&] { return asrspill_SetData(in, data); }, kAsrWrongState},
      {"SetContext while running", [&] { return asrspill_SetContext(in, nullptr, 0, nullptr); }, kAsrWrongState},
      {"Start again", [&] { return asrspill_Start(in); }, kAsrWrongState},
      {"Destroy while running", [&] { return asrspill_Destroy(in); }, kAsrWrongState},
  };
  for (const Row& r : started) EXPECT_EQ(r.run(), r.status) << r.call;
  // Destroy refused and did nothing: the utterance goes on.
  const std::vector<uint8_t> frames = sampleUtterance();
  ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &u), 0u);
  ASSERT_EQ(asrspill_EndOfData(in), 0u);
  LowLevelResult* r = fetch(in, &u);
  ASSERT_EQ(u, 0u);
  EXPECT_EQ(words(r->hypotheses[0]), (std::vector<uint32_t>{0, 2, 3, 1}));
  asrspill_FreeResult(in, r);
  (void)list;
}

// Parameter 17 acts and reads as 0 while a mode-9 context is installed; the
// caller's last value comes back with a context of another mode.
TEST_F(EngineTest, SecondPassEnableIsZeroOnlyWhileAMode9ContextIsInstalled) {
  in = asrspill_Create(heap, &owner, this);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(asrspill_SetData(in, data), 0u);
  auto readsAndRuns = [&](int32_t expected) {
    int32_t v = -1;
    EXPECT_EQ(asrspill_GetParam(in, kAsrParamSecondPassEnable, &v), 0u);
    EXPECT_EQ(v, expected);
    // The frames are kept for a second pass only when one will run.
    ASSERT_EQ(asrspill_Start(in), 0u);
    EXPECT_EQ(in->featureQueue->cursors[in->featureReaderSlot].mode == kTosDetached, expected == 0);
    ASSERT_EQ(asrspill_Stop(in), 0u);
  };
  ASSERT_EQ(asrspill_SetContext(in, context, kAsrModeWordNetFlag16, nullptr), 0u);
  readsAndRuns(0);
  ASSERT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
  readsAndRuns(1);  // the value at creation
  ASSERT_EQ(asrspill_SetContext(in, context, kAsrModeWordNetFlag16, nullptr), 0u);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, 0), 0u);
  readsAndRuns(0);
  ASSERT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
  readsAndRuns(0);  // the caller switched it off in mode 9
}

// Detection enabled for an installed context without an extra-event blob:
// stored, no detector, status 17.
TEST_F(EngineTest, ExtraEventDetectionWithoutItsBlobAnswers17) {
  ready();
  EXPECT_EQ(asrspill_SetParam(in, kAsrParamExtraEventEnable, 1), kAsrNoExtraEventBlob);
  int32_t v = 0;
  ASSERT_EQ(asrspill_GetParam(in, kAsrParamExtraEventEnable, &v), 0u);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(tos_GetModule(&in->system, kAsrModuleExtraEvents), nullptr);
  EXPECT_EQ(asrspill_SetParam(in, kAsrParamExtraEventEnable, 0), 0u);
  recognize(sampleUtterance());
}

TEST_F(EngineTest, AContextOfAnotherLanguageIsRefusedAndTheOldOneKept) {
  ready();
  std::vector<uint8_t> foreign = fixtures::writeContextImage(network("FRA test"));
  CtxContextHandle* french = nullptr;
  ASSERT_EQ(ctxdata_ContextCreate(heap, foreign.data(), foreign.size(), nullptr, &french), 0u);
  EXPECT_EQ(asrspill_SetContext(in, french, 0, nullptr), kAsrLanguageMismatch);
  EXPECT_EQ(in->installedContext, context);
  EXPECT_EQ(context->inUse, 1u);
  EXPECT_EQ(french->inUse, 0u);
  recognize(sampleUtterance());
  ctxdata_ContextDestroy(french);
}

TEST_F(EngineTest, AFailedReinstallLeavesNoContextRatherThanFreedNetworks) {
  ready();
  // A literal state beyond the model: no network can be built.
  fixtures::ContextImageDesc bad = network();
  bad.entries[2].items = {{2, 100}};
  std::vector<uint8_t> badImage = fixtures::writeContextImage(bad);
  CtxContextHandle* other = nullptr;
  ASSERT_EQ(ctxdata_ContextCreate(heap, badImage.data(), badImage.size(), nullptr, &other), 0u);
  EXPECT_EQ(asrspill_SetContext(in, other, 0, nullptr), kAsrNoNetwork);
  EXPECT_EQ(in->installedContext, nullptr);
  EXPECT_EQ(in->wordNetwork, nullptr);
  EXPECT_EQ(in->system.state, kAsrStateNoContext);
  EXPECT_EQ(context->inUse, 0u);
  EXPECT_EQ(other->inUse, 0u);
  EXPECT_EQ(asrspill_Start(in), kAsrWrongState);
  // A good context installs again.
  ASSERT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
  recognize(sampleUtterance());
  ctxdata_ContextDestroy(other);
}

TEST_F(EngineTest, APendingResultGoesWithTheContextOrTheDataButNotWithAWrongCall) {
  ready();
  recognize(sampleUtterance());
  uint32_t status = 0, flags = 0;
  const uint8_t frame[2] = {0, 0};
  // A call in the wrong state leaves the result.
  EXPECT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frame, 2, &flags), kAsrWrongState);
  LowLevelResult* r = fetch(in, &status);
  ASSERT_EQ(status, 0u);
  EXPECT_EQ(r->hypothesisCount, 1u);
  asrspill_FreeResult(in, r);
  ASSERT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
  EXPECT_EQ(fetch(in, &status), nullptr);
  EXPECT_EQ(status, kAsrFailed);
  recognize(sampleUtterance());
  ASSERT_EQ(asrspill_SetData(in, data), 0u);
  EXPECT_EQ(fetch(in, &status), nullptr);
  EXPECT_EQ(status, kAsrFailed);
}

TEST_F(EngineTest, SecondPassNeedsDataWithoutFeature16) {
  fixtures::LangDataDesc d = language();
  d.acoustic->words[11] = 16;
  ctxdata_DataDestroy(data);
  block = fixtures::writeLangData(d);
  ASSERT_EQ(ctxdata_DataCreate(heap, block.data(), &data), 0u);
  ready(1);
  EXPECT_EQ(asrspill_Start(in), kAsrNoSecondPass);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, 0), 0u);
  EXPECT_EQ(asrspill_Start(in), 0u);
  EXPECT_EQ(asrspill_Stop(in), 0u);
}

TEST_F(EngineTest, ParametersReadBackAsSet) {
  ready();
  struct Row {
    uint32_t id;
    int32_t set, get;
  };
  // Parameter 10 is stored as 50 - value; parameter 4 in units of 2 ms.
  const Row rows[] = {{1, 1, 1},   {4, 300, 600}, {6, 450, 450}, {8, 2000, 2000}, {10, 20, 20},
                      {15, 7, 7},  {17, 1, 1},    {20, 0, 0},    {21, 3000, 3000}, {22, -9, -9},
                      {24, 3, 3},  {25, 4, 4},    {26, 11, 11}};
  for (const Row& r : rows) {
    ASSERT_EQ(asrspill_SetParam(in, r.id, r.set), 0u) << r.id;
    int32_t v = 0;
    ASSERT_EQ(asrspill_GetParam(in, r.id, &v), 0u) << r.id;
    EXPECT_EQ(v, r.get) << r.id;
  }
  EXPECT_EQ(in->scorerParams.garbage, 30);
  EXPECT_EQ(in->decoderConfig.maxNBest, 7u);
  EXPECT_EQ(in->decoderConfig.setFlags, 1u | 4 | 8 | 16 | 64);
  // Parameter 22 reaches every activatable entry of the network.
  const WordNetwork* net = in->wordNetwork;
  EXPECT_EQ(std::vector<int16_t>(net->penalties, net->penalties + 4), (std::vector<int16_t>{0, 0, -9, -9}));
  // Effective values: the image's settings (700 ms, garbage 50) and the network's estimate.
  int32_t v = 0;
  ASSERT_EQ(asrspill_GetParamEffective(in, kAsrParamMinTrailingSilence, &v), 0u);
  EXPECT_EQ(v, 1400);
  ASSERT_EQ(asrspill_GetParamEffective(in, kAsrParamGarbage, &v), 0u);
  EXPECT_EQ(v, 50);
  ASSERT_EQ(asrspill_GetParamEffective(in, kAsrParamAccuracy, &v), 0u);
  EXPECT_GE(v, 300);
  ASSERT_EQ(asrspill_ApplyNetworkDefaults(in), 0u);
  ASSERT_EQ(asrspill_GetParam(in, kAsrParamMinTrailingSilence, &v), 0u);
  EXPECT_EQ(v, 1400);
  ASSERT_EQ(asrspill_GetParam(in, kAsrParamActivationPenalty, &v), 0u);
  EXPECT_EQ(v, 0);  // the language data's activation value
}

TEST_F(EngineTest, ActivationRoundTrip) {
  ready();
  uint32_t* list = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(asrspill_GetActivation(in, &list, &count), 0u);
  EXPECT_EQ(std::vector<uint32_t>(list, list + count), (std::vector<uint32_t>{0, 1, 2, 3}));
  heap_Free(heap, list);
  // Only "b b" of the two words: the start and the end stay active.
  const uint32_t only[] = {3};
  ASSERT_EQ(asrspill_SetActivation(in, only, 1), 0u);
  ASSERT_EQ(asrspill_GetActivation(in, &list, &count), 0u);
  EXPECT_EQ(std::vector<uint32_t>(list, list + count), (std::vector<uint32_t>{0, 1, 3}));
  heap_Free(heap, list);
  recognize(utterance({{kSilence, 6}, {20, 4}, {21, 4}, {kSilence, 6}}));
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  EXPECT_EQ(words(r->hypotheses[0]), (std::vector<uint32_t>{0, 3, 1}));
  asrspill_FreeResult(in, r);
}

TEST_F(EngineTest, StateBlobBytesAndTheOtherByteOrder) {
  ready();
  uint32_t size = 0;
  // A size query: no buffer, then one too small.
  ASSERT_EQ(asrspill_GetStateData(in, 0, nullptr, &size), 0u);
  EXPECT_EQ(size, 141u);  // the head, the language block and one garbage-mean byte
  std::vector<uint8_t> blob(size);
  uint32_t small = 20;
  EXPECT_EQ(asrspill_GetStateData(in, 0, blob.data(), &small), kAsrFailed);
  EXPECT_EQ(small, 141u);
  ASSERT_EQ(asrspill_GetStateData(in, 0, blob.data(), &size), 0u);
  uint32_t head[3];
  std::memcpy(head, blob.data(), sizeof head);
  EXPECT_EQ(head[0], 4u);
  EXPECT_EQ(head[1], 141u);
  EXPECT_EQ(head[2], kAsrInputNotChosen);
  const fixtures::LanguageBlock language = fixtures::languageBlock("ENU test");
  EXPECT_EQ(std::memcmp(blob.data() + 12, language.data(), 128), 0);

  auto load = [&](const std::vector<uint8_t>& bytes) {
    CtxDataHandle* h = nullptr;
    EXPECT_EQ(ctxdata_DataCreate(heap, bytes.data(), &h), 0u);
    const uint32_t status = asrspill_SetData(in, h);
    ctxdata_DataDestroy(h);
    return status;
  };
  EXPECT_EQ(load(blob), 0u);
  std::vector<uint8_t> swapped = blob;
  for (int w = 0; w < 3; ++w) std::reverse(swapped.begin() + 4 * w, swapped.begin() + 4 * w + 4);
  EXPECT_EQ(load(swapped), 0u);
  std::vector<uint8_t> other = blob;
  other[12] = 'F';
  EXPECT_EQ(load(other), kAsrLanguageMismatch);
  std::vector<uint8_t> longer = blob;
  longer[4] = 150;
  EXPECT_EQ(load(longer), kAsrUnknownData);
  const std::vector<uint8_t> defaults = {4, 0, 0, 0, 8, 0, 0, 0};
  EXPECT_EQ(load(defaults), 0u);
  // A blob too short for its head and language block is refused before
  // anything past its size word is read.
  const qtest::BytesBeforeGuardPage shortBlob({4, 0, 0, 0, 16, 0, 0, 0, 3, 0, 0, 0, 'E', 'N', 'U', ' '});
  CtxDataHandle* h = nullptr;
  ASSERT_EQ(ctxdata_DataCreate(heap, shortBlob.data(), &h), 0u);
  EXPECT_EQ(asrspill_SetData(in, h), kAsrUnknownData);
  ctxdata_DataDestroy(h);
  // The state blob changes no state: the context is still there.
  EXPECT_EQ(in->installedContext, context);
}

TEST_F(EngineTest, AFailedEndOfInputLeavesTheInstanceReadyForTheNext) {
  const std::vector<uint8_t> frames = sampleUtterance();
  int nth = 1;
  for (; nth < 200; ++nth) {
    SCOPED_TRACE(nth);
    ready(1);
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamTrailingSilenceMode, 1), 0u);
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamMinTrailingSilence, 5000), 0u);
    const uint32_t status = endOfDataFailingAt(nth, frames);
    // Whatever failed, the instance is back in the ready state with its
    // trailing-silence mode and its frame readers, and recognizes the next
    // utterance, even when the decoder could not take the first-pass network
    // back after the second pass.
    EXPECT_EQ(in->system.state, kAsrStateReady);
    EXPECT_EQ(in->decoderConfig.trailingSilenceMode, 1u);
    EXPECT_EQ(in->secondPassPending, 0u);
    EXPECT_NE(in->featureQueue->cursors[in->featureReaderSlot].mode, kTosDetached);
    recognize(frames);
    EXPECT_EQ(in->system.state, kAsrStateReady);
    LowLevelResult* r = nullptr;
    ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
    ASSERT_EQ(r->hypothesisCount, 1u);
    EXPECT_EQ(words(r->hypotheses[0]), (std::vector<uint32_t>{0, 2, 3, 1}));
    asrspill_FreeResult(in, r);
    ASSERT_EQ(asrspill_Destroy(in), 0u);
    in = nullptr;
    if (status == 0) break;
  }
  EXPECT_GT(nth, 1);
}

}  // namespace
}  // namespace asrtest

namespace asrtest {
namespace {

// Action 16: a word offered by decoder 6 (event 13 in state 23) reaches the
// owner as [start word, word, end word]; a failing owner fails the event.
TEST_F(EngineTest, TheWordCandidateOfDecoder6ReachesTheOwner) {
  ready();
  const TosContext decoder6{&in->system, kAsrModuleDecoder6};
  struct Row {
    QxResult answer;
    int posted;
    uint32_t recorded;
    uint8_t outOfMemory;
  };
  const Row rows[] = {{0, 0, 0, 0}, {0x80002001, 1, kAsrCallbackFailed, 0}, {0x80002002, 1, kAsrCallbackFailed, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    candidates.clear();
    candidateAnswer = row.answer;
    in->system.lastError = 0;
    in->system.outOfMemory = 0;
    in->system.state = 23;
    uint32_t accept = 0;
    EXPECT_EQ(tos_PostEvent(&decoder6, 13, 7, reinterpret_cast<TosArg>(&accept)) != 0, row.posted != 0);
    EXPECT_EQ(candidates, (std::vector<std::vector<uint32_t>>{{0, 7, 1}}));
    EXPECT_EQ(accept, 1u);
    EXPECT_EQ(in->system.lastError & 0xFF, row.recorded);
    EXPECT_EQ(in->system.outOfMemory, row.outOfMemory);
  }
  candidateAnswer = 0;
  in->system.state = kAsrStateReady;
}

TEST_F(EngineTest, AFailedOwnerCallbackIsStatus11OrOutOfMemory) {
  struct Row {
    QxResult answer;
    uint32_t status;
  };
  const Row rows[] = {{0x80002001, kAsrCallbackFailed}, {0x80002002, kAsrOutOfMemory}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    ready();
    candidateAnswer = row.answer;
    ASSERT_EQ(asrspill_Start(in), 0u);
    const std::vector<uint8_t> frames = sampleUtterance();
    uint32_t flags = 0;
    ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
    EXPECT_EQ(asrspill_EndOfData(in), row.status);
    EXPECT_EQ(in->system.state, kAsrStateReady);
    candidateAnswer = 0;
    recognize(frames);
    ASSERT_EQ(asrspill_Destroy(in), 0u);
    in = nullptr;
  }
}

}  // namespace
}  // namespace asrtest
