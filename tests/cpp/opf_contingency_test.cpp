#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/simulations/opf/linear_opf_group.h"
#include "engine/simulations/opf/opf_contingency_block.h"
#include "pf_test_grids.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::error_text;

namespace {

// Triangle of equal 0.1 p.u. lines L0 (0-1), L1 (0-2), L2 (1-2); slack 0.
// G0 at bus 0 (10 per MWh), G1 at bus 1 (cost1), 100 MW of load at bus 2;
// L1 rated 80 MW, the others 1000 MW.
// With the injection Pb of G1: L0 = (100 - 2 Pb)/3, L1 = (200 - Pb)/3,
// L2 = (100 + Pb)/3 (MW). LODF: L0 out moves +1 x L0 onto L1 and -1 x L0
// onto L2 (L1 = 100 - Pb, L2 = Pb after it); L1 out moves +1 x L1 onto L0
// and L2 (L0 = 100 - Pb, L2 = 100); L2 out leaves L1 = 100 whatever the
// dispatch, and L0 = -Pb.
struct Triangle {
    pf_test::TestGrid tg{3};
    std::shared_ptr<ContingencyGroup> outage[3];

    explicit Triangle(double cost1 = 10.5) {
        tg.slack(0);
        tg.line({0, 1, 0.0, 0.1, 0.0});
        tg.line({0, 2, 0.0, 0.1, 0.0});
        tg.line({1, 2, 0.0, 0.1, 0.0});
        for (size_t k = 0; k < 3; ++k) tg.grid.lines[k]->rate.fill(k == 1 ? 80.0 : 1000.0);
        const double costs[2] = {10.0, cost1};
        for (size_t b = 0; b < 2; ++b) {
            auto g = tg.generator(b, 0.0, 1.0);
            g->cost.fill(costs[b]);
            g->Pmin.fill(0.0);
            g->Pmax.fill(200.0);
        }
        tg.load(2, 100.0, 0.0);
        for (size_t k = 0; k < 3; ++k) {
            outage[k] = std::make_shared<ContingencyGroup>("N-1 L" + std::to_string(k));
            tg.grid.contingencies.push_back(std::make_shared<Contingency>(
                "", tg.grid.lines[k]->idtag, "c", "", ContingencyOperationTypes::Active, 0.0, outage[k],
                DeviceType::LineDevice));
        }
    }
};

double logged_objective(const Logger& logger) {
    double value = -1.0;
    for (const LogEntry& e : logger.entries_snapshot())
        if (e.msg == "Objective function") value = std::stod(e.value);
    return value;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The N-1 limits of the triangle against the dispatch worked out by hand.
TEST(LinearOpfContingencies, TriangleDispatchByHand) {
    struct Case {
        const char* what;
        double cost1;
        std::vector<size_t> groups;  // outaged line of each group used
        bool grid_groups;            // the grid's list instead of the option
        bool consider;
        ZonalGrouping zonal;
        double p0, p1, objective;
        size_t n_entries;
    };
    const Case cases[] = {
        // L0 out: L1 = 100 - Pb <= 80 moves 20 MW to G1 (0.5 more per MWh, cheaper than the slack's 1).
        {"L0 and L1 out, the grid's groups", 10.5, {0, 1}, true, true, ZonalGrouping::NoGrouping, 80, 20, 10.1, 4},
        {"only L1 out", 10.5, {1}, false, true, ZonalGrouping::NoGrouping, 100, 0, 10.0, 2},
        // L2 out forces L1 to 100 MW: 0.2 p.u. of slack whatever the dispatch.
        {"L0 and L2 out", 10.5, {0, 2}, false, true, ZonalGrouping::NoGrouping, 80, 20, 10.3, 4},
        // Redispatch at 2 more per MWh costs more than the slack.
        {"L0 out, dear redispatch", 12.0, {0}, false, true, ZonalGrouping::NoGrouping, 100, 0, 10.2, 2},
        {"not considered", 10.5, {0}, false, false, ZonalGrouping::NoGrouping, 100, 0, 10.0, 0},
        {"copper plate", 10.5, {0}, false, true, ZonalGrouping::All, 100, 0, 10.0, 0},
        {"empty list", 10.5, {}, false, true, ZonalGrouping::NoGrouping, 100, 0, 10.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Triangle t(c.cost1);
        std::deque<std::shared_ptr<ContingencyGroup>> used;
        for (size_t k : c.groups) used.push_back(t.outage[k]);
        OptimalPowerFlowOptions options;
        options.consider_contingencies = c.consider;
        options.zonal_grouping = c.zonal;
        if (c.grid_groups) {
            t.tg.grid.contingency_groups = used;
        } else {
            options.contingency_groups_used = used;
            t.tg.grid.contingency_groups = {t.outage[0], t.outage[1], t.outage[2]};  // not used
        }
        Logger logger;
        const LinearOpfGroupResults r = run_linear_opf_group(t.tg.grid, {0}, options, logger);
        ASSERT_TRUE(r.converged);
        EXPECT_NEAR(r.gen.gen_p(0, 0), c.p0, 1e-6);
        EXPECT_NEAR(r.gen.gen_p(0, 1), c.p1, 1e-6);
        EXPECT_NEAR(logged_objective(logger), c.objective, 1e-6);
        EXPECT_EQ(r.branch.contingency_flows.size(), c.n_entries);
    }
}

// Rows and slacks by name, and the recorded post-contingency flows.
TEST(LinearOpfContingencies, TriangleRowsAndRecords) {
    Triangle t;
    t.tg.grid.contingency_groups = {t.outage[0], t.outage[1], t.outage[2]};
    OptimalPowerFlowOptions options;
    options.consider_contingencies = true;
    const std::string path = ::testing::TempDir() + "opf_contingency_rows.lp";
    std::remove(path.c_str());
    ::setenv("MIVO_DUMP_OPF_LP", path.c_str(), 1);
    Logger logger;
    const LinearOpfGroupResults r = run_linear_opf_group(t.tg.grid, {0}, options, logger);
    ::unsetenv("MIVO_DUMP_OPF_LP");
    ASSERT_TRUE(r.converged);
    const std::string text = read_text(path);
    std::remove(path.c_str());
    // Each group touches the two lines it does not take out; the outaged line's
    // own flow cancels and gets nothing.
    for (const char* name : {"br_cst_flow_upper_lim_0_1_0", "br_cst_flow_lower_lim_0_2_0", "br_cst_flow_pos_sl_0_0_1",
                             "br_cst_flow_neg_sl_0_2_1", "br_cst_flow_upper_lim_0_0_2", "br_cst_flow_lower_lim_0_1_2"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    for (const char* name : {"_0_0_0", "_0_1_1", "_0_2_2"})
        EXPECT_EQ(text.find(std::string("br_cst_flow_upper_lim") + name), std::string::npos) << name;

    // (group, branch, post-contingency flow in p.u.) with Pb = 0.2 p.u.
    struct Entry {
        size_t g, m;
        double flow, slack_neg;
    };
    const Entry expected[] = {{0, 1, 0.8, 0.0}, {0, 2, 0.2, 0.0}, {1, 0, 0.8, 0.0},
                              {1, 2, 1.0, 0.0}, {2, 0, -0.2, 0.0}, {2, 1, 1.0, 0.2}};
    ASSERT_EQ(r.branch.contingency_flows.size(), std::size(expected));
    for (size_t e = 0; e < std::size(expected); ++e) {
        const ContingencyFlowEntry& got = r.branch.contingency_flows[e];
        SCOPED_TRACE(e);
        EXPECT_EQ(got.t, 0u);
        EXPECT_EQ(got.contingency, expected[e].g);
        EXPECT_EQ(got.position, expected[e].m);
        EXPECT_NEAR(got.flow, expected[e].flow, 1e-7);
        EXPECT_NEAR(got.slack_neg, expected[e].slack_neg, 1e-7);
        EXPECT_NEAR(got.slack_pos, 0.0, 1e-7);
    }
    EXPECT_NEAR(r.gen.gen_p(0, 1), 20.0, 1e-6);
    EXPECT_NEAR(logged_objective(logger), 10.3, 1e-6);
}

TEST(LinearOpfContingencies, OutageProductSkipsZerosAndChecksPositions) {
    // Column 0 fails element 1 with factors (0.5, 0, -2) stored, the 0 explicitly.
    arma::sp_mat factors(3, 1);
    factors(0, 0) = 0.5;
    factors(2, 0) = -2.0;
    const std::vector<LpAtom> inputs = {LpAtom(LpExp(0, 1.0, 0.0)), LpAtom(LpExp(1, 3.0, 1.0))};
    std::vector<LpExp> cflow(3);
    std::vector<int> touched(3, 0);
    add_outage_flows(factors, arma::uvec{1}, inputs, cflow, touched);
    EXPECT_EQ(touched, (std::vector<int>{1, 0, 1}));
    EXPECT_DOUBLE_EQ(cflow[0].coefficients.at(1), 1.5);
    EXPECT_DOUBLE_EQ(cflow[0].offset, 0.5);
    EXPECT_DOUBLE_EQ(cflow[2].coefficients.at(1), -6.0);
    EXPECT_EQ(cflow[1].size(), 0u);
    EXPECT_EQ(error_text([&] { add_outage_flows(factors, arma::uvec{2}, inputs, cflow, touched); }),
              "LpMat: index out of range");
}

// An island the linear analysis has no factors for (no slack bus) is named in
// the group's log.
TEST(LinearOpfContingencies, LinearAnalysisErrorsReachTheLog) {
    Triangle t;
    t.tg.grid.contingency_groups = {t.outage[0]};
    auto b3 = std::make_shared<Bus>(1, "B3");
    auto b4 = std::make_shared<Bus>(1, "B4");
    t.tg.grid.add_bus(b3);
    t.tg.grid.add_bus(b4);
    t.tg.grid.add_line(std::make_shared<Line>(1, "L3", "", "", b3, b4, 0.0, 0.1, 0.0));
    OptimalPowerFlowOptions options;
    options.consider_contingencies = true;
    Logger logger;
    run_linear_opf_group(t.tg.grid, {0}, options, logger);
    size_t found = 0;
    for (const LogEntry& e : logger.entries_snapshot())
        if (e.msg == "No slack bus" && e.severity == LogSeverity::Error) ++found;
    EXPECT_EQ(found, 1u);
}
