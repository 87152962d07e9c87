#pragma once
// Load shedding of the linear OPF at one local time index: the served load of
// every load enters the bus balances, and positive loads may be shed at their
// shedding cost. A load's active power is its constant-power, constant-current
// and constant-impedance parts together at 1 p.u. voltage; the shunts draw
// their conductance at 1 p.u. as a fixed load, as in the DC power flow.

#include <cstdint>

#include "engine/numerical_circuit/load_data.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"

namespace mivo {

// Writes row i of load and subtracts the served loads from bus.Pinj and
// bus.Pbalance; returns the shedding cost of the row (per unit of Sbase).
LpExp add_load_shedding(uint64_t i, BusOpfVars& bus, const LoadData& load_data, LoadOpfVars& load, LpModel& model,
                        double Sbase);

// Subtracts the conductance (per unit of Sbase) of every shunt of nc in
// service from bus.Pinj and bus.Pbalance at local index i. Only in the
// islands a power flow solves: those holding one of slack_buses or a
// generator or battery in service, the islands joined by the branches, HVDC
// links and converters in service. A shunt elsewhere draws nothing, as its
// loads may all be shed.
void add_shunt_conductance(uint64_t i, BusOpfVars& bus, const NumericalCircuit& nc, const arma::uvec& slack_buses);

}  // namespace mivo
