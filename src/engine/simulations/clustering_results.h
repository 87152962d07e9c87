#pragma once
// The outcome of clustering a time series into representative time steps.
// Studies take it as an optional argument and keep a copy in their results.

#include <cstdint>
#include <deque>

#include <armadillo>

namespace mivo {

struct ClusteringResults {
    std::deque<uint64_t> time_array;
    arma::ivec time_indices;           // the representative time indices
    arma::ivec original_sample_idx;
    arma::vec sampled_probabilities;

    ClusteringResults(std::deque<uint64_t> time_array, arma::ivec time_indices, arma::ivec original_sample_idx,
                      arma::vec sampled_probabilities);
};

}  // namespace mivo
