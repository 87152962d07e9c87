#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/power_flow/multi_island_pf.h"

using namespace mivo;

namespace {

constexpr uint64_t kSteps = 7;

// Two islands, each with a slack generator and loads that change with time,
// one PV generator, and a lone bus with a load (a single-node island).
MultiCircuit timeseries_grid() {
    MultiCircuit grid(kSteps);
    for (uint64_t t = 0; t < kSteps; ++t) grid.set_time_at(t, 3600.0 * static_cast<double>(t));
    std::vector<std::shared_ptr<Bus>> bus;
    for (int i = 0; i < 7; ++i) {
        bus.push_back(std::make_shared<Bus>(kSteps, "B" + std::to_string(i)));
        grid.add_bus(bus.back());
    }
    bus[0]->is_slack.fill(true);
    bus[3]->is_slack.fill(true);
    auto line = [&](int f, int t, double r, double x, double b) {
        grid.add_line(std::make_shared<Line>(kSteps, "L" + std::to_string(f) + std::to_string(t), "", "", bus[f],
                                             bus[t], r, x, b));
    };
    line(0, 1, 0.01, 0.05, 0.02);
    line(1, 2, 0.02, 0.06, 0.02);
    line(0, 2, 0.015, 0.07, 0.01);
    line(3, 4, 0.01, 0.04, 0.0);
    line(4, 5, 0.03, 0.09, 0.01);
    grid.add_generator(std::make_shared<Generator>(kSteps, bus[0], "G0", "", "", 0.0, 0.0, 1.02));
    grid.add_generator(std::make_shared<Generator>(kSteps, bus[2], "G2", "", "", 20.0, 0.0, 1.01));
    grid.add_generator(std::make_shared<Generator>(kSteps, bus[3], "G3", "", "", 0.0, 0.0, 1.0));
    const struct {
        int b;
        double P, Q;
    } loads[] = {{1, 40.0, 12.0}, {2, 25.0, 8.0}, {5, 30.0, 9.0}, {6, 5.0, 1.0}};
    for (const auto& l : loads) {
        auto load = std::make_shared<Load>(kSteps, bus[l.b], "Ld" + std::to_string(l.b), "", "", 0.0, 0.0, 0.0, 0.0,
                                           l.P, l.Q);
        for (uint64_t t = 0; t < kSteps; ++t) load->P.set(t, l.P * (0.6 + 0.1 * static_cast<double>(t)));
        grid.add_load(load);
    }
    return grid;
}

void expect_same(const PowerFlowResults& a, const PowerFlowResults& b) {
    EXPECT_TRUE(arma::approx_equal(a.voltage, b.voltage, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(a.S, b.S, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(a.Sf, b.Sf, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(a.gen_q, b.gen_q, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(a.error_values, b.error_values, "absdiff", 0.0));
    EXPECT_TRUE(arma::all(a.converged_values == b.converged_values));
    ASSERT_EQ(a.reports.size(), b.reports.size());
    for (size_t t = 0; t < a.reports.size(); ++t) {
        ASSERT_EQ(a.reports[t].size(), b.reports[t].size());
        for (size_t r = 0; r < a.reports[t].size(); ++r) {
            EXPECT_EQ(a.reports[t][r].methods, b.reports[t][r].methods);
            EXPECT_EQ(a.reports[t][r].error, b.reports[t][r].error);
        }
    }
}

}  // namespace

TEST(PfTimeSeries, SameResultsWithAnyThreadCount) {
    const MultiCircuit grid = timeseries_grid();
    const PowerFlowResults one = multi_island_pf(grid, PowerFlowOptions(), 1);
    ASSERT_EQ(one.voltage.n_rows, kSteps);
    ASSERT_EQ(one.voltage.n_cols, 7u);
    for (uint64_t t = 0; t < kSteps; ++t) {
        // Each row is the solve of its own compiled time step; the lone bus
        // of island {6} has no slack, so no step converges as a whole.
        Logger logger;
        const NumericPowerFlowResults r = multi_island_pf_nc(compile(grid, logger, t), PowerFlowOptions());
        EXPECT_TRUE(arma::approx_equal(one.voltage.row(t).st(), r.V, "absdiff", 0.0)) << t;
        EXPECT_EQ(one.converged_values[t], 0);
        ASSERT_EQ(one.reports[t].size(), 3u);
        EXPECT_TRUE(one.reports[t][0].converged.back());
        EXPECT_TRUE(one.reports[t][1].converged.back());
        EXPECT_EQ(one.reports[t][2].methods.front(), SolverType::NoSolver);
    }
    // The heavier load lowers the far voltage from step to step.
    EXPECT_GT(std::abs(one.voltage(0, 5)), std::abs(one.voltage(kSteps - 1, 5)));

    for (const int32_t threads : {2, 3, 0, 64}) {
        SCOPED_TRACE(threads);
        expect_same(one, multi_island_pf(grid, PowerFlowOptions(), threads));
    }
    // A given order of indices, repeated ones included, gives the same rows.
    expect_same(one, multi_island_pf(grid, PowerFlowOptions(), 4, std::vector<uint64_t>{6, 5, 4, 3, 2, 1, 0, 3}));
}

TEST(PfTimeSeries, SubsetsAndArguments) {
    const MultiCircuit grid = timeseries_grid();
    Logger logger;
    logger.add_info("before");
    ClusteringResults clusters(std::deque<uint64_t>{0, 4}, arma::ivec{0, 4}, arma::ivec{0, 1}, arma::vec{0.5, 0.5});
    const PowerFlowResults r =
        multi_island_pf(grid, PowerFlowOptions(), 0, std::vector<uint64_t>{4}, logger, std::nullopt, std::nullopt,
                        clusters);
    EXPECT_EQ(logger.entries_snapshot().size(), 1u);  // the caller's logger is left as it was
    ASSERT_TRUE(r.clustering_results.has_value());
    EXPECT_EQ(r.clustering_results->time_indices.n_elem, 2u);
    for (uint64_t t = 0; t < kSteps; ++t) {
        if (t == 4) {
            EXPECT_GT(std::abs(r.voltage(t, 1)), 0.9);
            EXPECT_EQ(r.reports[t].size(), 3u);
        } else {
            EXPECT_TRUE(arma::all(arma::abs(r.voltage.row(t)) == 0.0)) << t;
            EXPECT_EQ(r.error_values[t], 0.0);
            EXPECT_TRUE(r.reports[t].empty());
        }
    }
    EXPECT_GE(r.elapsed, 0.0);

    // An index past the last step is refused before anything runs.
    EXPECT_THROW(multi_island_pf(grid, PowerFlowOptions(), 4, std::vector<uint64_t>{1, kSteps}), std::out_of_range);
    // No index: nothing solved.
    const PowerFlowResults none = multi_island_pf(grid, PowerFlowOptions(), 4, std::vector<uint64_t>{});
    EXPECT_TRUE(arma::all(arma::vectorise(arma::abs(none.voltage)) == 0.0));
}

// A failure inside the workers reaches the caller as an exception once
// every worker has finished.
TEST(PfTimeSeries, WorkerErrorsReachTheCaller) {
    MultiCircuit grid = timeseries_grid();
    // A line whose status profile holds one step only: compiling any later
    // step fails.
    auto line = std::make_shared<Line>(kSteps, "short", "", "", grid.buses[0], grid.buses[1], 0.01, 0.05, 0.0);
    grid.add_line(line);
    line->active = Profile<bool>(1, true, false);
    Logger logger;
    EXPECT_NO_THROW(compile(grid, logger, 0));
    EXPECT_ANY_THROW(multi_island_pf(grid, PowerFlowOptions(), 4));
    EXPECT_ANY_THROW(multi_island_pf(grid, PowerFlowOptions(), 1));
    EXPECT_NO_THROW(multi_island_pf(grid, PowerFlowOptions(), 4, std::vector<uint64_t>{0, 0}));
}

// A step listed more than once is solved and stored once: the results equal
// those of the list without repeats for every thread count.
TEST(PfTimeSeries, RepeatedStepsSolvedOnce) {
    const MultiCircuit grid = timeseries_grid();
    const struct {
        std::vector<uint64_t> with_repeats, distinct;
    } cases[] = {
        {{0, 0}, {0}},
        {{6, 5, 4, 3, 2, 1, 0, 3}, {6, 5, 4, 3, 2, 1, 0}},
        {{2, 2, 5, 2, 5, 5, 1, 1}, {2, 5, 1}},
    };
    for (const auto& c : cases) {
        const PowerFlowResults reference = multi_island_pf(grid, PowerFlowOptions(), 1, c.distinct);
        for (const int32_t threads : {1, 2, 4, 64}) {
            SCOPED_TRACE(threads);
            const PowerFlowResults r = multi_island_pf(grid, PowerFlowOptions(), threads, c.with_repeats);
            expect_same(reference, r);
            for (uint64_t t = 0; t < kSteps; ++t) {
                const bool listed = std::find(c.distinct.begin(), c.distinct.end(), t) != c.distinct.end();
                EXPECT_EQ(r.reports[t].size(), listed ? 3u : 0u) << t;
            }
        }
    }
}

// The steps that do not converge (every one: the lone bus 6 has no slack)
// are said once, at the end of the run, naming the first by time index
// whatever the workers and the order of the steps.
TEST(PfTimeSeries, OneWarningForTheStepsThatDoNotConverge) {
    const MultiCircuit grid = timeseries_grid();
    const struct {
        int32_t threads;
        std::optional<std::vector<uint64_t>> indices;
        std::string msg, device;
    } cases[] = {
        {1, std::nullopt, "Power flow did not converge in 7 of 7 time steps", "time step 0, island of bus B6"},
        {64, std::nullopt, "Power flow did not converge in 7 of 7 time steps", "time step 0, island of bus B6"},
        {3, std::vector<uint64_t>{6, 5, 4, 3, 2, 1, 0}, "Power flow did not converge in 7 of 7 time steps",
         "time step 0, island of bus B6"},
        {2, std::vector<uint64_t>{4, 2, 4}, "Power flow did not converge in 2 of 2 time steps",
         "time step 2, island of bus B6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threads);
        Logger logger;
        multi_island_pf_logged(grid, PowerFlowOptions(), c.threads, c.indices, &logger);
        const std::vector<LogEntry> entries = logger.entries_snapshot();
        ASSERT_FALSE(entries.empty());
        const LogEntry& w = entries.back();
        EXPECT_EQ(w.severity, LogSeverity::Warning);
        EXPECT_EQ(w.msg, c.msg);
        EXPECT_EQ(w.device, c.device);
        // No method runs without a slack bus: no mismatch either.
        EXPECT_EQ(w.device_property, "none");
        EXPECT_EQ(w.value, "");
        EXPECT_EQ(w.expected_value, "1e-06");
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const LogEntry& e) { return e.msg.rfind("Power flow did not converge", 0) == 0; }),
                  1);
    }
}
