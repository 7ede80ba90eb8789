/*
 * Finds eigenvalues and eigenvectors of a symmetric matrix by cyclic Jacobi rotations. Each
 * rotation zeroes one off-diagonal pair, and sweeps repeat until the off-diagonal part is
 * negligible or 100 have run. The results come out in descending order of eigenvalue.
 */
#include "tools/train/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace train {

Eigen symmetricEigen(const std::vector<double>& matrix, size_t n) {
  std::vector<double> a(n * n), v(n * n, 0);
  for (size_t i = 0; i < n; ++i) {
    // Averaging mirrored elements removes small asymmetries left by rounding in the caller's
    // products.
    for (size_t j = 0; j < n; ++j) a[i * n + j] = 0.5 * (matrix[i * n + j] + matrix[j * n + i]);
    v[i * n + i] = 1;
  }
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0, scale = 0;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) (i == j ? scale : off) += a[i * n + j] * a[i * n + j];
    }
    // The test is relative to the diagonal, so the scale of the input does not matter; a zero
    // matrix stops at once.
    if (off <= 1e-22 * std::max(scale, 1e-300)) break;
    for (size_t p = 0; p + 1 < n; ++p) {
      for (size_t q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (apq == 0) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2 * apq);
        // Takes the smaller root, which keeps the angle within 45 degrees. For [[2, 1], [1, 2]]
        // theta is 0 and t is 1, and the diagonal becomes 1 and 3.
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (size_t k = 0; k < n; ++k) {  // columns p and q
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        for (size_t k = 0; k < n; ++k) {  // rows p and q
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
        // Applying the same rotation to v gathers the eigenvectors in its columns.
        for (size_t k = 0; k < n; ++k) {
          const double vkp = v[k * n + p], vkq = v[k * n + q];
          v[k * n + p] = c * vkp - s * vkq;
          v[k * n + q] = s * vkp + c * vkq;
        }
      }
    }
  }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t(0));
  // Sorts indices rather than values, so each eigenvalue stays paired with its column of v.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return a[x * n + x] > a[y * n + y]; });
  Eigen e;
  for (size_t i : order) {
    e.values.push_back(a[i * n + i]);
    std::vector<double> column(n);
    for (size_t k = 0; k < n; ++k) column[k] = v[k * n + i];
    e.vectors.push_back(std::move(column));
  }
  return e;
}

}  // namespace train
