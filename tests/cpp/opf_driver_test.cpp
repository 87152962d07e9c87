#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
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
        {kJan1st2024 + 5 * 3600.0, TimeGrouping::Hourly, 2024000 * 24 + 5},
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
    EXPECT_EQ(error_text([&] { optimal_power_flow(grid, options, 1, std::vector<uint64_t>{0, 96}); }),
              "time_indices 96 is out of range: the grid has 96 time steps (0 to 95)");

    // [2, 0] in one group: only rows 2 and 0 are written.
    options.time_grouping = TimeGrouping::NoGrouping;
    const OptimalPowerFlowResults some = optimal_power_flow(grid, options, 1, std::vector<uint64_t>{2, 0});
    EXPECT_NEAR(some.generator_power(2, 0), 22.0, 1e-7);
    EXPECT_NEAR(some.generator_power(0, 0), 20.0, 1e-7);
    EXPECT_EQ(some.generator_power(1, 0), 0.0);
    EXPECT_EQ(some.converged(1), 0u);
}

// Two generators serve 50 MW and then 70 MW at bus 1: G0 (10 per MWh, at
// most 40 MW) runs full, G1 (20 per MWh) serves the rest, 10 MW and 30 MW.
// The fuel, emission and technology series are the association weights
// times these powers, worked by hand, in the grid's catalogue order.
TEST(LinearOpfDriver, FuelEmissionAndTechnologySeries) {
    MultiCircuit grid = two_bus_grid(2);
    grid.loads[0]->P.set(0, 50.0);
    grid.loads[0]->P.set(1, 70.0);
    const auto g0 = grid.generators[0];
    g0->Pmax.fill(40.0);
    auto g1 = std::make_shared<Generator>(2, grid.buses[1], "G1", "", "", 0.0, 0.0, 1.0, true, -9999.0, 9999.0);
    g1->cost.fill(20.0);
    g1->Pmax.fill(100.0);
    grid.add_generator(g1);

    auto coal = std::make_shared<Fuel>("coal", "fuel-coal");
    auto gas = std::make_shared<Fuel>("gas", "fuel-gas");
    auto co2 = std::make_shared<EmissionGas>("co2", "gas-co2");
    auto ccgt = std::make_shared<Technology>("ccgt", "tech-ccgt");
    auto thermal = std::make_shared<Technology>("thermal", "tech-thermal");
    grid.fuels = {coal, gas};
    grid.emission_gases = {co2};
    grid.technologies = {ccgt, thermal};
    g0->fuels.add_object(coal, 0.5);
    g1->fuels.add_object(gas, 2.0);
    g1->fuels.add_object(coal, 0.1);
    g0->emissions.add_object(co2, 0.9);
    g1->emissions.add_object(co2, 0.4);
    g0->technologies.add_object(thermal, 1.0);
    g1->technologies.add_object(thermal, 0.25);
    g1->technologies.add_object(ccgt, 0.75);

    const OptimalPowerFlowResults r = optimal_power_flow(grid, OptimalPowerFlowOptions(), 1);
    ASSERT_EQ(arma::accu(r.converged), 2u);
    EXPECT_NEAR(r.generator_power(0, 1), 10.0, 1e-7);
    EXPECT_NEAR(r.generator_power(1, 1), 30.0, 1e-7);
    const arma::mat fuel{{21.0, 20.0}, {23.0, 60.0}};
    const arma::mat emissions = arma::mat{40.0, 48.0}.t();
    const arma::mat technology{{7.5, 42.5}, {22.5, 47.5}};
    EXPECT_TRUE(arma::approx_equal(r.system_fuel, fuel, "absdiff", 1e-6)) << r.system_fuel;
    EXPECT_TRUE(arma::approx_equal(r.system_emissions, emissions, "absdiff", 1e-6)) << r.system_emissions;
    EXPECT_TRUE(arma::approx_equal(r.power_by_technology, technology, "absdiff", 1e-6)) << r.power_by_technology;

    // A link to a fuel that is not in the grid's list fails the group.
    g0->fuels.add_object(std::make_shared<Fuel>("oil", "fuel-oil"), 1.0);
    EXPECT_THROW(optimal_power_flow(grid, OptimalPowerFlowOptions(), 1), std::out_of_range);
}

