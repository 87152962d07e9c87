/*
 * Solves the power flow of one island by trying a list of methods until one converges, keeping the
 * best result so far. limited_features_power_flow prepares the injections and the start,
 * run_attempt runs one method, and judge decides whether its result is reported and whether it
 * replaces the best. The attempts share an AttemptContext of references, with matrices built on
 * demand. Several methods start from the best voltage found so far, so the order of the list
 * influences the outcome. Islands without a slack bus, or with slack buses only, skip the
 * attempts.
 */
#include "engine/simulations/power_flow/single_island_pf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/numerical_circuit/sparse_helpers.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation.h"
#include "engine/simulations/power_flow/numerical_methods/dc_power_flow.h"
#include "engine/simulations/power_flow/numerical_methods/fast_decoupled.h"
#include "engine/simulations/power_flow/numerical_methods/gauss_seidel.h"
#include "engine/simulations/power_flow/numerical_methods/helm.h"
#include "engine/simulations/power_flow/numerical_methods/levenberg_marquardt.h"
#include "engine/simulations/power_flow/numerical_methods/linear_ac.h"
#include "engine/simulations/power_flow/numerical_methods/method_support.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "engine/simulations/power_flow/numerical_methods/powell_dog_leg.h"
#include "engine/simulations/power_flow/pf_controls.h"
#include "engine/simulations/power_flow/pf_driver_messages.h"
#include "engine/simulations/power_flow/pf_island_cache.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "engine/simulations/power_flow/pf_run_log.h"
#include "utils/math_extra.h"

namespace mivo {

namespace msg = pf_driver_messages;

// Every entry must be finite with a modulus below 1e6. An empty vector passes.
bool is_valid_voltage(const arma::cx_vec& V) {
    // Parts below 7e5 have a modulus below 1e6 without computing it.
    for (const auto& v : V) {
        // Worst case of the shortcut: both parts just under 7e5 give a modulus of about 9.9e5. NaN
        // fails these comparisons and so reaches the full test below. There 8e5+0i passes, while
        // 8e5+8e5i, with a modulus of about 1.13e6, is refused.
        if (std::abs(v.real()) < 7e5 && std::abs(v.imag()) < 7e5) continue;
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag()) || !(std::abs(v) < 1e6)) return false;
    }
    return true;
}

namespace {

// Puts the requested method in front without listing it twice: LM with {NR, PowellDogLeg, LM}
// gives {LM, NR, PowellDogLeg}. A method absent from the list is added, so a request is tried in
// any case. Without retries it is the whole list.
std::deque<SolverType> with_first(std::deque<SolverType> list, const PowerFlowOptions& options) {
    if (!options.retry_with_other_methods) return {options.solver_type};
    const auto it = std::find(list.begin(), list.end(), options.solver_type);
    if (it != list.end()) list.erase(it);
    list.push_front(options.solver_type);
    return list;
}

bool is_linear(SolverType m) { return m == SolverType::DC || m == SolverType::LACPF; }

// A negative count becomes 0, because the plain cast would wrap it to a huge unsigned number.
uint64_t iteration_count(int64_t iterations) { return iterations < 0 ? 0 : static_cast<uint64_t>(iterations); }

// Out-of-service branch rows read as a copy without them leaves them: zeros.
void clear_inactive_branch_rows(const arma::Col<int>& active, NumericPowerFlowResults& r) {
    // The length tests allow for columns that are empty or shorter than the branch list.
    for (arma::uword k = 0; k < active.n_elem; ++k) {
        if (active(k) != 0) continue;
        for (arma::cx_vec* column : {&r.Sf, &r.St, &r.If, &r.It, &r.loading, &r.losses})
            if (k < column->n_elem) (*column)(k) = 0.0;
        for (arma::vec* column : {&r.tap_module, &r.tap_angle})
            if (k < column->n_elem) (*column)(k) = 0.0;
    }
}

// The island's matrices, built on first use and kept for the later attempts.
struct IslandMatrices {
    // Must outlive this object, as each builder reads from it. The matrices are not rebuilt if the
    // island changes in between.
    const NumericalCircuit& island;
    std::optional<ConnectivityMatrices> conn;
    std::optional<LinearAdmittanceMatrices> linear;
    std::optional<SeriesAdmittanceMatrices> series;
    std::optional<FastDecoupledAdmittanceMatrices> fd;

