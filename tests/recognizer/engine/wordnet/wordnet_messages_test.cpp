// The word-network decoder's messages: configuration, activation, network
// hook-up and release, and the reference tracks it hands over.
#include <memory>

#include "platform/plat_faults.h"
#include "runtime/qx_edition.h"

#include "tests/recognizer/engine/wordnet/wordnet_fixture.h"

namespace wntest {
namespace {

std::vector<Entry> silenceOnly() { return {{3, {{{kSil}}}, {}}}; }

class KindPoolTest : public DecoderTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_F(DecoderTest, TheConfigurationComesBackAsTaken) {
  DecoderConfig c{};
  c.setFlags = 99;
  ASSERT_EQ(send(kDecoderMsgReportConfig, reinterpret_cast<TosArg>(&c)), 1);
  // The defaults of the parameter rows: 300 tokens, 10 paths, 50 x 10 ms, beam 5000.
  EXPECT_EQ(c.accuracy, 300u);
  EXPECT_EQ(c.maxNBest, 10u);
  EXPECT_EQ(c.trailingSilenceMode, 0u);
  EXPECT_EQ(c.minTrailingSilence, 500u);
  EXPECT_EQ(c.initialBeam, 5000u);
  EXPECT_EQ(c.setFlags, 0u);
  c = {1234, 77, 3, 9, 600, 5, 2500, 0xFF};
  ASSERT_EQ(send(kDecoderMsgConfigure, reinterpret_cast<TosArg>(&c)), 1);
  DecoderConfig back{};
  ASSERT_EQ(send(kDecoderMsgReportConfig, reinterpret_cast<TosArg>(&back)), 1);
  EXPECT_EQ(back.accuracy, 1234u);
  EXPECT_EQ(back.oneStepTarget, 77u);
  EXPECT_EQ(back.maxNBest, 3u);
  EXPECT_EQ(back.trailingSilenceMode, 1u);  // on, as 0 or 1
  EXPECT_EQ(back.minTrailingSilence, 600u);
  EXPECT_EQ(back.initialBeam, 2500u);
  EXPECT_EQ(back.setFlags, 0u);
  EXPECT_EQ(send(kDecoderMsgConfigure, 0), 0);
}

TEST_F(DecoderTest, TheBeamNarrowsByTheBitsTheScorersScoresAreNarrower) {
  // CE 5: the scorer fixes its shift whatever chunk 0x280 says, so the beam stays.
  struct Row {
    uint16_t addend;
    uint32_t ce6Beam;
  };
  for (const Row r : {Row{0, 5000}, Row{3, 625}, Row{40, 0}}) {
    SCOPED_TRACE(r.addend);
    fixtures::LangDataDesc d = langData();
    d.scorerScale = {{134, r.addend}};
    langdata_Close(qtest::objectHeap(), ld_);
    ld_ = nullptr;
    setUpLangData(d);
    ASSERT_EQ(send(kDecoderMsgLangData, reinterpret_cast<TosArg>(ld_)), 1);
    DecoderConfig c{};
    ASSERT_EQ(send(kDecoderMsgReportConfig, reinterpret_cast<TosArg>(&c)), 1);
    c.initialBeam = 5000;
    ASSERT_EQ(send(kDecoderMsgConfigure, reinterpret_cast<TosArg>(&c)), 1);
    ASSERT_EQ(send(kDecoderMsgReportConfig, reinterpret_cast<TosArg>(&c)), 1);
    EXPECT_EQ(c.initialBeam, qx::kCe5 ? 5000u : r.ce6Beam);
  }
}

TEST_F(DecoderTest, ActivationChangesTheBitmapAndKeepsTheAlwaysActiveEntries) {
  // Entries 0 and 3 are always active; 1, 2, 4 and 8 activatable.
  std::vector<Entry> entries(9, Entry{0x80, {{{kSil}}}, {}});
  entries[0].flags = 3;
  entries[3].flags = 0;
  Net n(kWordNetSecondPass, entries);
  hookUp(&n.net);
  auto bitmap = [&]() {
    uint8_t* bits = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(send(kDecoderMsgGetActive, reinterpret_cast<TosArg>(&bits), reinterpret_cast<TosArg>(&bytes)), 1);
    EXPECT_EQ(bits, n.bitmap.data());
    EXPECT_EQ(bytes, 2u);
    return std::vector<uint8_t>(bits, bits + bytes);
  };
  const uint32_t one[] = {1}, two[] = {2, 8, 40};
  struct Row {
    const char* name;
    uint8_t message;
    const uint32_t* list;
    int32_t count;
    std::vector<uint8_t> bits;
  };
  const Row rows[] = {
      {"none", kDecoderMsgSetActive, nullptr, 0, {0x90, 0x00}},
      {"all", kDecoderMsgSetActive, nullptr, 1, {0xFF, 0x80}},
      {"replace", kDecoderMsgSetActive, one, 1, {0xD0, 0x00}},
      {"add, beyond the entries ignored", kDecoderMsgSetActive, two, -3, {0xF0, 0x80}},
      {"clear listed", kDecoderMsgDeactivate, one, -1, {0xB0, 0x80}},
      {"clear all", kDecoderMsgDeactivate, nullptr, 0, {0x90, 0x00}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(send(r.message, reinterpret_cast<TosArg>(r.list), TosArg(intptr_t(r.count))), 1) << r.name;
    EXPECT_EQ(bitmap(), r.bits) << r.name;
  }
}

TEST_F(DecoderTest, NetworksThatDoNotHoldTogetherAreRefused) {
  struct Row {
    const char* name;
    std::function<void(Net&)> damage;
  };
  const Row rows[] = {
      {"no entries", [](Net& n) { n.net.entryCount = 0; }},
      {"a successor beyond the entries", [](Net& n) { n.successors.back() = 7; n.net.successors = n.successors.data(); }},
      {"bounds out of order", [](Net& n) { n.prons[1] = n.prons[0] - 1; }},
      {"a pronunciation running off the elements", [](Net& n) { n.net.elementCount = 2; }},
      {"an end naming another entry", [](Net& n) { n.elements[n.lastOf[1] + 1] = 0; }},
      {"no element array", [](Net& n) { n.net.elements = nullptr; }},
  };
  for (const Row& r : rows) {
    std::vector<Entry> e = {{1, {{{kSil}}}, {1}}, {2, {{{kA, kB}}}, {}}};
    Net n(kWordNetSecondPass, e);
    r.damage(n);
    EXPECT_EQ(send(kDecoderMsgNetwork, reinterpret_cast<TosArg>(&n.net)), 0) << r.name;
  }
  EXPECT_EQ(send(kDecoderMsgNetwork, 0), 0);
}

// The instance frees a network right after message 39, and a new network
// replaces one in use: neither may leave search state pointing into it.
TEST_F(DecoderTest, ReleasingOrReplacingTheNetworkDropsTheSearchInIt) {
  const auto x = stream({{kSil, 6}});
  auto first = std::make_unique<Net>(kWordNetSecondPass, silenceOnly());
  hookUp(&first->net);
  feed(x);
  ASSERT_EQ(send(kDecoderMsgReleaseNetwork), 1);
  first.reset();
  feed(x);  // nothing to decode
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  EXPECT_EQ(eventsOf(kDecoderEventNoResult).size(), 1u);

  auto second = std::make_unique<Net>(kWordNetSecondPass, silenceOnly());
  hookUp(&second->net);
  feed(x);
  Net third(kWordNetFirstPass, silenceOnly());
  ASSERT_EQ(send(kDecoderMsgNetwork, reinterpret_cast<TosArg>(&third.net)), 1);
  second.reset();
  ASSERT_EQ(send(kDecoderMsgStart), 1);
  feed(x);
  events_.clear();
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  ASSERT_NE(result(), nullptr);
  EXPECT_EQ(itemsOf(result()->firstPath->first), (std::vector<std::pair<int32_t, uint32_t>>{{third.lastOf[0], 6}}));
}

TEST_F(DecoderTest, TheReferenceTracksGrowBy150FramesAndSumTheStatesScores) {
  Net n(kWordNetSecondPass, silenceOnly());
  hookUp(&n.net);
  const auto x = stream({{kSil, 151}});
  feed(x);
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  const Decoder2Result* r = result();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->trackCapacity, 300u);  // 301 entries from frame 150 on
  // The reference states are the language data's inventory words 7 to 9 (0 here).
  for (int t = 0; t < 3; ++t) EXPECT_EQ(r->tracks[t][151], oracle(x, std::vector<uint16_t>(151, 0))) << t;
}

TEST_F(DecoderTest, WithoutAnActiveStartEntryStepsOnlyCountFrames) {
  Net n(kWordNetSecondPass, {{0x81, {{{kSil}}}, {}}, {2, {{{kSil}}}, {}}});
  hookUp(&n.net);
  ASSERT_EQ(send(kDecoderMsgSetActive, 0, 0), 1);  // the start entry is activatable: none starts
  feed(stream({{kSil, 3}}));
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  EXPECT_TRUE(candidates_.empty());
  EXPECT_EQ(eventsOf(kDecoderEventNoResult).size(), 1u);
}

}  // namespace
}  // namespace wntest

