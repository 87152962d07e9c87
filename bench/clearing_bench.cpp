// The paradoxical-order search on a synthetic order book (24 periods, two
// zones, 2,000 simple orders, 200 blocks, some over several periods and some
// in exclusive groups, and 20 complex orders with income conditions) from a
// fixed seed, with one worker and with every core the process may use
// (max_iter 64, batch twice the core count; MIVO_BENCH_MAX_ITER overrides
// max_iter).
// Prints the times, the candidates cleared, the time per candidate split into
// the MIP and the LP solve, the best welfare of both runs and the speed-up
// over the single-worker run measured in the same run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/simulations/clearing/paradox_heuristic.h"
#include "usable_cores.h"

using namespace mivo::clearing;

namespace {

constexpr int32_t kPeriods = 24;

ClearingInput synthetic_book() {
    std::mt19937_64 rng(20260417);
    auto uniform = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&rng](int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(rng); };

    ClearingInput in;
    auto add = [&in](int32_t t, int32_t zone, bool sell, double price, double power, double mav, int32_t block,
                     int32_t sco) {
        in.period_idx.push_back(t);
        in.zone.push_back(zone);
        in.is_sell.push_back(sell ? 1 : 0);
        in.price.push_back(price);
        in.power.push_back(power);
        in.mav.push_back(mav);
        in.block_idx.push_back(block);
        in.sco_idx.push_back(sco);
    };
    // Simple orders: demand valued 20-150, supply offered at 0-120.
    for (int32_t k = 0; k < 2000; ++k) {
        const bool sell = k % 2 == 1;
        add(pick(0, kPeriods - 1), pick(0, 1), sell, sell ? uniform(0, 120) : uniform(20, 150), uniform(10, 100), 0,
            -1, -1);
    }
    // Blocks of 1-4 consecutive periods, mostly supply; every fourth in one
    // of 20 exclusive groups.
    in.n_excl_groups = 20;
    for (int32_t b = 0; b < 200; ++b) {
        const int32_t first = pick(0, kPeriods - 1);
        const int32_t span = pick(1, 4);
        const bool sell = b % 5 != 0;
        const int32_t zone = pick(0, 1);
        const double price = sell ? uniform(30, 90) : uniform(40, 110);
        for (int32_t t = first; t < first + span && t < kPeriods; ++t) add(t, zone, sell, price, uniform(20, 80), 0, b, -1);
        in.block_mar.push_back(uniform(0.5, 1.0));
        in.block_excl_group.push_back(b % 4 == 0 ? pick(0, in.n_excl_groups - 1) : -1);
    }
    // Complex orders: 3-6 supply orders with minimum volumes and a fixed term.
    for (int32_t c = 0; c < 20; ++c) {
        const int32_t n = pick(3, 6);
        const int32_t zone = pick(0, 1);
        for (int32_t k = 0; k < n; ++k) {
            const double power = uniform(20, 100);
            add(pick(0, kPeriods - 1), zone, true, uniform(20, 80), power, uniform(0, power / 2), -1, c);
        }
        in.sco_mic.push_back(uniform(500, 3000));
    }
    in.periods.assign(kPeriods, 0);
    in.import_cap.assign(kPeriods, -400);
    in.export_cap.assign(kPeriods, 400);
    in.france_fixed.assign(kPeriods, 0);
    in.dt = 1.0;
    return in;
}

struct Run {
    double seconds = 0, milp = 0, lp = 0, welfare = 0;
    size_t candidates = 0;
    bool income_ok = false;
};

Run run(const ClearingInput& book, int32_t threads, int32_t batch, int32_t max_iter) {
    HeuristicOptions o;
    o.max_iter = max_iter;
    o.batch = batch;
    o.n_threads = threads;
    const auto t0 = std::chrono::steady_clock::now();
    const HeuristicResult h = runHeuristic(book, o);
    Run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.candidates = h.iterations.size();
    for (const auto& it : h.iterations) {
        r.milp += it.t_milp_s;
        r.lp += it.t_lp_s;
    }
    r.welfare = h.best_result.welfare;
    r.income_ok = h.best_result.income_ok;
    return r;
}

void print(const char* label, const Run& r) {
    const double n = static_cast<double>(r.candidates);
    std::printf("  %-11s: %8.3f s, %zu candidates, per candidate %.1f ms MIP + %.1f ms LP, best welfare %.6e%s\n",
                label, r.seconds, r.candidates, 1e3 * r.milp / n, 1e3 * r.lp / n, r.welfare,
                r.income_ok ? "" : " (not income_ok)");
}

}  // namespace

int main() {
    const char* text = std::getenv("MIVO_BENCH_MAX_ITER");
    const int32_t max_iter = text && std::atoi(text) > 0 ? std::atoi(text) : 64;
    const auto hw = static_cast<int32_t>(mivo::bench::usable_cores());
    const ClearingInput book = synthetic_book();
    std::printf("Paradoxical-order search: %d orders, %d blocks, %d complex orders, %d periods, max_iter %d, "
                "%d usable cores\n",
                book.n_orders(), book.n_blocks(), book.n_sco(), book.n_periods(), max_iter, hw);
    const Run one = run(book, 1, 2 * hw, max_iter);
    print("1 worker", one);
    const Run all = run(book, hw, 2 * hw, max_iter);
    print("all workers", all);
    std::printf("  speed-up   : %.2f (target %.1f = 0.5 x cores)\n", one.seconds / all.seconds, 0.5 * hw);
    return 0;
}
