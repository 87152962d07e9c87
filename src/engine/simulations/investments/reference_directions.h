#pragma once
// Das-Dennis reference directions on the unit simplex for NSGA-III.

#include <cstdint>
#include <vector>

#include <armadillo>

namespace mivo {

// H x M lattice with the smallest number of divisions p giving at least N
// directions; rows in lexicographic order, first (0, .., 0, 1). M = 0 gives
// an empty matrix, M = 1 the single direction 1.
arma::mat generate_reference_directions(uint64_t M, uint64_t N);

// The recursive filler: coordinates depth.. of point take i / p for every
// split of the remaining divisions; each full point is written to row next_row.
void generate_reference_points(uint64_t M, uint64_t p, uint64_t depth, uint64_t remaining,
                               std::vector<double>& point, arma::mat& out, uint64_t& next_row);

}  // namespace mivo
