// The power flows of an AC N-1, without the study around them, for a
// profiler: per case, every in-service branch whose outage keeps the grid
// connected taken out in turn from one circuit copy and solved from the
// base voltages (Newton-Raphson, tolerance 1e-8), as the contingency
// analysis runs them.
//
//   outage_pf_bench [--repeat N] CASE.m ...
//
// One JSON object per case: contingencies, time per contingency, mean
// iterations, converged count, and the share that took the quick path.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/io/read_file.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/outage_power_flow.h"

using namespace mivo;

namespace {

// The steady clock is not moved by system time changes. Its epoch is arbitrary, so only the
// difference of two readings means anything.
double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Without a '/', find_last_of returns npos and npos + 1 wraps to 0, so the whole string is kept.
// Without a dot the name stays whole too. Only the last extension goes: "grids/case9.m" gives
// "case9".
std::string base_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::atoi(argv[++i]);
        else
            files.emplace_back(argv[i]);
    }
    if (files.empty()) {
        std::printf("outage_pf_bench profiles the power flows of an AC N-1: outage_pf_bench [--repeat N] CASE.m ...\n");
        return 0;
    }
    PowerFlowOptions options;
    options.solver_type = SolverType::NR;
    options.tolerance = 1e-8;
    // Only the presence of the variable counts, not its value, so NR_ONLY=0 also turns the other
    // methods off.
    if (getenv("NR_ONLY")) options.retry_with_other_methods = false;
    for (const std::string& path : files) {
        Logger logger;
        std::optional<MultiCircuit> grid = read_file(path, logger);
        if (!grid) continue;
        const NumericalCircuit nc = compile(*grid, logger, 0);
        const NumericPowerFlowResults base = multi_island_pf_nc(nc, options);
        // Times the intact grid alone and skips the outages. The iteration count printed comes
        // from the base solve above, not from the timed repeats.
        if (const char* reps = getenv("REPEAT_SOLVE")) {
            const int n = std::atoi(reps);
            const double t0 = now_ms();
            for (int r = 0; r < n; ++r) (void)multi_island_pf_nc(nc, options);
            std::printf("{\"case\": \"%s\", \"repeated_solve_ms\": %.4f, \"iterations\": %llu}\n", base_name(path).c_str(),
                        (now_ms() - t0) / n, (unsigned long long)base.reports.front().iterations.front());
            continue;
        }
        const OutageBase outage(nc, options);
        OutagePowerFlow pf(outage, base.V);
        // Outages are switched in this copy, so nc, from which the outage base is built, stays
        // intact.
        NumericalCircuit copy = nc;
        std::vector<arma::uword> branches;
        // Stores positions in the passive branch table, in ascending order, so LIMIT keeps the
        // lowest ones.
        for (arma::uword k = 0; k < nc.passive_branch_data.nelm; ++k)
            if (nc.passive_branch_data.active[k] && outage.connected_without({k})) branches.push_back(k);
        if (const char* limit = getenv("LIMIT"))
            if (branches.size() > static_cast<size_t>(std::atoi(limit))) branches.resize(std::atoi(limit));
        if (const char* tr = getenv("TRACE")) {
            // TRACE is a position in the filtered, possibly shortened list, not a branch index.
            // at() throws if it lies outside.
            const arma::uword k = branches.at(std::atoi(tr));
            copy.passive_branch_data.active[k] = 0;
            // Each pass restarts from base.V with a cap one higher, 0 to 4, so the errors show how
            // the mismatch develops. Retries are off so that no other method hides it.
            for (int it = 0; it < 5; ++it) {
                PowerFlowOptions o = options;
                o.max_iter = it;
                o.retry_with_other_methods = false;
                const NumericPowerFlowResults r = multi_island_pf_nc(copy, o, base.V);
                std::fprintf(stderr, "max_iter %d: error %.3e\n", it, r.norm_f);
            }
            // The timed loop uses the same copy. Left out, this branch would be missing from every
            // later contingency as well.
            copy.passive_branch_data.active[k] = 1;
        }
        double iterations = 0, quick = 0, converged = 0;
        const double t0 = now_ms();
        for (int r = 0; r < repeat; ++r) {
            for (const arma::uword k : branches) {
                copy.passive_branch_data.active[k] = 0;
                const NumericPowerFlowResults res = pf.solve(copy, base.V, false);
                copy.passive_branch_data.active[k] = 1;
                // Sums over every entry of every report, so entries of 3 and 2 add 5 to a single
                // contingency.
                for (const auto& report : res.reports)
                    for (const auto it : report.iterations) {
                        iterations += static_cast<double>(it);
                        if (getenv("HIST")) std::fprintf(stderr, "%llu\n", (unsigned long long)it);
                    }
                // Read before the next solve, since it describes the latest one.
                quick += pf.last_was_quick() ? 1 : 0;
                converged += res.converged ? 1 : 0;
            }
        }
        // With 200 branches and a repeat of 3, the elapsed time is divided by 600 solves.
        const double ms = (now_ms() - t0) / (repeat * static_cast<double>(branches.size()));
        const double n = repeat * static_cast<double>(branches.size());
        // Iterations and the quick share are averaged over all solves, while converged is divided
        // by the repeats alone, which makes it comparable with contingencies: 600 converged solves
        // in 3 passes print 200.
        std::printf(
            "{\"case\": \"%s\", \"contingencies\": %zu, \"ms_per_contingency\": %.4f, \"iterations\": %.3f, "
            "\"converged\": %.0f, \"quick_share\": %.3f}\n",
            base_name(path).c_str(), branches.size(), ms, iterations / n, converged / repeat, quick / n);
        // Piped output is usually block buffered; flushing hands over each record as its case
        // ends.
        std::fflush(stdout);
    }
    return 0;
}
