#pragma once
// Eigenvalues and eigenvectors of a small symmetric matrix (cyclic Jacobi
// rotations), for the covariance matrices of the projection estimate.
#include <cstddef>
#include <vector>

namespace train {

struct Eigen {
  std::vector<double> values;                // largest first
  std::vector<std::vector<double>> vectors;  // vectors[i] belongs to values[i], unit length
};

// `matrix` is n x n, row after row; only its symmetric part is used.
Eigen symmetricEigen(const std::vector<double>& matrix, size_t n);

}  // namespace train
