#include "engine/simulations/opf/nonlinear_opf_driver.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/opf/acopf_problem.h"
#include "engine/simulations/opf/opf_input_checks.h"
#include "utils/index_errors.h"
#include "utils/single_threaded_kernels.h"

namespace mivo {

namespace {

// The island of one bus with its voltage magnitude pinned at the set point
// the compilation gave it (a voltage-controlling generator's), within the
// bus's limits: with no network, nothing else decides it.
NumericalCircuit pinned_lone_bus(const NumericalCircuit& isl) {
    NumericalCircuit pinned = isl;
    BusData& bd = pinned.bus_data;
    double vm = std::abs(bd.Vbus(0));
    if (!std::isfinite(vm) || vm <= 0.0) vm = 1.0;
    vm = std::min(std::max(vm, bd.Vmin(0)), bd.Vmax(0));
    bd.Vmin(0) = bd.Vmax(0) = vm;
    return pinned;
}

// What a pinned island of one bus serves at its voltage magnitude: the active
// power of its load-like devices and fixed shunts in service (MW) and the
// reactive power of its load-like devices (MVAr), their constant-current and
// constant-impedance parts drawn as the power flow draws them. With neither,
// the generators' powers are pinned at zero and have no price.
struct LoneBusDemand {
    double p = 0.0;
    double q = 0.0;
    bool any() const { return p != 0.0 || q != 0.0; }
};

LoneBusDemand lone_bus_demand(const NumericalCircuit& pinned) {
    LoneBusDemand d;
    const double u = pinned.bus_data.Vmax(0);
    const LoadData& ld = pinned.load_data;
    for (arma::uword k = 0; k < ld.active.n_elem; ++k) {
        if (ld.active(k) == 0) continue;
        const std::complex<double> s = ld.S(k) + std::conj(ld.I(k) + ld.Y(k) * u) * u;
        d.p += s.real();
        d.q += s.imag();
    }
    const ShuntData& sh = pinned.shunt_data;
    for (arma::uword k = 0; k < sh.active.n_elem; ++k)
        if (sh.active(k) != 0 && sh.controllable(k) == 0) d.p += sh.Y(k).real() * u * u;
    return d;
}

// An island of one bus with reactive load and no active power to serve:
// the interior point cannot start inside the bounds a dispatch of exactly 0
// leaves (Pmin 0), so it is solved directly. The dispatchable generators stay
// at 0 MW; the reactive power is taken from the controllable injections in
// their order, each up to its limit. Converged when every balance and limit
// holds; the bus price is the marginal cost of the cheapest generator that
// could serve one more MW. Empty when the active powers do not balance at
// zero dispatch (a fixed generator's output): then the interior point runs.
std::optional<IpsResult> solve_reactive_lone_bus(AcOpfProblem& p) {
    constexpr double kTolerance = 1e-9;
    const AcOpfRows r = p.rows();
    p.vm = p.vm_max;  // the pinned set point, whatever the start point was
    p.va.zeros();
    p.pg.zeros();
    p.qg.zeros();
    const AcOpfValues at_zero = evaluate_acopf_point(p, pack_decision_vector(p));
    if (std::abs(at_zero.g(r.p)) > kTolerance) return std::nullopt;
    double need = at_zero.g(r.q);
    for (arma::uword k = 0; k < p.n_ctrl && need != 0.0; ++k) {
        const arma::uword c = p.ctrl_injections(k);
        const double room = need > 0.0 ? std::max(p.q_max(c), 0.0) : std::min(p.q_min(c), 0.0);
        p.qg(k) = need > 0.0 ? std::min(need, room) : std::max(need, room);
        need -= p.qg(k);
    }
    IpsResult sol;
    sol.x = pack_decision_vector(p);
    const AcOpfValues v = evaluate_acopf_point(p, sol.x);
    sol.converged = (v.g.is_empty() || arma::abs(v.g).max() <= kTolerance) &&
                    (v.h.is_empty() || v.h.max() <= kTolerance);
    double price = 0.0;
    bool priced = false;
    for (arma::uword k = 0; k < p.dispatchable_gens.n_elem; ++k) {
        if (!(p.p_max(p.dispatchable_gens(k)) > 0.0)) continue;
        price = priced ? std::min(price, p.c1(k)) : p.c1(k);
        priced = true;
    }
    sol.lam.zeros(p.n_eq);
    sol.lam(r.p) = price * kAcOpfCostScale * p.sbase;
    return sol;
}

// A start vector of the options, one value per bus of the grid when it is
// given: std::invalid_argument naming the option and both lengths otherwise.
void check_start_vector(const std::optional<arma::cx_vec>& values, const char* option, std::size_t n_bus) {
    if (!values || values->n_elem == n_bus) return;
    throw std::invalid_argument(std::string(option) + " holds " + std::to_string(values->n_elem) +
                                " values, the grid has " + std::to_string(n_bus) +
                                " buses: one value per bus is expected");
}

OptimalPowerFlowResults run_nonlinear_opf(const MultiCircuit& grid, const OptimalPowerFlowOptions& options,
                                          uint64_t t_idx, Logger& logger,
                                          const std::optional<ClusteringResults>& clustering_results,
                                          IpsTiming* timing, int* iterations) {
    check_time_index(t_idx, grid.time_array.n_elem);
    check_start_vector(options.acopf_v0, "acopf_v0", grid.buses.size());
    check_start_vector(options.acopf_s0, "acopf_s0", grid.buses.size());
    const arma::vec time_array = {grid.time_array(t_idx)};
    OptimalPowerFlowResults results(
        grid.buses.size(), grid.count_branches(), grid.generators.size(), grid.batteries.size(),
        grid.count_shunts(), grid.count_load_injections(), grid.hvdc_lines.size(), grid.vscs.size(),
        grid.fluid_nodes.size(), grid.fluid_paths.size(),
        grid.fluid_turbines.size() + grid.fluid_pumps.size() + grid.fluid_p2xs.size(), grid.fuels.size(),
        grid.emission_gases.size(), grid.technologies.size(), time_array, clustering_results);
    results.tic();
    const SingleThreadedKernels single_threaded;

    NumericalCircuit nc = compile_basic(grid, logger, t_idx);
    OpfInputScope scope;
    scope.ac = true;
    scope.slack_costs = options.acopf_mode == AcOpfMode::ACOPFslacks;
    check_opf_inputs(nc, grid, scope, logger);
    const arma::cx_vec V0 = options.acopf_v0 ? *options.acopf_v0 : nc.bus_data.Vbus;
    arma::cx_vec S0(nc.bus_data.nbus, arma::fill::zeros);
    if (options.acopf_s0) S0 = *options.acopf_s0;
    else S0.set_real(nc.bus_data.installed_power);

    // The islands hold only the active devices, so they are always the
    // circuits solved (the compiled circuit keeps inactive ones). A bus on
    // its own is solved, at its voltage set point, when it has power (active
    // or reactive) to serve and a generator to serve it. With nothing to
    // serve there is nothing to optimise (and its price is undefined): it is
    // left out, its generators at zero and its price 0, and counts as solved
    // when it holds a generator. Load without a generator cannot be served:
    // it is left out with a warning.
    const IslandList islands = nc.split_into_islands(logger, false, true);
    bool any_solved = false;
    bool all_converged = true;
    if (iterations != nullptr) *iterations = 0;
    for (const NumericalCircuit& island : islands) {
        if (island.bus_data.nbus == 0) continue;
        const bool lone = island.bus_data.nbus == 1;
        LoneBusDemand demand;
        std::optional<NumericalCircuit> pinned;
        if (lone) {
            pinned = pinned_lone_bus(island);
            demand = lone_bus_demand(*pinned);
            const bool generates = island.generator_data.nelm > 0;
            if (demand.any() && !generates) {
                const std::string bus = island.bus_data.names.empty() ? std::string() : island.bus_data.names[0];
                logger.add_warning(kLoneLoadBusWarning, bus, demand.p != 0.0 ? demand.p : demand.q, 0.0, "Bus",
                                   "load");
            }
            if (!demand.any()) any_solved = any_solved || generates;
            if (!demand.any() || !generates) continue;
        }
        const NumericalCircuit& isl = pinned ? *pinned : island;
        const arma::uvec& map = isl.bus_data.original_idx;
        arma::cx_vec V0i(map.n_elem), S0i(map.n_elem);
        for (arma::uword b = 0; b < map.n_elem; ++b) {
            if (map(b) >= V0.n_elem || map(b) >= S0.n_elem)
                throw std::out_of_range(kMatIndexOutOfBounds);
            V0i(b) = V0(map(b));
            S0i(b) = S0(map(b));
        }
        AcOpfProblem problem(options, isl, logger);
        initialise_acopf_point(problem, isl, V0i, S0i);
        if (options.ips_init_with_pf && problem.n_vsc > 0)
            initialise_acopf_point_from_power_flow(problem, isl, V0i, S0i);

        bool warm = false, step_control = false;
        double trust = options.ips_trust_radius, fraction = 0.99995;
        if (problem.n_vsc > 0) {
            warm = options.ips_init_with_pf && options.acopf_pf_converged;
            fraction = 0.995;
        } else if (problem.n_bus >= 1000) {
            step_control = true;
            trust = std::min(options.ips_init_with_pf ? 0.2 : 0.1, trust);
        }
        std::optional<IpsResult> direct;
        if (lone && demand.p == 0.0) direct = solve_reactive_lone_bus(problem);
        const IpsResult sol = direct ? *direct
                                     : interior_point_solve(problem, options.ips_iterations, warm, options.verbose,
                                                            step_control, options.ips_tolerance, trust, fraction,
                                                            timing);
        problem.write_results(sol, results);
        if (iterations != nullptr) *iterations += sol.iterations;
        any_solved = true;
        all_converged = all_converged && sol.converged;
    }
    if (!results.converged.is_empty()) results.converged(0) = (any_solved && all_converged) ? 1 : 0;

    if (nc.is_reduced) {
        // Buses merged into one share its voltage and its price.
        results.voltage = nc.results_matrix(results.voltage);
        const arma::cx_mat prices(results.bus_shadow_prices, arma::mat(arma::size(results.bus_shadow_prices),
                                                                       arma::fill::zeros));
        results.bus_shadow_prices = arma::real(nc.results_matrix(prices));
    }
    results.toc();

    const bool failed = std::any_of(results.converged.begin(), results.converged.end(), [](auto c) { return c == 0; });
    if (!results.converged.is_empty() && failed && options.ips_init_with_pf) {
        OptimalPowerFlowOptions second = options;
        second.ips_init_with_pf = false;
        second.acopf_v0.reset();
        second.acopf_s0.reset();
        second.acopf_pf_converged = false;
        // The second run compiles the same data: its entries would repeat the first run's.
        Logger repeated;
        OptimalPowerFlowResults again =
            run_nonlinear_opf(grid, second, t_idx, repeated, clustering_results, timing, iterations);
        const bool ok = std::all_of(again.converged.begin(), again.converged.end(), [](auto c) { return c != 0; });
        if (ok) return again;
    }
    return results;
}

}  // namespace

OptimalPowerFlowResults nonlinear_optimal_power_flow(const MultiCircuit& grid, const OptimalPowerFlowOptions& options,
                                                     uint64_t t_idx, const std::optional<Logger>& logger_,
                                                     const std::optional<ClusteringResults>& clustering_results,
                                                     IpsTiming* timing, int* iterations) {
    Logger logger = logger_ ? *logger_ : Logger();
    return run_nonlinear_opf(grid, options, t_idx, logger, clustering_results, timing, iterations);
}

OptimalPowerFlowResults nonlinear_optimal_power_flow_logged(
    const MultiCircuit& grid, const OptimalPowerFlowOptions& options, uint64_t t_idx, Logger* logger,
    const std::optional<ClusteringResults>& clustering_results) {
    Logger run_logger;
    OptimalPowerFlowResults results =
        run_nonlinear_opf(grid, options, t_idx, run_logger, clustering_results, nullptr, nullptr);
    if (logger != nullptr) logger->append_logger(run_logger);
    return results;
}

}  // namespace mivo
