// The frequency-warp estimator over small warp tables: the codeword search,
// a clear winner switching the filterbank at the next start, scores too
// close to switch, a forced warp, language data without tables, and the
// record.
#include "recognizer/frontend/warp/fe_warp.h"

#include "recognizer/frontend/fixmath/fe_state_record.h"
#include "recognizer/frontend/power/fe_filterbank.h"
#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {

// Two centroids of three dimensions with two members each; codewords 0-3
// are the members, 4 and 5 the centroids themselves (index offset 4).
fixtures::Warp tables(uint8_t scoreOf1, uint8_t scoreOf2, uint8_t scoreOf4) {
  // Centroid 0 lies midway between members 0 and 1 on the first axis, centroid 1 between members 2
  // and 3, so small moves along that axis pick between a member and its centroid.
  fixtures::Warp w;
  w.defaultClass = 1;
  w.indexOffset = 4;
  w.dimension = 3;
  w.fine = {{100, 0, 0}, {-100, 0, 0}, {1100, 1000, 1000}, {900, 1000, 1000}};
  w.centroids = {{0, 0, 0}, {1000, 1000, 1000}};
  w.members = {{0, 1}, {2, 3}};
  for (uint16_t key : {1, 2, 4}) {
    // The three groups hold the same entries, and each entry gives its score to all six codewords.
    // A total therefore depends only on the number of counted frames: 20 frames at 10 make 200,
    // whatever cepstra were fed.
    fixtures::WarpGroup g;
    g.key = key;
    g.entries = {{1, std::vector<uint8_t>(6, scoreOf1)},
                 {2, std::vector<uint8_t>(6, scoreOf2)},
                 {4, std::vector<uint8_t>(6, scoreOf4)}};
    w.groups.push_back(g);
  }
  return w;
}

// Owner writes queues 22 (spectrum), 25 (R) and 30 (cepstra); the
// filterbank and the estimator run.
constexpr uint8_t kModules[] = {0, 1, 1, 0, 2, 0, 3, 0, 4, 1, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 1, 0xFF, 0};
constexpr uint8_t kQueues[] = {22, 1, 0, 23, 1, 4, 24, 0, 0, 25, 1, 0, 26, 0, 0, 27, 0, 0,
                               28, 0, 0, 29, 0, 0, 30, 1, 0, 0xFF, 0, 0};
// Pairs ended by 0xFF. Queue 22 goes with 4, while 25 and 30 both go with 10; these are the two
// numbers other than 0 that kModules marks with 1.
constexpr uint8_t kConnections[] = {23, 0, 22, 4, 25, 10, 30, 10, 0xFF, 0};

// Attaching is left to each test because the tables, or their absence, are what varies. The
// helpers read module internals directly, since the switch of set has no output of its own here.
class FeWarpTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(buildTables(kModules, kQueues, kConnections, nullptr, nullptr), 0);
  }
  void attachWith(std::optional<fixtures::Warp> warp) {
    fixtures::FrontEndData data;
    data.warp = std::move(warp);
    ASSERT_EQ(attach(data), 0);
  }
  // n frames of R > 0 with cepstra whose coefficients 1-3 are v.
  void frames(int n, std::array<int16_t, 3> v, int32_t r = 1000) {
    for (int i = 0; i < n; ++i) {
      std::vector<int16_t> cep(13, 0);
      // v lands behind this coefficient, in 1 to 3, which matches the table dimension of 3.
      cep[0] = 5000;
      std::copy(v.begin(), v.end(), cep.begin() + 1);
      feed(kFeQueueNoise1, std::vector<int32_t>{r});
      feed(kFeQueueCepstra, cep);
    }
  }
  FeWarp* warp() { return reinterpret_cast<FeWarp*>(module(kFeWarpEstimator)); }
  // The set number is the bit position of the warp class: class 1 gives set 0, 2 gives 1, 4 gives
  // 2 and 8 gives 3.
  uint32_t filterbankSet() { return reinterpret_cast<FeFilterbank*>(module(kFeFilterbank))->currentSet; }
  // One utterance: start, frames, flush.
  void utterance(int n, std::array<int16_t, 3> v, int32_t r = 1000) {
    // The flush ends the utterance without deciding, so totals can be read after this helper
    // returns. The decision falls in the next start, which is why tests post one more start before
    // checking the class.
    ASSERT_EQ(post(kFeEventStart), 0);
    frames(n, v, r);
    ASSERT_EQ(post(kFeEventFlush), 0);
  }
};

