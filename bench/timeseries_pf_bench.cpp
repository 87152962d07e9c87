// Time-series power flow of a synthetic meshed grid of 10,000 buses over 96
// time steps, on 1 worker, 2 workers and every hardware thread; prints the
// wall time of each run and its speed-up over the single-worker run (the
// reference measured in the same run). Every time step is compiled and
// solved afresh, as the time-series driver does.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "utils/parallel.h"

using namespace mivo;

namespace {

constexpr int kSide = 100;  // kSide x kSide buses
const uint64_t kSteps = std::getenv("MIVO_BENCH_STEPS") ? std::strtoull(std::getenv("MIVO_BENCH_STEPS"), nullptr, 10) : 96;

// A square mesh: every bus joined to its right and lower neighbours; a load
// at every bus, a voltage-controlling generator at every tenth bus, the
// slack at bus 0. Loads and generation follow a daily shape.
MultiCircuit synthetic_grid() {
    MultiCircuit grid(kSteps, "synthetic 10k");
    for (uint64_t t = 0; t < kSteps; ++t) grid.set_time_at(t, 900.0 * static_cast<double>(t));
    std::vector<std::shared_ptr<Bus>> bus;
    bus.reserve(kSide * kSide);
    for (int i = 0; i < kSide * kSide; ++i) {
        bus.push_back(std::make_shared<Bus>(kSteps, std::string("B").append(std::to_string(i))));
        grid.add_bus(bus.back());
    }
    bus[0]->is_slack.fill(true);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            const int i = r * kSide + c;
            const double x = 0.04 + 0.01 * ((i * 7) % 5);
            if (c + 1 < kSide)
                grid.add_line(std::make_shared<Line>(kSteps, std::string("Lr").append(std::to_string(i)), "", "", bus[i], bus[i + 1],
                                                     0.2 * x, x, 0.02));
            if (r + 1 < kSide)
                grid.add_line(std::make_shared<Line>(kSteps, std::string("Ld").append(std::to_string(i)), "", "", bus[i],
                                                     bus[i + kSide], 0.2 * x, x, 0.02));
        }
    for (int i = 0; i < kSide * kSide; ++i) {
        auto load = std::make_shared<Load>(kSteps, bus[i], std::string("L").append(std::to_string(i)), "", "", 0.0, 0.0, 0.0, 0.0,
                                           1.0, 0.3);
        for (uint64_t t = 0; t < kSteps; ++t)
            load->P.set(t, 1.0 * (0.8 + 0.2 * std::sin(2.0 * M_PI * static_cast<double>(t) / kSteps)));
        grid.add_load(load);
        if (i % 10 == 0) {
            auto gen = std::make_shared<Generator>(kSteps, bus[i], std::string("G").append(std::to_string(i)), "", "", 9.5, 0.0, 1.02);
            for (uint64_t t = 0; t < kSteps; ++t)
                gen->P.set(t, 9.5 * (0.8 + 0.2 * std::sin(2.0 * M_PI * static_cast<double>(t) / kSteps)));
            grid.add_generator(gen);
        }
    }
    return grid;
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
    const MultiCircuit grid = synthetic_grid();
    const unsigned hw = hardware_threads();
    std::printf("Time-series power flow: %d buses, %zu lines, %llu time steps, %u hardware threads\n",
                kSide * kSide, grid.lines.size(), static_cast<unsigned long long>(kSteps), hw);

    bool ok = true;
    const double t1 = run_seconds(grid, 1, ok);
    std::printf("\n  1 worker : %8.3f s (%.1f ms per time step)%s\n", t1, 1e3 * t1 / kSteps,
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
