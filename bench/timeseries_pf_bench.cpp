// Time-series power flow of the synthetic 10,000-bus grid over 96 time steps
// (MIVO_BENCH_STEPS overrides the count), on 1 worker, 2 workers and every
// core the process may use; prints the wall time of each run and its speed-up over
// the single-worker run (the reference measured in the same run). Every
// time step is compiled and solved afresh, as the time-series driver does.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/simulations/power_flow/multi_island_pf.h"
#include "synthetic_grid.h"
#include "usable_cores.h"

using namespace mivo;

namespace {

uint64_t step_count() {
    const char* text = std::getenv("MIVO_BENCH_STEPS");
    const uint64_t n = text ? std::strtoull(text, nullptr, 10) : 96;
    return n > 0 ? n : 96;
}

double run_seconds(const MultiCircuit& grid, int32_t threads, bool& all_converged) {
    const auto t0 = std::chrono::steady_clock::now();
    const PowerFlowResults r = multi_island_pf(grid, PowerFlowOptions(), threads);
    const auto t1 = std::chrono::steady_clock::now();
    all_converged = arma::all(r.converged_values == 1);
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main() {
    const uint64_t steps = step_count();
    const MultiCircuit grid = bench::synthetic_grid(steps);
    const unsigned hw = bench::usable_cores();
    std::printf("Time-series power flow: %zu buses, %zu lines, %llu time steps, %u usable cores\n",
                grid.buses.size(), grid.lines.size(), static_cast<unsigned long long>(steps), hw);

    bool ok = true;
    const double t1 = run_seconds(grid, 1, ok);
    std::printf("\n  1 worker : %8.3f s (%.1f ms per time step)%s\n", t1, 1e3 * t1 / static_cast<double>(steps),
                ok ? "" : "  [not every step converged]");
    std::vector<unsigned> counts = {2};
    if (hw > 2) counts.push_back(hw);
    for (const unsigned n : counts) {
        const double tn = run_seconds(grid, static_cast<int32_t>(n), ok);
        const double speedup = t1 / tn;
        std::printf("\n%3u workers: %8.3f s  speed-up %.2f  (%.2f x %u cores; target 0.70)%s\n", n, tn, speedup,
                    speedup / n, n, ok ? "" : "  [not every step converged]");
    }
    return 0;
}
