#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../../examples/ieee14_grid.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/islands.h"
#include "engine/simulations/power_flow/island_pf.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/pf_island_cache.h"
#include "engine/simulations/power_flow/single_island_pf.h"
#include "pf_test_grids.h"

using namespace mivo;
using mivo::pf_test::TestGrid;
using cx = std::complex<double>;

namespace {

NumericalCircuit compile_grid(const MultiCircuit& grid) {
    Logger logger;
    return compile(grid, logger);
}

bool has_entry(const Logger& logger, const std::string& msg, const std::string& device = "") {
    for (const auto& e : logger.entries_snapshot())
        if (e.msg == msg && (device.empty() || e.device == device)) return true;
    return false;
}

// Slack bus 0 feeding a load at bus 1, and a second island (buses 2, 3) of
// load buses only, which has no slack bus.
TestGrid two_island_grid() {
    TestGrid g(4);
    g.line({0, 1, 0.01, 0.05, 0.02});
    g.line({2, 3, 0.01, 0.05, 0.0});
    g.generator(0, 0.0, 1.02);
    g.slack(0);
    g.load(1, 40.0, 10.0);
    g.load(3, 10.0, 2.0);
    return g;
}

// The same power flow to the last bit: state, flows, shunt powers (generator
// powers are compared by the caller, their blocks may differ in rows).
// The same solve, bus results and shunts, to the last bit.
void expect_same_buses(const NumericPowerFlowResults& a, const NumericPowerFlowResults& b, const std::string& label) {
    EXPECT_EQ(a.converged, b.converged) << label;
    EXPECT_EQ(a.iterations, b.iterations) << label;
    EXPECT_EQ(a.norm_f, b.norm_f) << label;
    EXPECT_TRUE(arma::approx_equal(a.V, b.V, "absdiff", 0.0)) << label;
    EXPECT_TRUE(arma::approx_equal(a.Scalc, b.Scalc, "absdiff", 0.0)) << label;
    EXPECT_TRUE(arma::approx_equal(a.shunt_q, b.shunt_q, "absdiff", 0.0)) << label;
}

void expect_same_flows(const NumericPowerFlowResults& a, const NumericPowerFlowResults& b, const std::string& label) {
    expect_same_buses(a, b, label);
    EXPECT_TRUE(arma::approx_equal(a.Sf, b.Sf, "absdiff", 0.0)) << label;
    EXPECT_TRUE(arma::approx_equal(a.St, b.St, "absdiff", 0.0)) << label;
    EXPECT_TRUE(arma::approx_equal(a.losses, b.losses, "absdiff", 0.0)) << label;
    EXPECT_TRUE(arma::approx_equal(a.loading, b.loading, "absdiff", 0.0)) << label;
}

// Rows kept of a equal b's rows one for one, the other rows of a are zero.
template <typename Column>
bool same_kept_rows(const Column& a, const Column& b, const arma::uvec& kept, const arma::uvec& dropped) {
    if (b.n_elem != kept.n_elem || a.n_elem != kept.n_elem + dropped.n_elem) return false;
    for (arma::uword i = 0; i < kept.n_elem; ++i)
        if (!(a[kept[i]] == b[i])) return false;
    for (const arma::uword k : dropped)
        if (!(a[k] == 0.0)) return false;
    return true;
}

// Calls check(options, label) for every method, without and with the reactive limits.
template <typename Check>
void for_every_method(Check&& check) {
    for (const SolverType m : {SolverType::NR, SolverType::LM, SolverType::PowellDogLeg, SolverType::FASTDECOUPLED,
                               SolverType::HELM, SolverType::IWAMOTO, SolverType::DC, SolverType::LACPF}) {
        for (const bool control_q : {false, true}) {
            PowerFlowOptions options;
            options.solver_type = m;
            options.control_Q = control_q;
            check(options, solver_type_to_text(m) + (control_q ? " with Q limits" : ""));
        }
    }
}

}  // namespace

