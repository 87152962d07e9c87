/*
 * Builds the lattice of points whose coordinates are multiples of 1 / p and sum to one. The number
 * of points is counted first, so the matrix has its final size before the recursion fills it row
 * by row.
 */
#include "engine/simulations/investments/reference_directions.h"

#include <algorithm>
#include <stdexcept>

namespace mivo {

namespace {

// C(p + M - 1, M - 1), each partial product a binomial coefficient.
uint64_t lattice_size(uint64_t M, uint64_t p) {
    // The symmetry of the binomial keeps the loop short. For M = 3 and p = 4, k = 2 and d = 4, so
    // c goes 1, 5, 15.
    const uint64_t k = std::min(p, M - 1);
    const uint64_t d = p + M - 1 - k;
    uint64_t c = 1;
    for (uint64_t i = 1; i <= k; ++i) {
        if (c > UINT64_MAX / (d + i)) throw std::length_error("Too many reference directions");
        c = c * (d + i) / i;
    }
    return c;
}

}  // namespace

void generate_reference_points(uint64_t M, uint64_t p, uint64_t depth, uint64_t remaining,
                               std::vector<double>& point, arma::mat& out, uint64_t& next_row) {
    if (depth + 1 < M) {
        for (uint64_t i = 0; i <= remaining; ++i) {
            point[depth] = static_cast<double>(i) / static_cast<double>(p);
            generate_reference_points(M, p, depth + 1, remaining - i, point, out, next_row);
        }
        return;
    }
    point[M - 1] = static_cast<double>(remaining) / static_cast<double>(p);
    for (uint64_t k = 0; k < M; ++k) out(next_row, k) = point[k];
    ++next_row;
}

arma::mat generate_reference_directions(uint64_t M, uint64_t N) {
    if (M == 0) return arma::mat();
    if (M == 1) return arma::mat(1, 1, arma::fill::ones);
    // For M = 3 and N = 10 the sizes 3, 6, 10 are tried and p = 3 is kept.
    uint64_t p = 1;
    while (lattice_size(M, p) < N) ++p;
    const uint64_t H = lattice_size(M, p);
    arma::mat out(H, M, arma::fill::zeros);
    std::vector<double> point(M, 0.0);
    uint64_t next_row = 0;
    generate_reference_points(M, p, 0, p, point, out, next_row);
    return out;
}

}  // namespace mivo
