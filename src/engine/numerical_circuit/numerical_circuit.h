#pragma once
// The per-unit snapshot of a grid at one time index: the numeric data of
// every device as per-device columns grouped into data blocks, plus the bus
// reduction map left by the merging of reducible branches and the idtag
// lookup map. A plain value type: copies are deep.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <armadillo>

#include "engine/numerical_circuit/battery_data.h"
#include "engine/numerical_circuit/branch_data.h"
#include "engine/numerical_circuit/bus_data.h"
#include "engine/numerical_circuit/fluid_data.h"
#include "engine/numerical_circuit/generator_data.h"
#include "engine/numerical_circuit/hvdc_data.h"
#include "engine/numerical_circuit/load_data.h"
#include "engine/numerical_circuit/shunt_data.h"
#include "engine/numerical_circuit/vsc_data.h"
#include "utils/logger.h"
// Index sets, matrices and status changes derived from a circuit.
#include "engine/devices/device_fwd.h"
#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/connectivity_matrices.h"
#include "engine/numerical_circuit/fast_decoupled_admittance.h"
#include "engine/numerical_circuit/series_admittance.h"
#include "engine/numerical_circuit/simulation_indices.h"
#include "engine/numerical_circuit/status_changes.h"

namespace mivo {

class NumericalCircuit;

// The islands of a circuit, one circuit per island, in ascending order of
// each island's smallest bus.
using IslandList = std::deque<NumericalCircuit>;

class NumericalCircuit {
public:
    // Empty blocks of the given sizes (each block also gets nbus).
    NumericalCircuit(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc, uint64_t nload, uint64_t ngen,
                     uint64_t nbatt, uint64_t nshunt, uint64_t nfluidnode, uint64_t nfluidpath,
                     uint64_t nfluidturbine, uint64_t nfluidpump, uint64_t nfluidp2x, double Sbase, uint64_t t_idx);

    // Takes ready blocks as they are (the caller supplies consistent ones).
    NumericalCircuit(double Sbase, uint64_t t_idx, BusData bus_data, ActiveBranchData active_branch_data,
                     PassiveBranchData passive_branch_data, HvdcData hvdc_data, VscData vsc_data,
                     GeneratorData generator_data, BatteryData battery_data, LoadData load_data,
                     ShuntData shunt_data, FluidNodeData fluid_node_data = FluidNodeData(),
                     FluidPathData fluid_path_data = FluidPathData(),
                     FluidTurbineData fluid_turbine_data = FluidTurbineData(),
                     FluidPumpData fluid_pump_data = FluidPumpData(), FluidP2xData fluid_p2x_data = FluidP2xData());

    NumericalCircuit(const NumericalCircuit&) = default;
    NumericalCircuit(NumericalCircuit&&) = default;
    NumericalCircuit& operator=(const NumericalCircuit&) = default;
    NumericalCircuit& operator=(NumericalCircuit&&) = default;
    ~NumericalCircuit() = default;

    double Sbase;  // MVA
    uint64_t t_idx;
    BusData bus_data;
    ActiveBranchData active_branch_data;
    PassiveBranchData passive_branch_data;
    HvdcData hvdc_data;
    VscData vsc_data;
    GeneratorData generator_data;
    BatteryData battery_data;
    LoadData load_data;
    ShuntData shunt_data;
    FluidNodeData fluid_node_data;
    FluidPathData fluid_path_data;
    FluidTurbineData fluid_turbine_data;
    FluidPumpData fluid_pump_data;
    FluidP2xData fluid_p2x_data;
    // Per bus, the bus it was merged into (itself when not merged); holds
    // meaning only while is_reduced is true.
    arma::uvec bus_reduction_map;
    bool is_reduced;
    // idtag -> (row, kind of block), filled on first lookup.
    std::map<std::string, std::pair<int64_t, int>> branch_index;

    const double& get_Sbase() const { return Sbase; }
    const uint64_t& get_t_idx() const { return t_idx; }