// Published solution of the IEEE 14-bus case (IEEE Common Data Format,
// University of Washington Power Systems Test Case Archive): |V| in p.u. and
// angle in degrees. The archive prints three decimals (and two for angles).
TEST(PfDriver, Ieee14MatchesPublishedSolution) {
    const double Vm[] = {1.060, 1.045, 1.010, 1.019, 1.020, 1.070, 1.062,
                         1.090, 1.056, 1.051, 1.057, 1.055, 1.050, 1.036};
    const double Va[] = {0.0,    -4.98,  -12.72, -10.33, -8.78,  -14.22, -13.37,
                         -13.36, -14.94, -15.10, -14.79, -15.07, -15.16, -16.04};
    const MultiCircuit grid = examples::build_ieee14_grid();
    for (const SolverType m : {SolverType::NR, SolverType::LM, SolverType::PowellDogLeg}) {
        PowerFlowOptions options;
        options.solver_type = m;
        options.retry_with_other_methods = false;
        const NumericPowerFlowResults r = multi_island_pf_nc(compile_grid(grid), options);
        ASSERT_TRUE(r.converged) << solver_type_to_text(m);
        ASSERT_EQ(r.reports.size(), 1u);
        EXPECT_EQ(r.reports[0].methods.front(), m);
        for (int b = 0; b < 14; ++b) {
            EXPECT_NEAR(std::abs(r.V[b]), Vm[b], 1.5e-3) << "bus " << b + 1;
            EXPECT_NEAR(std::arg(r.V[b]) * 180.0 / M_PI, Va[b], 0.05) << "bus " << b + 1;
        }
        // Published losses of the case: 13.393 MW.
        EXPECT_NEAR(arma::accu(arma::real(r.losses)), 13.393, 2e-3);
    }
}

// IEEE 14-bus case with the generator at bus 2, which also feeds a load of
// 21.7 + j12.7 MVA, limited to 30 MVAr. Reference: pandapower 3.x,
// runpp(enforce_q_lims=True) on its case14: the generator ends at its 30 MVAr
// limit and these voltages.
TEST(PfDriver, ReactiveLimitHoldsTheGeneratorNotTheBus) {
    const cx V_ref[] = {
        {1.060000000000, 0.000000000000},  {1.036654789866, -0.089253840318}, {0.985018104545, -0.223247247955},
        {0.999456530122, -0.182061309598}, {1.005799155816, -0.155340309932}, {1.037102813543, -0.263282650664},
        {1.031949789182, -0.245354790237}, {1.060439190521, -0.252128386358}, {1.019423649047, -0.272266324048},
        {1.014010532328, -0.273858896298}, {1.021476142640, -0.270076639601}, {1.018703765438, -0.274848805667},
        {1.013628672536, -0.274986967349}, {0.994675945498, -0.286206006454}};
    MultiCircuit grid = examples::build_ieee14_grid();
    for (auto& g : grid.generators)
        if (g->bus == grid.buses[1]) g->set_qmax_set_val(30.0);
    for (const SolverType m : {SolverType::NR, SolverType::FASTDECOUPLED, SolverType::HELM}) {
        PowerFlowOptions options;
        options.solver_type = m;
        options.retry_with_other_methods = false;
        options.control_Q = true;
        options.tolerance = 1e-10;
        const NumericPowerFlowResults r = multi_island_pf_nc(compile_grid(grid), options);
        ASSERT_TRUE(r.converged) << solver_type_to_text(m);
        for (int b = 0; b < 14; ++b) EXPECT_NEAR(std::abs(r.V[b] - V_ref[b]), 0.0, 1e-6) << solver_type_to_text(m) << " bus " << b + 1;
    }
}

TEST(PfDriver, FallbackLists) {
    using S = SolverType;
    PowerFlowOptions o;
    o.solver_type = S::LM;
    EXPECT_EQ(limited_features_methods(o),
              (std::deque<S>{S::LM, S::NR, S::PowellDogLeg, S::HELM, S::LACPF, S::FASTDECOUPLED, S::GAUSS}));
    o.solver_type = S::DC;
    EXPECT_EQ(limited_features_methods(o), (std::deque<S>{S::DC, S::NR, S::PowellDogLeg, S::HELM, S::LM, S::LACPF,
                                                          S::FASTDECOUPLED, S::GAUSS}));
    // A method the power flow does not solve is tried only when asked for.
    o.solver_type = S::IWAMOTO;
    EXPECT_EQ(limited_features_methods(o), (std::deque<S>{S::IWAMOTO, S::NR, S::PowellDogLeg, S::HELM, S::LM,
                                                          S::LACPF, S::FASTDECOUPLED, S::GAUSS}));
    o.solver_type = S::FASTDECOUPLED;
    EXPECT_EQ(complete_features_methods(o), (std::deque<S>{S::FASTDECOUPLED, S::NR, S::PowellDogLeg, S::LM}));
    o.retry_with_other_methods = false;
    EXPECT_EQ(limited_features_methods(o), (std::deque<S>{S::FASTDECOUPLED}));
    EXPECT_EQ(complete_features_methods(o), (std::deque<S>{S::FASTDECOUPLED}));
}