    const ConnectivityMatrices& connectivity() {
        if (!conn) conn = island.get_connectivity_matrices();
        return *conn;
    }
    // Asks connectivity() for its input, so callers need not build anything in a particular order.
    // The reference returned stays valid as long as this object, since a filled matrix set is not
    // reset.
    const LinearAdmittanceMatrices& linear_admittances() {
        if (!linear)
            linear = compute_linear_admittances(island.passive_branch_data.X, island.active_branch_data.tap_module,
                                                connectivity().Cf, connectivity().Ct);
        return *linear;
    }
    const SeriesAdmittanceMatrices& series_admittances() {
        if (!series) series = island.get_series_admittances(connectivity());
        return *series;
    }
    const FastDecoupledAdmittanceMatrices& fast_decoupled() {
        if (!fd) fd = island.get_fast_decoupled_admittances(connectivity());
        return *fd;
    }
};

// Everything an attempt needs besides the method.
struct AttemptContext {
    // The fields are references, so the objects behind them must live until the last attempt is
    // over. The context is filled by position: Qmin, Qmax and the three injection vectors have
    // equal types, and a changed order would still compile.
    const NumericalCircuit& island;
    const SimulationIndices& indices;
    const PowerFlowOptions& options;
    const arma::cx_vec& V0;  // valid start voltage
    const arma::cx_vec& S;
    const arma::cx_vec& I;
    const arma::cx_vec& Y;
    const arma::vec& Qmin;
    const arma::vec& Qmax;
    const AdmittanceMatrices& adm;
    PfIslandCache& cache;
    IslandMatrices& mats;
    Logger& logger;
    const DeviceNames& names;
};

// Takes S as an argument instead of reading c.S, so that run_linear can repeat the flow with
// shifted slack power. The rows of the non-slack buses are split by column: Bpqpv for the unknown
// angles, Bref for the slack buses.
NumericPowerFlowResults run_dc(AttemptContext& c, const arma::cx_vec& S) {
    const LinearAdmittanceMatrices& lin = c.mats.linear_admittances();
    const arma::sp_mat Bpqpv = sp_submatrix(lin.Bbus, c.indices.no_slack, c.indices.no_slack);
    const arma::sp_mat Bref = sp_submatrix(lin.Bbus, c.indices.no_slack, c.indices.vd);
    return dc_power_flow(c.island, c.adm.Ybus, Bpqpv, Bref, lin.Bf, S, c.I, c.Y, c.V0,
                         c.island.active_branch_data.tap_angle, c.indices.vd, c.indices.no_slack, c.indices.pq,
                         c.indices.pv, c.options.verbose);
}

// Same signature as run_dc, which lets run_linear take either of them.
NumericPowerFlowResults run_lacpf(AttemptContext& c, const arma::cx_vec& S) {
    const SeriesAdmittanceMatrices& ser = c.mats.series_admittances();
    return linear_ac_pf(c.island, c.adm.Ybus, c.adm.Yf, c.adm.Yt, ser.Yseries, c.adm.Yshunt_bus, S, c.I, c.Y, c.V0,
                        c.indices.vd, c.indices.pq, c.indices.pv, c.indices.pqv, c.indices.p, c.options.verbose,
                        c.options.tolerance);
}

// A linear method, run again with the slack power distributed when asked
// until the slack buses give their own share: once for the lossless DC
// flow, a few times for the linear AC flow, whose losses move with the shares.
template <typename Run>
NumericPowerFlowResults run_linear(AttemptContext& c, Run run, bool dc) {
    NumericPowerFlowResults r = run(c, c.S);
    if (!c.options.distributed_slack) return r;
    DistributedSlack slack(c.island, c.indices.vd, slack_participation(c.island));
    // A working copy: c.S has to stay as given for the methods tried after this one.
    arma::cx_vec S = c.S;
    const arma::cx_vec& Yshunt = c.adm.Yshunt_bus;
    // Upper bound on the repetitions: with the first run, at most 21 solves. If the shares have
    // not settled by then, the last result is returned.
    constexpr int kMaxPasses = 20;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // The slack's injection with what its shunts draw, as the other
        // methods compare it (Scalc is net of the shunts); the DC flow holds
        // every module at 1 p.u.
        const arma::vec Vm = dc ? arma::vec(r.V.n_elem, arma::fill::ones) : modules(r.V);
        // Back to per unit for the comparison with S: 50 MVA on a base of 100 MVA becomes 0.5.
        arma::cx_vec Scalc = r.Scalc / c.island.Sbase;
        for (const arma::uword d : c.indices.vd)
            if (d < Scalc.n_elem && d < Vm.n_elem && d < Yshunt.n_elem)
                Scalc[d] += std::conj(Yshunt[d]) * Vm[d] * Vm[d];
        // False means that nothing is left to shift, so r already belongs to the current S.
        // Otherwise the flow is solved again with the new injections.
        if (!slack.apply(Scalc, S, c.I, c.Y, Vm, c.options.tolerance)) break;
        r = run(c, S);
    }
    return r;
}

