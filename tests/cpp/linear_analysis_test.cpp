// Linear sensitivity factors, flows and multi-contingency factors on small
// grids worked out by hand, and post-contingency flows checked against the
// factors of the grid recompiled with the branches out of service.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/contingencies/linear_analysis_errors.h"
#include "engine/simulations/contingencies/linear_analysis_ts.h"
#include "engine/simulations/contingencies/linear_multi_contingencies.h"
#include "pf_test_grids.h"
#include "test_support.h"
#include "utils/parallel.h"

namespace mivo {
namespace {

using pf_test::LineSpec;
using pf_test::TestGrid;
using testing_support::error_text;

constexpr double kTol = 1e-10;

// n buses, the given lines, bus 0 the slack with a generator, loads given in
// MW per bus.
TestGrid make_grid(size_t n, const std::vector<LineSpec>& lines, const std::vector<double>& loads = {}) {
    TestGrid g(n);
    for (const LineSpec& s : lines) g.line(s);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    for (size_t i = 0; i < loads.size(); ++i)
        if (loads[i] != 0.0) g.load(i, loads[i], 0.0);
    return g;
}

NumericalCircuit compile_grid(const MultiCircuit& grid) {
    Logger logger;
    return compile(grid, logger);
}

void expect_near(const arma::mat& a, const arma::mat& b, double tol = kTol) {
    ASSERT_EQ(a.n_rows, b.n_rows);
    ASSERT_EQ(a.n_cols, b.n_cols);
    for (arma::uword i = 0; i < a.n_elem; ++i) EXPECT_NEAR(a[i], b[i], tol) << "at " << i;
}

// Triangle 0-1, 1-2, 0-2 of equal reactance, slack at bus 0.
const std::vector<LineSpec> kTriangle = {{0, 1, 0.0, 0.1, 0.0}, {1, 2, 0.0, 0.1, 0.0}, {0, 2, 0.0, 0.1, 0.0}};

// A meshed five-bus grid of seven lines of unequal reactance.
const std::vector<LineSpec> kMeshed = {{0, 1, 0.0, 0.06, 0.0}, {0, 2, 0.0, 0.24, 0.0}, {1, 2, 0.0, 0.18, 0.0},
                                       {1, 3, 0.0, 0.18, 0.0}, {1, 4, 0.0, 0.12, 0.0}, {2, 3, 0.0, 0.03, 0.0},
                                       {3, 4, 0.0, 0.24, 0.0}};

TEST(LinearAnalysis, TwoBusLineFromSlack) {
    TestGrid g = make_grid(2, {{0, 1, 0.0, 0.1, 0.0}});
    const LinearAnalysis la(compile_grid(g.grid));
    expect_near(la.PTDF, arma::mat{{0.0, -1.0}});
    expect_near(la.LODF, arma::mat(1, 1, arma::fill::value(-1.0)));
    EXPECT_TRUE(la.logger.entries.empty());
}

TEST(LinearAnalysis, TriangleFactorsByHand) {
    TestGrid g = make_grid(3, kTriangle, {0.0, 30.0, 60.0});
    const NumericalCircuit nc = compile_grid(g.grid);
    const LinearAnalysis la(nc);
    const double t = 1.0 / 3.0;
    expect_near(la.PTDF, arma::mat{{0.0, -2 * t, -t}, {0.0, t, -t}, {0.0, -t, -2 * t}});
    expect_near(la.LODF, arma::mat{{-1.0, -1.0, 1.0}, {-1.0, -1.0, 1.0}, {1.0, 1.0, -1.0}});
    // Loads of 30 and 60 MW at buses 1 and 2.
    const arma::vec flows = la.get_flows(nc.get_power_injections());
    expect_near(flows, arma::vec{40.0, 10.0, 50.0}, 1e-9);
    // Injection at the slack only changes nothing.
    arma::cx_vec S(3, arma::fill::zeros);
    S[0] = 100.0;
    expect_near(la.get_flows(S), arma::vec(3, arma::fill::zeros));
    // Row by row as get_flows.
    arma::cx_mat S2(2, 3, arma::fill::zeros);
    S2.row(0) = nc.get_power_injections().st();
    S2(1, 2) = -10.0;
    const arma::mat F2 = la.get_flows2d(S2);
    expect_near(F2.row(0).t(), flows);
    expect_near(F2.row(1).t(), la.get_flows(S2.row(1).st()));
    // Injections back from the flows (the slack column is free; the
    // least-squares answer reproduces the flows).
    expect_near(la.PTDF * la.get_injections(flows), flows, 1e-9);
    expect_near(la.get_injections(arma::vec(3, arma::fill::zeros)), arma::vec(3, arma::fill::zeros));
    const arma::mat back = la.get_reverse_injections_2d(F2);
    expect_near(back * la.PTDF.t(), F2, 1e-9);
    // Headroom 60 MW on line 0: -90 at bus 1, -180 at bus 2, the larger
    // magnitude wins; a branch at its rate has none; line 2: 30 MW, -90 at
    // bus 1 and -45 at bus 2.
    expect_near(la.get_transfer_limits(flows, arma::vec{100.0, 10.0, 80.0}), arma::vec{-180.0, 0.0, -90.0});
    EXPECT_EQ(error_text([&] { la.get_flows(arma::cx_vec(2, arma::fill::zeros)); }),
              "subtraction: incompatible matrix dimensions: 2x1 and 3x1");
}

TEST(LinearAnalysis, PhaseShifterOffsetsByHand) {
    TestGrid g = make_grid(3, kTriangle);
    NumericalCircuit nc = compile_grid(g.grid);
    nc.active_branch_data.tap_angle[2] = 0.1;  // branch 0-2 shifts 0.1 rad
    const LinearAnalysis la(nc);
    expect_near(la.Pf_shift, arma::vec{0.0, 0.0, -100.0});
    expect_near(la.Pbus_shift, arma::vec{-100.0, 0.0, 100.0});
    // A loop flow of 0.1 rad over 3 x 0.1 p.u.: 100/3 MW round 0-1-2-0.
    expect_near(la.get_flows(arma::cx_vec(3, arma::fill::zeros)), arma::vec{100.0 / 3, 100.0 / 3, -100.0 / 3}, 1e-9);
    // Inactive or zero-angle shifters contribute nothing.
    nc.passive_branch_data.active[2] = 0;
    const LinearAnalysis off(nc);
    expect_near(off.Pf_shift, arma::vec(3, arma::fill::zeros));
}

TEST(LinearAnalysis, DistributedSlackIsTheEqualShareOfTheSingleSlackFactors) {
    TestGrid g = make_grid(5, kMeshed);
    g.generator(3, 10.0, 1.0);  // a PV bus
    const NumericalCircuit nc = compile_grid(g.grid);
    const LinearAnalysis single(nc, false);
    const LinearAnalysis shared(nc, true);
    arma::mat expected = single.PTDF;
    const arma::vec withdrawal = (single.PTDF.col(0) + single.PTDF.col(3)) / 2.0;
    expected.each_col() -= withdrawal;
    expect_near(shared.PTDF, expected);
    // Corrected injections: the imbalance on the slack, or shared with PV.
    const arma::vec P{0.0, 10.0, 20.0, 0.0, 10.0};
    expect_near(single.get_corrected_injections(P), arma::vec{-40.0, 10.0, 20.0, 0.0, 10.0});
    expect_near(shared.get_corrected_injections(P), arma::vec{-20.0, 10.0, 20.0, -20.0, 10.0});
    const arma::vec balanced{-5.0, 5.0, 0.0, 0.0, 0.0};
    expect_near(single.get_corrected_injections(balanced), balanced);
    EXPECT_EQ(error_text([&] { single.get_corrected_injections2d(arma::mat(2, 0)); }),
              linear_analysis_errors::kNoSlackParticipating);
    EXPECT_EQ(error_text([&] { single.get_corrected_injections2d(arma::mat(2, 3)); }),
              "corrected injections need one column per bus: 3 given, 5 buses");
}

TEST(LinearAnalysis, IslandsRadialBranchesAndLogEntries) {
    // Buses 0-2 a triangle with a radial branch to bus 3; buses 4-5 an
    // island without slack or generator.
    std::vector<LineSpec> lines = kTriangle;
    lines.push_back({2, 3, 0.0, 0.1, 0.0});
    lines.push_back({4, 5, 0.0, 0.1, 0.0});
    TestGrid g = make_grid(6, lines);
    const LinearAnalysis la(compile_grid(g.grid));
    ASSERT_EQ(la.logger.entries.size(), 1U);
    EXPECT_EQ(la.logger.entries[0].msg, linear_analysis_errors::kNoSlack);
    EXPECT_EQ(la.logger.entries[0].severity, LogSeverity::Error);
    // The island without slack: zero rows, columns and LODF diagonal.
    EXPECT_TRUE(arma::all(arma::vectorise(la.PTDF.row(4)) == 0.0));
    EXPECT_TRUE(arma::all(arma::vectorise(la.PTDF.cols(4, 5)) == 0.0));
    EXPECT_EQ(la.LODF(4, 4), 0.0);
    // The radial branch: its column is the diagonal -1 only.
    arma::vec radial(5, arma::fill::zeros);
    radial[3] = -1.0;
    expect_near(la.LODF.col(3), radial);
    // The first island keeps the triangle's factors, plus bus 3 behind 2.
    const double t = 1.0 / 3.0;
    expect_near(la.PTDF.submat(0, 0, 2, 2), arma::mat{{0.0, -2 * t, -t}, {0.0, t, -t}, {0.0, -t, -2 * t}});
    expect_near(la.PTDF.col(3).head(3), la.PTDF.col(2).head(3));
    EXPECT_NEAR(la.PTDF(3, 3), -1.0, kTol);
}

// A grid that is one island is written without a clearing pass: entries the
// analysis does not compute must still read zero.
TEST(LinearAnalysis, WholeGridIslandEntriesNotComputedAreZero) {
    std::vector<LineSpec> lines = kTriangle;
    lines.push_back({2, 3, 0.0, 0.1, 0.0});
    TestGrid g = make_grid(4, lines);
    const LinearAnalysis la(compile_grid(g.grid));
    EXPECT_TRUE(la.logger.entries.empty());
    arma::vec radial(4, arma::fill::zeros);
    radial[3] = -1.0;
    expect_near(la.LODF.col(3), radial, 0.0);
    EXPECT_EQ(la.PTDF(3, 0), 0.0);
    EXPECT_NEAR(la.PTDF(3, 3), -1.0, kTol);

    // The same grid without a slack bus: skipped, every factor zero.
    TestGrid n(4);
    for (const LineSpec& s : lines) n.line(s);
    const LinearAnalysis none(compile_grid(n.grid));
    ASSERT_EQ(none.logger.entries.size(), 1U);
    EXPECT_EQ(none.logger.entries[0].msg, linear_analysis_errors::kNoSlack);
    EXPECT_TRUE(arma::all(arma::vectorise(none.PTDF) == 0.0));
    EXPECT_TRUE(arma::all(arma::vectorise(none.LODF) == 0.0));
}

TEST(LinearAnalysis, DcIslandsUseTheResistanceAndMixedBranchesThrow) {
    TestGrid g = make_grid(3, kTriangle);
    NumericalCircuit nc = compile_grid(g.grid);
    nc.bus_data.is_dc.ones();
    nc.passive_branch_data.R.fill(0.1);
    nc.passive_branch_data.X.fill(7.0);  // not used on DC branches
    const LinearAnalysis la(nc);
    const double t = 1.0 / 3.0;
    expect_near(la.PTDF, arma::mat{{0.0, -2 * t, -t}, {0.0, t, -t}, {0.0, -t, -2 * t}});
    nc.bus_data.is_dc[0] = 0;
    EXPECT_EQ(error_text([&] { LinearAnalysis{nc}; }), "The branch 0 is nether fully AC not fully DC :(");
}

TEST(LinearAnalysis, FailedFactorisationIsLogged) {
    TestGrid g = make_grid(3, kTriangle);
    NumericalCircuit nc = compile_grid(g.grid);
    nc.passive_branch_data.X[1] = std::numeric_limits<double>::quiet_NaN();
    const LinearAnalysis la(nc);
    ASSERT_EQ(la.logger.entries.size(), 1U);
    EXPECT_EQ(la.logger.entries[0].msg, linear_analysis_errors::kFactorisationFailed);
    EXPECT_TRUE(arma::all(arma::vectorise(la.PTDF) == 0.0));
}

TEST(LinearAnalysis, CorrectValuesZeroesOnlyEntriesBeyondTheBand) {
    // Series capacitors (negative reactances) make LODFs beyond 1.
    const std::vector<LineSpec> lines = {{0, 1, 0.0, -0.05, 0.0}, {1, 2, 0.0, 0.1, 0.0}, {0, 2, 0.0, 0.1, 0.0},
                                         {2, 3, 0.0, 0.1, 0.0},   {1, 3, 0.0, -0.05, 0.0}, {0, 3, 0.0, 0.5, 0.0}};
    TestGrid g = make_grid(4, lines);
    const NumericalCircuit nc = compile_grid(g.grid);
    const LinearAnalysis raw(nc, false, false);
    const LinearAnalysis corrected(nc, false, true);
    ASSERT_GT(arma::abs(raw.LODF).max(), 1.2);
    arma::mat expected = raw.LODF;
    expected.elem(arma::find(arma::abs(expected) > 1.2)).zeros();
    expect_near(corrected.LODF, expected, 0.0);
}

TEST(LinearAnalysis, SameFactorsOnOneOrManyThreads) {
    // Enough buses for several column blocks.
    const size_t n = 150;
    std::vector<LineSpec> lines;
    for (size_t i = 1; i < n; ++i) lines.push_back({i - 1, i, 0.0, 0.05 + 0.001 * double(i % 7), 0.0});
    for (size_t i = 0; i + 5 < n; i += 3) lines.push_back({i, i + 5, 0.0, 0.2, 0.0});
    TestGrid g = make_grid(n, lines);
    const NumericalCircuit nc = compile_grid(g.grid);
    const LinearAnalysis many(nc, true);
    std::optional<LinearAnalysis> one;
    ParallelFor<int>(0, 1, [&](int) { one.emplace(nc, true); }, 1);  // a worker builds on its own thread only
    EXPECT_TRUE(arma::approx_equal(many.PTDF, one->PTDF, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(many.LODF, one->LODF, "absdiff", 0.0));
}

// Flows after the outage of the given lines, from a new analysis of the grid
// compiled with them out of service.
arma::vec recompiled_flows(TestGrid& g, const std::vector<size_t>& out) {
    for (size_t k : out) g.grid.lines[k]->set_active_val(false);
    const NumericalCircuit nc = compile_grid(g.grid);
    const arma::vec flows = LinearAnalysis(nc).get_flows(nc.get_power_injections());
    for (size_t k : out) g.grid.lines[k]->set_active_val(true);
    return flows;
}

TEST(LinearMultiContingencies, PostContingencyFlowsEqualRecompiledGrids) {
    TestGrid g = make_grid(5, kMeshed, {0.0, 20.0, 45.0, 40.0, 60.0});
    auto make_group = [&](const std::vector<size_t>& lines) {
        auto group = std::make_shared<ContingencyGroup>("G");
        for (size_t k : lines)
            g.grid.contingencies.push_back(std::make_shared<Contingency>(
                "", g.grid.lines[k]->idtag, "c", "", ContingencyOperationTypes::Active, 0.0, group,
                DeviceType::LineDevice));
        return group;
    };
    std::deque<std::shared_ptr<ContingencyGroup>> groups;
    std::vector<std::vector<size_t>> outages;
    for (size_t a = 0; a < kMeshed.size(); ++a) outages.push_back({a});
    for (size_t a = 0; a < kMeshed.size(); ++a)
        for (size_t b = a + 1; b < kMeshed.size(); ++b) outages.push_back({a, b});
    // Triples leave four lines on five buses: those that still span the grid
    // are checked.
    for (size_t a = 0; a < kMeshed.size(); ++a)
        for (size_t b = a + 1; b < kMeshed.size(); ++b)
            for (size_t c = b + 1; c < kMeshed.size(); ++c) outages.push_back({a, b, c});
    // Pairs that split the grid are left out by the island count below.
    for (const auto& o : outages) groups.push_back(make_group(o));
    const NumericalCircuit nc = compile_grid(g.grid);
    const LinearAnalysis la(nc);
    const arma::vec base = la.get_flows(nc.get_power_injections());
    LinearMultiContingencies mc(g.grid, groups);
    mc.compute(la, 0.0, 0.0);
    ASSERT_EQ(mc.multi_contingencies.size(), outages.size());
    size_t checked = 0;
    for (size_t k = 0; k < outages.size(); ++k) {
        for (size_t l : outages[k]) g.grid.lines[l]->set_active_val(false);
        Logger logger;
        const size_t n_islands = compile_grid(g.grid).split_into_islands(logger, false).size();
        for (size_t l : outages[k]) g.grid.lines[l]->set_active_val(true);
        if (n_islands != 1) continue;
        SCOPED_TRACE("group " + std::to_string(k));
        expect_near(mc.multi_contingencies[k].get_contingency_flows(base), recompiled_flows(g, outages[k]), 1e-8);
        ++checked;
    }
    EXPECT_GT(checked, 40U);
}

TEST(LinearMultiContingencies, SingularSystemFallsBackToThePseudoInverse) {
    // Losing two sides of the triangle isolates bus 1: M = [[1, 1], [1, 1]].
    TestGrid g = make_grid(3, kTriangle);
    LinearAnalysis la(compile_grid(g.grid));
    la.LODF = {{-1.0, -1.0, 1.0}, {-1.0, -1.0, 1.0}, {1.0, 1.0, -1.0}};  // the exact values, M exactly singular
    ContingencyIndices ci;
    ci.branch_contingency_indices = {0, 1};
    const LinearMultiContingency m = compute_multi_contingency(ci, la, 0.0, 0.0, false);
    expect_near(arma::mat(m.mlodf_factors), arma::mat{{-0.5, -0.5}, {-0.5, -0.5}, {0.5, 0.5}});
    // A threshold exactly at the value drops it; just below keeps it.
    EXPECT_EQ(compute_multi_contingency(ci, la, 0.0, 0.5, false).mlodf_factors.n_nonzero, 0U);
    EXPECT_EQ(compute_multi_contingency(ci, la, 0.0, 0.4999, false).mlodf_factors.n_nonzero, 6U);
    // A single branch gives its LODF column; an injection-only group its
    // PTDF columns.
    ContingencyIndices one;
    one.branch_contingency_indices = {2};
    expect_near(arma::mat(compute_multi_contingency(one, la, 0.0, 0.0, false).mlodf_factors), la.LODF.col(2));
    ContingencyIndices inj;
    inj.bus_contingency_indices = {2};
    inj.injections_factors = {1.0};
    const LinearMultiContingency mi = compute_multi_contingency(inj, la, 0.0, 0.0, true);
    EXPECT_EQ(mi.mlodf_factors.n_rows, 0U);
    expect_near(arma::mat(mi.compensated_ptdf_factors), la.PTDF.col(2));
    // Positions outside the factors.
    ContingencyIndices bad;
    bad.branch_contingency_indices = {0, 3};
    EXPECT_EQ(error_text([&] { compute_multi_contingency(bad, la, 0.0, 0.0, false); }),
              "Mat::operator(): index out of bounds");
}

TEST(LinearMultiContingency, FlowsOfAGroupBuiltFromArrays) {
    // Line 0 out with factor column (-1, 0.5); 30 % of the injection at bus
    // 1 lost, with compensated PTDF column (0.2, -0.4).
    const LinearMultiContingency m(arma::uvec{0}, {}, {}, arma::uvec{1}, arma::sp_mat(arma::mat(arma::vec{-1.0, 0.5})),
                                   arma::sp_mat(arma::mat(arma::vec{0.2, -0.4})), {}, {}, arma::vec{0.3}, {}, {});
    const arma::vec base{100.0, 20.0};
    const arma::vec injections{0.0, 50.0};
    expect_near(m.get_contingency_flows(base), arma::vec{0.0, 70.0});
    // + (0.2, -0.4) x 0.3 x 50
    expect_near(m.get_contingency_flows2(base, injections), arma::vec{3.0, 64.0});
    // a = (0.2, -0.4) x 10 = (2, -4); b = (-1, 0.5) x 2 = (-2, 1); / 2
    expect_near(m.get_alpha_n1(arma::vec{0.0, 10.0}, 2.0), arma::vec{-1.0, 0.5});
    EXPECT_TRUE(m.has_injection_contingencies());
    EXPECT_EQ(error_text([&] { m.get_contingency_flows(arma::vec{1.0, 2.0, 3.0}); }),
              "addition: incompatible matrix dimensions: 3x1 and 2x1");
    EXPECT_EQ(error_text([&] { m.get_contingency_flows2(base, arma::vec{1.0}); }),
              "Mat::operator(): index out of bounds");
    const LinearMultiContingency empty;
    expect_near(empty.get_contingency_flows2(base, injections), base);
    EXPECT_EQ(empty.get_alpha_n1(injections, 1.0).n_elem, 0U);
}

TEST(ContingencyIndices, PositionsAndDiagnostics) {
    TestGrid g = make_grid(3, kTriangle, {0.0, 10.0, 20.0});
    MultiCircuit& grid = g.grid;
    auto group = [&](const std::string& name) {
        auto cg = std::make_shared<ContingencyGroup>(name);
        grid.contingency_groups.push_back(cg);
        return cg;
    };
    auto add = [&](const std::shared_ptr<ContingencyGroup>& cg, const std::string& idtag, DeviceType tpe,
                   ContingencyOperationTypes prop = ContingencyOperationTypes::Active, double value = 0.0) {
        grid.contingencies.push_back(std::make_shared<Contingency>("", idtag, "c", "", prop, value, cg, tpe));
    };
    auto g0 = group("one line");
    add(g0, grid.lines[2]->idtag, DeviceType::LineDevice);
    auto g1 = group("two lines and a load");
    add(g1, grid.lines[1]->idtag, DeviceType::LineDevice);
    add(g1, grid.lines[0]->idtag, DeviceType::LineDevice);
    add(g1, grid.loads[1]->idtag, DeviceType::LoadDevice);
    auto g2 = group("generator 30 % and unknowns");
    add(g2, grid.generators[0]->idtag, DeviceType::GeneratorDevice, ContingencyOperationTypes::PowerPercentage, 30.0);
    add(g2, grid.lines[0]->idtag, DeviceType::LineDevice, ContingencyOperationTypes::PowerPercentage, 30.0);
    add(g2, "nope", DeviceType::VscDevice);
    add(g2, grid.lines[1]->idtag, DeviceType::LineDevice);
    auto inactive = std::make_shared<ContingencyGroup>("off", "", "", "", false);

    ::testing::internal::CaptureStderr();
    LinearMultiContingencies mc(grid, {g0, nullptr, inactive, g1, g2});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Contingency injection idtag not found " + grid.lines[0]->idtag +
                       "\nContingency HVDLine idtag not found nope\n");
    ASSERT_EQ(mc.contingency_indices_list.size(), 3U);
    EXPECT_EQ(mc.get_contingency_group_names(),
              (std::vector<std::string>{"one line", "two lines and a load", "generator 30 % and unknowns"}));
    const ContingencyIndices& c1 = mc.contingency_indices_list[1];
    EXPECT_TRUE(arma::all(c1.branch_contingency_indices == arma::uvec{1, 0}));
    EXPECT_TRUE(arma::all(c1.bus_contingency_indices == arma::uvec{2}));
    EXPECT_TRUE(arma::all(c1.injections_factors == arma::vec{1.0}));
    const ContingencyIndices& c2 = mc.contingency_indices_list[2];
    EXPECT_TRUE(arma::all(c2.bus_contingency_indices == arma::uvec{0}));
    EXPECT_NEAR(c2.injections_factors[0], 0.3, 1e-15);
    EXPECT_EQ(c2.vsc_contingency_indices.n_elem, 0U);
    const auto [branch, position] = mc.get_single_con_branch_idx();
    EXPECT_TRUE(arma::all(branch == arma::uvec{2, 1}));
    EXPECT_TRUE(arma::all(position == arma::uvec{0, 2}));
    // query_group hands out a copy.
    ContingencyList q = mc.query_group(*g1);
    EXPECT_EQ(q.size(), 3U);
    q.clear();
    EXPECT_EQ(mc.query_group(*g1).size(), 3U);
    EXPECT_TRUE(mc.query_group(*inactive).empty());
    // compute refills the list; a failing group keeps the ones before it.
    const LinearAnalysis la(compile_grid(grid));
    mc.compute(la, 0.0, 0.0);
    EXPECT_EQ(mc.multi_contingencies.size(), 3U);
    mc.contingency_indices_list[1].branch_contingency_indices = {0, 9};
    EXPECT_EQ(error_text([&] { mc.compute(la, 0.0, 0.0); }), "Mat::operator(): index out of bounds");
    EXPECT_EQ(mc.multi_contingencies.size(), 1U);
}

TEST(ContingencyIndices, UnhandledOperationType) {
    auto c = std::make_shared<Contingency>("", "x", "c", "", static_cast<ContingencyOperationTypes>(7));
    ::testing::internal::CaptureStderr();
    const std::string text = error_text([&] { ContingencyIndices({c}, {}, {}, {}, {}); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Contingency type ot handled ");
    EXPECT_EQ(text, "Unrecognized ContingencyOperationTypes value");
}

}  // namespace
}  // namespace mivo

namespace mivo {
namespace {

// The five-bus meshed grid over ten time steps, line 2 out at steps 3 and 7.
MultiCircuit ten_step_grid() {
    MultiCircuit grid(10);
    std::vector<std::shared_ptr<Bus>> buses;
    for (size_t i = 0; i < 5; ++i) {
        buses.push_back(std::make_shared<Bus>(10, "B" + std::to_string(i)));
        grid.add_bus(buses.back());
    }
    buses[0]->is_slack.fill(true);
    for (size_t k = 0; k < kMeshed.size(); ++k)
        grid.add_line(std::make_shared<Line>(10, "L" + std::to_string(k), "", "", buses[kMeshed[k].f],
                                             buses[kMeshed[k].t], 0.0, kMeshed[k].x, 0.0));
    grid.add_generator(std::make_shared<Generator>(10, buses[0], "G", "", "", 0.0, 0.0, 1.0, true, -9999.0, 9999.0));
    grid.lines[2]->active.set(3, false);
    grid.lines[2]->active.set(7, false);
    return grid;
}

TEST(LinearAnalysisTs, GroupsByTopologyAndRowsByGroup) {
    const MultiCircuit grid = ten_step_grid();
    const LinearAnalysisTs ts(grid, false, false, {}, {}, 1e-4, 1e-4, true, false);
    EXPECT_EQ(ts.representative_time_indices, (std::vector<uint64_t>{0, 3}));
    EXPECT_EQ(ts.mapping, (std::vector<uint64_t>{0, 0, 0, 3, 0, 0, 0, 3, 0, 0}));
    EXPECT_EQ(ts.groups.at(0), (std::vector<uint64_t>{0, 1, 2, 4, 5, 6, 8, 9}));
    EXPECT_EQ(ts.groups.at(3), (std::vector<uint64_t>{3, 7}));
    EXPECT_EQ(ts.linear_analyses.size(), 2U);
    EXPECT_EQ(ts.linear_analyses.at(3).PTDF.row(2).max(), 0.0);  // the line out has no flow
    arma::cx_mat P(10, 5, arma::fill::zeros);
    P.col(3) = arma::cx_vec(arma::regspace(1.0, 10.0), arma::vec(10, arma::fill::zeros));
    P.col(4).fill(-20.0);
    const arma::mat F = ts.get_flows_ts(P);
    for (uint64_t t = 0; t < 10; ++t) expect_near(F.row(t).t(), ts.get_flows_at(t, P.row(t).st()));
    EXPECT_EQ(error_text([&] { ts.get_flows_ts(P.t()); }), "LinearAnalysisTs flows input has wrong shape");
    EXPECT_EQ(error_text([&] { ts.get_linear_analysis_at(11); }), "LinearAnalysisTs time index not found");
    EXPECT_EQ(&ts.get_multiple_contingencies_at(7), &ts.get_multiple_contingencies_at(3));

    // A time index listed twice fills both of its rows.
    const LinearAnalysisTs twice(grid, false, false, {3, 1, 3}, {}, 1e-4, 1e-4, false, false);
    EXPECT_EQ(twice.mapping, (std::vector<uint64_t>{3, 1, 3}));
    const arma::cx_mat P3 = P.rows(arma::uvec{3, 1, 3});
    const arma::mat F3 = twice.get_flows_ts(P3);
    expect_near(F3.row(2), F3.row(0));
    expect_near(F3.row(0).t(), twice.get_flows_at(3, P3.row(0).st()));
    EXPECT_EQ(error_text([&] { twice.get_multiple_contingencies_at(3); }),
              "LinearAnalysisTs multi-contingencies were not computed");
}

}  // namespace
}  // namespace mivo