// The acceptance rules, attempt by attempt.
TEST(PfDriver, JudgeAttempt) {
    PowerFlowOptions options;  // NR, retrying, tolerance 1e-6
    Logger logger;
    ConvergenceReport report;
    NumericPowerFlowResults best(2, 1, 0, 0);
    best.norm_f = 1e20;
    const arma::cx_vec V = {cx(1.0, 0.0), cx(0.99, -0.01)};

    // Better but above 0.1 while retrying: recorded, logged as garbage, not kept.
    NumericPowerFlowResults r(2, 1, 0, 0);
    r.V = V;
    r.norm_f = 0.5;
    judge_attempt(r, SolverType::NR, best, options, report, logger);
    EXPECT_EQ(report.size(), 1u);
    EXPECT_EQ(best.norm_f, 1e20);
    EXPECT_TRUE(has_entry(logger, "Tried solution is garbage", "Newton Raphson"));

    // A linear fallback for an AC request: kept as the best start, but not
    // converged while its mismatch exceeds the tolerance.
    r.norm_f = 0.3;
    r.converged = true;
    judge_attempt(r, SolverType::DC, best, options, report, logger);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(best.norm_f, 0.3);
    EXPECT_FALSE(best.converged);
    EXPECT_EQ(report.size(), 2u);

    // Not better (equal error, or NaN, or an invalid voltage): nothing recorded.
    for (double e : {0.3, std::numeric_limits<double>::quiet_NaN()}) {
        r.norm_f = e;
        judge_attempt(r, SolverType::GAUSS, best, options, report, logger);
    }
    r.norm_f = 0.01;
    r.V[1] = cx(std::numeric_limits<double>::infinity(), 0.0);
    judge_attempt(r, SolverType::GAUSS, best, options, report, logger);
    EXPECT_EQ(report.size(), 2u);
    EXPECT_TRUE(has_entry(logger, "Tried solver but it did not improve the solution", "Gauss-Seidel"));

    // Within the tolerance: converged and kept.
    r.V = V;
    r.norm_f = 1e-7;
    r.converged = false;
    judge_attempt(r, SolverType::FASTDECOUPLED, best, options, report, logger);
    EXPECT_TRUE(best.converged);
    EXPECT_EQ(report.converged.back(), true);

    // A linear method asked for keeps its own verdict.
    PowerFlowOptions dc;
    dc.solver_type = SolverType::DC;
    NumericPowerFlowResults best2(2, 1, 0, 0);
    best2.norm_f = 1e20;
    r.norm_f = 0.2;
    r.converged = true;
    judge_attempt(r, SolverType::DC, best2, dc, report, logger);
    EXPECT_TRUE(best2.converged);
}

TEST(PfDriver, SingleIslandReportsAndRejections) {
    TestGrid g(3);
    g.line({0, 1, 0.01, 0.05, 0.02});
    g.line({1, 2, 0.02, 0.08, 0.02});
    g.generator(0, 0.0, 1.0);
    g.slack(0);
    g.load(1, 30.0, 10.0);
    g.load(2, 20.0, 5.0);
    const NumericalCircuit island = pf_test::compile_island(g.grid);
    const arma::cx_vec Sbus = island.get_power_injections_pu();
    const SimulationIndices idx(arma::real(Sbus), island.bus_data.bus_types);
    const arma::vec P0(3, arma::fill::zeros);

    // The first method converges: one report with one entry.
    {
        Logger logger;
        const NumericPowerFlowResults r =
            limited_features_power_flow(island, idx, PowerFlowOptions(), island.bus_data.Vbus, Sbus, P0, logger);
        EXPECT_TRUE(r.converged);
        EXPECT_EQ(r.method, SolverType::NR);
        ASSERT_EQ(r.reports.size(), 1u);
        EXPECT_EQ(r.reports[0].size(), 1u);
        EXPECT_TRUE(has_entry(logger, "Using limited features power flow"));
        EXPECT_GE(r.elapsed, r.reports[0].elapsed[0]);
    }
    // Without retrying, a finite error is returned even when not converged.
    {
        PowerFlowOptions o;
        o.retry_with_other_methods = false;
        o.max_iter = 0;
        Logger logger;
        const NumericPowerFlowResults r =
            limited_features_power_flow(island, idx, o, island.bus_data.Vbus, Sbus, P0, logger);
        EXPECT_FALSE(r.converged);
        EXPECT_GT(r.norm_f, 1e-3);
        EXPECT_LT(r.norm_f, 1e20);
        ASSERT_EQ(r.reports[0].size(), 1u);
        EXPECT_FALSE(r.reports[0].converged[0]);
    }
    // Every attempt rejected: the start is returned, its powers in MVA, with its own mismatch as the error
    // (flat voltages move no active power, so the 30 MW load at bus 1 is missing whole: 0.3 p.u.).
    {
        PowerFlowOptions o;
        o.solver_type = SolverType::IWAMOTO;
        o.retry_with_other_methods = false;
        Logger logger;
        arma::cx_vec V0 = island.bus_data.Vbus;
        V0[1] = cx(std::nan(""), 0.0);  // invalid: the stored voltages are used
        const NumericPowerFlowResults r = limited_features_power_flow(island, idx, o, V0, Sbus, P0, logger);
        EXPECT_FALSE(r.converged);
        EXPECT_EQ(r.method, SolverType::NoSolver);
        EXPECT_NEAR(r.norm_f, 0.3, 1e-12);
        EXPECT_TRUE(arma::approx_equal(r.V, island.bus_data.Vbus, "absdiff", 0.0));
        EXPECT_TRUE(arma::approx_equal(r.Scalc, Sbus * 100.0, "absdiff", 1e-12));
        ASSERT_EQ(r.reports.size(), 1u);
        ASSERT_EQ(r.reports[0].size(), 1u);
        EXPECT_EQ(r.reports[0].methods[0], SolverType::NoSolver);
        EXPECT_FALSE(r.reports[0].converged[0]);
        EXPECT_EQ(r.reports[0].error[0], r.norm_f);
        EXPECT_TRUE(has_entry(logger, "Solver not supported in power flow mode", "Iwamoto-Newton-Raphson"));
        EXPECT_TRUE(has_entry(logger, "Tried solver but it did not improve the solution"));
    }
    // P_hvdc of another length than Sbus is refused.
    {
        Logger logger;
        EXPECT_THROW(limited_features_power_flow(island, idx, PowerFlowOptions(), island.bus_data.Vbus, Sbus,
                                                 arma::vec(2, arma::fill::zeros), logger),
                     std::logic_error);
    }
}