// Holomorphic embedding with the outer control loop (reactive limits, shunt
// steps, Q-V droop, distributed slack), restarting the expansion from
// the last voltage after every change.
NumericPowerFlowResults run_helm(AttemptContext& c) {
    const SeriesAdmittanceMatrices& ser = c.mats.series_admittances();
    // The control loop changes injections, shunts and the admittance matrix, so it works on
    // copies; the context is shared with the later attempts and must keep its values.
    arma::cx_vec S = c.S;
    arma::sp_cx_mat Ybus = c.adm.Ybus;
    arma::cx_vec Yshunt = c.adm.Yshunt_bus;
    arma::cx_vec Yshunt_series = ser.Yshunt;
    arma::cx_vec V0 = c.V0;
    // Own index sets, because apply_reactive_limits works on them during the loop while those of
    // the context are constant.
    SimulationIndices idx(arma::real(S), c.island.bus_data.bus_types);
    idx.link_remote_controls(c.island);
    if (idx.shared_regulation()) {
        // The expansion gives each regulated bus one free reactive power:
        // several regulators of one bus leave it an equation short.
        method_support::log_bus_errors(c.logger, msg::kHelmSharedRegulation, idx.shared_regulated_buses(), c.island,
                                       c.names);
        // The infinite error makes judge turn this result down, so the next method in the list is
        // tried from the unchanged best voltage.
        NumericPowerFlowResults r = method_support::sized_results(c.island);
        r.V = c.V0;
        r.norm_f = std::numeric_limits<double>::infinity();
        r.method = SolverType::HELM;
        return r;
    }
    ShuntStepControlState shunts(c.island);
    QvDroopControlState droop(S, c.island);
    const PowerFlowOptions& o = c.options;

    // Captures by reference: every call sees the present Ybus, shunts, S, V0 and bus sets, so a
    // control has only to update these before solving again.
    auto solve = [&](bool use_germ) {
        return helm_power_flow(c.island, Ybus, c.adm.Yf, c.adm.Yt, ser.Yseries, o.tolerance, Yshunt, Yshunt_series,
                               V0, S, idx.pq, idx.pv, idx.pqv, idx.p, idx.vd, idx.no_slack, o.max_iter, use_germ,
                               c.I, c.Y);
    };
    // The germ is used for the first solve unless a stored guess is requested. Solves after a
    // control change pass false, so that they go on from V0.
    NumericPowerFlowResults r = solve(!o.use_stored_guess);

    int count = 0;
    bool changed = true;
    DistributedSlack slack =
        o.distributed_slack ? DistributedSlack(c.island, idx.vd, slack_participation(c.island)) : DistributedSlack();
    int64_t iterations = 0;
    double seconds = 0.0;
    // The controls act only on a sufficiently solved state; a NaN error fails the comparison and
    // ends the loop as well. With count running from 0 to 99 there are at most 100 solves after
    // the first. The loop also ends after a pass in which no control changed anything.
    while (r.norm_f < o.controls_start_tolerance && count <= 99 && changed) {
        arma::cx_vec Scalc = compute_power(Ybus, r.V);
        const arma::vec Vm = modules(r.V);
        changed = false;
        // Limits need buses with a regulated voltage to act on; without pv or p buses the call is
        // skipped.
        if (o.control_Q && idx.pv.n_elem + idx.p.n_elem > 0)
            changed = idx.apply_reactive_limits(Scalc, S, c.Qmin, c.Qmax, c.I, c.Y, Vm) != 0;
        bool stepped = false;
        for (arma::uword k = 0; k < shunts.shunt_idx.n_elem; ++k) {
            int64_t bus = -1;
            std::complex<double> dY;
            if (!shunts.step(k, Vm, bus, dY)) continue;
            const auto b = static_cast<arma::uword>(bus);
            // The same step goes into both shunt vectors and the diagonal of Ybus. Leaving one out
            // would make the next solve work with contradicting admittances.
            Yshunt(b) += dY;
            Yshunt_series(b) += dY;
            add_to_diagonal(Ybus, b, dY);
            stepped = true;
        }
        if (stepped) {
            // Scalc was computed with the old diagonal; the slack sharing below needs the powers
            // that belong to the stepped shunts. Vm still holds, as the voltage has not changed.
            Scalc = compute_power(Ybus, r.V);
            changed = true;
        }
        if (droop.apply(S, Vm)) changed = true;
        if (slack.apply(Scalc, S, c.I, c.Y, Vm, o.tolerance)) changed = true;
        // The counts of the result about to be replaced are saved first. Solves of 12, 8 and 5
        // iterations leave 20 in the running total, and the final 5 is added after the loop, so 25
        // are reported.
        if (changed) {
            iterations += r.iterations;
            seconds += r.elapsed;
            V0 = r.V;
            ++count;
            r = solve(false);
        }
    }
    r.elapsed += seconds;
    r.iterations += iterations;
    r.method = SolverType::HELM;
    return r;
}

