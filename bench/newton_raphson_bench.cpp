// Newton-Raphson on the synthetic 10,000-bus grid, compiled from its
// devices: the time per iteration split into the Jacobian build, the
// factorisation and the rest (mismatch updates, line search, triangular
// solves), and a refactorisation that reuses the column ordering against the
// first factorisation. Ratios are given against a one-shot solve of the same
// Jacobian with Armadillo's spsolve (SuperLU), measured in the same run. The
// compilation itself is not part of what is measured (the admittance
// benchmark times it).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <utility>

#include <armadillo>

#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "engine/simulations/power_flow/pf_controls.h"
#include "synthetic_grid.h"
#include "utils/logger.h"
#include "utils/sparse_lu.h"

using namespace mivo;

namespace {

constexpr int kRepeats = 5;

double time_ms(const std::function<void()>& step, int repeats = kRepeats) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        step();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

// The synthetic grid compiled at its only time step, as the power-flow
// driver hands it to Newton-Raphson: its one island, with the island's
// injections, reactive limits and start voltages (flat, set points at the
// voltage-controlled buses).
struct Case {
    NumericalCircuit nc;
    arma::cx_vec V0;
    arma::cx_vec S0;
    arma::cx_vec I0;
    arma::cx_vec Y0;
    arma::vec Qmin;
    arma::vec Qmax;
};

Case compiled_case() {
    const MultiCircuit grid = bench::synthetic_grid(1);
    Logger logger;
    const NumericalCircuit nc = compile(grid, logger, 0);
    IslandList islands = nc.split_into_islands(logger, false, false);
    if (islands.size() != 1) {
        std::fprintf(stderr, "newton_raphson_bench: the grid has %zu islands, expected one\n", islands.size());
        std::exit(1);
    }
    Case out{std::move(islands.front()), {}, {}, {}, {}, {}, {}};
    out.V0 = out.nc.bus_data.Vbus;
    out.S0 = out.nc.get_power_injections_pu();
    out.I0 = out.nc.get_current_injections_pu();
    out.Y0 = out.nc.get_admittance_injections_pu();
    std::tie(out.Qmax, out.Qmin) = bus_reactive_power_limits(out.nc, out.S0);
    return out;
}

PfBasicFormulation formulation_of(const Case& c, const PowerFlowOptions& o) {
    return PfBasicFormulation(c.V0, c.S0, c.I0, c.Y0, c.Qmin, c.Qmax, c.nc, o);
}

}  // namespace

int main() {
    const Case c = compiled_case();
    PowerFlowOptions options;
    options.tolerance = 1e-8;
    std::printf("newton_raphson_bench: %llu buses, %llu branches, best of %d runs\n",
                static_cast<unsigned long long>(c.nc.bus_data.nbus),
                static_cast<unsigned long long>(c.nc.passive_branch_data.nelm), kRepeats);

    // Whole solves.
    int64_t iterations = 0;
    bool converged = false;
    double error = 0.0;
    const double solve_ms = time_ms([&] {
        PfBasicFormulation f = formulation_of(c, options);
        Logger logger;
        const NumericPowerFlowResults r = newton_raphson(f, options.max_iter, logger, options.tolerance,
                                                         options.trust_radius);
        iterations = r.iterations;
        converged = r.converged;
        error = r.norm_f;
    });
    const double setup_ms = time_ms([&] { (void)formulation_of(c, options); });

    // The pieces of one iteration, at the start point.
    PfBasicFormulation f = formulation_of(c, options);
    const arma::vec x = f.get_x();
    const PfUpdateResult u = f.update(x, 0.0);
    arma::sp_mat J;
    const double jacobian_ms = time_ms([&] { J = f.get_J(); });
    SparseLuReal lu(SparseLuOptions::power_flow());
    const double factor_ms = time_ms([&] {
        SparseLuReal fresh(SparseLuOptions::power_flow());
        (void)fresh.factorize(J);
    });
    (void)lu.factorize(J);
    const double refactor_ms = time_ms([&] { (void)lu.refactorize(J); });
    arma::vec dx;
    const double tri_solve_ms = time_ms([&] {
        dx = -u.fx;
        (void)lu.solve(dx);
    });
    const double check_ms = time_ms([&] { (void)f.check_error(x + dx); });
    PfBasicFormulation g = formulation_of(c, options);
    const double update_ms = time_ms([&] { (void)g.update(x + dx, options.controls_start_tolerance); });
    arma::vec reference_dx;
    const double reference_ms = time_ms([&] { reference_dx = arma::spsolve(J, arma::vec(-u.fx), "superlu"); });

    const double rest_ms = tri_solve_ms + check_ms + update_ms;
    std::printf("reference: arma::spsolve of the Jacobian (%llu x %llu, %llu stored values): %.3f ms\n",
                static_cast<unsigned long long>(J.n_rows), static_cast<unsigned long long>(J.n_cols),
                static_cast<unsigned long long>(J.n_nonzero), reference_ms);
    std::printf("%-52s %12s %10s\n", "step", "time [ms]", "ratio");
    auto row = [&](const char* name, double t) { std::printf("%-52s %12.3f %10.2f\n", name, t, t / reference_ms); };
    row("formulation set-up (Ybus, indices, controls)", setup_ms);
    row("per iteration: Jacobian build", jacobian_ms);
    row("per iteration: refactorisation (reused ordering)", refactor_ms);
    row("per iteration: rest (solve, line search, update)", rest_ms);
    row("  of which triangular solve", tri_solve_ms);
    row("  of which one line-search trial", check_ms);
    row("  of which update", update_ms);
    row("first factorisation (with ordering)", factor_ms);
    row("whole Newton-Raphson solve", solve_ms);
    std::printf("Newton-Raphson: %s in %lld iterations, error %.3e, %.3f ms per iteration\n",
                converged ? "converged" : "NOT converged", static_cast<long long>(iterations), error,
                iterations > 0 ? solve_ms / static_cast<double>(iterations) : 0.0);
    std::printf("Jacobian build + rest vs refactorisation: %.3f vs %.3f ms (%s)\n", jacobian_ms + rest_ms,
                refactor_ms, jacobian_ms + rest_ms < refactor_ms ? "below" : "ABOVE");
    std::printf("refactorisation vs first factorisation: %.3f vs %.3f ms (%.0f%% of it)\n", refactor_ms, factor_ms,
                100.0 * refactor_ms / factor_ms);
    return converged ? 0 : 1;
}
