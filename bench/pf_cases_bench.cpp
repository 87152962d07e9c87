// Newton-Raphson on real cases, for the peer comparison of bench/pf_peers.py.
//
//   pf_cases_bench [--start flat|case] [--tolerance TOL] [--voltages DIR] [--whole-only N] CASE.m ...
//
// Per case: the file read with read_file, the largest island of the compiled
// circuit solved by Newton-Raphson from the power flow's start (no reactive
// limits; it stops once the largest mismatch is below TOL p.u. of the grid's
// Sbase, default 1e-8; the record gives both), split into the Jacobian
// build, the factorisation (first and later ones) and the rest; the whole
// single-step multi_island_pf from the grid. One
// JSON object per case on standard output. With --voltages the solved bus
// voltages are written to DIR/<case>.txt (real and imaginary part per line,
// in the file's bus order) for the comparison with the peers. The whole
// power flow is also split into its steps: compile, island search and split,
// the island's power flow (set-up and solve), device powers, and the rest
// (results table, driver). With --whole-only only the whole power flow runs,
// N times, for a profiler.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/io/read_file.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/islands.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation.h"
#include "engine/simulations/power_flow/island_pf.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "engine/simulations/power_flow/pf_controls.h"
#include "utils/sparse_lu.h"

using namespace mivo;

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double best_ms(const std::function<void()>& step, int repeats) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const double t0 = now_ms();
        step();
        best = std::min(best, now_ms() - t0);
    }
    return best;
}

std::string base_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

}  // namespace