// Runs one method once. The Newton, dog-leg, Levenberg-Marquardt, fast decoupled and Gauss-Seidel
// cases start from best_V, so they profit from an earlier attempt. DC, LACPF and HELM use the
// start voltage of the context instead.
NumericPowerFlowResults run_attempt(SolverType m, AttemptContext& c, const arma::cx_vec& best_V) {
    const PowerFlowOptions& o = c.options;
    switch (m) {
        case SolverType::NR: {
            PfBasicFormulation f(best_V, c.S, c.I, c.Y, c.Qmin, c.Qmax, c.island, c.cache, o);
            return newton_raphson(f, o.max_iter, c.logger, o.tolerance, o.trust_radius);
        }
        case SolverType::PowellDogLeg: {
            PfBasicFormulation f(best_V, c.S, c.I, c.Y, c.Qmin, c.Qmax, c.island, c.cache, o);
            return powell_dog_leg(f, o.max_iter, c.logger, o.trust_radius);
        }
        case SolverType::LM: {
            PfBasicFormulation f(best_V, c.S, c.I, c.Y, c.Qmin, c.Qmax, c.island, c.cache, o);
            return levenberg_marquardt(f, o.max_iter, c.logger);
        }
        case SolverType::DC:
            return run_linear(c, run_dc, true);
        case SolverType::LACPF:
            return run_linear(c, run_lacpf, false);
        case SolverType::FASTDECOUPLED: {
            const FastDecoupledAdmittanceMatrices& fd = c.mats.fast_decoupled();
            // Handed over as a copy, so that c.S stays as it is for later attempts.
            arma::cx_vec S = c.S;
            return fast_decoupled_power_flow(c.island, best_V, S, c.I, c.Y, o.tolerance, c.adm.Ybus, c.adm.Yf,
                                             c.adm.Yt, c.adm.Yshunt_bus, fd.B1, fd.B2, c.indices.pv, c.indices.pq,
                                             c.indices.pqv, c.indices.p, c.indices.vd, c.Qmin, c.Qmax,
                                             slack_participation(c.island), o.max_iter, o.control_Q,
                                             o.distributed_slack, c.logger, c.names);
        }
        case SolverType::HELM:
            return run_helm(c);
        case SolverType::GAUSS:
            return gauss_seidel_power_flow(c.island, best_V, c.S, c.I, c.Y, c.Qmin, c.Qmax, c.indices, c.adm, o,
                                           c.logger, c.names);
        // Logs the refusal and returns an infinite error, which judge cannot take for an
        // improvement; the loop then goes on with the next method.
        default: {
            c.logger.add_error(msg::kNotSupported, solver_type_to_text(m));
            NumericPowerFlowResults r(c.island.bus_data.nbus, c.island.passive_branch_data.nelm,
                                      c.island.hvdc_data.nelm, c.island.vsc_data.nelm);
            r.converged = false;
            r.norm_f = std::numeric_limits<double>::infinity();
            return r;
        }
    }
}

}  // namespace

