/*
 * For each contingency group the base-case flow expressions of the branches are copied and
 * corrected by the flows of the failed devices times their outage factors, and the result is
 * limited in both directions. Nothing is solved again per outage, since the corrected flows remain
 * linear in the base-case columns. The branch, HVDC and VSC flows of row i must therefore be in
 * place before this block runs. The caller receives the plain sum of the slacks and decides how it
 * enters the objective.
 */
#include "engine/simulations/opf/opf_contingency_block.h"

#include <stdexcept>
#include <string>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/optimization/lp_messages.h"
#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/contingencies/linear_multi_contingencies.h"
#include "engine/simulations/opf/opf_block_helpers.h"

namespace mivo {

namespace {

// The atoms of row i of m, one per column.
std::vector<LpAtom> row_atoms(const LpMat& m, uint64_t i) {
    std::vector<LpAtom> row;
    row.reserve(m.cols());
    for (uint64_t k = 0; k < m.cols(); ++k) row.push_back(m.at(i, k));
    return row;
}

}  // namespace

void add_outage_flows(const arma::sp_mat& factors, const arma::uvec& failed, const std::vector<LpAtom>& inputs,
                      std::vector<LpExp>& cflow, std::vector<int>& touched) {
    factors.sync();  // elements written one by one live in a cache until then
    for (arma::uword c = 0; c < factors.n_cols; ++c) {
        const arma::uword begin = factors.col_ptrs[c];
        const arma::uword end = factors.col_ptrs[c + 1];
        // A column without entries is skipped before the range check, so its failed position is
        // not validated.
        if (begin == end) continue;
        if (c >= failed.n_elem || failed[c] >= inputs.size()) throw std::out_of_range(lp_messages::kMatIndex);
        const LpAtom& input = inputs[failed[c]];
        for (arma::uword p = begin; p < end; ++p) {
            const double v = factors.values[p];
            // A stored zero must not mark the branch as touched, or it would get limit rows for an
            // unchanged flow.
            if (v == 0.0) continue;
            const arma::uword m = factors.row_indices[p];
            if (m >= cflow.size() || m >= touched.size()) throw std::out_of_range(lp_messages::kMatIndex);
            // A factor of 0.4 on a failed device carrying 0.5 adds 0.2 to the flow of branch m.
            LpAtom::addAtomToExp(cflow[m], input, v);
            touched[m] = 1;
        }
    }
}

LpExp add_contingency_flow_limits(uint64_t i, const NumericalCircuit& nc, const MultiCircuit& grid,
                                  const std::deque<std::shared_ptr<ContingencyGroup>>& groups, double lodf_threshold,
                                  BranchOpfVars& branch_vars, const HvdcOpfVars& hvdc_vars,
                                  const VscOpfVars& vsc_vars, LpModel& model, Logger& logger) {
    LpExp slack_sum;
    const LinearAnalysis analysis(nc, false, true, false);
    // An island the factors cannot be computed for keeps zero factors: say so
    // in the study's log.
    logger.append_logger(analysis.logger);
    LinearMultiContingencies contingencies(grid, groups);
    contingencies.compute(analysis, lodf_threshold, lodf_threshold, false);

    const PassiveBranchData& branches = nc.passive_branch_data;
    const uint64_t nbr = branches.nelm;
    const double Sbase = nc.Sbase;
    const std::vector<LpAtom> branch_flows = row_atoms(branch_vars.flow, i);
    const std::vector<LpAtom> hvdc_flows = row_atoms(hvdc_vars.hvdc_flow, i);
    const std::vector<LpAtom> vsc_flows = row_atoms(vsc_vars.vsc_flow, i);
    // Guards the unchecked reads of branch_flows[m] in the loop over the groups.
    if (branch_flows.size() < nbr) throw std::out_of_range(lp_messages::kMatIndex);
    const std::string prefix = std::to_string(i) + "_";

    for (size_t g = 0; g < contingencies.multi_contingencies.size(); ++g) {
        const LinearMultiContingency& mc = contingencies.multi_contingencies[g];
        // Both vectors start afresh for each group, so no outage carries over into the next one.
        std::vector<int> touched(nbr, 0);
        std::vector<LpExp> cflow;
        cflow.reserve(nbr);
        for (uint64_t m = 0; m < nbr; ++m) cflow.push_back(branch_flows[m].toExp());
        // All three corrections read the base-case flows and not the partly corrected cflow, so
        // their order does not change the sum.
        if (!mc.branch_indices.is_empty())
            add_outage_flows(mc.mlodf_factors, mc.branch_indices, branch_flows, cflow, touched);
        if (!mc.hvdc_indices.is_empty()) add_outage_flows(mc.hvdc_odf, mc.hvdc_indices, hvdc_flows, cflow, touched);
        if (!mc.vsc_indices.is_empty()) add_outage_flows(mc.vsc_odf, mc.vsc_indices, vsc_flows, cflow, touched);

        std::string group_suffix = std::to_string(g);
        group_suffix.insert(group_suffix.begin(), '_');
        for (uint64_t m = 0; m < nbr; ++m) {
            // Rows are left out where the outage changes nothing or where the flow is empty,
            // without columns or a constant.
            if (touched[m] == 0 || (cflow[m].size() == 0 && cflow[m].offset == 0.0)) continue;
            // Names run index, branch, group: index 2, branch 5 and group 1 give "2_5_1".
            const std::string suffix = prefix + std::to_string(m) + group_suffix;
            const LpVarPtr sp = add_nonneg_var(model, "br_cst_flow_pos_sl_" + suffix, kOpfUnbounded);
            const LpVarPtr sn = add_nonneg_var(model, "br_cst_flow_neg_sl_" + suffix, kOpfUnbounded);
            const double rate = branches.rates(m) / Sbase;
            // A flow of 1.3 against a rating of 1.0 is met by sn = 0.3, and one of -1.3 by sp =
            // 0.3. The copy leaves cflow[m] free of slacks for the record below.
            LpExp slacked = cflow[m];
            slacked.add_term(sp->column(), 1.0);
            slacked.add_term(sn->column(), -1.0);
            model.add_cst(LpExp(slacked) <= rate, "br_cst_flow_upper_lim_" + suffix);
            model.add_cst(std::move(slacked) >= -rate, "br_cst_flow_lower_lim_" + suffix);
            slack_sum.add_term(sp->column(), 1.0);
            slack_sum.add_term(sn->column(), 1.0);

            ContingencyFlowVariables record;
            record.slack_pos = sp;
            record.slack_neg = sn;
            // The recorded flow is the one before slack relief, so it can exceed the rating.
            record.flow = LpAtom(cflow[m]);
            record.contingency = g;
            record.position = m;
            record.t = i;
            branch_vars.contingency_flows.push_back(std::move(record));
        }
    }
    return slack_sum;
}

}  // namespace mivo
