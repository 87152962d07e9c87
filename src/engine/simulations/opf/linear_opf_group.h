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

// Texts of the linear OPF's refusals.
namespace opf_messages {
inline constexpr const char* kNoInterAggregationInfo = "inter_aggregation_info has to be provided";
}  // namespace opf_messages

// Solves the group of grid time indices time_indices. logger receives the
// group's entries. initial_battery_energy (MWh per battery) and
// initial_fluid_levels (per fluid node) are the state before the group's
// first index; absent, they come from the circuit compiled at that index.
// std::runtime_error for an unsupported dispatch mode or inter-area
// redispatch without its aggregation info; std::out_of_range for a time
// index past the grid's steps.
LinearOpfGroupResults run_linear_opf_group(const MultiCircuit& grid, const std::vector<uint64_t>& time_indices,
                                           const OptimalPowerFlowOptions& options, Logger& logger,
                                           const std::optional<arma::vec>& initial_battery_energy = std::nullopt,
                                           const std::optional<arma::vec>& initial_fluid_levels = std::nullopt);

}  // namespace mivo
