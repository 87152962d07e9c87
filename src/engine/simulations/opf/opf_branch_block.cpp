/*
 * Every active branch gets a flow expression that is linear in the voltage variables of its two
 * buses, and that expression is then reused for the bus balances, the loss estimate and the
 * overload limits. The bus variables of row i must exist beforehand, because the flows are built
 * from them and written into their balances. Flows are in per unit, while the ratings are stored
 * as given and divided by Sbase where a row needs them.
 */
#include "engine/simulations/opf/opf_branch_block.h"

#include <string>

#include "engine/simulations/opf/opf_block_helpers.h"
#include "utils/cancellation.h"

namespace mivo {

namespace {

// Replaces the reciprocal of a zero resistance or reactance, which avoids a division by zero and
// leaves the branch with a flow of practically 0.
constexpr double kTinySusceptance = 1e-20;

}  // namespace

LpExp add_branch_flows(uint64_t i, const BusData& bus_data, const PassiveBranchData& passive_branches,
                       const ActiveBranchData& active_branches, BranchOpfVars& branch_vars, double Sbase,
                       BusOpfVars& bus_vars, LpModel& model, bool add_losses_approximation) {
    LpExp objective;
    const std::string prefix_i = std::to_string(i) + "_";
    const uint64_t nbr = passive_branches.F.n_elem;
    for (uint64_t k = 0; k < nbr; ++k) {
        check_stop_every(k);
        const std::string suffix = prefix_i + std::to_string(k);
        const double rate = passive_branches.rates(k);
        branch_vars.rates.at(i, k) = rate;
        // The rating above is recorded for inactive branches too, but they add no column, row or
        // balance term.
        if (passive_branches.active(k) == 0) continue;
        const auto F = static_cast<uint64_t>(passive_branches.F(k));
        const auto T = static_cast<uint64_t>(passive_branches.T(k));

        LpExp flow;
        // The compilation leaves the dc flag at 0, so a branch between two DC
        // buses (a DC line) is recognised by its buses as well.
        const bool dc = passive_branches.dc(k) != 0 ||
                        (F < bus_data.is_dc.n_elem && T < bus_data.is_dc.n_elem && bus_data.is_dc(F) != 0 &&
                         bus_data.is_dc(T) != 0);
        if (dc) {
            // Between DC buses the voltage magnitudes drive the flow: R = 0.02 and a difference of
            // 0.01 give 50 * 0.01 = 0.5.
            const double R = passive_branches.R(k);
            const double b = R == 0.0 ? kTinySusceptance : 1.0 / R;
            LpAtom::addAtomToExp(flow, bus_vars.Vm.at(i, F), b);
            LpAtom::addAtomToExp(flow, bus_vars.Vm.at(i, T), -b);
        } else {
            // The DC power flow's branch: the series reactance seen through
            // the tap module, and a fixed tap angle shifting the flow.
            const double Xm = passive_branches.X(k) * active_branches.tap_module(k);
            // With X = 0.1 and a tap module of 1, b is 10. An angle difference of 0.05 then gives
            // a flow of 0.5, and a tap angle of 0.02 lowers it to 0.3.
            const double b = Xm == 0.0 ? kTinySusceptance : 1.0 / Xm;
            LpAtom::addAtomToExp(flow, bus_vars.Va.at(i, F), b);
            LpAtom::addAtomToExp(flow, bus_vars.Va.at(i, T), -b);
            // The angle enters as the power flow's own: a phase shifter in
            // mode Pf chooses it within its limits, every other branch keeps
            // its own. Either way tap_ang holds the angle of the solution.
            if (k < active_branches.tap_phase_control_mode.size() &&
                active_branches.tap_phase_control_mode[k] == TapPhaseControl::Pf) {
                const LpVarPtr tau = model.add_var("tap_ang_" + suffix, active_branches.tap_angle_min(k),
                                                   active_branches.tap_angle_max(k));
                branch_vars.tap_ang.at(i, k) = LpAtom(tau);
                // The term stays linear because b is a constant; only the angle is a variable.
                flow.add_term(tau->column(), -b);
            } else {
                const double tau = active_branches.tap_angle(k);
                branch_vars.tap_ang.at(i, k) = LpAtom(tau);
                flow.offset -= b * tau;
            }
        }
        branch_vars.flow.at(i, k) = LpAtom(flow);

        // A positive flow leaves bus F and enters bus T, so the two contributions cancel over the
        // whole grid.
        LpExp& balance_f = bus_vars.Pbalance.at(i, F).ensureMutableExp();
        balance_f -= flow;
        LpExp& balance_t = bus_vars.Pbalance.at(i, T).ensureMutableExp();
        balance_t += flow;

        if (add_losses_approximation) {
            // The two rows below make z at least flow and at least -flow. With a positive loss
            // coefficient the objective presses z down towards the absolute flow.
            const LpVarPtr z = add_nonneg_var(model, "z_flow_" + suffix, kOpfUnbounded);
            branch_vars.z_flow.at(i, k) = LpAtom(z);
            LpExp up = flow;
            up.add_term(z->column(), -1.0);
            model.add_cst(std::move(up) <= 0.0, "");
            LpExp down = LpExp::negated(flow);
            down.add_term(z->column(), -1.0);
            model.add_cst(std::move(down) <= 0.0, "");
            // The secant of R * flow^2 at the rating, in per unit.
            const double R = passive_branches.R(k);
            // With R = 0.01, a rating of 200 and Sbase 100 the coefficient is 0.02. At the rated
            // flow of 2 the loss is 0.04, equal to R * flow^2; below the rating the line
            // overestimates it. Without a positive rating the coefficient is R itself.
            const double coef = rate > 0.0 ? R * rate / Sbase : R;
            const LpExp losses(z->column(), coef, 0.0);
            branch_vars.losses.at(i, k) = LpAtom(losses);
            objective += losses;
            // Half of the loss is drawn at each end, whichever way the flow runs.
            LpExp half = losses;
            half *= -0.5;
            bus_vars.Pbalance.at(i, F).ensureMutableExp() += half;
            bus_vars.Pbalance.at(i, T).ensureMutableExp() += half;
        }

        if (passive_branches.monitor_loading(k) != 0) {
            const LpVarPtr pos = add_nonneg_var(model, "flow_slack_pos_" + suffix, kOpfUnbounded);
            const LpVarPtr neg = add_nonneg_var(model, "flow_slack_neg_" + suffix, kOpfUnbounded);
            branch_vars.flow_slack_pos.at(i, k) = LpAtom(pos);
            branch_vars.flow_slack_neg.at(i, k) = LpAtom(neg);
            // The signs decide which slack acts: a flow of 1.2 against a limit of 1.0 needs neg =
            // 0.2, and one of -1.2 needs pos = 0.2. The slacks keep an overload feasible at a
            // price.
            LpExp slacked = flow;
            slacked.add_term(pos->column(), 1.0);
            slacked.add_term(neg->column(), -1.0);
            model.add_cst(LpExp(slacked) <= rate / Sbase, "");
            model.add_cst(std::move(slacked) >= -rate / Sbase, "");
            const double price = passive_branches.overload_cost(k);
            LpExp cost(pos->column(), price, 0.0);
            cost.add_term(neg->column(), price);
            branch_vars.overloads_cost.at(i, k) = LpAtom(cost);
            objective += cost;
        }
    }
    return objective;
}

}  // namespace mivo
