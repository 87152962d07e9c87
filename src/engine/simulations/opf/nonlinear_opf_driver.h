#pragma once
// The AC optimal power flow of one time index: compile, split into islands,
// solve every island with the interior-point solver and write all islands
// into one results row.

#include <cstdint>
#include <optional>

#include "engine/simulations/clustering_results.h"
#include "engine/simulations/opf/interior_point_solver.h"
#include "engine/simulations/opf/optimal_power_flow_options.h"
#include "engine/simulations/opf/optimal_power_flow_results.h"
#include "utils/logger.h"

namespace mivo {

class MultiCircuit;

// converged[0] is 1 when at least one island was solved and every solved
// island converged. t_idx past the time array: std::out_of_range. When
// timing is given, the solver's times of every island are added to it.
OptimalPowerFlowResults nonlinear_optimal_power_flow(
    const MultiCircuit& grid, const OptimalPowerFlowOptions& options, uint64_t t_idx = 0,
    const std::optional<Logger>& logger_ = std::nullopt,
    const std::optional<ClusteringResults>& clustering_results = std::nullopt, IpsTiming* timing = nullptr,
    int* iterations = nullptr);

}  // namespace mivo
