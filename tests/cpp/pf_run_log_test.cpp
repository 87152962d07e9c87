#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/io/matpower_case.h"
#include "engine/io/matpower_reader.h"
#include "engine/simulations/power_flow/pf_run_log.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/power_flow_3ph.h"

using namespace mivo;

namespace {

// Two buses joined by a voltage-controlling transformer whose regulated bus
// is then cleared, so that compiling logs "Unspecified regulation bus".
MultiCircuit grid_that_logs() {
    MatpowerCase c;
    parse_matpower_text(c,
                        "mpc.bus = [1 3 0 0 0 0 1 1 0 345 1 1.1 0.9; 2 1 50 10 0 0 1 1 0 345 1 1.1 0.9];\n"
                        "mpc.gen = [1 0 0 100 -100 1 100 1 100 0];\n"
                        "mpc.branch = [1 2 0.01 0.1 0 100 0 0 1 0 1 -360 360 0 0 0 0 0 0 0 0 0 1.01 0 0 0 0 0 0"
                        " 0 0 0 0 0 0 0 0];\n",
                        "t.m");
    Logger ignored;
    MultiCircuit grid = matpower_to_grid(c, "t.m", ignored);
    grid.transformers.at(0)->regulation_bus = nullptr;
    return grid;
}

}  // namespace

