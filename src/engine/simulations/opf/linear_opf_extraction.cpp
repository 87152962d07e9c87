/*
 * Reads the solution of a group LP back into plain matrices with one row per time step and one
 * column per device. Small helpers evaluate whole matrices of LP atoms as scaled values, integer
 * statuses or constraint duals, and the extract functions apply them block by block. The system
 * totals come last because they are computed from the generator, battery and load matrices already
 * extracted. Nothing here depends on the LP having been solved: the flag is copied to converged
 * and the caller has to look at it.
 */
#include "engine/simulations/opf/linear_opf_extraction.h"

#include <cmath>

namespace mivo {

namespace {

// value(atom) * scale for every cell.
arma::mat values(const LpMat& atoms, const LpResult& r, double scale = 1.0) {
    arma::mat out(atoms.rows(), atoms.cols(), arma::fill::zeros);
    // The column loop is outside because Armadillo stores matrices column by column, so out is
    // filled in memory order.
    for (uint64_t k = 0; k < atoms.cols(); ++k) {
        for (uint64_t t = 0; t < atoms.rows(); ++t) out(t, k) = atoms.at(t, k).eval(r) * scale;
    }
    return out;
}

arma::umat statuses(const LpMat& atoms, const LpResult& r) {
    arma::umat out(atoms.rows(), atoms.cols(), arma::fill::zeros);
    for (uint64_t k = 0; k < atoms.cols(); ++k) {
        for (uint64_t t = 0; t < atoms.rows(); ++t) out(t, k) = status_value(atoms.at(t, k).eval(r));
    }
    return out;
}

arma::mat duals(const LpMat& atoms, const LpResult& r, double sign = 1.0) {
    arma::mat out(atoms.rows(), atoms.cols(), arma::fill::zeros);
    for (uint64_t k = 0; k < atoms.cols(); ++k) {
        for (uint64_t t = 0; t < atoms.rows(); ++t) {
            const LpAtom& a = atoms.at(t, k);
            // Cells that hold no constraint keep a dual of 0. With zonal grouping only column 0 of
            // the Kirchhoff matrix is set, so the price of the whole grid appears there and the
            // other buses show 0.
            if (a.isCst()) out(t, k) = sign * a.evalDual(r);
        }
    }
    return out;
}

// The tiny term turns 0 / 0 into 0 instead of NaN and is lost in rounding for ordinary ratings. A
// flow of 5 over a rating of 0 gives 5e20, a finite but huge loading. The sign of the flow is
// kept.
arma::mat loading(const arma::mat& flow, const arma::mat& rates) { return flow / (rates + 1e-20); }

// (A * x^T)^T, or an n_t x (rows of A) zero matrix when A has no entries or
// does not fit x (Armadillo's product of a sparse matrix without rows or
// columns reads through a null pointer, so it is never asked).
arma::mat aggregate(const arma::sp_mat& A, const arma::mat& x) {
    if (A.n_cols != x.n_cols || x.n_elem == 0 || A.n_nonzero == 0)
        return arma::mat(x.n_rows, A.n_rows, arma::fill::zeros);
    // With 24 steps, 3 generators and 2 fuels, A is 2 x 3 and x is 24 x 3; the product is 2 x 24
    // and is turned back to 24 x 2, one row per step.
    return arma::mat(A * x.t()).t();
}

double finite_or_zero(double x) { return std::isfinite(x) ? x : 0.0; }

}  // namespace

uint64_t status_value(double x) {
    // Written as a negated comparison because NaN compares false with everything and so ends here
    // too, before llround, which has no defined result for it. Above zero, 0.9999999 gives 1 and
    // 0.4 gives 0.
    if (!(x > 0.0)) return 0;
    return static_cast<uint64_t>(std::llround(x));
}

// Powers and costs are both multiplied by Sbase, since the LP works in per unit for both; statuses
// are plain integers and are not scaled.
GenerationOpfArrays extract_generator_results(const GenerationOpfVars& g, const LpResult& r, double Sbase) {
    GenerationOpfArrays out;
    out.gen_p = values(g.gen_p, r, Sbase);
    out.gen_dp = values(g.gen_dp, r, Sbase);
    out.gen_shedding = values(g.gen_shedding, r, Sbase);
    out.gen_reserve = values(g.gen_reserve, r, Sbase);
    out.gen_producing = statuses(g.gen_producing, r);
    out.gen_starting_up = statuses(g.gen_starting_up, r);
    out.gen_shutting_down = statuses(g.gen_shutting_down, r);
    out.Ig = statuses(g.Ig, r);
    out.gen_cost = values(g.gen_cost, r, Sbase);
    return out;
}

BranchOpfArrays extract_branch_results(const BranchOpfVars& b, const LpResult& r, double Sbase) {
    BranchOpfArrays out;
    out.flow = values(b.flow, r, Sbase);
    out.z_flow = values(b.z_flow, r, Sbase);
    out.losses = values(b.losses, r, Sbase);
    out.flow_slack_pos = values(b.flow_slack_pos, r, Sbase);
    out.flow_slack_neg = values(b.flow_slack_neg, r, Sbase);
    out.tap_ang = values(b.tap_ang, r);
    out.reserved_1 = values(b.reserved_1, r);
    out.reserved_2 = values(b.reserved_2, r);
    out.overloads_cost = values(b.overloads_cost, r, Sbase);
    // Ratings are input data kept beside the variables, so they are copied without evaluation or
    // scaling.
    out.rates = b.rates;
    // Needs out.flow already multiplied by Sbase, so that flow and rating are in the same unit.
    out.loading = loading(out.flow, out.rates);
    out.contingency_flows.reserve(b.contingency_flows.size());
    for (const ContingencyFlowVariables& c : b.contingency_flows) {
        // These flows and slacks stay in per unit, unlike the matrices above; the driver passes
        // Sbase along when it adds them to the study. A slack that was not created is a null
        // pointer and is recorded as 0.
        out.contingency_flows.push_back({c.t, c.position, c.contingency, c.flow.eval(r),
                                         c.slack_neg ? r.getPrimal(c.slack_neg) : 0.0,
                                         c.slack_pos ? r.getPrimal(c.slack_pos) : 0.0});
    }
    return out;
}

LinearOpfGroupResults extract_linear_opf_results(const LinearOpfVars& vars, const LpResult& r,
                                                 const arma::sp_mat& A_emission, const arma::sp_mat& A_fuel,
                                                 const arma::sp_mat& A_gen_tech, double Sbase,
                                                 const arma::sp_mat& A_batt_tech) {
    LinearOpfGroupResults out;
    out.converged = vars.solved;

    // An entry of Va or Vm may be a fixed number instead of a variable: the group code fixes the
    // magnitude at 1 on AC buses and the angle at 0 on DC buses. Both kinds are evaluated the same
    // way.
    out.bus.Va = values(vars.bus.Va, r);
    out.bus.Vm = values(vars.bus.Vm, r);
    out.bus.Pinj = values(vars.bus.Pinj, r, Sbase);
    out.bus.Pgen = values(vars.bus.Pgen, r);
    out.bus.Pbalance = values(vars.bus.Pbalance, r, Sbase);
    out.bus.shadow_price = duals(vars.bus.kirchhoff, r);
    out.nodal_capacity = values(vars.bus.nodal_capacity, r, Sbase);

    out.load.load_shedding = values(vars.load.load_shedding, r, Sbase);
    out.load.load_power = values(vars.load.load_power, r, Sbase);
    out.load.load_shedding_cost = values(vars.load.load_shedding_cost, r, Sbase);

    out.gen = extract_generator_results(vars.gen, r, Sbase);

    const BatteryOpfVars& b = vars.battery;
    out.battery.resize(vars.nt, vars.nbat);
    out.battery.batt_p = values(b.batt_p, r, Sbase);
    out.battery.bat_shedding = values(b.bat_shedding, r, Sbase);
    out.battery.bat_producing = statuses(b.bat_producing, r);
    out.battery.bat_starting_up = statuses(b.bat_starting_up, r);
    out.battery.bat_shutting_down = statuses(b.bat_shutting_down, r);
    out.battery.batt_invested = statuses(b.batt_invested, r);
    out.battery.batt_e = values(b.batt_e, r, Sbase);

    out.branch = extract_branch_results(vars.branch, r, Sbase);

    out.hvdc.hvdc_flow = values(vars.hvdc.hvdc_flow, r, Sbase);
    out.hvdc.rates = vars.hvdc.rates;
    out.hvdc.loading = loading(out.hvdc.hvdc_flow, out.hvdc.rates);
    out.vsc.vsc_flow = values(vars.vsc.vsc_flow, r, Sbase);
    out.vsc.rates = vars.vsc.rates;
    out.vsc.loading = loading(out.vsc.vsc_flow, out.vsc.rates);

    const FluidNodeOpfVars& f = vars.fluid_node;
    out.fluid_node.p2x_flow = values(f.p2x_flow, r);
    out.fluid_node.level = values(f.level, r);
    out.fluid_node.NodeSpillage = values(f.NodeSpillage, r);
    out.fluid_node.flow_in = values(f.flow_in, r);
    out.fluid_node.flow_out = values(f.flow_out, r);
    // The dual is negated here, unlike the electrical shadow price.
    out.fluid_node.fluid_value = duals(f.nodal_balance, r, -1.0);
    out.fluid_path_hflow = values(vars.fluid_path.hflow, r);
    out.fluid_injection_flow = values(vars.fluid_injection.flow, r);

    // Sizes the cost columns that the loop below writes by index; the aggregate matrices are
    // replaced whole.
    out.system.resize(vars.nt, A_fuel.n_rows, A_emission.n_rows, A_gen_tech.n_rows);
    out.system.fuel = aggregate(A_fuel, out.gen.gen_p);
    out.system.emissions = aggregate(A_emission, out.gen.gen_p);
    out.system.power_by_technology = aggregate(A_gen_tech, out.gen.gen_p);
    // The battery matrix is added only when it has the same technology rows, because Armadillo
    // throws when matrices of different sizes are added.
    if (A_batt_tech.n_rows == A_gen_tech.n_rows) {
        out.system.power_by_technology += aggregate(A_batt_tech, out.battery.batt_p);
    }
    for (uint64_t t = 0; t < vars.nt; ++t) {
        double total_cost = 0.0;
        double total_generation = 0.0;
        for (uint64_t k = 0; k < out.gen.gen_cost.n_cols; ++k) {
            // Non-finite entries count as 0 so that one of them does not spoil the total of the
            // step.
            total_cost += finite_or_zero(out.gen.gen_cost(t, k));
            total_generation += finite_or_zero(out.gen.gen_p(t, k));
        }
        for (uint64_t k = 0; k < out.load.load_shedding_cost.n_cols; ++k) {
            total_cost += finite_or_zero(out.load.load_shedding_cost(t, k));
        }
        out.system.total_energy_cost(t, 0) = total_cost;
        // Generator costs of 500 and 300, a shedding cost of 200 and a generation of 50 give a
        // total of 1000 and an energy cost of 20. A step without generation gets 0 instead of a
        // division by zero.
        out.system.energy_cost(t, 0) = std::abs(total_generation) > 0.0 ? total_cost / total_generation : 0.0;
    }
    return out;
}

}  // namespace mivo