TEST(PfDriver, IslandsMergeWithReports) {
    const TestGrid g = two_island_grid();
    const NumericalCircuit nc = compile_grid(g.grid);
    const NumericPowerFlowResults r = multi_island_pf_nc(nc, PowerFlowOptions());
    // Island {2, 3} has no slack bus: not solved, reported as not converged.
    EXPECT_FALSE(r.converged);
    ASSERT_EQ(r.reports.size(), 2u);
    EXPECT_TRUE(r.reports[0].converged.back());
    ASSERT_EQ(r.reports[1].size(), 1u);
    EXPECT_EQ(r.reports[1].methods[0], SolverType::NoSolver);
    EXPECT_FALSE(r.reports[1].converged[0]);
    EXPECT_GT(std::abs(r.V[1]), 0.9);
    EXPECT_EQ(std::abs(r.V[2]), 0.0);
    EXPECT_EQ(std::abs(r.V[3]), 0.0);
    EXPECT_EQ(r.gen_p.n_elem, 1u);
    EXPECT_EQ(r.shunt_q.n_elem, 0u);

    // Alone, the first island converges; the results have the circuit's sizes.
    TestGrid one(2);
    one.line({0, 1, 0.01, 0.05, 0.02});
    one.generator(0, 0.0, 1.02);
    one.slack(0);
    one.load(1, 40.0, 10.0);
    const NumericPowerFlowResults r1 = multi_island_pf_nc(compile_grid(one.grid), PowerFlowOptions());
    EXPECT_TRUE(r1.converged);
    EXPECT_NEAR(std::abs(r1.V[1]), std::abs(r.V[1]), 1e-12);
}

// Islands whose buses are all slack (one reached only over a DC link, say)
// have nothing to solve: they hold their set points, converged, and their
// flows follow from them; the rest of the circuit solves as usual.
TEST(PfDriver, SlackOnlyIslandsHoldTheirSetPoints) {
    TestGrid g(5);
    g.line({0, 1, 0.01, 0.05, 0.02});
    g.generator(0, 0.0, 1.02);
    g.slack(0);
    g.load(1, 40.0, 10.0);
    g.line({2, 3, 0.01, 0.05, 0.02});  // two slack buses joined by a line
    g.generator(2, 0.0, 1.03);
    g.slack(2);
    g.generator(3, 0.0, 0.99);
    g.slack(3);
    g.generator(4, 50.0, 1.01);  // a lone slack bus
    g.slack(4);
    const NumericPowerFlowResults r = multi_island_pf_nc(compile_grid(g.grid), PowerFlowOptions());
    EXPECT_TRUE(r.converged);
    EXPECT_LT(r.norm_f, 1e-6);
    EXPECT_EQ(r.V[2], cx(1.03, 0.0));
    EXPECT_EQ(r.V[3], cx(0.99, 0.0));
    EXPECT_EQ(r.V[4], cx(1.01, 0.0));
    // By hand: If = y·(V2 − V3) + j·b/2·V2 and It = y·(V3 − V2) + j·b/2·V3, powers in MVA.
    const cx y = 1.0 / cx(0.01, 0.05);
    const cx V2(1.03, 0.0), V3(0.99, 0.0);
    const cx Sf = 100.0 * V2 * std::conj(y * (V2 - V3) + cx(0.0, 0.01) * V2);
    const cx St = 100.0 * V3 * std::conj(y * (V3 - V2) + cx(0.0, 0.01) * V3);
    EXPECT_LT(std::abs(r.Sf[1] - Sf), 1e-9);
    EXPECT_LT(std::abs(r.St[1] - St), 1e-9);
    EXPECT_LT(std::abs(r.losses[1] - (Sf + St)), 1e-9);
    // One report per island: the two slack-only ones a single NoSolver entry, converged.
    ASSERT_EQ(r.reports.size(), 3u);
    for (size_t i : {1u, 2u}) {
        ASSERT_EQ(r.reports[i].size(), 1u);
        EXPECT_EQ(r.reports[i].methods[0], SolverType::NoSolver);
        EXPECT_TRUE(r.reports[i].converged[0]);
    }
}

