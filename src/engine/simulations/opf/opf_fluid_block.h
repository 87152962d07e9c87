#pragma once
// The hydro (fluid) network of the linear OPF at one local time index: node
// levels and spillage, path flows, the water of turbines, pumps and P2X units
// tied to their generators' power, and a water balance per node linking the
// level to the previous index. Levels are in the nodes' volume unit, flows in
// that unit per second.

#include <cstdint>
#include <string>

#include <armadillo>

#include "engine/numerical_circuit/fluid_data.h"
#include "engine/numerical_circuit/generator_data.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "utils/logger.h"

namespace mivo {

// Volume flow per unit of generator power (per unit on Sbase): flow / (b *
// power / Sbase); 0 with an error entry when an input is not a positive
// finite number (flow may be 0). kind is "turbine", "pump" or "p2x".
double hydro_flow_coefficient(const std::string& kind, double flow, double b, double power, double Sbase,
                              Logger& logger);

// Writes row i of the fluid records and returns the spillage costs. t is the
// grid time index of local index i and times the grid's whole time array
// (the step length is times[t] - times[t - 1]); initial_levels are the node
// levels before the group's first index.
LpExp add_fluid_network(uint64_t i, uint64_t t, const arma::vec& times, FluidNodeOpfVars& fluid_node,
                        FluidPathOpfVars& fluid_path, double Sbase, FluidInjectionOpfVars& fluid_injection,
                        const FluidNodeData& nodes, const FluidPathData& paths, const FluidTurbineData& turbines,
                        const FluidPumpData& pumps, const FluidP2xData& p2xs, const GeneratorData& gen_data,
                        const GenerationOpfVars& gen, const arma::vec& initial_levels, LpModel& model,
                        Logger& logger);

}  // namespace mivo
