#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/io/matpower_case.h"
#include "engine/io/matpower_reader.h"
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

    Logger three_phase;
    power_flow_3ph_logged(grid, options, 0, &three_phase);
    ASSERT_EQ(three_phase.entries.size(), 2u);
    EXPECT_EQ(three_phase.entries[0].msg, "Unspecified regulation bus");
    EXPECT_THROW(multi_island_pf_logged(grid, options, 1, std::vector<uint64_t>{1}, &logger), std::out_of_range);
    EXPECT_EQ(logger.entries.size(), expected.size());
}
