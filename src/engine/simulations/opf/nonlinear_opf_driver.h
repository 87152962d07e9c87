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

// The warning of an island of one bus with load and no generator, which is
// left out.
inline constexpr const char* kLoneLoadBusWarning = "Load without generation: the island of one bus is not solved";

// converged[0] is 1 when at least one island was solved and every solved
// island converged. An island of one bus with a generator and load (active
// or reactive) is solved at its voltage set point; one with nothing to serve
// (no load, and no active power drawn by its fixed shunts) is left out (its
// generators at zero, its price 0) and counts as solved when it holds a
// generator; one with load and no generator is left out with a warning.
// t_idx past the time array: std::out_of_range naming t_idx and the range.
// The logger is copied and left unchanged. When timing is given, the
// solver's times of every island are added to it.
OptimalPowerFlowResults nonlinear_optimal_power_flow(
    const MultiCircuit& grid, const OptimalPowerFlowOptions& options, uint64_t t_idx = 0,
    const std::optional<Logger>& logger_ = std::nullopt,
    const std::optional<ClusteringResults>& clustering_results = std::nullopt, IpsTiming* timing = nullptr,
    int* iterations = nullptr);

// The same study for a caller that wants its log: the run logs into an empty
// log of its own, whose entries are appended to `logger` after the run (a
// second run, started without the power flow, logs the same data again and
// its entries are dropped). A null `logger` drops them.
OptimalPowerFlowResults nonlinear_optimal_power_flow_logged(
    const MultiCircuit& grid, const OptimalPowerFlowOptions& options, uint64_t t_idx, Logger* logger,
    const std::optional<ClusteringResults>& clustering_results = std::nullopt);

}  // namespace mivo
