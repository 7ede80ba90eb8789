// The second-pass word network built from a first pass's N-best paths: the
// lattice merges shared prefixes, the start word may come again between
// words, every word is copied once per pair of neighbours, and the network
// keeps the first-pass entries in its entry map; the one-step target; the
// release.
#include "recognizer/engine/networks/second_pass.h"

#include <vector>

#include "recognizer/engine/wordnet/wordnet_decoder.h"
#include "platform/plat_faults.h"
#include "recognizer/engine/networks/network_setup.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"
#include "tools/fixtures/samples.h"

namespace {

using U16 = std::vector<uint16_t>;
using U32 = std::vector<uint32_t>;

// Sample units a (0) and b (1), 23 model states, the garbage state 2.
fixtures::LangDataDesc language() {
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU test");
  d.units = fixtures::sampleUnitTables();
  fixtures::Acoustic a;
  a.groups = {{0}};
  a.entries = {{0}, {0}, {0}};
  a.entryFlags = {0, 0, 0};
  a.extraStates = 20;
  a.words[6] = 2;
  d.acoustic = a;
  return d;
}

// Entry 0 the start "a", 1 the end "a", 2 "b" and 3 "b b" (both words).
fixtures::ContextImageDesc network() {
  fixtures::ContextImageDesc d;
  d.language = fixtures::languageBlock("ENU test");
  d.entries = {
      {1, {{1, 0}}, {2, 3}},
      {2, {{1, 0}}, {}},
      {128, {{1, 1}}, {1, 3}},
      {128, {{1, 1, 1}}, {1}},
  };
  return d;
}

class SecondPassTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    in.heap = heap;
    in.magic = kAsrInstanceMagic;
    in.mode = kAsrModeWordNet;
    in.activationPenalty = -7;
    block = fixtures::writeLangData(language());
    in.langData = langdata_Open(heap, block.data(), block.size());
    ASSERT_NE(in.langData, nullptr);
    image = fixtures::writeContextImage(network());
    ContextImageAccessor a{};
    ctxdata_InitImageAccessor(&a);
    a.image = image.data();
    ASSERT_EQ(asrspill_BuildWordNetwork(&in, &a), 0u);
  }
  void TearDown() override {
    asrspill_ReleaseSecondPass(&in);
    asrspill_ReleaseNetworks(&in);
    langdata_Close(heap, in.langData);
    TosTest::TearDown();
  }
  // A path over the given entries: each item at the entry's word-end element.
  void addPath(const std::vector<uint32_t>& entries) {
    auto& items = itemStore.emplace_back(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const uint32_t end = in.wordNetwork->pronunciations[in.wordNetwork->pronunciations[entries[i] + 1]];
      items[i] = {int32_t(end - 3), 0, uint32_t(i + 1), 0, i + 1 < entries.size() ? &items[i + 1] : nullptr};
    }
    paths.push_back({0, items.data(), nullptr});
  }
  uint32_t build() {
    for (size_t p = 0; p + 1 < paths.size(); ++p) paths[p].next = &paths[p + 1];
    result.firstPath = paths.empty() ? nullptr : &paths[0];
    in.secondPassResult = &result;
    return asrspill_BuildSecondPassWords(&in);
  }
  RecognizerInstance in{};
  std::vector<uint8_t> block, image;
  // Reserved before use: the paths point into these.
  std::vector<std::vector<PathItem>> itemStore;
  std::vector<PathRecord> paths;
  Decoder2Result result{};
};

