#pragma once
// Nodal balance of the linear OPF at one local time index: one balance row
// per bus (a fixed angle for a bus that nothing reaches) and the slack angles.

#include <cstdint>

#include <armadillo>

#include "engine/numerical_circuit/bus_data.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "utils/logger.h"

namespace mivo {

// Adds "kirchhoff_<i>_<k>" (Pbalance = 0) for every bus whose balance holds
// a variable or an expression, else "island_bus_<i>_<k>" (Va = 0) with a
// "bus isolated" warning; the stored rows are shared into bus.kirchhoff.
// Fixes the angle variables of the slack buses at their compiled angle.
void add_nodal_balance(uint64_t i, const arma::uvec& slack_buses, const BusData& bus_data, BusOpfVars& bus,
                       LpModel& model, Logger& logger);

}  // namespace mivo
