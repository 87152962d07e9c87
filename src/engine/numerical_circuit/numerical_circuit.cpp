/*
 * Builds a circuit in one of two ways: with blocks sized from device counts, or from blocks filled
 * beforehand and moved in. Both start unreduced, with a bus_reduction_map of zeros as long as the
 * bus count. process_reducible_branches later fills that map and sets is_reduced, so until then
 * the zeros must not be read as every bus being merged into bus 0.
 */
#include "engine/numerical_circuit/numerical_circuit.h"

#include <utility>

namespace mivo {

// The counts share one type, so swapped arguments still compile; note that nload comes before ngen
// here although generator_data is initialised first. The fluid blocks take only their own count,
// without nbus.
NumericalCircuit::NumericalCircuit(uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc, uint64_t nload,
                                   uint64_t ngen, uint64_t nbatt, uint64_t nshunt, uint64_t nfluidnode,
                                   uint64_t nfluidpath, uint64_t nfluidturbine, uint64_t nfluidpump,
                                   uint64_t nfluidp2x, double Sbase, uint64_t t_idx)
    : Sbase(Sbase),
      t_idx(t_idx),
      bus_data(nbus),
      active_branch_data(nbr, nbus),
      passive_branch_data(nbr, nbus),
      hvdc_data(nhvdc, nbus),
      vsc_data(nvsc, nbus),
      generator_data(ngen, nbus),
      battery_data(nbatt, nbus),
      load_data(nload, nbus),
      shunt_data(nshunt, nbus),
      fluid_node_data(nfluidnode),
      fluid_path_data(nfluidpath),
      fluid_turbine_data(nfluidturbine),
      fluid_pump_data(nfluidpump),
      fluid_p2x_data(nfluidp2x),
      bus_reduction_map(nbus, arma::fill::zeros),
      is_reduced(false) {}

// Consistency between the blocks is not checked here. The map length is read from the member
// bus_data because the parameter has already been moved from; this relies on bus_data being
// declared before bus_reduction_map in the class.
NumericalCircuit::NumericalCircuit(double Sbase, uint64_t t_idx, BusData bus_data_,
                                   ActiveBranchData active_branch_data_, PassiveBranchData passive_branch_data_,
                                   HvdcData hvdc_data_, VscData vsc_data_, GeneratorData generator_data_,
                                   BatteryData battery_data_, LoadData load_data_, ShuntData shunt_data_,
                                   FluidNodeData fluid_node_data_, FluidPathData fluid_path_data_,
                                   FluidTurbineData fluid_turbine_data_, FluidPumpData fluid_pump_data_,
                                   FluidP2xData fluid_p2x_data_)
    : Sbase(Sbase),
      t_idx(t_idx),
      bus_data(std::move(bus_data_)),
      active_branch_data(std::move(active_branch_data_)),
      passive_branch_data(std::move(passive_branch_data_)),
      hvdc_data(std::move(hvdc_data_)),
      vsc_data(std::move(vsc_data_)),
      generator_data(std::move(generator_data_)),
      battery_data(std::move(battery_data_)),
      load_data(std::move(load_data_)),
      shunt_data(std::move(shunt_data_)),
      fluid_node_data(std::move(fluid_node_data_)),
      fluid_path_data(std::move(fluid_path_data_)),
      fluid_turbine_data(std::move(fluid_turbine_data_)),
      fluid_pump_data(std::move(fluid_pump_data_)),
      fluid_p2x_data(std::move(fluid_p2x_data_)),
      bus_reduction_map(bus_data.nbus, arma::fill::zeros),
      is_reduced(false) {}

}  // namespace mivo