// DC is not in the list and runs only on request; it is then followed by all seven methods listed
// here, provided that retries are on.
std::deque<SolverType> limited_features_methods(const PowerFlowOptions& options) {
    // Only methods this power flow solves: one it does not (Iwamoto's) is
    // tried, and refused with an error, only when asked for.
    return with_first({SolverType::NR, SolverType::PowellDogLeg, SolverType::HELM, SolverType::LM,
                       SolverType::LACPF, SolverType::FASTDECOUPLED, SolverType::GAUSS},
                      options);
}

// The fallbacks are limited to three methods, but another one that is asked for still comes first:
// HELM gives HELM, NR, PowellDogLeg, LM.
std::deque<SolverType> complete_features_methods(const PowerFlowOptions& options) {
    return with_first({SolverType::NR, SolverType::PowellDogLeg, SolverType::LM}, options);
}

namespace {

// The branch flows a result lacks, as zeros.
void size_flows(NumericPowerFlowResults& r, arma::uword nbr) {
    // A column that already has nbr entries keeps its values; one of another length is replaced by
    // zeros.
    for (arma::cx_vec* column : {&r.Sf, &r.St, &r.If, &r.It, &r.loading, &r.losses})
        if (column->n_elem != nbr) column->zeros(nbr);
}

// initial_best_result without its zero branch flows (a start that stays the
// best gets them from size_flows).
NumericPowerFlowResults start_result(const NumericalCircuit& island, const arma::cx_vec& V0, const arma::cx_vec& S) {
    // Sized with no buses or branches, as the voltages, powers and taps are assigned below and the
    // flows stay empty until size_flows.
    NumericPowerFlowResults b(0, 0, island.hvdc_data.nelm, island.vsc_data.nelm);
    // An unusable start voltage is replaced by the one stored in the island's bus data.
    b.V = is_valid_voltage(V0) ? V0 : island.bus_data.Vbus;
    // What each bus would give to its branches at that voltage, in MVA like
    // every other result.
    b.Scalc = S;
    // Has to come before the scaling: the shunt admittances are per unit and must be combined with
    // a per-unit power.
    subtract_shunt_power(b.Scalc, island.get_yshunt_bus_pu(), b.V);
    b.Scalc *= island.Sbase;
    b.tap_module = island.active_branch_data.tap_module;
    b.tap_angle = island.active_branch_data.tap_angle;
    // A finite placeholder that practically any finite error beats. An infinite one would do for
    // the comparison but not read as a number in the log.
    b.norm_f = 1e20;
    b.iterations = 0;
    b.elapsed = 0.0;
    return b;
}

}  // namespace

// For callers that need the start with branch flows of full length, here zeros.
NumericPowerFlowResults initial_best_result(const NumericalCircuit& island, const arma::cx_vec& V0,
                                           const arma::cx_vec& S) {
    NumericPowerFlowResults b = start_result(island, V0, S);
    size_flows(b, island.passive_branch_data.nelm);
    return b;
}