TEST(PfDriver, SingleNodeIslandsAndEmptyCircuits) {
    TestGrid g(3);
    g.line({0, 1, 0.01, 0.05, 0.02});
    g.generator(0, 0.0, 1.0);
    g.slack(0);
    g.load(1, 10.0, 2.0);
    g.load(2, 5.0, 1.0);  // bus 2 is alone
    PowerFlowOptions o;
    o.ignore_single_node_islands = true;
    const NumericPowerFlowResults r = multi_island_pf_nc(compile_grid(g.grid), o);
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(std::abs(r.V[2]), 0.0);

    // A circuit without any active bus: nothing solved, not converged.
    TestGrid none(2);
    none.buses[0]->active.fill(false);
    none.buses[1]->active.fill(false);
    const NumericPowerFlowResults e = island_power_flow(compile_grid(none.grid), PowerFlowOptions());
    EXPECT_FALSE(e.converged);
    EXPECT_TRUE(e.reports.empty());
}

TEST(PfDriver, VoltageGuessAndInjectionOverride) {
    TestGrid g(2);
    g.line({0, 1, 0.01, 0.05, 0.02});
    g.generator(0, 0.0, 1.0);
    g.slack(0);
    g.load(1, 30.0, 10.0);
    const NumericalCircuit nc = compile_grid(g.grid);

    // An invalid guess is replaced by the stored voltages; a short one is refused.
    PowerFlowOptions stay;
    stay.solver_type = SolverType::IWAMOTO;  // no method runs: the start is returned
    stay.retry_with_other_methods = false;
    const arma::cx_vec bad = {cx(1.0, 0.0), cx(2e6, 0.0)};
    const NumericPowerFlowResults r = multi_island_pf_nc(nc, stay, bad);
    EXPECT_TRUE(arma::approx_equal(r.V, nc.bus_data.Vbus, "absdiff", 0.0));
    EXPECT_THROW(multi_island_pf_nc(nc, stay, arma::cx_vec(1, arma::fill::ones)), std::out_of_range);
    EXPECT_THROW(multi_island_pf_nc(nc, stay, std::nullopt, arma::cx_vec(1, arma::fill::zeros)), std::out_of_range);

    // Injections given: the circuit's own are ignored; no load, flat voltage.
    const NumericPowerFlowResults flat =
        multi_island_pf_nc(nc, PowerFlowOptions(), std::nullopt, arma::cx_vec(2, arma::fill::zeros));
    EXPECT_TRUE(flat.converged);
    EXPECT_NEAR(std::abs(flat.V[1]), 1.0, 2e-3);  // only the charging raises it a little

    // force_generalized changes nothing.
    const NumericPowerFlowResults a = multi_island_pf_nc(nc, PowerFlowOptions(), std::nullopt, std::nullopt, false);
    const NumericPowerFlowResults b = multi_island_pf_nc(nc, PowerFlowOptions(), std::nullopt, std::nullopt, true);
    EXPECT_TRUE(arma::approx_equal(a.V, b.V, "absdiff", 0.0));
}

// Buses joined by a closed switch are solved as one; the merged bus shows
// the voltage of the bus it joined.
TEST(PfDriver, ReducedBusesTakeTheirRepresentativeVoltage) {
    TestGrid g(3);
    g.line({0, 1, 0.01, 0.05, 0.02});
    g.generator(0, 0.0, 1.0);
    g.slack(0);
    g.load(2, 30.0, 10.0);
    g.grid.add_switch(std::make_shared<Switch>(1, g.buses[1], g.buses[2], "SW"));
    const NumericalCircuit nc = compile_grid(g.grid);
    ASSERT_TRUE(nc.is_reduced);
    const NumericPowerFlowResults r = multi_island_pf_nc(nc, PowerFlowOptions());
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.V.n_elem, 3u);
    EXPECT_LT(std::abs(r.V[1]), 0.999);
    EXPECT_EQ(r.V[2], r.V[1]);
}

