#pragma once
// Redispatch of one congestion: the sensitivity row of the congested flow,
// lowering where an injection worsens it and raising assisting generators
// where an injection eases it, bus by bus or in bags of buses of similar
// sensitivity. Powers in MW.

#include <cstdint>
#include <optional>

#include <armadillo>

#include "engine/simulations/curtailment/redispatch_context.h"

namespace mivo {

struct RedispatchRequest {
    uint64_t branch = 0;
    int32_t kind = 0;  // 0 base case, 1 contingency
    double overload = 0.0;
    double direction = 0.0;  // sign of the congested flow
    arma::uvec outaged_branches;
};

struct RedispatchResult {
    arma::vec delta;  // per generator
    bool blocked = false;
};

// The row of `branch` after the outage of `outaged_branches`: empty without
// outages or when the solve of a multiple outage finds no solution.
std::optional<arma::vec> post_contingency_sensitivity(const arma::uvec& outaged_branches, uint64_t branch,
                                                      const arma::mat& PTDF, const arma::mat& LODF);

// Relieves one congestion; writes lowered and started of the context.
// std::invalid_argument for a within_band outside its three values (bag mode
// only).
RedispatchResult curtailment_reduce_overloads(const RedispatchRequest& request, RedispatchContext& ctx,
                                              const arma::mat& PTDF, const arma::mat& LODF);

}  // namespace mivo
