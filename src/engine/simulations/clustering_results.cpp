/*
 * Builds the clustering result by taking its arrays by value and moving them into the members, so
 * callers that hand over temporaries avoid a copy.
 */
#include "engine/simulations/clustering_results.h"

#include <utility>

namespace mivo {

ClusteringResults::ClusteringResults(std::deque<uint64_t> time_array_, arma::ivec time_indices_,
                                     arma::ivec original_sample_idx_, arma::vec sampled_probabilities_)
    : time_array(std::move(time_array_)),
      time_indices(std::move(time_indices_)),
      original_sample_idx(std::move(original_sample_idx_)),
      sampled_probabilities(std::move(sampled_probabilities_)) {}

}  // namespace mivo