// Out-of-service generators and batteries do not make a copy: the power flow
// reads them as absent. The circuit keeping them, solved in place, gives the
// results of its island copy (which drops them) and of the grid without them
// to the last bit, with every method and with the reactive limits. An
// out-of-service generator in Q-V droop mode still goes through the copy
// (the droop control counts it whatever its state).
TEST(PfDriver, OutOfServiceGeneratorsSolvedInPlace) {
    const MultiCircuit plain_grid = examples::build_ieee14_grid();
    MultiCircuit idle_grid = examples::build_ieee14_grid();
    // At a PQ bus, with a voltage set-point far from the solution and a large output.
    idle_grid.add_generator(std::make_shared<Generator>(1, idle_grid.buses[4], "idle gen", "", "", 80.0, 30.0, 1.2,
                                                        true, -10.0, 10.0, 9999.0, false));
    auto battery = std::make_shared<Battery>(1, idle_grid.buses[9], "idle battery");
    battery->set_P_val(-25.0);
    battery->set_active_val(false);
    idle_grid.add_battery(battery);
    const NumericalCircuit plain = compile_grid(plain_grid);
    const NumericalCircuit idle = compile_grid(idle_grid);
    const uint64_t ngen = plain.generator_data.nelm;
    ASSERT_EQ(idle.generator_data.nelm, ngen + 1);
    ASSERT_EQ(idle.battery_data.nelm, 1u);

    Logger logger;
    IslandList storage;
    const auto in_place = islands_to_solve(idle, logger, false, false, storage);
    ASSERT_EQ(in_place.size(), 1u);
    EXPECT_EQ(in_place[0], &idle);
    EXPECT_TRUE(storage.empty());
    const NumericalCircuit copied = idle.get_island(arma::regspace<arma::uvec>(0, idle.bus_data.nbus - 1), logger);
    EXPECT_EQ(copied.generator_data.nelm, ngen);
    EXPECT_EQ(copied.battery_data.nelm, 0u);

    for_every_method([&](const PowerFlowOptions& options, const std::string& label) {
        const NumericPowerFlowResults a = multi_island_pf_nc(idle, options);
        for (const NumericalCircuit* other : {&copied, &plain}) {
            const NumericPowerFlowResults b = multi_island_pf_nc(*other, options);
            expect_same_flows(a, b, label);
            ASSERT_EQ(a.gen_q.n_elem, ngen + 1) << label;
            EXPECT_TRUE(arma::approx_equal(arma::vec(a.gen_q.head(ngen)), b.gen_q, "absdiff", 0.0)) << label;
        }
    });

    // The same generator in droop mode: copied.
    idle_grid.generators.back()->control_mode = GeneratorControlMode::QVDroop;
    const NumericalCircuit droop = compile_grid(idle_grid);
    const auto copies = islands_to_solve(droop, logger, false, false, storage);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], &storage.front());
    EXPECT_EQ(storage.front().generator_data.nelm, ngen);
}

// Out-of-service branches do not make a copy either: an inactive line and an
// inactive phase-shifting transformer, kept in the circuit, are solved as
// absent. Every result equals its island copy's (which drops the two rows)
// and the grid's without them, to the last bit, with every method, with the
// reactive limits and from the linear angles; the two rows read zero, as in
// the copy's scatter into the circuit's rows.
TEST(PfDriver, OutOfServiceBranchesSolvedInPlace) {
    const MultiCircuit plain_grid = examples::build_ieee14_grid();
    MultiCircuit idle_grid = examples::build_ieee14_grid();
    auto line = std::make_shared<Line>(1, "idle line", "", "", idle_grid.buses[0], idle_grid.buses[13], 0.01, 0.05);
    line->active.fill(false);
    idle_grid.add_line(line);
    auto trafo = std::make_shared<Transformer2W>(1, "idle trafo", "", "", idle_grid.buses[3], idle_grid.buses[8]);
    trafo->X = 0.2;
    trafo->tap_module.fill(1.05);
    trafo->tap_phase.fill(0.1);
    trafo->active.fill(false);
    idle_grid.add_transformer(trafo);
    const NumericalCircuit plain = compile_grid(plain_grid);
    const NumericalCircuit idle = compile_grid(idle_grid);
    ASSERT_FALSE(idle.active_branch_data.any_pf_control);  // the limited-features path
    const arma::uvec kept = arma::find(idle.passive_branch_data.active != 0);
    const arma::uvec dropped = arma::find(idle.passive_branch_data.active == 0);
    ASSERT_EQ(dropped.n_elem, 2u);
    ASSERT_EQ(kept.n_elem, plain.passive_branch_data.nelm);

    Logger logger;
    IslandList storage;
    const auto in_place = islands_to_solve(idle, logger, false, false, storage, true);
    ASSERT_EQ(in_place.size(), 1u);
    EXPECT_EQ(in_place[0], &idle);
    EXPECT_EQ(islands_to_solve(idle, logger, false, false, storage).front(), &storage.front());
    const NumericalCircuit copied = idle.get_island(arma::regspace<arma::uvec>(0, idle.bus_data.nbus - 1), logger);
    ASSERT_EQ(copied.passive_branch_data.nelm, kept.n_elem);

    auto check = [&](const PowerFlowOptions& options, const std::string& label) {
        const NumericPowerFlowResults a = multi_island_pf_nc(idle, options);
        for (const NumericalCircuit* other : {&copied, &plain}) {
            const NumericPowerFlowResults b = multi_island_pf_nc(*other, options);
            expect_same_buses(a, b, label);
            EXPECT_TRUE(arma::approx_equal(a.gen_q, b.gen_q, "absdiff", 0.0)) << label;
            for (const auto& [ac, bc] : {std::pair(&a.Sf, &b.Sf), std::pair(&a.St, &b.St), std::pair(&a.If, &b.If),
                                         std::pair(&a.It, &b.It), std::pair(&a.losses, &b.losses),
                                         std::pair(&a.loading, &b.loading)})
                EXPECT_TRUE(same_kept_rows(*ac, *bc, kept, dropped)) << label;
            EXPECT_TRUE(same_kept_rows(a.tap_module, b.tap_module, kept, dropped)) << label;
            EXPECT_TRUE(same_kept_rows(a.tap_angle, b.tap_angle, kept, dropped)) << label;
        }
    };
    for_every_method(check);
    PowerFlowOptions gauss;
    gauss.solver_type = SolverType::GAUSS;
    check(gauss, "Gauss-Seidel");
    PowerFlowOptions angles;
    angles.initialize_angles = true;
    check(angles, "NR from the linear angles");
}