    // Bus-by-bus adjacency Cᵀ·C of the connecting elements: the active
    // passive branches and converters (and HVDC links when asked) whose two
    // buses are distinct and active.
    arma::SpMat<int> get_adjacency(bool consider_hvdc_as_island_links) const;

    // Merges the buses joined by active reducible branches; returns the
    // number of such branches (0: nothing changes).
    uint64_t process_reducible_branches();

    // The circuit of the island made of the given buses (parent positions,
    // each at most once), with every bus position renumbered into it.
    NumericalCircuit get_island(const arma::uvec& bus_indices, Logger& logger) const;

    // One circuit per island, in ascending order of the smallest bus.
    IslandList split_into_islands(Logger& logger, bool ignore_single_node_islands = true,
                                  bool consider_hvdc_as_island_links = false) const;

    // ---- Per-bus injections (bus_injections.cpp). Positive into the bus;
    // the _pu forms are divided by Sbase, the others in MW and MVAr.
    // Loads, generators and batteries.
    arma::cx_vec get_power_injections() const;
    arma::cx_vec get_power_injections_pu() const;
    // Constant-current and constant-admittance parts of the loads.
    arma::cx_vec get_current_injections() const;
    arma::cx_vec get_current_injections_pu() const;
    arma::cx_vec get_admittance_injections() const;
    arma::cx_vec get_admittance_injections_pu() const;
    // Admittance of the active shunts per bus, p.u.
    arma::cx_vec get_yshunt_bus_pu() const;
    // (Qmax, Qmin) per bus, p.u., of the active voltage-controlling
    // generators, batteries and shunts and of the active HVDC links; ±1e20
    // at a bus without any.
    std::pair<arma::vec, arma::vec> get_reactive_power_limits() const;

    // ---- Index sets and matrices.
    // Bus index sets from P (MW per bus), or from the real part of
    // get_power_injections when P is absent (simulation_indices.cpp).
    SimulationIndices get_simulation_indices(const std::optional<arma::vec>& P = std::nullopt) const;
    ConnectivityMatrices get_connectivity_matrices() const;  // connectivity_matrices.cpp
    AdmittanceMatrices get_admittance_matrices() const;      // admittance_matrices.cpp
    // With the circuit's own connectivity when conn is absent
    // (series_admittance.cpp, fast_decoupled_admittance.cpp).
    SeriesAdmittanceMatrices get_series_admittances(
        const std::optional<ConnectivityMatrices>& conn = std::nullopt) const;
    FastDecoupledAdmittanceMatrices get_fast_decoupled_admittances(
        const std::optional<ConnectivityMatrices>& conn = std::nullopt) const;

    // ---- Device lookup and status changes (status_changes.cpp).
    // Rebuilds branch_index: idtag -> (row, kind) of the passive branches,
    // generators, HVDC links, batteries, shunts, loads, converters and
    // buses, an idtag keeping its first entry in that order.
    void build_branch_index();
    // (row, kind) of a device, (0, 8) when unknown. The map is rebuilt when
    // the blocks' rows have changed since it was built, or when the entry
    // found no longer names that idtag.
    std::pair<int64_t, int> find_branch(const std::string& idtag);
    // Applies the contingencies (revert false) or takes them back (revert
    // true, in the opposite order, restoring the values they overwrote).
    // "active": in service when value > 0, the reverse when reverting a
    // change not applied before; "%": the power (admittance of a shunt,
    // set point of an HVDC link) times value/100. Returns per bus the change
    // of the changed devices' active power (MW) or conductance. Every device
    // and bus position is checked, and empty entries refused
    // (std::invalid_argument), before anything changes.
    arma::vec set_contingencies_status(const std::deque<std::shared_ptr<Contingency>>& contingencies, bool revert);
    void set_remedial_actions_status(const std::deque<std::shared_ptr<RemedialAction>>& actions, bool revert);
    // Column j of the result is column bus_reduction_map[j] of M: results
    // of the reduced buses spread to every bus (std::out_of_range for a map
    // entry outside M).
    arma::cx_mat results_matrix(const arma::cx_mat& M) const;

    // What the status changes remember (status_changes.h).
    StatusChangeMemory status_memory;
};

}  // namespace mivo
