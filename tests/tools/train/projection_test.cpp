// The projection estimates on frames of known structure, and its integer
// form against the real-valued map it stands for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "tools/train/linear_projection.h"
#include "tools/train/symmetric_eigen.h"

namespace {

using train::FeatureMatrix;

// The sign is kept, so callers that compare directions take the absolute value: an eigenvector and
// its negative are equally valid. Only as many values of a are read as b holds, so passing a
// matrix's data compares its first row.
double cosine(const double* a, const std::vector<double>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < b.size(); ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  return ab / std::sqrt(aa * bb);
}

TEST(SymmetricEigen, GivesVectorsAndValuesOfTheMatrix) {
  const std::vector<double> a = {4, 1, -2, 1, 2, 0, -2, 0, 3};
  const train::Eigen e = train::symmetricEigen(a, 3);
  ASSERT_EQ(e.values.size(), 3u);
  EXPECT_GE(e.values[0], e.values[1]);
  EXPECT_GE(e.values[1], e.values[2]);
  EXPECT_NEAR(e.values[0] + e.values[1] + e.values[2], 9.0, 1e-9);  // the trace
  for (size_t k = 0; k < 3; ++k) {
    for (size_t i = 0; i < 3; ++i) {
      double av = 0;
      for (size_t j = 0; j < 3; ++j) av += a[i * 3 + j] * e.vectors[k][j];
      // Checks A v = value * v for each pair, which ties every vector to the value at the same
      // index. Sorting one without the other would fail here.
      EXPECT_NEAR(av, e.values[k] * e.vectors[k][i], 1e-9);
    }
  }
}

// Three classes apart along the first axis only; within each class the
// second axis varies most, so PCA and LDA must disagree.
struct Classes {
  FeatureMatrix frames{3};
  std::vector<uint32_t> labels;
};
// Class means of 100, 112 and 124 give the first axis a between-class variance of 96, plus 4
// within, so a total deviation of 10. The second axis has 20 and the third 5. PCA must therefore
// choose the second axis, and LDA the first.
Classes classes(uint32_t seed) {
  Classes c;
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  for (size_t i = 0; i < 3000; ++i) {
    const uint32_t label = uint32_t(i % 3);
    const float x[3] = {float(100 + 12.0 * label + 2 * normal(random)), float(120 + 20 * normal(random)),
                        float(90 + 5 * normal(random))};
    c.frames.append(x);
    c.labels.push_back(label);
  }
  return c;
}

TEST(Projection, LdaFindsTheDirectionThatSeparatesTheClassesAndWhitensWithinThem) {
  const Classes c = classes(1);
  const train::Projection p = train::estimateLda(train::allFrames(c.frames), c.labels, 2);
  ASSERT_EQ(p.outputs, 2u);
  ASSERT_EQ(p.matrix.size(), 6u);
  EXPECT_GT(std::fabs(cosine(p.matrix.data(), {1, 0, 0})), 0.99);
  // Within a class, each projected value has unit variance.
  double sum = 0, square = 0;
  size_t n = 0;
  for (size_t i = 0; i < c.frames.frames(); ++i) {
    if (c.labels[i] != 1) continue;
    const double y = train::project(p, c.frames.row(i))[0];
    sum += y, square += y * y, ++n;
  }
  // The whitening is over all classes together while this measures one class of 1000 frames, so
  // some sampling error remains and the tolerance is wide.
  EXPECT_NEAR(square / double(n) - (sum / double(n)) * (sum / double(n)), 1.0, 0.1);
  // The class means differ along one axis only, which leaves the second output almost nothing to
  // separate.
  EXPECT_GT(p.spread[0], 10 * p.spread[1]);
}

TEST(Projection, PcaFindsTheWidestDirectionAndWhitensTheWhole) {
  const Classes c = classes(2);
  const train::Projection p = train::estimatePca(train::allFrames(c.frames), 3);
  EXPECT_GT(std::fabs(cosine(p.matrix.data(), {0, 1, 0})), 0.99);
  for (size_t o = 0; o < 3; ++o) {
    double square = 0;
    // No mean is subtracted, so the result is 1 only if the projection also centres the frames.
    // These are the frames it was estimated from, hence the tight tolerance, which also requires
    // the covariance to be divided by n: with n - 1 the result would be off by about 1 / 3000.
    for (size_t i = 0; i < c.frames.frames(); ++i) square += std::pow(train::project(p, c.frames.row(i))[o], 2);
    EXPECT_NEAR(square / double(c.frames.frames()), 1.0, 1e-6) << o;
  }
}

TEST(Projection, TheIntegerFormComputesTheRealMapToWithinOneStep) {
  // Byte frames, as the normalisation gives them.
  FeatureMatrix bytes(6);
  std::vector<std::vector<uint8_t>> raw;
  std::mt19937 random(3);
  std::normal_distribution<double> normal;
  for (size_t i = 0; i < 2000; ++i) {
    const double a = normal(random), b = normal(random);
    // The third value follows from the first two and the last is constant, so the six columns vary
    // in only four substantial directions. Asking for four outputs keeps the whitening away from
    // directions with almost no variance, where its scale would explode.
    std::vector<uint8_t> x = {uint8_t(std::clamp(127 + 30 * a, 0.0, 255.0)), uint8_t(std::clamp(127 + 10 * b, 0.0, 255.0)),
                              uint8_t(std::clamp(127 + 20 * (a + b), 0.0, 255.0)), uint8_t(127 + 3 * (i % 5)),
                              uint8_t(std::clamp(100 + 25 * normal(random), 0.0, 255.0)), uint8_t(200)};
    bytes.append(train::FeatureMatrix::fromBytes(x.data(), 1, 6, 6), 0);
    raw.push_back(x);
  }
  const train::FrameSet frames = train::allFrames(bytes);
  const train::Projection p = train::estimatePca(frames, 4);
  // One deviation of the widest row becomes 127 / 4 = 31.75 steps, or 63.5 with a clip of 2. The
  // smaller clip gives finer steps but makes values beyond two deviations saturate.
  for (double clip : {4.0, 2.0}) {
    const train::QuantisedProjection q = train::quantise(p, frames, clip);
    ASSERT_EQ(q.rows, 4);
    ASSERT_EQ(q.columns, 6);
    size_t clipped = 0;
    double square = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      uint8_t out[4];
      q.apply(raw[i].data(), out);
      const std::vector<double> y = train::project(p, bytes.row(i));
      for (size_t o = 0; o < 4; ++o) {
        const double want = 128 + q.scale * y[o];
        if (want < 0 || want > 255) {
          ++clipped;
          // Values outside the byte range must stick at its ends; wrapping around would turn a
          // large value into a small one.
          EXPECT_EQ(out[o], want < 0 ? 0 : 255);
        } else {
          EXPECT_NEAR(out[o], want, 1.0) << i << " " << o;
        }
        if (o == 0) square += (out[0] - 128.0) * (out[0] - 128.0);
      }
    }
    // The widest row spans `clip` standard deviations on each side of 128.
    EXPECT_NEAR(std::sqrt(square / double(raw.size())), 127 / clip, 127 / clip * (clip < 4 ? 0.1 : 0.02)) << clip;
    if (clip == 4.0) {
      EXPECT_LT(clipped, raw.size() / 100);
    } else {
      EXPECT_GT(clipped, 0u);
    }
  }
}

TEST(Projection, TheMatrixChunkHoldsRowsColumnsShiftsWeightsAndBias) {
  train::QuantisedProjection q;
  q.rows = 2;
  q.columns = 3;
  q.firstShift = 4;
  q.secondShift = 7;
  q.weights = {1, -2, 3, 4, 5, -6};
  q.bias = {100, -100};
  const std::vector<uint8_t> b = q.chunkBytes();
  ASSERT_EQ(b.size(), 8u + 2 * 2 * (3 + 1));
  std::vector<int16_t> words(b.size() / 2);
  // Copying reads the words in the host's byte order without relying on the alignment of the byte
  // buffer.
  std::memcpy(words.data(), b.data(), b.size());
  // The second word is 4 for 3 columns because it counts the bias, which is stored as the last
  // word of each row and not in a block of its own.
  EXPECT_EQ(words, (std::vector<int16_t>{2, 4, 4, 7, 1, -2, 3, 100, 4, 5, -6, -100}));
}

}  // namespace