// A circuit that is one island keeping every row is solved in place, without
// the island copy; an out-of-service load makes the same circuit go through
// the copy (its row is dropped). Both give the same results to the last bit,
// with every method and with the reactive limits.
TEST(PfDriver, WholeIslandSolvedInPlaceMatchesTheCopy) {
    const MultiCircuit whole_grid = examples::build_ieee14_grid();
    MultiCircuit copied_grid = examples::build_ieee14_grid();
    auto idle = std::make_shared<Load>(1, copied_grid.buses[4], "idle load");
    idle->set_P_val(40.0);
    idle->set_active_val(false);
    copied_grid.add_load(idle);
    const NumericalCircuit whole = compile_grid(whole_grid);
    const NumericalCircuit copied = compile_grid(copied_grid);

    Logger logger;
    IslandList storage;
    const auto in_place = islands_to_solve(whole, logger, false, false, storage);
    ASSERT_EQ(in_place.size(), 1u);
    EXPECT_EQ(in_place[0], &whole);
    EXPECT_TRUE(storage.empty());
    const auto copies = islands_to_solve(copied, logger, false, false, storage);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], &storage.front());
    EXPECT_EQ(storage.front().load_data.nelm + 1, copied.load_data.nelm);
    // A single bus left out when single-node islands are ignored: nothing to solve.
    EXPECT_TRUE(islands_to_solve(whole.get_island(arma::uvec{0}, logger), logger, true, false, storage).empty());

    for_every_method([&](const PowerFlowOptions& options, const std::string& label) {
        const NumericPowerFlowResults a = multi_island_pf_nc(whole, options);
        const NumericPowerFlowResults b = multi_island_pf_nc(copied, options);
        expect_same_flows(a, b, label);
        EXPECT_TRUE(arma::approx_equal(a.gen_q, b.gen_q, "absdiff", 0.0)) << label;
    });
}

