#include "engine/simulations/power_flow/multi_island_pf.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/islands.h"
#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/simulations/power_flow/device_powers.h"
#include "engine/simulations/power_flow/formulations/pf_acdc_formulation.h"
#include "engine/simulations/power_flow/island_pf.h"
#include "engine/simulations/power_flow/numerical_methods/acdc_linear.h"
#include "engine/simulations/power_flow/numerical_methods/levenberg_marquardt.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "engine/simulations/power_flow/numerical_methods/powell_dog_leg.h"
#include "engine/simulations/power_flow/pf_driver_messages.h"
#include "engine/simulations/power_flow/pf_run_log.h"
#include "engine/simulations/power_flow/single_island_pf.h"
#include "utils/cancellation.h"
#include "utils/parallel.h"
#include "utils/progress_bar.h"
#include "utils/single_threaded_kernels.h"

namespace mivo {

namespace msg = pf_driver_messages;

namespace {

NumericPowerFlowResults sized_like(const NumericalCircuit& c) {
    return NumericPowerFlowResults(c.bus_data.nbus, c.passive_branch_data.nelm, c.hvdc_data.nelm, c.vsc_data.nelm);
}

// A solve of the generalized formulation with discrete taps: the island
// converges with continuous taps first; then, with orthogonalize_controls,
// the controlled taps that have a tap-changer table are rounded to a step,
// fixed there, and the island is solved once more from the converged state.
// Rounding inside the iterations instead would undo each Newton step.
template <typename Solve>
NumericPowerFlowResults with_discrete_taps(PfAcDcWithNegativePoles& f, const PowerFlowOptions& options,
                                           Solve&& solve) {
    NumericPowerFlowResults r = solve();
    if (!r.converged || !options.orthogonalize_controls || !f.fix_taps_at_table_steps()) return r;
    const int64_t first_iterations = r.iterations;
    r = solve();
    r.iterations += first_iterations;
    return r;
}

// One island of the complete-features path: the generalized AC/DC
// formulation with the Newton-type methods (or the linear AC/DC method when
// DC is asked for), with fallback.
NumericPowerFlowResults complete_features_island(const NumericalCircuit& island, const SimulationIndices& indices,
                                                 const PowerFlowOptions& options, const arma::cx_vec& V0,
                                                 const arma::cx_vec& Sbus, Logger& logger) {
    logger.add_info(msg::kCompleteFeatures);
    const std::deque<SolverType> methods = complete_features_methods(options);
    const auto [Qmax, Qmin] = bus_reactive_power_limits(island, Sbus);
    const arma::cx_vec I = island.get_current_injections_pu();
    const arma::cx_vec Y = island.get_admittance_injections_pu();

    NumericPowerFlowResults r = sized_like(island);
    r.tic();
    const auto call_start = r.start_time;
    ConvergenceReport report;
    if (indices.vd.is_empty()) {
        report.add(SolverType::NoSolver, false, 0, 0.0, 0.0);
        logger.add_error(msg::kNoSlack);
    } else {
        NumericPowerFlowResults best = initial_best_result(island, V0, Sbus);
        if (indices.no_slack.is_empty()) {
            // Every bus is slack: without other unknowns the set points are the solution.
            PfAcDcWithNegativePoles f(best.V, Sbus, I, Y, Qmin, Qmax, island, options);
            if (f.size() == 0) best = result_without_unknowns(f, report);
        }
        for (const SolverType m : methods) {
            if (best.converged) break;
            switch (m) {
                case SolverType::NR: {
                    PfAcDcWithNegativePoles f(best.V, Sbus, I, Y, Qmin, Qmax, island, options);
                    r = with_discrete_taps(f, options, [&] {
                        return newton_raphson(f, options.max_iter, logger, options.tolerance, options.trust_radius);
                    });
                    break;
                }
                case SolverType::PowellDogLeg: {
                    PfAcDcWithNegativePoles f(best.V, Sbus, I, Y, Qmin, Qmax, island, options);
                    r = with_discrete_taps(
                        f, options, [&] { return powell_dog_leg(f, options.max_iter, logger, options.trust_radius); });
                    break;
                }
                case SolverType::LM: {
                    PfAcDcWithNegativePoles f(best.V, Sbus, I, Y, Qmin, Qmax, island, options);
                    r = with_discrete_taps(f, options, [&] { return levenberg_marquardt(f, options.max_iter, logger); });
                    break;
                }
                case SolverType::DC: {
                    const ConnectivityMatrices conn = island.get_connectivity_matrices();
                    const LinearAdmittanceMatrices lin = compute_linear_admittances(
                        island.passive_branch_data.X, island.active_branch_data.tap_module, conn.Cf, conn.Ct);
                    r = acdc_linear_power_flow(island, lin.Bbus, lin.Bf, Sbus, I, Y, best,
                                               island.active_branch_data.tap_angle, indices.vd, logger);
                    break;
                }
                default:
                    logger.add_error(msg::kNotSupported, solver_type_to_text(m));
                    r = sized_like(island);
                    r.converged = false;
                    r.norm_f = std::numeric_limits<double>::infinity();
                    break;
            }
            r.method = m;
            judge_attempt(std::move(r), m, best, options, report, logger);
        }
        if (report.size() == 0) {
            PfAcDcWithNegativePoles f(best.V, Sbus, I, Y, Qmin, Qmax, island, options);
            settle_unimproved_start(best, f, options, report);
        }
        r = std::move(best);
    }
    r.start_time = call_start;
    r.toc();
    r.reports.push_back(report);
    return r;
}

// Every island solved with the generalized formulation, HVDC links joining
// islands. Not converged when the circuit has no island. What reaches the
// caller goes on through log; the buses held as slack of islands without one
// go to flow_slack.
NumericPowerFlowResults complete_features_power_flow(const NumericalCircuit& nc, const PowerFlowOptions& options,
                                                     const arma::cx_vec& V0,
                                                     const std::optional<arma::cx_vec>& Sbus_input, PfRunLog* log,
                                                     std::vector<arma::uword>& flow_slack) {
    Logger logger;
    IslandList copies;
    const std::vector<const NumericalCircuit*> islands =
        islands_to_solve(nc, logger, options.ignore_single_node_islands, true, copies, false,
                         log ? &log->names() : nullptr);
    NumericPowerFlowResults results = sized_like(nc);
    results.converged = false;  // the first island sets it
    for (const NumericalCircuit* island_ptr : islands) {
        const NumericalCircuit& island = *island_ptr;
        const arma::uvec& buses = island.bus_data.original_idx;
        const arma::cx_vec Sbus = Sbus_input ? arma::cx_vec(Sbus_input->elem(buses)) : island.get_power_injections_pu();
        const SimulationIndices indices(arma::real(Sbus), island.bus_data.bus_types);
        const arma::cx_vec V0_i = turned_flat_start(V0.elem(buses), indices.vd);
        note_flow_chosen_slack(island, indices, &flow_slack, log);
        if (log && options.distributed_slack) warn_unusable_slack_weights(island, log->names(), logger);
        const NumericPowerFlowResults r = complete_features_island(island, indices, options, V0_i, Sbus, logger);
        results.apply_from_island(r, buses, island.passive_branch_data.original_idx, island.hvdc_data.original_idx,
                                  island.vsc_data.original_idx);
    }
    if (log) log->forward(logger);
    return results;
}

}  // namespace

namespace {

// The start voltage of a compiled-circuit power flow: the linear solution
// with initialize_angles (for the AC methods), else a valid guess, else the
// circuit's own.
arma::cx_vec start_voltage(const NumericalCircuit& nc, const PowerFlowOptions& options,
                           const std::optional<arma::cx_vec>& V_guess, const std::optional<arma::cx_vec>& Sbus_input) {
    const uint64_t nbus = nc.bus_data.nbus;
    if (V_guess && V_guess->n_elem < nbus) throw std::out_of_range(msg::kVoltageGuessTooShort);
    if (Sbus_input && Sbus_input->n_elem < nbus) throw std::out_of_range(msg::kSbusInputTooShort);
    const SolverType st = options.solver_type;
    if (options.initialize_angles && st != SolverType::DC && st != SolverType::HELM && st != SolverType::LACPF) {
        PowerFlowOptions linear;
        linear.solver_type = SolverType::DC;
        return island_power_flow(nc, linear, V_guess, Sbus_input).V;
    }
    if (V_guess) {
        arma::cx_vec V0 = V_guess->head(nbus);
        if (!is_valid_voltage(V0)) V0 = nc.bus_data.Vbus;
        return V0;
    }
    return nc.bus_data.Vbus;
}

// Whether the generalized AC/DC path solves the circuit first.
bool complete_features_first(const NumericalCircuit& nc, const PowerFlowOptions& options) {
    return nc.active_branch_data.any_pf_control && options.solver_type != SolverType::HELM;
}

// What follows the islands: reduced buses take the voltage of the bus they
// joined; the device powers, the buses of flow_slack among the slack buses.
// links_solved: the generalized formulation gave the results, so the bus
// powers hold the HVDC links.
void finish_circuit_results(const NumericalCircuit& nc, const PowerFlowOptions& options,
                            NumericPowerFlowResults& results, const std::vector<arma::uword>& flow_slack,
                            bool device_powers = true, bool links_solved = false) {
    if (nc.is_reduced && nc.bus_reduction_map.n_elem == results.V.n_elem)
        results.V = nc.results_matrix(arma::cx_mat(results.V.st())).row(0).st();
    if (!device_powers) return;
    const arma::vec Q = arma::imag(results.Scalc);
    const arma::uvec chosen(flow_slack);
    if (options.solver_type != SolverType::DC) {
        compute_device_powers(nc, Q, results, options.control_Q, options.distributed_slack, chosen, links_solved);
        return;
    }
    // The linear flows hold every module at 1 p.u. (the modules they report
    // are the start ones, not solved): the loads and shunts of the units'
    // buses draw their 1 p.u. power, as in the flow.
    const arma::cx_vec V = results.V;
    for (auto& v : results.V)
        if (std::abs(v) > 0.0) v /= std::abs(v);
    compute_device_powers(nc, Q, results, options.control_Q, options.distributed_slack, chosen, links_solved);
    results.V = V;
}

// The power flow of a compiled circuit, its warnings and errors going on
// through log when given, with the islands that did not converge.
NumericPowerFlowResults circuit_power_flow(const NumericalCircuit& nc, const PowerFlowOptions& options,
                                           const std::optional<arma::cx_vec>& V_guess,
                                           const std::optional<arma::cx_vec>& Sbus_input, PfRunLog* log) {
    const arma::cx_vec V0 = start_voltage(nc, options, V_guess, Sbus_input);
    if (log) {
        // Said once for the circuit: every method fails on such a branch.
        Logger checks;
        log_branches_without_impedance(nc, log->names(), checks);
        log->forward(checks);
    }
    NumericPowerFlowResults results;
    std::vector<arma::uword> flow_slack;
    NotConverged not_converged;
    bool links_solved = false;
    const bool complete_first = complete_features_first(nc, options);
    if (complete_first) {
        results = complete_features_power_flow(nc, options, V0, Sbus_input, log, flow_slack);
        links_solved = results.converged;
    }
    if (!links_solved) {
        flow_slack.clear();
        results = island_power_flow(nc, options, V0, Sbus_input, nullptr, log, &flow_slack, &not_converged);
    }
    // The buses of the islands that did not converge: a slack there is not judged.
    const std::vector<arma::uword> failed_buses = std::move(not_converged.buses);
    if (log && not_converged.failed > 0) {
        if (complete_first && !not_converged.methods.empty())
            not_converged.methods = msg::kCompleteFeaturesMethods +
                                    method_list_text(complete_features_methods(options)) +
                                    msg::kLimitedFeaturesMethods + not_converged.methods;
        log->note_not_converged(nc.t_idx, std::move(not_converged));
    }
    finish_circuit_results(nc, options, results, flow_slack, true, links_solved);
    if (log) note_slacks_without_unit(nc, results, *log, failed_buses);
    return results;
}

}  // namespace

NumericPowerFlowResults multi_island_pf_nc(const NumericalCircuit& nc, const PowerFlowOptions& options,
                                           const std::optional<arma::cx_vec>& V_guess,
                                           const std::optional<arma::cx_vec>& Sbus_input, bool /*force_generalized*/,
                                           Logger* logger) {
    if (!logger) return circuit_power_flow(nc, options, V_guess, Sbus_input, nullptr);
    PfRunLog log(*logger);
    NumericPowerFlowResults results = circuit_power_flow(nc, options, V_guess, Sbus_input, &log);
    log.finish(options.tolerance);
    return results;
}

NumericPowerFlowResults in_place_island_pf_nc(const NumericalCircuit& nc, const PowerFlowOptions& options,
                                              const std::optional<arma::cx_vec>& V_guess, PfIslandCache& cache,
                                              bool device_powers) {
    if (complete_features_first(nc, options)) return multi_island_pf_nc(nc, options, V_guess);
    const arma::cx_vec V0 = start_voltage(nc, options, V_guess, std::nullopt);
    std::vector<arma::uword> flow_slack;
    NumericPowerFlowResults results = island_power_flow(nc, options, V0, std::nullopt, &cache, nullptr, &flow_slack);
    finish_circuit_results(nc, options, results, flow_slack, device_powers);
    return results;
}

namespace {

// The time-series run, logging into run_logger (shared by the workers).
PowerFlowResults run_multi_island_pf(const MultiCircuit& grid, const PowerFlowOptions& options, int32_t n_threads,
                                     const std::optional<std::vector<uint64_t>>& time_indices, Logger& run_logger,
                                     const std::optional<ClusteringResults>& clustering_results,
                                     bool /*force_generalized: changes nothing*/) {
    const uint64_t nt = grid.time_array.n_elem;
    std::vector<uint64_t> indices;
    if (time_indices) {
        for (const uint64_t t : *time_indices)
            if (t >= nt) throw std::out_of_range(msg::kTimeIndexOutOfRange);
        // A step listed twice is solved once, at its first appearance: two workers must never store the same row.
        std::vector<char> seen(nt, 0);
        indices.reserve(time_indices->size());
        for (const uint64_t t : *time_indices) {
            if (seen[t]) continue;
            seen[t] = 1;
            indices.push_back(t);
        }
    } else {
        indices.resize(nt);
        for (uint64_t t = 0; t < nt; ++t) indices[t] = t;
    }

    const auto start_time = std::chrono::system_clock::now();
    auto make_results = [&] {
        PowerFlowResults r(grid.buses.size(), grid.count_branches(), grid.hvdc_lines.size(), grid.vscs.size(),
                           grid.generators.size(), grid.batteries.size(), grid.count_shunts(), grid.time_array,
                           clustering_results);
        r.start_time = start_time;
        return r;
    };

    uint64_t w = n_threads >= 1 ? static_cast<uint64_t>(n_threads) : hardware_threads();
    w = std::min<uint64_t>(w, indices.size());
    ProgressBar progress(indices.size(), "");
    // One log for every step: an entry that several steps repeat is kept once.
    PfRunLog run_log(run_logger, &grid, indices.size());

    // Without the device names: the step's results are numbers only (the log
    // entries take them from the grid). The compilation logs through the
    // run's log too: a set point conflict that steps repeat, with their own
    // values or not, is said once.
    auto solve_step = [&](uint64_t t) {
        check_stop();
        Logger compile_logger;
        const NumericalCircuit nc =
            compile(grid, compile_logger, t, options.use_stored_guess, options.control_remote_voltage,
                    options.apply_temperature_correction, options.branch_impedance_tolerance_mode,
                    options.control_taps_modules, options.control_taps_phase, false, false);
        if (!compile_logger.entries.empty()) run_log.forward_compile(t, compile_logger);
        return circuit_power_flow(nc, options, std::nullopt, std::nullopt, &run_log);
    };

    const SingleThreadedKernels single_threaded;
    if (indices.size() == 1) {
        // One step: its circuit and solver state are gone before the
        // results are allocated, so the two are never held at once.
        const NumericPowerFlowResults r = solve_step(indices.front());
        PowerFlowResults results = make_results();
        results.store_slice(r, indices.front());
        progress.tick();
        run_log.finish(options.tolerance);
        results.toc();
        return results;
    }

    PowerFlowResults results = make_results();
    // The workers take the steps one at a time (one worker: in order, on this thread): a step's solve
    // time varies with its iterations and controls, and fixed shares would leave workers idle at the end.
    ParallelForRuns(indices.size(), static_cast<unsigned>(w), 1, [&](uint64_t k, uint64_t, unsigned) {
        results.store_slice(solve_step(indices[k]), indices[k]);
        progress.tick();
    });
    run_log.finish(options.tolerance);
    results.toc();
    return results;
}

}  // namespace

PowerFlowResults multi_island_pf(const MultiCircuit& grid, const PowerFlowOptions& options, int32_t n_threads,
                                 const std::optional<std::vector<uint64_t>>& time_indices,
                                 const std::optional<Logger>& logger,
                                 const std::optional<std::map<std::shared_ptr<Bus>, uint64_t>>& /*bus_dict*/,
                                 const std::optional<std::map<std::shared_ptr<Area>, uint64_t>>& /*area_dict*/,
                                 const std::optional<ClusteringResults>& clustering_results, bool force_generalized) {
    Logger run_logger = logger ? *logger : Logger();
    return run_multi_island_pf(grid, options, n_threads, time_indices, run_logger, clustering_results,
                               force_generalized);
}

PowerFlowResults multi_island_pf_logged(const MultiCircuit& grid, const PowerFlowOptions& options, int32_t n_threads,
                                        const std::optional<std::vector<uint64_t>>& time_indices, Logger* logger,
                                        const std::optional<ClusteringResults>& clustering_results,
                                        bool force_generalized) {
    Logger run_logger;
    PowerFlowResults results =
        run_multi_island_pf(grid, options, n_threads, time_indices, run_logger, clustering_results, force_generalized);
    if (logger) logger->append_logger(run_logger);
    return results;
}

}  // namespace mivo