// The search has two stages: the nearest centroid is found first, then only that centroid's
// members compete with it. A winning member returns its own index, a winning centroid its index
// plus indexOffset, so centroid 1 gives 4 + 1 = 5.
TEST(FeWarpCodeword, NearestCentroidThenNearestMember) {
  const fixtures::Warp w = tables(1, 1, 1);
  // The parsed form the estimator reads.
  std::vector<int16_t> fine, centroids;
  // Rows are laid end to end, dimension values each, so member 2 starts at element 6. The tables
  // below keep bare pointers into these vectors, which must not grow after data() is taken.
  for (const auto& f : w.fine) fine.insert(fine.end(), f.begin(), f.end());
  for (const auto& c : w.centroids) centroids.insert(centroids.end(), c.begin(), c.end());
  const uint16_t m0[] = {0, 1}, m1[] = {2, 3};
  const uint16_t* lists[] = {m0, m1};
  const uint32_t counts[] = {2, 2};
  LangDataWarpTables t{};
  t.defaultClass = 1;
  t.indexOffset = 4;
  t.centroidCount = 2;
  t.dimension = 3;
  t.fineCount = 4;
  t.fineCodebook = fine.data();
  t.centroids = centroids.data();
  t.memberCounts = counts;
  t.memberLists = lists;
  // For {90, 0, 0} centroid 0 is 90 away and member 0 only 10, giving codeword 0. At {50, 0, 0}
  // both are 50 away and the centroid keeps its place, giving 4.
  const struct {
    std::array<int16_t, 3> v;
    uint32_t codeword;
  } cases[] = {
      {{90, 0, 0}, 0},       {{-120, 10, 0}, 1},     {{0, 0, 0}, 4},  // the centroid itself is nearest
      {{1080, 990, 1000}, 2}, {{910, 1000, 1000}, 3}, {{1000, 1000, 1000}, 5},
      {{50, 0, 0}, 4},  // a tie: a member replaces the centroid only when strictly nearer
  };
  for (const auto& c : cases) EXPECT_EQ(fe_WarpCodeword(&t, c.v.data()), c.codeword) << c.v[0];
}

// Over 20 frames the classes collect 200, 40 and 400. The best plus the margin of 100 is 140,
// below the current class's 200, so the start moves from class 1 to class 2.
TEST_F(FeWarpTest, ClearlyBetterWarpSwitchesAtTheNextStart) {
  attachWith(tables(10, 2, 20));
  EXPECT_EQ(warp()->current, 1u);
  // 7 is 1 | 2 | 4, the three classes that have entries in the tables.
  EXPECT_EQ(warp()->enabled, 7u);
  utterance(20, {100, 0, 0});
  EXPECT_EQ(warp()->scores[0], 200u);
  EXPECT_EQ(warp()->scores[1], 40u);
  EXPECT_EQ(warp()->scores[2], 400u);
  EXPECT_EQ(filterbankSet(), 0u);
  ASSERT_EQ(post(kFeEventStart), 0);  // decides
  EXPECT_EQ(warp()->current, 2u);
  EXPECT_EQ(filterbankSet(), 1u);
  EXPECT_EQ(warp()->scores[1], 0u);  // scores reduced by the best
  // 200 - 40 = 160: subtracting the best keeps the differences between classes while the totals
  // stay small.
  EXPECT_EQ(warp()->scores[0], 160u);
}

// Class 2 is better by 3 a frame, but 20 frames make that a lead of only 60. The margin keeps the
// filterbank from changing on so slight a difference.
TEST_F(FeWarpTest, ScoresTooCloseDoNotSwitch) {
  attachWith(tables(28, 25, 200));
  utterance(20, {100, 0, 0});
  EXPECT_EQ(warp()->scores[0], 560u);
  EXPECT_EQ(warp()->scores[1], 500u);
  ASSERT_EQ(post(kFeEventStart), 0);
  EXPECT_EQ(warp()->current, 1u);  // 500 + 100 is not below 560
  EXPECT_EQ(filterbankSet(), 0u);
}

TEST_F(FeWarpTest, FewFramesOrNoSignalDecideNothing) {
  attachWith(tables(10, 2, 20));
  utterance(9, {100, 0, 0});
  utterance(30, {100, 0, 0}, 0);  // R not above 0: not counted
  // The 9 survives the second start and its 30 uncounted frames, so the count runs on across
  // utterances until a decision is made.
  EXPECT_EQ(warp()->frames, 9u);
  ASSERT_EQ(post(kFeEventStart), 0);
  EXPECT_EQ(warp()->current, 1u);
}

