#pragma once
// Island search over a bus adjacency matrix.

#include <deque>

#include <armadillo>

namespace mivo {

// The islands of the active buses joined by the stored entries of adjacency
// (square, one row per bus): each island a column of bus positions sorted
// ascending, the islands in ascending order of their smallest bus. Inactive
// buses belong to no island. bus_active needs at least one entry per row
// (std::invalid_argument otherwise).
std::deque<arma::uvec> find_islands(const arma::SpMat<int>& adjacency, const arma::Col<int>& bus_active);

}  // namespace mivo
