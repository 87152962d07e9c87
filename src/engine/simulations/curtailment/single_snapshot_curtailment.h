#pragma once
// Curtailment of one grid snapshot: the congestions of the base case and of
// the active contingencies are relieved one at a time by redispatching
// generators until none is left, every remaining one is blocked or the
// iteration limit is reached. Powers in MW.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/contingencies/linear_multi_contingencies.h"
#include "engine/simulations/curtailment/curtailment_options.h"
#include "engine/simulations/curtailment/curtailment_results.h"
#include "utils/logger.h"

namespace mivo {

// Options built from the arguments with the fixed country, assisting size
// and linear-factor thresholds of the entry points.
CurtailmentOptions make_entry_curtailment_options(
    double ptdf_threshold, uint64_t max_iter, bool bag_buses, double bag_pct,
    std::vector<std::string> non_curtailed_techs, std::vector<std::string> renewable_techs,
    std::vector<std::string> solar_thermal_techs, std::vector<std::string> last_resort_techs,
    std::vector<std::string> assisting_techs, int32_t verbose, bool limit_subir, bool base_first, std::string rank_by,
    bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap, double security_margin,
    int32_t srap_top_n, std::optional<double> line_contingency_factor);

// std::out_of_range (the power-flow driver's text) when t is not below the
// length of the grid's time array.
void check_curtailment_time_index(const MultiCircuit& grid, uint64_t t);

// The module entry point. std::invalid_argument for distributed slack, for
// an empty t_idx on a grid with two or more time steps and for the options'
// own checks.
CurtailmentResults single_snapshot_curtailment(
    const MultiCircuit& grid, std::optional<uint64_t> t_idx, double ptdf_threshold, uint64_t max_iter,
    bool distributed_slack, bool bag_buses, double bag_pct, std::vector<std::string> non_curtailed_techs,
    std::vector<std::string> renewable_techs, std::vector<std::string> solar_thermal_techs,
    std::vector<std::string> last_resort_techs, std::vector<std::string> assisting_techs, int32_t verbose,
    bool limit_subir, bool base_first, std::string rank_by, bool balance_dispatch, std::string within_band,
    bool revert_blocked, bool use_srap, double security_margin, const std::optional<arma::vec>& subir,
    const std::optional<Logger>& logger, int32_t srap_top_n, std::optional<double> line_contingency_factor);

// Compiles the grid at t and runs the core on the circuit, building every
// factor itself.
CurtailmentResults run_single_snapshot_curtailment(const MultiCircuit& grid, const CurtailmentOptions& options,
                                                   uint64_t t, const std::optional<arma::vec>& subir,
                                                   const std::optional<Logger>& logger);

// The core, on a compiled circuit that it changes in place. Factors and
// topology given as non-null pointers are used (and only read); missing ones
// are built for the call.
CurtailmentResults solve_curtailment_snapshot(const MultiCircuit& grid, NumericalCircuit& circuit,
                                              const CurtailmentOptions& options, uint64_t t,
                                              const std::optional<arma::vec>& subir,
                                              const std::optional<Logger>& logger,
                                              const LinearAnalysis* linear_analysis,
                                              const LinearMultiContingencies* multi_contingencies,
                                              const BranchAreaInfo* topology);

// The active, non-empty contingency groups of the grid, in list order.
std::deque<std::shared_ptr<ContingencyGroup>> active_contingency_groups(const MultiCircuit& grid);

}  // namespace mivo
