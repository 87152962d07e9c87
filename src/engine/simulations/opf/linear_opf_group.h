#pragma once
// One time group of the linear OPF: builds the multi-period LP of the group
// (bus voltages, loads, generators, nodal capacity, then the copper plate or
// the branch flows and nodal balances), solves it and extracts the result.

#include <cstdint>
#include <optional>
#include <vector>

#include <armadillo>

#include "engine/simulations/opf/linear_opf_vars.h"
#include "engine/simulations/opf/optimal_power_flow_options.h"
#include "utils/logger.h"

namespace mivo {

class MultiCircuit;

// Texts of the parts not built into the linear OPF yet.
namespace opf_messages {
inline constexpr const char* kNoInterAggregationInfo = "inter_aggregation_info has to be provided";
}  // namespace opf_messages

// Solves the group of grid time indices time_indices. logger receives the
// group's entries. std::runtime_error for a dispatch mode or device family
// not built yet; std::out_of_range for a time index past the grid's steps.
LinearOpfGroupResults run_linear_opf_group(const MultiCircuit& grid, const std::vector<uint64_t>& time_indices,
                                           const OptimalPowerFlowOptions& options, Logger& logger);

}  // namespace mivo
