#pragma once
// HVDC links of the linear OPF at one local time index: set-point links carry
// a fixed or freely dispatched power within their rating; free links follow
// an angle droop that saturates at the rating (three region binaries with
// big-M rows). Adds nothing to the objective.

#include <cstdint>
#include <string>

#include "engine/numerical_circuit/hvdc_data.h"
#include "engine/optimization/lp_atom.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "utils/logger.h"

namespace mivo {

// Writes row i of hvdc (flows and ratings) and adds the flows to the balances
// of both buses. std::runtime_error for an unknown control mode. A free link
// rated 0 carries a flow fixed at 0 and gets no droop rows (with M = 0 they
// would pin the angle difference of its buses).
LpExp add_hvdc_flows(uint64_t i, const HvdcData& hvdc_data, HvdcOpfVars& hvdc, BusOpfVars& bus, LpModel& model,
                     double Sbase, Logger& logger);

// The saturating droop flow f = P0 + droop * (theta_f - theta_t) within
// [-Pmax, Pmax], per unit; returns the atom of f.
LpAtom add_hvdc_droop_regions(LpModel& model, uint64_t line_index, uint64_t i, uint64_t k,
                              const LpVarPtr& theta_f, double Pmax, double P0, double droop,
                              const LpVarPtr& theta_t, const std::string& prefix, Logger& logger);

}  // namespace mivo