// With verbose 1 every step reports its build times and the group its
// formulation, solve and extraction times, one "[opf] " line each.
TEST(LinearOpfDriver, TimingLinesWhenVerbose) {
    const MultiCircuit grid = two_bus_grid(2);
    OptimalPowerFlowOptions options;
    options.verbose = 1;
    ::testing::internal::CaptureStdout();
    optimal_power_flow(grid, options, 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> opf_lines;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[opf] ", 0) == 0) opf_lines.push_back(line);
    const std::vector<std::string> starts{"[opf] t=0 compile_s=", "[opf] t=0 loads_s=", "[opf] t=0 gen_s=",
                                          "[opf] t=0 physics_s=", "[opf] t=1 compile_s=", "[opf] t=1 loads_s=",
                                          "[opf] t=1 gen_s=",     "[opf] t=1 physics_s=", "[opf] formulation_total_s=",
                                          "[opf] solve_s=",       "[opf] extract_s="};
    ASSERT_EQ(opf_lines.size(), starts.size()) << out;
    for (size_t k = 0; k < starts.size(); ++k) EXPECT_EQ(opf_lines[k].rfind(starts[k], 0), 0u) << opf_lines[k];
    // Per step: columns of two angles, the generator, the shedding and the two flow slacks;
    // rows of the two flow limits and the two bus balances. The counts are those so far.
    EXPECT_NE(opf_lines[3].find(" rows=4 cols=6 nnz="), std::string::npos) << opf_lines[3];
    EXPECT_NE(opf_lines[8].find(" rows=8 cols=12 nnz="), std::string::npos) << opf_lines[8];
    EXPECT_NE(opf_lines[9].find(" status=Optimal"), std::string::npos) << opf_lines[9];
    EXPECT_NE(opf_lines[10].find(" total_s="), std::string::npos) << opf_lines[10];

    options.verbose = 0;
    ::testing::internal::CaptureStdout();
    optimal_power_flow(grid, options, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("[opf]"), std::string::npos);
}

// The runs of the parallel path: chunk = round((G + 1) / W), at most W - 1
// runs of chunk groups, then one run of the rest.
TEST(LinearOpfDriver, GroupRunsOfTheParallelPath) {
    using Runs = std::vector<std::pair<uint64_t, uint64_t>>;
    const struct {
        uint64_t groups, workers;
        Runs runs;
    } cases[] = {
        {10, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
        {2, 2, {{0, 2}}},  // chunk 1.5 rounds to 2: one thread for both
        {3, 3, {{0, 1}, {1, 2}, {2, 3}}},
        {7, 3, {{0, 3}, {3, 6}, {6, 7}}},
        {4, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {5, 2, {{0, 3}, {3, 5}}},
        {6, 2, {{0, 4}, {4, 6}}},  // 3.5 rounds away from zero
        {1, 1, {{0, 1}}},
        {0, 4, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(group_runs(c.groups, c.workers), c.runs) << c.groups << " on " << c.workers;
}

// The parallel path draws a progress bar over the groups; the sequential one
// draws none.
TEST(LinearOpfDriver, ProgressBarOnTheParallelPath) {
    const MultiCircuit grid = two_bus_grid(48);
    OptimalPowerFlowOptions options;
    options.time_grouping = TimeGrouping::Daily;
    ::testing::internal::CaptureStdout();
    optimal_power_flow(grid, options, 2);
    const std::string parallel = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(parallel.find("\r 50% [" + std::string(25, '.') + std::string(25, ' ') + "] "), std::string::npos)
        << parallel;
    EXPECT_NE(parallel.find("\r100% [" + std::string(50, '.') + "] "), std::string::npos) << parallel;
    ::testing::internal::CaptureStdout();
    optimal_power_flow(grid, options, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find('%'), std::string::npos);
}