TEST_F(FeWarpTest, ForcedWarpSwitchesAtOnceAndStopsTheEstimate) {
  attachWith(tables(10, 2, 20));
  // Class 4 is bit 2, hence set 2 below, and it applies with no start in between. Clearing enabled
  // is what keeps later frames from being counted and later starts from changing the set.
  FeWarpBlock block{0, 4};
  ASSERT_EQ(post(kFeEventSetWarpBlock, reinterpret_cast<TosArg>(&block)), 0);
  EXPECT_EQ(filterbankSet(), 2u);
  EXPECT_EQ(warp()->enabled, 0u);
  utterance(20, {100, 0, 0});
  EXPECT_EQ(warp()->frames, 0u);
  ASSERT_EQ(post(kFeEventStart), 0);
  EXPECT_EQ(filterbankSet(), 2u);
  // 3 has two bits set, whereas a class is a single bit.
  FeWarpBlock bad{0, 3};
  EXPECT_NE(post(kFeEventSetWarpBlock, reinterpret_cast<TosArg>(&bad)), 0);
  // A block of 0 forces no class: it hands the choice back to the estimator, which begins again
  // from defaultClass with its enabled mask restored.
  FeWarpBlock estimate{0, 0};
  ASSERT_EQ(post(kFeEventFlush), 0);
  ASSERT_EQ(post(kFeEventSetWarpBlock, reinterpret_cast<TosArg>(&estimate)), 0);
  EXPECT_EQ(filterbankSet(), 0u);  // back to the default class
  EXPECT_EQ(warp()->enabled, 7u);
}

TEST_F(FeWarpTest, WithoutTablesTheEstimatorIdlesOnSetZero) {
  attachWith(std::nullopt);
  EXPECT_EQ(warp()->current, 1u);
  EXPECT_EQ(warp()->enabled, 0u);
  utterance(20, {100, 0, 0});
  EXPECT_EQ(warp()->frames, 0u);
  EXPECT_EQ(filterbankSet(), 0u);
}

TEST_F(FeWarpTest, RecordRestoresTheWarpAndRefusesABadClass) {
  attachWith(tables(10, 2, 20));
  FeWarpBlock block{0, 8};
  ASSERT_EQ(post(kFeEventSetWarpBlock, reinterpret_cast<TosArg>(&block)), 0);
  // Saving takes two posts: without a chunk the cursor only collects the size, and with one the
  // record is written up to the limit in the cursor.
  FeRecordCursor size{0, 0};
  ASSERT_EQ(post(kFeEventSaveState, 0, reinterpret_cast<TosArg>(&size)), 0);
  ASSERT_EQ(size.bytes, 36u);
  std::vector<uint8_t> chunk(size.bytes);
  FeRecordCursor w{0, size.bytes};
  ASSERT_EQ(post(kFeEventSaveState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&w)), 0);
  // Going back to set 0 first means that set 3 after the restore can only have come from the
  // record.
  FeWarpBlock estimate{0, 0};
  ASSERT_EQ(post(kFeEventSetWarpBlock, reinterpret_cast<TosArg>(&estimate)), 0);
  EXPECT_EQ(filterbankSet(), 0u);
  FeRecordCursor r{0, size.bytes};
  ASSERT_EQ(post(kFeEventRestoreState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&r)), 0);
  EXPECT_EQ(filterbankSet(), 3u);  // re-applied from the record
  // The class is the last word of the 36 bytes, at offset 32. The values tried are no bit, two
  // bits, a bit above class 8, and 0x1F8, which contains the valid bit 8 among others.
  for (uint32_t c : {0u, 3u, 16u, 0x108u + 0xF0u}) {
    std::vector<uint8_t> broken = chunk;
    std::memcpy(&broken[32], &c, 4);
    FeRecordCursor rc{0, size.bytes};
    EXPECT_NE(post(kFeEventRestoreState, reinterpret_cast<TosArg>(broken.data()), reinterpret_cast<TosArg>(&rc)), 0)
        << c;
    // Only the low 16 bits carry the code compared here; the upper half is masked off.
    EXPECT_EQ(tos_GetError(&owner.context) & 0xFFFFu, uint32_t{kTosErrorBadRecord}) << c;
  }
}

}  // namespace
