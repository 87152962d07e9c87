#pragma once
// Contingency flow limits of the linear OPF at one local time index: the
// post-contingency flow of every branch a contingency group affects, built
// from the base-case LP flows through the group's outage factors, kept within
// the branch rating by a pair of slacks priced 1 per unit.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <armadillo>

#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "utils/logger.h"

namespace mivo {

class ContingencyGroup;
class MultiCircuit;
class NumericalCircuit;

// cflow[m] += v * inputs[failed[c]] for every stored entry (m, v) != 0 of
// column c of factors, in storage order; touched[m] = 1 for each such m.
// std::out_of_range for a failed position outside inputs or a row outside
// cflow.
void add_outage_flows(const arma::sp_mat& factors, const arma::uvec& failed, const std::vector<LpAtom>& inputs,
                      std::vector<LpExp>& cflow, std::vector<int>& touched);

// The slacked post-contingency limit rows of every group at local index i
// (nc is the circuit compiled there); returns the sum of the slacks. Records
// each slacked flow in branch_vars.contingency_flows; the entries of the
// linear analysis (islands without factors) are copied into logger.
LpExp add_contingency_flow_limits(uint64_t i, const NumericalCircuit& nc, const MultiCircuit& grid,
                                  const std::deque<std::shared_ptr<ContingencyGroup>>& groups, double lodf_threshold,
                                  BranchOpfVars& branch_vars, const HvdcOpfVars& hvdc_vars,
                                  const VscOpfVars& vsc_vars, LpModel& model, Logger& logger);

}  // namespace mivo
