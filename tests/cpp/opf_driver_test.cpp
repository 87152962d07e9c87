#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/assets/multi_circuit.h"
#include "engine/simulations/opf/linear_opf_driver.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::error_text;

namespace {

constexpr double kJan1st2024 = 1704067200.0;  // 2024-01-01T00:00:00Z

// The two-bus grid over nt hourly steps from 2024-01-01 UTC, with a load of
// 20 + t MW at step t.
MultiCircuit two_bus_grid(uint64_t nt) {
    MultiCircuit grid(nt);
    for (uint64_t t = 0; t < nt; ++t) grid.set_time_at(t, kJan1st2024 + 3600.0 * static_cast<double>(t));
    auto b0 = std::make_shared<Bus>(nt, "B0");
    auto b1 = std::make_shared<Bus>(nt, "B1");
    b0->is_slack.fill(true);
    grid.add_bus(b0);
    grid.add_bus(b1);
    auto line = std::make_shared<Line>(nt, "L0", "", "", b0, b1, 0.01, 0.1, 0.0);
    line->rate.fill(100.0);
    grid.add_line(line);
    auto g = std::make_shared<Generator>(nt, b0, "G0", "", "", 0.0, 0.0, 1.0, true, -9999.0, 9999.0);
    g->cost.fill(10.0);
    g->Pmax.fill(200.0);
    grid.add_generator(g);
    auto load = std::make_shared<Load>(nt, b1, "Ld0", "", "", 0.0, 0.0, 0.0, 0.0, 20.0, 0.0);
    for (uint64_t t = 0; t < nt; ++t) load->P.set(t, 20.0 + static_cast<double>(t));
    grid.add_load(load);
    return grid;
}

}  // namespace

TEST(LinearOpfDriver, CalendarKeys) {
    const struct {
        double seconds;
        TimeGrouping grouping;
        int64_t key;
    } cases[] = {
        {1735516800.0, TimeGrouping::Weekly, 202501},   // Monday 2024-12-30 is in ISO week 1 of 2025
        {1735430400.0, TimeGrouping::Weekly, 202452},   // Sunday 2024-12-29
        {kJan1st2024, TimeGrouping::Daily, 2024000},
        {1735603200.0, TimeGrouping::Daily, 2024365},   // 2024-12-31, a leap year
        {1711920600.0, TimeGrouping::Monthly, 202403},  // 2024-03-31 23:30 at UTC+2 is still March in UTC
        {kJan1st2024 + 5 * 3600.0, TimeGrouping::Hourly, 202400005},
        {kJan1st2024, TimeGrouping::NoGrouping, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(calendar_key(c.seconds, c.grouping), c.key) << c.seconds;

    // A list that leaves a day and comes back forms two groups of that day.
    const arma::vec times{kJan1st2024, kJan1st2024 + 86400.0, kJan1st2024 + 3600.0};
    const auto groups = calendar_groups(times, {0, 1, 2}, TimeGrouping::Daily);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(calendar_groups(times, {0, 2, 1}, TimeGrouping::Daily).size(), 2u);
    EXPECT_EQ(calendar_groups(times, {0, 1, 2}, TimeGrouping::NoGrouping).size(), 1u);
}

TEST(LinearOpfDriver, DailyGroupsOnOneAndFourThreads) {
    const MultiCircuit grid = two_bus_grid(96);
    OptimalPowerFlowOptions options;
    options.time_grouping = TimeGrouping::Daily;
    const OptimalPowerFlowResults one = optimal_power_flow(grid, options, 1);
    const OptimalPowerFlowResults four = optimal_power_flow(grid, options, 4);
    EXPECT_EQ(arma::accu(one.converged), 96u);
    for (uint64_t t : {0u, 50u, 95u}) {
        EXPECT_NEAR(one.generator_power(t, 0), 20.0 + t, 1e-7);
        EXPECT_NEAR(one.Sf(t, 0).real(), 20.0 + t, 1e-7);
        EXPECT_NEAR(one.loading(t, 0), (20.0 + t) / 100.0, 1e-9);
        EXPECT_NEAR(one.generator_cost(t, 0), 10.0 * (20.0 + t), 1e-6);
    }
    EXPECT_TRUE(arma::approx_equal(one.generator_power, four.generator_power, "absdiff", 1e-9));
    EXPECT_TRUE(arma::approx_equal(one.loading, four.loading, "absdiff", 1e-9));
    EXPECT_TRUE(arma::all(one.converged == four.converged));

    EXPECT_EQ(error_text([&] { optimal_power_flow(grid, options, 4, std::vector<uint64_t>{0, 30, 0}); }),
              "time index 0 is selected more than once");
    const OptimalPowerFlowResults empty = optimal_power_flow(grid, options, 4, std::vector<uint64_t>{});
    EXPECT_EQ(arma::accu(empty.converged), 0u);
    EXPECT_EQ(arma::accu(arma::abs(empty.generator_power)), 0.0);
    EXPECT_THROW(optimal_power_flow(grid, options, 1, std::vector<uint64_t>{96}), std::out_of_range);

    // [2, 0] in one group: only rows 2 and 0 are written.
    options.time_grouping = TimeGrouping::NoGrouping;
    const OptimalPowerFlowResults some = optimal_power_flow(grid, options, 1, std::vector<uint64_t>{2, 0});
    EXPECT_NEAR(some.generator_power(2, 0), 22.0, 1e-7);
    EXPECT_NEAR(some.generator_power(0, 0), 20.0, 1e-7);
    EXPECT_EQ(some.generator_power(1, 0), 0.0);
    EXPECT_EQ(some.converged(1), 0u);
}
