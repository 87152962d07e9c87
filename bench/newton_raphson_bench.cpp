// Newton-Raphson on a synthetic meshed grid of 10,000 buses: the time per
// iteration split into the Jacobian build, the factorisation and the rest
// (mismatch updates, line search, triangular solves), and a refactorisation
// that reuses the column ordering against the first factorisation. Ratios
// are given against a one-shot solve of the same Jacobian with Armadillo's
// spsolve (SuperLU), measured in the same run.
//
// The grid is "manufactured": a voltage profile is chosen and the injections
// are computed from it, so the power flow has a known, reachable solution.
// The circuit's blocks are filled directly; the compilation of a grid is not
// part of what is measured.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "engine/simulations/power_flow/pf_kernels.h"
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

struct Case {
    NumericalCircuit nc;
    arma::cx_vec V0;
    arma::cx_vec S0;
};

// side x side lattice with a diagonal every seventh bus; every 25th bus PV,
// bus 0 slack.
Case lattice_case(arma::uword side) {
    const arma::uword nbus = side * side;
    std::vector<std::pair<arma::uword, arma::uword>> links;
    for (arma::uword r = 0; r < side; ++r)
        for (arma::uword c = 0; c < side; ++c) {
            const arma::uword b = r * side + c;
            if (c + 1 < side) links.emplace_back(b, b + 1);
            if (r + 1 < side) links.emplace_back(b, b + side);
            if (b % 7 == 0 && r + 1 < side && c + 1 < side) links.emplace_back(b, b + side + 1);
        }
    const arma::uword nbr = links.size();
    Case out{NumericalCircuit(nbus, nbr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100.0, 0), {}, {}};
    NumericalCircuit& nc = out.nc;
    std::mt19937 rng(4321);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    PassiveBranchData& p = nc.passive_branch_data;
    for (arma::uword k = 0; k < nbr; ++k) {
        p.connect(k, static_cast<int64_t>(links[k].first), static_cast<int64_t>(links[k].second));
        p.active[k] = 1;
        p.R[k] = 0.002 + 0.005 * u(rng);
        p.X[k] = 0.01 + 0.04 * u(rng);
        p.B[k] = 0.02 * u(rng);
        p.virtual_tap_f[k] = 1.0;
        p.virtual_tap_t[k] = 1.0;
        p.rates[k] = 100.0;
        nc.active_branch_data.tap_module[k] = (k % 10 == 0) ? 0.97 + 0.06 * u(rng) : 1.0;
    }
    p.build_connectivity(std::vector<bool>(nbr, true));
    for (arma::uword b = 0; b < nbus; ++b) nc.bus_data.bus_types[b] = (b % 25 == 3) ? BusMode::PV : BusMode::PQ;
    nc.bus_data.bus_types[0] = BusMode::Slack;

    // The solution: a smooth angle drift across the lattice and modules near 1.
    arma::cx_vec V(nbus);
    for (arma::uword b = 0; b < nbus; ++b) {
        const double r = static_cast<double>(b / side) / static_cast<double>(side);
        const double c = static_cast<double>(b % side) / static_cast<double>(side);
        const double vm = (b == 0) ? 1.02 : 0.97 + 0.05 * u(rng);
        const double va = (b == 0) ? 0.0 : -0.35 * (r + c) / 2.0 - 0.01 * u(rng);
        V[b] = std::polar(vm, va);
    }
    const AdmittanceMatrices adm = nc.get_admittance_matrices();
    out.S0 = compute_power(adm.Ybus, V);
    out.V0.set_size(nbus);
    for (arma::uword b = 0; b < nbus; ++b) {
        const BusMode t = nc.bus_data.bus_types[b];
        out.V0[b] = (t == BusMode::PQ) ? std::complex<double>(1.0, 0.0) : std::complex<double>(std::abs(V[b]), 0.0);
    }
    nc.bus_data.Vbus = out.V0;
    return out;
}

PfBasicFormulation formulation_of(const Case& c, const PowerFlowOptions& o) {
    const arma::uword n = c.nc.bus_data.nbus;
    const arma::cx_vec zero(n, arma::fill::zeros);
    const arma::vec big(n, arma::fill::value(1e20));
    return PfBasicFormulation(c.V0, c.S0, zero, zero, -big, big, c.nc, o);
}

}  // namespace

int main() {
    const Case c = lattice_case(100);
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
