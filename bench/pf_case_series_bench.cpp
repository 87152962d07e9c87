// Time-series power flow of a MATPOWER case with load profiles, for
// bench/pf_peers.py.
//
//   pf_case_series_bench CASE.m [STEPS]
//
// The case is converted into a grid of STEPS time steps (default 96, a day
// of quarter hours) by the reader's own conversion steps, so that every
// device carries profiles of that length; each load's P and Q are then
// scaled by one smooth daily curve (0.7 at night to 1.0 in the afternoon),
// the generators' active power with it.
// The series is solved by Newton-Raphson (flat start, tolerance 1e-8, no
// reactive limits) on 1 worker, 2 workers and every core it may use; it
// prints the wall time of each run, the speed-up over the single-worker run
// measured in the same run, the time per step against the single-snapshot
// power flow of the case read by read_file, and checks that every run
// returns the same voltages. The processor time of each run against the
// single worker's tells work added by the workers (contention) from cores
// the machine did not give.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "engine/devices/generator.h"
#include "engine/devices/load.h"
#include "engine/io/matpower_case.h"
#include "engine/io/matpower_reader.h"
#include "engine/io/read_file.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "usable_cores.h"

using namespace mivo;

namespace {

// Processor time of the process (every thread), seconds.
double cpu_s() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The grid of the case with `steps` time steps: the reader's conversion on a grid made with that count.
MultiCircuit grid_of_steps(const MatpowerCase& mp_case, uint64_t steps, Logger& logger) {
    MultiCircuit grid(steps, "series", "", mp_case.base_mva, 50.0);
    add_matpower_case(grid, mp_case, logger);
    return grid;
}

// Scales every load by a daily curve, lowest (0.7) at 04:00, highest (1.0) at 16:00, and the generators'
// active power with it: scaling the loads alone would leave the whole difference to the slack bus (tens of
// GW on the large cases), a state no dispatch would produce and from which Newton-Raphson diverges.
void apply_load_profiles(MultiCircuit& grid) {
    const uint64_t nt = grid.nt;
    std::vector<double> scale(nt);
    for (uint64_t t = 0; t < nt; ++t) {
        const double hour = 24.0 * static_cast<double>(t) / static_cast<double>(nt);
        scale[t] = 0.85 - 0.15 * std::cos(2.0 * std::numbers::pi * (hour - 4.0) / 24.0);
        grid.set_time_at(t, 86400.0 * static_cast<double>(t) / static_cast<double>(nt));
    }
    std::vector<double> p(nt), q(nt);
    for (const auto& load : grid.loads) {
        const double p0 = load->P[0], q0 = load->Q[0];
        for (uint64_t t = 0; t < nt; ++t) {
            p[t] = p0 * scale[t];
            q[t] = q0 * scale[t];
        }
        load->P.init_dense(p);
        load->Q.init_dense(q);
    }
    for (const auto& gen : grid.generators) {
        const double p0 = gen->P[0];
        for (uint64_t t = 0; t < nt; ++t) p[t] = p0 * scale[t];
        gen->P.init_dense(p);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("pf_case_series_bench runs from bench/pf_peers.py with a case file\n");
        return 0;
    }
    const std::string path = argv[1];
    const uint64_t steps = argc > 2 ? std::max<uint64_t>(1, std::strtoull(argv[2], nullptr, 10)) : 96;
    const int repeats = 3;

    MatpowerCase mp_case;
    if (!parse_matpower_case(mp_case, path)) {
        std::printf("%s: not read\n", path.c_str());
        return 1;
    }
    Logger logger;
    MultiCircuit grid = grid_of_steps(mp_case, steps, logger);
    apply_load_profiles(grid);

    PowerFlowOptions options;
    options.solver_type = SolverType::NR;
    options.tolerance = 1e-8;
    options.retry_with_other_methods = false;
    options.control_Q = false;

    // The single snapshot of the case as read_file gives it (best of the repeats).
    const std::optional<MultiCircuit> snapshot_grid = read_file(path, logger);
    if (!snapshot_grid) return 1;
    double snapshot_s = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const double t0 = now_s();
        (void)multi_island_pf(*snapshot_grid, options, 1);
        snapshot_s = std::min(snapshot_s, now_s() - t0);
    }

    const unsigned hw = bench::usable_cores();
    std::vector<unsigned> counts = {1, 2};
    if (hw > 2) counts.push_back(hw);
    std::printf("\nTime series of %s: %zu buses, %zu loads, %llu steps with load profiles, %u cores "
                "(best of %d)\n",
                path.substr(path.find_last_of('/') + 1).c_str(), grid.buses.size(), grid.loads.size(),
                static_cast<unsigned long long>(steps), hw, repeats);
    std::printf("  single-snapshot multi_island_pf: %.1f ms\n", 1e3 * snapshot_s);

    arma::cx_mat reference;
    double one_worker_s = 0.0, one_worker_cpu_s = 0.0;
    for (const unsigned n : counts) {
        double best = 1e300, best_cpu = 1e300;
        std::optional<PowerFlowResults> solved;
        for (int k = 0; k < repeats; ++k) {
            const double t0 = now_s(), c0 = cpu_s();
            solved.emplace(multi_island_pf(grid, options, static_cast<int32_t>(n)));
            best = std::min(best, now_s() - t0);
            best_cpu = std::min(best_cpu, cpu_s() - c0);
        }
        const PowerFlowResults& r = *solved;
        const bool converged = arma::all(r.converged_values == 1);
        if (n == 1) {
            reference = r.voltage;
            one_worker_s = best;
            one_worker_cpu_s = best_cpu;
        }
        const double diff = arma::abs(r.voltage - reference).max();
        if (n == 1) {
            std::printf("  %2u worker : %8.3f s  %.1f ms per step = %.2f x the snapshot (target 1.5)%s\n", n, best,
                        1e3 * best / static_cast<double>(steps), best / static_cast<double>(steps) / snapshot_s,
                        converged ? "" : "  [not every step converged]");
        } else {
            const double speedup = one_worker_s / best;
            std::printf("  %2u workers: %8.3f s  speed-up %.2f = %.2f x %u workers (target 0.8)  processor time %.2f x "
                        "1 worker's  max |dV| to 1 worker %.1e%s\n",
                        n, best, speedup, speedup / n, n, best_cpu / one_worker_cpu_s, diff,
                        converged ? "" : "  [not every step converged]");
        }
    }
    return 0;
}
