// What the trainer estimates, written with the language data writer and
// read back through the language data object: the inventory, the mixture
// tables, the priors and the projection land where the recognizer reads them.
#include <gtest/gtest.h>


#include "tests/recognizer/engine/langdata/langdata_fixture.h"
#include "tools/train/linear_projection.h"
#include "tools/train/model_inventory.h"
#include "tools/train/normalisation_priors.h"
#include "tools/train/scorer_scheme.h"

namespace {

class ModelData : public ldtest::LangDataTest {};

// The unit variances only give each component a vector of the right length; the shared variance is
// the one the scorer's form goes by.
train::Gmm mixture(std::vector<std::pair<double, std::vector<double>>> components) {
  train::Gmm g;
  g.sharedVariance = train::kScorerVariance;
  for (auto& [w, m] : components) g.components.push_back({w, m, std::vector<double>(m.size(), 1), 0});
  return g;
}

TEST_F(ModelData, EstimatesLandWhereTheLanguageDataIsRead) {
  // The 90.4 shows the rounding: it must be read back as the byte 90.
  const std::vector<train::Gmm> states = {mixture({{1.0, {10, 20, 30}}}),
                                          mixture({{0.5, {40, 50, 60}}, {0.5, {70, 80, 90.4}}})};
  const train::Gmm garbage = mixture({{0.75, {128, 128, 128}}, {0.25, {0, 255, 3}}});

  train::FeatureMatrix dynamic(2);
  const float f1[2] = {-100, 3}, f2[2] = {300, 5};
  dynamic.append(f1);
  dynamic.append(f2);
  const train::NormalisationPriors priors = train::estimatePriors(train::allFrames(dynamic));
  // Means are (-100 + 300) / 2 = 100 and (3 + 5) / 2 = 4. The second moments are mean squares with
  // no mean taken off: (10000 + 90000) / 2 = 50000 and (9 + 25) / 2 = 17.
  EXPECT_EQ(priors.means, (std::vector<int16_t>{100, 4}));
  EXPECT_EQ(priors.secondMoments, (std::vector<uint32_t>{50000, 17}));

  train::QuantisedProjection q;
  q.rows = 1;
  q.columns = 2;
  q.weights = {3, -1};
  q.bias = {7};

  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU train");
  d.acoustic = train::scorerInventory(states, garbage, 3, 4);
  // The chunk number decides which slot finds the data: 0x300 is read back through the projection
  // slot and 0x400 through the priors slot.
  d.chunks.push_back({0x300, q.chunkBytes(), {}});
  d.chunks.push_back({0x400, priors.chunkBytes(), {}});
  LangData* ld = open(d);
  ASSERT_NE(ld, nullptr);
  const LangDataSlots& s = ld->slots;
  // Two speech states and the garbage model, which is stored as one more state after them.
  EXPECT_EQ(s.stateCount(ld), 3u);
  EXPECT_EQ(s.inventoryWord[5](ld), 2u);  // word 6: the garbage entry, the last state
  EXPECT_EQ(s.featureLength(ld), 3u);

  // Slot indexes do not follow the order of the chunk numbers, so take care when pairing them.
  const uint8_t* counts = static_cast<const uint8_t*>(s.mixtureTable[4](ld));  // 0x703
  const uint8_t* means = static_cast<const uint8_t*>(s.mixtureTable[3](ld));   // 0x705
  const uint8_t* weights = static_cast<const uint8_t*>(s.mixtureTable[5](ld)); // 0x704
  ASSERT_TRUE(counts && means && weights);
  // The counts are the key to the other two tables, which run on without gaps. The garbage state's
  // components begin after 1 + 2 = 3 others, at mean byte 9 and weight byte 3.
  EXPECT_EQ(std::vector<uint8_t>(counts, counts + 3), (std::vector<uint8_t>{1, 2, 2}));
  EXPECT_EQ(std::vector<uint8_t>(means, means + 15),
            (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 128, 128, 128, 0, 255, 3}));
  EXPECT_EQ(std::vector<uint8_t>(weights, weights + 5),
            (std::vector<uint8_t>{0, 4, 4, train::weightByte(0.75), train::weightByte(0.25)}));

  const auto* prior = static_cast<const uint8_t*>(s.priors(ld));
  ASSERT_NE(prior, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(prior, prior + 16), priors.chunkBytes());
  const auto* matrix = static_cast<const uint8_t*>(s.projection(ld));
  ASSERT_NE(matrix, nullptr);
  // One row of two columns takes 8 bytes of header and three 16-bit words, two weights and a bias,
  // which gives 14 bytes.
  EXPECT_EQ(std::vector<uint8_t>(matrix, matrix + 14), q.chunkBytes());
}

}  // namespace