namespace {

// judge_attempt, with r moved into best when it is kept.
void judge(NumericPowerFlowResults& r, SolverType m, NumericPowerFlowResults& best, const PowerFlowOptions& options,
           ConvergenceReport& report, Logger& logger, bool move) {
    const bool within = std::isfinite(r.norm_f) && r.norm_f <= options.tolerance;
    if (within) r.converged = true;
    // A linear solution standing in for an AC request is no AC solution
    // unless it actually balances the powers.
    if (is_linear(m) && !is_linear(options.solver_type)) r.converged = within;

    // The comparison is strict, so that on a tie the earlier result stays.
    const bool improves =
        std::isfinite(r.norm_f) && is_valid_voltage(r.V) && std::abs(r.norm_f) < std::abs(best.norm_f);
    // Such an attempt is logged but leaves no entry in the report. An empty report therefore means
    // that no attempt improved on the start.
    if (!improves) {
        logger.add_info(msg::kNoImprovement, solver_type_to_text(m), format_fixed(r.norm_f),
                        format_fixed(best.norm_f));
        return;
    }
    // Added before the decision below: an attempt that improves but is then dropped still appears
    // in the report.
    report.add(m, r.converged, iteration_count(r.iterations), r.norm_f, r.elapsed);
    // With retries on, a nonlinear result needs an error below 0.1 to become the start of the next
    // method. An error of 0.05 is kept; 0.5 is dropped even though it beats 1e20. Linear results
    // are exempt, and without retries there is no later method, so the result is taken as it is.
    if (is_linear(m) || std::abs(r.norm_f) < 0.1 || !options.retry_with_other_methods) {
        if (move)
            best = std::move(r);
        else
            best = r;
    } else {
        logger.add_info(msg::kGarbage, solver_type_to_text(m), format_fixed(r.norm_f), "0.1");
    }
}

}  // namespace

// Copies a kept result, so r can still be read afterwards; its converged flag may have been
// changed.
void judge_attempt(NumericPowerFlowResults& r, SolverType m, NumericPowerFlowResults& best,
                   const PowerFlowOptions& options, ConvergenceReport& report, Logger& logger) {
    judge(r, m, best, options, report, logger, false);
}

// Moves a kept result, after which r must be assigned again before it is read. A rejected r is
// left in place.
void judge_attempt(NumericPowerFlowResults&& r, SolverType m, NumericPowerFlowResults& best,
                   const PowerFlowOptions& options, ConvergenceReport& report, Logger& logger) {
    judge(r, m, best, options, report, logger, true);
}

// Used when no attempt improved: replaces the placeholder error with the real mismatch of the
// start state, which may even satisfy the tolerance. Without unknowns the error is 0. The added
// entry keeps the report from being empty.
void settle_unimproved_start(NumericPowerFlowResults& best, PfFormulationTemplate& f,
                             const PowerFlowOptions& options, ConvergenceReport& report) {
    const arma::vec x = f.get_x();
    best.norm_f = x.is_empty() ? 0.0 : f.check_error(x).error;
    best.converged = std::isfinite(best.norm_f) && best.norm_f <= options.tolerance;
    best.method = SolverType::NoSolver;
    report.add(SolverType::NoSolver, best.converged, 0, best.norm_f, 0.0);
}

// Convergence is set, not tested, so the caller must know that nothing is left to solve for.
NumericPowerFlowResults result_without_unknowns(PfFormulationTemplate& f, ConvergenceReport& report) {
    f.update(f.get_x(), 0.0);  // evaluates the state; no control acts
    NumericPowerFlowResults r = f.get_solution(0);
    r.norm_f = 0.0;
    r.converged = true;
    r.method = SolverType::NoSolver;
    report.add(SolverType::NoSolver, true, 0, 0.0, 0.0);
    return r;
}

