#pragma once
// The per-unit snapshot of a grid at one time index: the numeric data of
// every device as per-device columns grouped into data blocks, plus the bus
// reduction map left by the merging of reducible branches and the idtag
// lookup map. A plain value type: copies are deep.

#include <cstdint>
#include <deque>
#include <map>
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
};

}  // namespace mivo