TEST_F(SecondPassTest, SharedPrefixesBranchAndTheStartWordComesAgain) {
  itemStore.reserve(4);
  paths.reserve(4);
  addPath({0, 2, 1});
  addPath({0, 2, 3, 1});
  ASSERT_EQ(build(), 0u);
  const WordNetwork* n = in.secondPassNetwork;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind, kWordNetSecondPass);
  // start | b for each of its three successors (the start again, b b, the
  // end) | the end | b b once per predecessor (b, the repeated start) | the
  // end | the repeated start.
  ASSERT_EQ(n->entryCount, 9u);
  EXPECT_EQ(U32(in.secondPassEntryMap, in.secondPassEntryMap + 9), (U32{0, 2, 2, 2, 1, 3, 3, 1, 0}));
  EXPECT_EQ(U32(n->successors, n->successors + 19),
            (U32{10, 13, 14, 15, 16, 16, 17, 18, 18, 19, 1, 2, 3, 8, 5, 4, 7, 7, 6}));
  EXPECT_EQ(U16(n->entryFlags, n->entryFlags + 9), (U16{1, 128, 128, 128, 2, 128, 128, 2, 0}));
  EXPECT_EQ(U16(n->penalties, n->penalties + 9),
            (U16{0, 0xFFF9, 0xFFF9, 0xFFF9, 0, 0xFFF9, 0xFFF9, 0, 0}));
  // Every entry's one pronunciation ends with the end bit and its number.
  EXPECT_EQ(n->pronunciations[0], 10u);
  EXPECT_EQ(n->pronunciations[9], 19u);
  EXPECT_EQ(n->pronunciations[19], n->elementCount);
  for (uint32_t j = 0; j < 9; ++j) {
    SCOPED_TRACE(j);
    const uint32_t from = n->pronunciations[10 + j], to = n->pronunciations[11 + j];
    ASSERT_GE(to, from + 3);
    EXPECT_EQ(n->elements[to - 3] & kWordNetEndBit, kWordNetEndBit);
    EXPECT_EQ(n->elements[to - 2], j);
    EXPECT_EQ(n->elements[to - 1], 0u);
    for (uint32_t e = from; e + 3 < to; ++e) EXPECT_EQ(n->elements[e] & kWordNetEndBit, 0u);
  }
  // Cross-word context: the first start follows the root (left context
  // unit 0, a) and precedes b; the repeated start follows b and precedes b b.
  // a's first state asks whether its left neighbour is a (10, else 11).
  auto entry = [&](uint32_t j) {
    return U16(n->elements + n->pronunciations[10 + j], n->elements + n->pronunciations[11 + j]);
  };
  EXPECT_EQ(entry(0), (U16{10 * 4, 13 * 4 + 1, 0, 0}));
  EXPECT_EQ(entry(8), (U16{11 * 4, 13 * 4 + 1, 8, 0}));
  EXPECT_EQ(in.decoderConfig.oneStepTarget, asrspill_EstimateSecondPassAccuracy(&in, 1));
}

TEST_F(SecondPassTest, PathsThatDoNotFitTheNetworkBuildNothing) {
  paths.reserve(2);
  EXPECT_EQ(build(), 1u);  // no path at all
  itemStore.reserve(2);
  addPath({0, 2, 1});
  itemStore[0][1].element = int32_t(in.wordNetwork->elementCount);
  EXPECT_EQ(build(), 1u);
  EXPECT_EQ(in.secondPassNetwork, nullptr);
  EXPECT_EQ(in.secondPassEntryMap, nullptr);
}

TEST_F(SecondPassTest, EveryAllocationFailureReleasesThePartialNetwork) {
  itemStore.reserve(2);
  paths.reserve(2);
  addPath({0, 2, 3, 1});
  const size_t before = blocks();
  int nth = 1;
  for (;; ++nth) {
    SCOPED_TRACE(nth);
    in.system.outOfMemory = 0;
    plat::faults::failAllocation(nth);
    const uint32_t status = build();
    plat::faults::reset();
    if (status == 0) break;
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(in.system.outOfMemory, 1);
    EXPECT_EQ(in.secondPassNetwork, nullptr);
    EXPECT_EQ(in.secondPassEntryMap, nullptr);
    EXPECT_EQ(blocks(), before);
  }
  // Header, successors, flags, penalties, pronunciations, entry map, bitmap, elements.
  EXPECT_EQ(nth, 9);
}

// Four active entries, one with three active successors, N-best 5:
// max(max(6 x 3, 50 x 3 / 4), 2 x (4 + 25 x 5)) = 258.
TEST_F(SecondPassTest, OneStepTarget) {
  const uint32_t successors[] = {5, 8, 8, 8, 8, 1, 2, 3};
  uint8_t bitmap[] = {0xF0};
  WordNetwork net{};
  net.entryCount = 4;
  net.successors = successors;
  net.activation = bitmap;
  in.secondPassNetwork = &net;
  in.decoderConfig.maxNBest = 5;
  EXPECT_EQ(asrspill_EstimateSecondPassAccuracy(&in, 1), 258u);
  bitmap[0] = 0;
  EXPECT_EQ(asrspill_EstimateSecondPassAccuracy(&in, 1), 250u);  // no entry: B = 150, C = 250
  in.mode = kAsrModeTwoPass;
  EXPECT_EQ(asrspill_EstimateSecondPassAccuracy(&in, 1), 1500u);
  in.secondPassNetwork = nullptr;
  in.magic = 0;
  EXPECT_EQ(asrspill_EstimateSecondPassAccuracy(&in, 1), 5u);
}

}  // namespace
