#pragma once
// Power flow of a compiled circuit (every island, with method fallback and
// the device powers) and the time-series power flow of a grid, whose time
// indices are solved in parallel.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/devices/device_fwd.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/clustering_results.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "engine/simulations/power_flow/power_flow_options.h"
#include "engine/simulations/power_flow/power_flow_results.h"
#include "utils/logger.h"

namespace mivo {

class PfIslandCache;

// The power flow of one compiled circuit. A circuit with branch power-flow
// controls or converters (and a method other than HELM) is first solved
// island by island with the generalized AC/DC formulation, HVDC links
// joining the islands; when that does not converge, or otherwise, the
// limited-features path solves it (HVDC links as fixed injections, basic
// formulation, the fallback list). V_guess and Sbus_input (per unit), when
// given, are indexed by the circuit's buses (std::out_of_range when shorter
// than the bus count). Voltages of buses merged into others are those of
// the bus they were merged into; the generator, battery and shunt powers are
// filled. force_generalized is accepted and changes nothing. With logger,
// the warnings and errors of the solve are appended to it, each distinct
// entry once: why a method refused the circuit or failed, the controls a
// result leaves out, the branches no method can solve, a slack bus that no
// unit in service holds (of a converged result).
NumericPowerFlowResults multi_island_pf_nc(const NumericalCircuit& nc, const PowerFlowOptions& options,
                                           const std::optional<arma::cx_vec>& V_guess = std::nullopt,
                                           const std::optional<arma::cx_vec>& Sbus_input = std::nullopt,
                                           bool force_generalized = false, Logger* logger = nullptr);

// multi_island_pf_nc(nc, options, V_guess) of a circuit its caller knows
// to be one island that the island search would solve as it is (for one,
// every bus in service and connected by its in-service branches), with the
// admittances of cache, built from nc as that solve builds them (and maybe
// with branches taken out since). Without device_powers the generator,
// battery and shunt powers are left empty.
NumericPowerFlowResults in_place_island_pf_nc(const NumericalCircuit& nc, const PowerFlowOptions& options,
                                              const std::optional<arma::cx_vec>& V_guess, PfIslandCache& cache,
                                              bool device_powers = true);

// The power flow of grid at every index of time_indices (all time steps when
// absent), on worker threads: n_threads (0 or less: the hardware count)
// sets the number of batches of consecutive indices. Every index is checked
// against the grid's number of time steps first (std::out_of_range). A
// failure while solving a time index reaches the caller after every worker
// has finished. The logger is copied and left unchanged; bus_dict and
// area_dict are not used. Rows of time steps not solved are zero.
PowerFlowResults multi_island_pf(const MultiCircuit& grid, const PowerFlowOptions& options = PowerFlowOptions(),
                                 int32_t n_threads = 0,
                                 const std::optional<std::vector<uint64_t>>& time_indices = std::nullopt,
                                 const std::optional<Logger>& logger = std::nullopt,
                                 const std::optional<std::map<std::shared_ptr<Bus>, uint64_t>>& bus_dict = std::nullopt,
                                 const std::optional<std::map<std::shared_ptr<Area>, uint64_t>>& area_dict = std::nullopt,
                                 const std::optional<ClusteringResults>& clustering_results = std::nullopt,
                                 bool force_generalized = false);

// The same run for a caller that wants its log: the run logs into an empty
// log of its own (shared by the workers), whose entries are appended to
// `logger`, in order, after the run. A null `logger` drops them. The log
// holds the compilation's entries of every step and the solves' warnings
// and errors (as multi_island_pf_nc gives them), each distinct one of these
// once for the whole run; a compile entry whose values change from step to
// step (a set-point conflict) once too, with the values of its first step
// and how many steps give it, as the warning of a slack bus that no unit in
// service holds.
PowerFlowResults multi_island_pf_logged(const MultiCircuit& grid, const PowerFlowOptions& options, int32_t n_threads,
                                        const std::optional<std::vector<uint64_t>>& time_indices, Logger* logger,
                                        const std::optional<ClusteringResults>& clustering_results = std::nullopt,
                                        bool force_generalized = false);

}  // namespace mivo