// Branches taken out of an island's cached admittances give, entry for
// entry, the admittances of the circuit without them (an entry they alone
// made stays stored, as a zero), and putting them back restores every value
// to the last bit.
TEST(PfIslandCache, BranchOutagesPatchTheAdmittancesExactly) {
    const MultiCircuit grid = examples::build_ieee14_grid();
    NumericalCircuit nc = compile_grid(grid);
    PfIslandCache cache(nc, true);
    const AdmittanceMatrices before = cache.admittances();
    auto same_values = [](const arma::sp_cx_mat& a, const arma::sp_cx_mat& b) {
        return a.n_nonzero == b.n_nonzero &&
               std::memcmp(a.values, b.values, a.n_nonzero * sizeof(std::complex<double>)) == 0;
    };
    // One line; two lines sharing bus 1; three branches around buses 0, 1 and 4.
    for (const std::vector<arma::uword>& out :
         {std::vector<arma::uword>{0}, std::vector<arma::uword>{2, 3}, std::vector<arma::uword>{0, 1, 4}}) {
        for (const arma::uword k : out) nc.passive_branch_data.active[k] = 0;
        std::vector<arma::uword> listed;
        ASSERT_TRUE(cache.matches_but_outages(nc, listed));
        EXPECT_EQ(listed, out);
        EXPECT_FALSE(cache.matches(nc, true));
        cache.take_out(out);
        const PfIslandCache fresh(nc, true);
        const AdmittanceMatrices& a = cache.admittances();
        const AdmittanceMatrices& b = fresh.admittances();
        EXPECT_EQ(a.Ybus.n_nonzero, before.Ybus.n_nonzero);
        EXPECT_LT(b.Ybus.n_nonzero, a.Ybus.n_nonzero);
        EXPECT_TRUE(arma::approx_equal(arma::cx_mat(a.Ybus), arma::cx_mat(b.Ybus), "absdiff", 0.0));
        EXPECT_TRUE(arma::approx_equal(arma::cx_mat(a.Yf), arma::cx_mat(b.Yf), "absdiff", 0.0));
        EXPECT_TRUE(arma::approx_equal(arma::cx_mat(a.Yt), arma::cx_mat(b.Yt), "absdiff", 0.0));
        for (const arma::uword k : out) nc.passive_branch_data.active[k] = 1;
        cache.put_back();
        EXPECT_TRUE(same_values(a.Ybus, before.Ybus));
        EXPECT_TRUE(same_values(a.Yf, before.Yf));
        EXPECT_TRUE(same_values(a.Yt, before.Yt));
        EXPECT_TRUE(cache.matches(nc, true));
    }
    // A branch brought into service is no outage.
    std::vector<arma::uword> listed;
    nc.passive_branch_data.R[3] *= 2.0;
    EXPECT_FALSE(cache.matches_but_outages(nc, listed));
}

// A power flow gives the same result to the last bit whatever its thread
// solved before (another circuit, the same circuit from another start), as
// on a thread that solved nothing: what the thread keeps between solves
// (admittances, Jacobian pattern, factorisation) never leaks into a result.
TEST(PfDriver, RepeatedSolvesDoNotDependOnEarlierOnes) {
    const pf_test::MeshedCase mc = pf_test::meshed_case(40, 3);
    const NumericalCircuit a = compile_grid(pf_test::manufactured_grid(mc.V, mc.kinds, mc.lines).grid);
    const NumericalCircuit b = compile_grid(examples::build_ieee14_grid());
    for (const SolverType m : {SolverType::NR, SolverType::PowellDogLeg, SolverType::LM, SolverType::HELM}) {
        PowerFlowOptions options;
        options.solver_type = m;
        options.tolerance = 1e-10;
        NumericPowerFlowResults first;
        std::thread([&] { first = multi_island_pf_nc(a, options); }).join();
        ASSERT_TRUE(first.converged) << solver_type_to_text(m);
        const arma::cx_vec guess = first.V * cx(0.99, 0.02);
        for (int round = 0; round < 3; ++round) {
            (void)multi_island_pf_nc(b, options);
            (void)multi_island_pf_nc(a, options, guess);
            expect_same_flows(multi_island_pf_nc(a, options), first, solver_type_to_text(m));
        }
    }
}

// A unit regulating a bus of another island cannot hold it: the islands to
// solve name the unit and the bus, and in the island copies the unit gives
// its reactive power, its bus is PQ, and the bus it regulated is PQ, or PV
// while a unit of its own holds it.
TEST(PfDriver, RemoteControlAcrossIslandsReleased) {
    for (const bool local : {false, true}) {
        TestGrid g(4);  // slack 0 - 1; slack 2 - 3
        g.slack(0);
        g.slack(2);
        g.line({0, 1, 0.01, 0.1, 0.0});
        g.line({2, 3, 0.01, 0.1, 0.0});
        g.load(1, 50.0, 20.0);
        g.generator(3, 40.0, 1.03, -50.0, 50.0)->control_bus.fill(g.buses[1]);
        if (local) g.generator(1, 10.0, 1.02, -50.0, 50.0);
        const NumericalCircuit nc = compile_grid(g.grid);
        ASSERT_EQ(nc.bus_data.bus_types[1], BusMode::PQV);
        ASSERT_EQ(nc.bus_data.bus_types[3], BusMode::P);

        Logger logger;
        IslandList storage;
        const auto islands = islands_to_solve(nc, logger, false, false, storage);
        ASSERT_EQ(islands.size(), 2u);
        const auto entries = logger.entries_snapshot();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].msg, "Remote voltage control of a bus in another island ignored");
        EXPECT_EQ(entries[0].severity, LogSeverity::Warning);
        EXPECT_EQ(entries[0].device, "G0");
        EXPECT_EQ(entries[0].value, "B1");
        EXPECT_EQ(islands[0]->bus_data.bus_types[1], local ? BusMode::PV : BusMode::PQ);
        EXPECT_EQ(islands[1]->bus_data.bus_types[1], BusMode::PQ);
        EXPECT_EQ(islands[1]->generator_data.controllable[0], 0);
        EXPECT_EQ(nc.generator_data.controllable[0], 1);  // the circuit itself is not changed
    }
}