namespace wntest {
namespace {

// Every search record goes back on its free list: decoding on and on, and
// starting again, takes no further pool block once the first utterance ran.
TEST_P(KindPoolTest, TheSearchRecyclesItsRecords) {
  Net n(GetParam(), {{3, {{{kSil}}}, {1, 2}}, {0, {{{kA, kB}}}, {0}}, {0, {{{kC, kD}}}, {0}}});
  hookUp(&n.net);
  const auto x = stream({{kSil, 3}, {kA, 3}, {kB, 3}, {kSil, 3}, {kC, 3}, {kD, 3}});
  uint32_t blocks = 0;
  for (int utterance = 0; utterance < 6; ++utterance) {
    ASSERT_EQ(send(kDecoderMsgStart), 1);
    for (int i = 0; i < 10; ++i) feed(x);
    // Every other utterance starts again without a stop.
    if (utterance % 2) {
      ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
    }
    if (utterance == 1) blocks = owner_.system.framePool.blockCount;
  }
  EXPECT_EQ(owner_.system.framePool.blockCount, blocks);
}

INSTANTIATE_TEST_SUITE_P(BothLoops, KindPoolTest, ::testing::Values(kWordNetSecondPass, kWordNetFirstPass));

}  // namespace
}  // namespace wntest

namespace wntest {
namespace {

TEST_F(DecoderTest, EveryFailedAllocationOfTheNetworksTablesIsReported) {
  Net n(kWordNetSecondPass, {{1, {{{kSil}}}, {1}}, {2, {{{kA, kB}}}, {}}});
  ASSERT_EQ(send(kDecoderMsgScoring, reinterpret_cast<TosArg>(&scoring_)), 1);
  int failures = 0;
  for (int k = 1;; ++k) {
    plat::faults::failAllocation(k);
    const int r = send(kDecoderMsgNetwork, reinterpret_cast<TosArg>(&n.net));
    plat::faults::reset();
    if (r == 1) break;
    ++failures;
    EXPECT_EQ(owner_.system.outOfMemory, 1);
    EXPECT_EQ(tos_GetError(&decoder()->context), kDecoderErrorOutOfMemory);
    owner_.system.outOfMemory = 0;
  }
  EXPECT_EQ(failures, 5);  // one per derived table
  ASSERT_EQ(send(kDecoderMsgStart), 1);
  feed(stream({{kSil, 2}, {kA, 2}, {kB, 2}}));
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  EXPECT_NE(result(), nullptr);
}

// A history's count may not pass 64000: a start entry of 64001
// pronunciations cannot start.
TEST_F(DecoderTest, AStartBeyondTheCountLimitFails) {
  Entry big{3, {}, {}};
  for (int i = 0; i < 64001; ++i) big.prons.push_back(Pron({kSil}));
  Net n(kWordNetSecondPass, {big});
  ASSERT_EQ(send(kDecoderMsgScoring, reinterpret_cast<TosArg>(&scoring_)), 1);
  ASSERT_EQ(send(kDecoderMsgNetwork, reinterpret_cast<TosArg>(&n.net)), 1);
  EXPECT_EQ(send(kDecoderMsgStart), 0);
  EXPECT_EQ(owner_.system.outOfMemory, 1);
  EXPECT_EQ(tos_GetError(&decoder()->context), kDecoderErrorOutOfMemory);
}

TEST_F(DecoderTest, AFailedCandidatePostFailsTheStop) {
  Net n(kWordNetSecondPass, {{3, {{{kSil}}}, {}}});
  hookUp(&n.net);
  feed(stream({{kSil, 3}}));
  failCandidates_ = true;
  EXPECT_EQ(send(kDecoderMsgStop, 0, 0), 0);
  EXPECT_TRUE(eventsOf(kDecoderEventResult).empty());
  EXPECT_TRUE(eventsOf(kDecoderEventNoResult).empty());
}

}  // namespace
}  // namespace wntest