int main(int argc, char** argv) {
    bool flat = true;
    std::string voltages_dir;
    int whole_only = 0;
    double tolerance = 1e-8;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--start") && i + 1 < argc) {
            flat = std::strcmp(argv[++i], "case") != 0;
        } else if (!std::strcmp(argv[i], "--tolerance") && i + 1 < argc) {
            tolerance = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--voltages") && i + 1 < argc) {
            voltages_dir = argv[++i];
        } else if (!std::strcmp(argv[i], "--whole-only") && i + 1 < argc) {
            whole_only = std::atoi(argv[++i]);
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::printf("{\"note\": \"pf_cases_bench runs from bench/pf_peers.py with case files\"}\n");
        return 0;
    }

    PowerFlowOptions options;
    options.solver_type = SolverType::NR;
    options.tolerance = tolerance;
    options.retry_with_other_methods = false;
    options.control_Q = false;
    options.use_stored_guess = !flat;

    for (const std::string& path : files) {
        Logger logger;
        const double t_read0 = now_ms();
        std::optional<MultiCircuit> grid = read_file(path, logger);
        const double read_ms = now_ms() - t_read0;
        if (!grid) {
            std::printf("{\"case\": \"%s\", \"error\": \"not read\"}\n", base_name(path).c_str());
            continue;
        }
        if (whole_only > 0) {
            const double ms = best_ms([&] { (void)multi_island_pf(*grid, options, 1); }, whole_only);
            std::printf("{\"case\": \"%s\", \"pf_ms\": %.4f}\n", base_name(path).c_str(), ms);
            continue;
        }
        const int repeats = grid->buses.size() > 20000 ? 3 : 7;
        const double compile_ms = best_ms([&] { (void)compile(*grid, logger, 0, !flat); }, repeats);
        const NumericalCircuit nc = compile(*grid, logger, 0, !flat);
        IslandList islands = nc.split_into_islands(logger, false, false);
        if (islands.empty()) continue;
        auto largest = std::max_element(islands.begin(), islands.end(), [](const auto& a, const auto& b) {
            return a.bus_data.nbus < b.bus_data.nbus;
        });
        const NumericalCircuit& island = *largest;
        const arma::cx_vec S0 = island.get_power_injections_pu();
        const arma::cx_vec I0 = island.get_current_injections_pu();
        const arma::cx_vec Y0 = island.get_admittance_injections_pu();
        const auto [Qmax, Qmin] = bus_reactive_power_limits(island, S0);
        // The power flow's own start: flat, turned as a whole to the slack's
        // angle, or the case's own voltages with use_stored_guess.
        const SimulationIndices indices(arma::real(S0), island.bus_data.bus_types);
        const arma::cx_vec V0 = turned_flat_start(island.bus_data.Vbus, indices.vd);

        // Whole Newton-Raphson solves (set-up included).
        NumericPowerFlowResults solved;
        const double setup_ms =
            best_ms([&] { PfBasicFormulation f(V0, S0, I0, Y0, Qmin, Qmax, island, options); }, repeats);
        const double nr_ms = best_ms(
            [&] {
                PfBasicFormulation f(V0, S0, I0, Y0, Qmin, Qmax, island, options);
                Logger l;
                solved = newton_raphson(f, options.max_iter, l, options.tolerance, options.trust_radius);
            },
            repeats);

        // The pieces of one iteration at the start point.
        PfBasicFormulation f(V0, S0, I0, Y0, Qmin, Qmax, island, options);
        arma::sp_mat J;
        const double jacobian_ms = best_ms([&] { J = f.get_J(); }, repeats);
        SparseLuReal lu(SparseLuOptions::power_flow());
        const double factor_ms = best_ms([&] { (void)lu.factorize(J); }, repeats);
        (void)lu.factorize(J);
        const double refactor_ms = best_ms([&] { (void)lu.refactorize(J); }, repeats);
        const arma::vec fx0 = f.get_fx();
        arma::vec dx;
        const double solve_ms = best_ms(
            [&] {
                dx = -fx0;
                (void)lu.solve(dx);
            },
            repeats);
        const double n_it = static_cast<double>(std::max<int64_t>(solved.iterations, 1));
        // One refactorisation and one triangular solve per iteration: the
        // thread keeps the analysis and the factors of the pattern, so a
        // repeated solve (the best of several here, a time series) factorises
        // afresh only when a refactorisation's pivots degrade.
        const double lu_total = n_it * (refactor_ms + solve_ms);

        // The whole single-step power flow from the grid.
        PowerFlowOptions whole = options;
        const double pf_ms = best_ms([&] { (void)multi_island_pf(*grid, whole, 1); }, repeats);
        // Its steps, each timed alone the way multi_island_pf runs them.
        auto compile_whole = [&] {
            return compile(*grid, logger, 0, whole.use_stored_guess, whole.control_remote_voltage,
                           whole.apply_temperature_correction, whole.branch_impedance_tolerance_mode,
                           whole.control_taps_modules, whole.control_taps_phase, false, false);
        };
        const double w_compile_ms = best_ms([&] { (void)compile_whole(); }, repeats);
        const NumericalCircuit wnc = compile_whole();
        const double w_islands_ms = best_ms(
            [&] {
                Logger l;
                IslandList copies;
                (void)islands_to_solve(wnc, l, whole.ignore_single_node_islands, false, copies, true);
            },
            repeats);
        const double w_island_pf_ms = best_ms([&] { (void)island_power_flow(wnc, whole); }, repeats);
        const double w_nc_ms = best_ms([&] { (void)multi_island_pf_nc(wnc, whole); }, repeats);
        // Compile and solve in sequence without the results table around them.
        const double w_pair_ms = best_ms([&] { (void)multi_island_pf_nc(compile_whole(), whole); }, repeats);

        if (!voltages_dir.empty()) {
            const PowerFlowResults r = multi_island_pf(*grid, whole, 1);
            std::ofstream out(voltages_dir + "/" + base_name(path) + ".txt");
            out.precision(17);
            for (arma::uword i = 0; i < r.voltage.n_cols; ++i)
                out << r.voltage(0, i).real() << ' ' << r.voltage(0, i).imag() << '\n';
        }

        std::printf(
            "{\"case\": \"%s\", \"buses\": %llu, \"island_buses\": %llu, \"converged\": %s, \"iterations\": %lld, "
            "\"tolerance\": %.17g, \"sbase\": %.17g, "
            "\"read_ms\": %.4f, \"compile_ms\": %.4f, \"setup_ms\": %.4f, \"nr_ms\": %.4f, \"jacobian_ms\": %.4f, "
            "\"factor_ms\": %.4f, \"refactor_ms\": %.4f, \"solve_ms\": %.4f, \"lu_share\": %.4f, \"pf_ms\": %.4f, "
            "\"w_compile_ms\": %.4f, \"w_islands_ms\": %.4f, \"w_island_pf_ms\": %.4f, \"w_nc_ms\": %.4f, "
            "\"w_pair_ms\": %.4f}\n",
            base_name(path).c_str(), static_cast<unsigned long long>(nc.bus_data.nbus),
            static_cast<unsigned long long>(island.bus_data.nbus), solved.converged ? "true" : "false",
            static_cast<long long>(solved.iterations), options.tolerance, grid->Sbase, read_ms, compile_ms, setup_ms,
            nr_ms, jacobian_ms, factor_ms, refactor_ms, solve_ms, lu_total / nr_ms, pf_ms, w_compile_ms, w_islands_ms,
            w_island_pf_ms, w_nc_ms, w_pair_ms);
        std::fflush(stdout);
    }
    return 0;
}