TEST(PowerFlowRunLog, EntriesOfTheRunReachTheCallersLogger) {
    const MultiCircuit grid = grid_that_logs();
    const PowerFlowOptions options;
    Logger logger;
    logger.add_info("before");
    const PowerFlowResults r = multi_island_pf_logged(grid, options, 1, std::nullopt, &logger);
    EXPECT_TRUE(r.report_converged());
    // The regulated bus falls back to the from bus, the slack, whose
    // generator holds another set point.
    const std::vector<std::string> expected{"before", "Unspecified regulation bus",
                                            "Different control voltage set points"};
    ASSERT_EQ(logger.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(logger.entries[i].msg, expected[i]);

    // Without a logger the entries are dropped; the copying form leaves the
    // caller's logger as it was.
    EXPECT_NO_THROW(multi_island_pf_logged(grid, options, 1, std::nullopt, nullptr));
    Logger copied;
    multi_island_pf(grid, options, 1, std::nullopt, copied);
    EXPECT_TRUE(copied.entries.empty());

    // The three-phase flow does not hold the transformer's voltage: it says so.
    Logger three_phase;
    power_flow_3ph_logged(grid, options, 0, &three_phase);
    ASSERT_EQ(three_phase.entries.size(), 3u);
    EXPECT_EQ(three_phase.entries[0].msg, "Unspecified regulation bus");
    EXPECT_EQ(three_phase.entries[2].msg,
              "Three-phase power flow does not apply the branch control: its set point is not held");
    EXPECT_EQ(three_phase.entries[2].device_property, "Vm");
    EXPECT_THROW(multi_island_pf_logged(grid, options, 1, std::vector<uint64_t>{1}, &logger), std::out_of_range);
    EXPECT_EQ(logger.entries.size(), expected.size());
}

// Every step of a series says the same: why an island has no solution (a
// UPFC, which compiles without impedance, named from the grid although the
// steps compile without names; an island without a slack bus) reaches the
// caller once, whatever the number of steps and workers.
TEST(PowerFlowRunLog, ReasonsOfASeriesReachTheCallerOnce) {
    const uint64_t nt = 3;
    MultiCircuit grid(nt);
    std::vector<std::shared_ptr<Bus>> bus;
    for (int i = 0; i < 5; ++i) {
        bus.push_back(std::make_shared<Bus>(nt, "B" + std::to_string(i)));
        grid.add_bus(bus.back());
    }
    bus[0]->is_slack.fill(true);
    grid.add_generator(std::make_shared<Generator>(nt, bus[0], "G"));
    grid.add_line(std::make_shared<Line>(nt, "L01", "", "", bus[0], bus[1], 0.01, 0.1));
    grid.add_upfc(std::make_shared<Upfc>(nt, bus[1], bus[2], "U"));
    grid.add_line(std::make_shared<Line>(nt, "L34", "", "", bus[3], bus[4], 0.01, 0.1));
    for (int b : {2, 4}) grid.add_load(std::make_shared<Load>(nt, bus[b], "Ld" + std::to_string(b)));

    Logger logger;
    const PowerFlowResults r = multi_island_pf_logged(grid, PowerFlowOptions(), 2, std::nullopt, &logger);
    EXPECT_FALSE(r.report_converged());
    auto count = [&](const std::string& msg, const std::string& device, const std::string& device_class) {
        return std::count_if(logger.entries.begin(), logger.entries.end(), [&](const LogEntry& e) {
            return e.msg == msg && e.device == device && e.device_class == device_class;
        });
    };
    EXPECT_EQ(count("Branch without series impedance: its admittance is infinite, so no power flow method solves "
                    "its island",
                    "U", "UPFC"),
              1);
    EXPECT_EQ(count("Not solving power flow because there is no slack bus", "", ""), 1);
    for (const LogEntry& e : logger.entries)
        EXPECT_TRUE(e.severity == LogSeverity::Error || e.severity == LogSeverity::Warning) << e.msg;
}

// The compile entries whose values change from step to step (set-point
// conflicts of units and branches, a fluid node's state-of-charge limits)
// are one entry per run: by their other fields, with the values of the first
// step by time index whatever order the steps come in, how many steps give
// them, said at the end in the order of their first step. Other entries
// reach the caller once, as they come; a run of one step passes every entry
// on as it is.
TEST(PowerFlowRunLog, CompileEntriesWithValuesOfTheirOwnAreSaidOncePerRun) {
    const std::string conflict = "Different control voltage set points";
    const std::string bounds = "Branch control voltage out of bounds";
    const std::string soc = "Fluid node max_soc lower than min_soc";
    const std::string unspecified = "Unspecified regulation bus";
    auto step = [&](int t) {
        Logger l;
        if (t == 3) {
            l.add_error(conflict, "H", 1.05, 1.02, "", "U1, U2");
            l.add_warning(soc, "N", 0.4, 0.5);
            l.add_warning(bounds, "Transformer", "T1", "0.000000");
            l.add_warning(unspecified, "Transformer", "T2");
        } else if (t == 1) {
            l.add_error(conflict, "H", 1.06, 1.03, "", "U1, U2");
            l.add_warning(bounds, "Transformer", "T1", "-1.000000");
            l.add_warning(bounds, "Transformer", "T3", "0.000000");
            l.add_warning(unspecified, "Transformer", "T2");
        } else if (t == 4) {
            l.add_warning(soc, "N", 0.3, 0.6);
        }
        return l;
    };
    Logger target;
    PfRunLog log(target, nullptr, 5);
    for (const int t : {3, 4, 0, 1, 2}) log.forward_compile(t, step(t));
    ASSERT_EQ(target.entries.size(), 1u);  // said as it came
    EXPECT_EQ(target.entries[0].msg, unspecified);
    log.finish(1e-6);

    struct Expected {
        std::string msg, device, value, expected_value, device_property;
    };
    const std::vector<Expected> expected{
        {unspecified, "Transformer", "T2", "", ""},
        {conflict + " in 2 of 5 time steps (values of time step 1)", "H", "1.060000", "1.030000", "U1, U2"},
        {bounds + " in 2 of 5 time steps (values of time step 1)", "Transformer", "T1", "-1.000000", ""},
        {bounds + " in 1 of 5 time steps (values of time step 1)", "Transformer", "T3", "0.000000", ""},
        {soc + " in 2 of 5 time steps (values of time step 3)", "N", "0.400000", "0.500000", ""},
    };
    ASSERT_EQ(target.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const LogEntry& e = target.entries[i];
        EXPECT_EQ(e.msg, expected[i].msg);
        EXPECT_EQ(e.device, expected[i].device) << e.msg;
        EXPECT_EQ(e.value, expected[i].value) << e.msg;
        EXPECT_EQ(e.expected_value, expected[i].expected_value) << e.msg;
        EXPECT_EQ(e.device_property, expected[i].device_property) << e.msg;
    }
    EXPECT_EQ(target.entries[1].severity, LogSeverity::Error);

    Logger one;
    PfRunLog single(one, nullptr, 1);
    single.forward_compile(3, step(3));
    single.finish(1e-6);
    ASSERT_EQ(one.entries.size(), 4u);
    EXPECT_EQ(one.entries[0].msg, conflict);
    EXPECT_EQ(one.entries[0].value, "1.050000");
    EXPECT_EQ(one.entries[2].msg, bounds);
}

// Workers of a series noting the same bus in every step: one entry each,
// counting every step, with the values of step 0 whichever worker solved it.
TEST(PowerFlowRunLog, ThreadedSeriesSaysEachBusOnce) {
    const uint64_t nt = 12;
    MultiCircuit grid(nt);
    auto s = std::make_shared<Bus>(nt, "S");
    auto h = std::make_shared<Bus>(nt, "H");
    s->is_slack.fill(true);
    grid.add_bus(s);
    grid.add_bus(h);
    grid.add_line(std::make_shared<Line>(nt, "SH", "", "", s, h, 0.01, 0.1));
    auto load = std::make_shared<Load>(nt, h, "LH");
    std::vector<double> p(nt), v1(nt), v2(nt);
    for (uint64_t t = 0; t < nt; ++t) {
        p[t] = 10.0 + t;
        v1[t] = 1.0 + 0.001 * t;
        v2[t] = 1.03 + 0.001 * t;
    }
    load->P.init_dense(p);
    grid.add_load(load);
    auto u1 = std::make_shared<Generator>(nt, h, "U1");
    auto u2 = std::make_shared<Generator>(nt, h, "U2");
    u1->Vset.init_dense(v1);
    u2->Vset.init_dense(v2);
    grid.add_generator(u1);
    grid.add_generator(u2);

    Logger logger;
    const PowerFlowResults r = multi_island_pf_logged(grid, PowerFlowOptions(), 4, std::nullopt, &logger);
    EXPECT_TRUE(r.report_converged());
    ASSERT_EQ(logger.entries.size(), 2u);
    EXPECT_EQ(logger.entries[0].msg, "Different control voltage set points in 12 of 12 time steps (values of time "
                                     "step 0)");
    EXPECT_EQ(logger.entries[0].value, "1.030000");
    EXPECT_EQ(logger.entries[0].expected_value, "1.000000");
    EXPECT_EQ(logger.entries[1].msg, "No unit in service holds this slack bus: the power it gives comes from no "
                                     "device of the grid in 12 of 12 time steps (values of time step 0)");
    EXPECT_EQ(logger.entries[1].device, "S");
    // "P MW, Q MVAr" of the first step.
    const std::string& value = logger.entries[1].value;
    const size_t comma = value.find(" MW, ");
    ASSERT_NE(comma, std::string::npos) << value;
    EXPECT_NEAR(std::stod(value), r.S(0, 0).real(), 1e-6);
    EXPECT_NEAR(std::stod(value.substr(comma + 5)), r.S(0, 0).imag(), 1e-6);
    EXPECT_EQ(value.substr(value.size() - 5), " MVAr");
    EXPECT_EQ(logger.entries[1].device_property, "P, Q");
}