namespace wntest {
namespace {

// The tracks grow every 150 frames; when growing fails, the search stops
// there instead of stepping on over a frame whose entries were never written.
TEST_F(DecoderTest, AFailedTrackGrowthStopsTheSearch) {
  Net n(kWordNetSecondPass, silenceOnly());
  hookUp(&n.net);
  feed(stream({{kSil, 150}}));  // frames 0 to 149 fill the first 150 entries
  const uint8_t flag = 0, x = stream({{kSil, 1}})[0];
  ASSERT_EQ(tos_QueueWrite(owner_.flags, &flag, 1), 1);
  ASSERT_EQ(tos_QueueWrite(owner_.features, &x, 1), 1);
  const uint8_t runDecoder[] = {2, 0};
  plat::faults::failAllocation(1);  // the tracks' growth
  EXPECT_NE(tos_Run(&owner_.system, runDecoder), 0);
  plat::faults::reset();
  EXPECT_EQ(owner_.system.outOfMemory, 1);
  EXPECT_EQ(tos_GetError(&decoder()->context), kDecoderErrorOutOfMemory);  // the first error stays
  owner_.system.outOfMemory = 0;
  tos_SetError(&decoder()->context, 0);
  // Later frames find the decoder stopped: the tracks never grow over the gap.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(tos_QueueWrite(owner_.flags, &flag, 1), 1);
    ASSERT_EQ(tos_QueueWrite(owner_.features, &x, 1), 1);
    tos_Run(&owner_.system, runDecoder);
  }
  EXPECT_EQ(owner_.system.outOfMemory, 0);
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  if (const Decoder2Result* r = result()) {
    EXPECT_EQ(r->trackCapacity, 150u);
  }
}

}  // namespace
}  // namespace wntest