NumericPowerFlowResults limited_features_power_flow(const NumericalCircuit& island, const SimulationIndices& indices,
                                                    const PowerFlowOptions& options, const arma::cx_vec& V0,
                                                    const arma::cx_vec& Sbus, const arma::vec& P_hvdc,
                                                    Logger& logger, bool without_inactive_branches,
                                                    PfIslandCache* cache, const DeviceNames* names) {
    // Static, so that the reference taken on the next line stays valid when the caller gives no
    // names.
    static const DeviceNames kOwnNames;
    const DeviceNames& device_names = names ? *names : kOwnNames;
    logger.add_info(msg::kLimitedFeatures);
    const std::deque<SolverType> methods = limited_features_methods(options);

    // The limits are returned with the upper one first, while the formulations and methods take
    // Qmin before Qmax. Both are the same type, so a swap would go unnoticed by the compiler.
    const auto [Qmax, Qmin] = bus_reactive_power_limits(island, Sbus);
    const arma::cx_vec I = island.get_current_injections_pu();
    const arma::cx_vec Y = island.get_admittance_injections_pu();
    // HVDC power enters as active power only and needs one entry per bus. The reactive limits
    // above were derived from Sbus without it.
    const arma::cx_vec S = Sbus + arma::cx_vec(P_hvdc, arma::vec(P_hvdc.n_elem, arma::fill::zeros));

    NumericPowerFlowResults r(0, 0, 0, 0);  // replaced by the attempts' results or the sized empty one
    r.tic();
    // Kept apart because r is overwritten by each attempt, start time included.
    const auto call_start = r.start_time;
    ConvergenceReport report;

    // Without a slack bus there is no reference to solve against: the result has full size, a
    // failed entry in the report and an error in the log.
    if (indices.vd.is_empty()) {
        r = NumericPowerFlowResults(island.bus_data.nbus, island.passive_branch_data.nelm, island.hvdc_data.nelm,
                                    island.vsc_data.nelm);
        report.add(SolverType::NoSolver, false, 0, 0.0, 0.0);
        logger.add_error(msg::kNoSlack);
    } else {
        NumericPowerFlowResults best = start_result(island, V0, S);
        // A copy, since best.V changes whenever an attempt is kept, while the context needs the
        // original start throughout.
        const arma::cx_vec start = best.V;
        // The admittances (and per bus layout the Jacobian pattern and its
        // factorisation) kept by the thread for later solves of the island.
        PfIslandCache& kept = cache ? *cache : thread_island_cache(island, without_inactive_branches);
        if (indices.no_slack.is_empty()) {
            // Every bus is slack: the set points are the solution.
            PfBasicFormulation f(start, S, I, Y, Qmin, Qmax, island, kept, options);
            best = result_without_unknowns(f, report);
        } else {
            // Starts empty and lives through the whole loop, so a matrix set needed by two
            // attempts is built once.
            IslandMatrices mats{island, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
            AttemptContext ctx{island, indices, options, start, S,    I,    Y,
                               Qmin,   Qmax,    kept.admittances(),   kept, mats, logger, device_names};
            for (const SolverType m : methods) {
                // Tested before each attempt, so the methods after the first converged one do not
                // run.
                if (best.converged) break;
                r = run_attempt(m, ctx, best.V);
                // Set here for whichever method ran, so that the warning below and the caller can
                // name it.
                r.method = m;
                judge_attempt(std::move(r), m, best, options, report, logger);
            }
            // None of the methods improved on the start, so the start itself is evaluated and
            // returned.
            if (report.size() == 0) {
                PfBasicFormulation f(best.V, S, I, Y, Qmin, Qmax, island, kept, options);
                settle_unimproved_start(best, f, options, report);
            }
        }
        r = std::move(best);
        size_flows(r, island.passive_branch_data.nelm);
        // The basic formulation and the methods on the island's matrices
        // hold no branch set point: a result of theirs says so.
        if (r.method != SolverType::NoSolver)
            warn_branch_controls_not_applied(island, solver_type_to_text(r.method), device_names, logger);
    }
    // Comes after size_flows, when the flow columns have their full length.
    if (without_inactive_branches) clear_inactive_branch_rows(island.passive_branch_data.active, r);
    // Restoring the start of the call makes the elapsed time cover all attempts, not just the one
    // that was kept.
    r.start_time = call_start;
    r.toc();
    // One report per call, holding an entry for each attempt that improved on the best result at
    // its time.
    r.reports.push_back(report);
    return r;
}

}  // namespace mivo
