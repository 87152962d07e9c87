#pragma once
// Branch flows of the linear OPF at one local time index: the DC flow of every
// active branch, its share of the bus balances, the optional loss estimate and
// the priced overload slacks of the monitored branches.

#include <cstdint>

#include "engine/numerical_circuit/branch_data.h"
#include "engine/numerical_circuit/bus_data.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"

namespace mivo {

// Writes row i of branch_vars, adds the flows (and losses) to bus.Pbalance and
// returns the losses and overload costs of the row. An AC branch carries the
// DC power flow's b * (Va_F - Va_T - tap_angle) with b = 1 / (X * tap_module)
// (1e-20 when that is 0); in tap phase mode Pf its angle is a variable within
// the tap angle limits, entering in the same way: b * (Va_F - Va_T - tap_ang).
// tap_ang holds the angle of every active AC branch (the variable, or the
// branch's own; 0 for lines), so the DC power flow with those angles gives
// the flows.
LpExp add_branch_flows(uint64_t i, const BusData& bus_data, const PassiveBranchData& passive_branches,
                       const ActiveBranchData& active_branches, BranchOpfVars& branch_vars, double Sbase,
                       BusOpfVars& bus_vars, LpModel& model, bool add_losses_approximation);

}  // namespace mivo
