/*
 * Tests of the AC/DC optimal power flow, from its derivatives up to the whole driver. Most problem
 * tests share one small island that holds every kind of device they need. The derivative tests
 * draw a reproducible random point on it and compare the analytic matrices with central
 * differences. The remaining tests check slack fitting, the interior-point rules and the linear
 * solver on numbers that can be worked out by hand, and end with a full solve of a two-bus grid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/opf/acopf_problem.h"
#include "engine/simulations/opf/interior_point_solver.h"
#include "engine/simulations/opf/nonlinear_opf_driver.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "pf_acdc_grids.h"

namespace mivo {
namespace {

using acdc_test::AcDcGrid;

// Five buses: AC 0 (slack), 1, 2 and DC 3, 4. A charged line, a tap-module
// and a tap-angle transformer (no charging), a DC line, two converters, a
// dispatchable and a fixed HVDC link, two dispatchable and one fixed
// generator, every branch monitored.
NumericalCircuit five_bus_island() {
    AcDcGrid g(3);
    g.slack(0);
    g.line({0, 1, 0.02, 0.08, 0.05});
    g.transformer(1, 2, 0.01, 0.06);
    g.transformer(0, 2, 0.015, 0.07);
    g.generator(0, 50.0, 1.0);
    g.generator(1, 30.0, 1.0);
    g.generator(2, 10.0, 1.0);
    g.load(2, 60.0, 20.0);
    const size_t d3 = g.dc_bus("D3");
    const size_t d4 = g.dc_bus("D4");
    g.dc_line(d3, d4, 0.02);
    g.vsc(d3, 1, ConverterControlType::P_ac, 20.0, ConverterControlType::Q_ac, 0.0);
    g.vsc(d4, 2, ConverterControlType::Vm_dc, 1.0, ConverterControlType::Q_ac, 0.0, 0.0);
    g.hvdc(0, 2, 10.0, 1.0);
    g.hvdc(1, 2, 5.0, 1.0);
    NumericalCircuit nc = acdc_test::compile_acdc_island(g.grid);

    // One entry per generator in the order added above: the third is the fixed one and carries no
    // cost.
    nc.generator_data.dispatchable = {1, 1, 0};
    nc.generator_data.cost_0 = {10.0, 5.0, 0.0};
    nc.generator_data.cost_1 = {20.0, 30.0, 0.0};
    nc.generator_data.cost_2 = {0.01, 0.02, 0.0};
    nc.generator_data.snom = {0.0, 150.0, 100.0};
    nc.hvdc_data.dispatchable = {1, 0};
    nc.passive_branch_data.rates.fill(80.0);
    // With all branches monitored, each one has a loading limit, and in slack mode a slack to go
    // with it.
    nc.passive_branch_data.monitor_loading.fill(1);
    nc.passive_branch_data.overload_cost.fill(3.0);
    nc.bus_data.cost_v.fill(2.0);
    // Tap module of the first transformer, tap angle of the second.
    const arma::uword nbr = nc.passive_branch_data.R.n_elem;
    for (arma::uword k = 0; k < nbr; ++k) {
        // The transformers are picked by name. If the names stopped matching, no tap would be
        // controlled and the count checks on n_m and n_tau in the first test would fail.
        if (nc.passive_branch_data.names[k] == "TR0") {
            nc.active_branch_data.tap_module_control_mode[k] = TapModuleControl::Vm;
            nc.active_branch_data.tap_module(k) = 1.02;
        }
        if (nc.passive_branch_data.names[k] == "TR1") {
            nc.active_branch_data.tap_phase_control_mode[k] = TapPhaseControl::Pf;
            nc.active_branch_data.tap_angle(k) = 0.05;
        }
    }
    // Equal limits leave this magnitude no freedom, which gives the problem the single
    // fixed-voltage bus that the first test counts.
    nc.bus_data.Vmin(4) = 1.0;  // a fixed-magnitude DC bus
    nc.bus_data.Vmax(4) = 1.0;
    return nc;
}

// Turns on the slack variables and the generators' reactive limits, so that their rows and columns
// appear in the derivatives under test.
OptimalPowerFlowOptions slack_options() {
    OptimalPowerFlowOptions o;
    o.acopf_mode = AcOpfMode::ACOPFslacks;
    o.ips_control_q_limits = true;
    return o;
}

// A problem with the point at which it is differentiated: x is the decision vector, mu has one
// multiplier per inequality and lam one per equality.
struct FiniteDifferenceCase {
    AcOpfProblem problem;
    arma::vec x, mu, lam;
};

// Starts from the initialised problem and moves away from it, since at a regular starting point
// many terms may vanish or coincide. The fixed seed is set anew on each call, so a failure can be
// reproduced and does not depend on the order of the tests.
FiniteDifferenceCase random_point(const NumericalCircuit& nc, const OptimalPowerFlowOptions& options) {
    FiniteDifferenceCase c{AcOpfProblem(options, nc, Logger()), {}, {}, {}};
    initialise_acopf_point(c.problem, nc, nc.bus_data.Vbus, arma::cx_vec(nc.bus_data.nbus, arma::fill::zeros));
    arma::arma_rng::set_seed(7);
    c.x = pack_decision_vector(c.problem);
    const AcOpfLayout l = c.problem.layout();
    c.x += 0.1 * arma::vec(c.x.n_elem, arma::fill::randn);
    // Replaces the noisy magnitudes by draws between 0.9 and 1.1; noise of deviation 0.1 has no
    // bound and could stray far from 1.
    for (arma::uword b = 0; b < c.problem.n_bus; ++b) c.x(l.vm + b) = 0.9 + 0.2 * arma::randu();
    // Inequality multipliers are kept positive, from 0.1 to 1.1, as in an interior-point
    // iteration; equality multipliers may have either sign.
    c.mu = arma::vec(c.problem.n_ineq, arma::fill::randu) + 0.1;
    c.lam = arma::vec(c.problem.n_eq, arma::fill::randn);
    return c;
}

void expect_close(double got, double want, const std::string& what) {
    // The tolerance is absolute for small values and relative for large ones: 1e-6 when 0.01 is
    // wanted, 5e-4 when 500 is.
    EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::abs(want))) << what;
}

// Every first and second derivative at the case's point against central
// differences of the values and of the first derivatives.
void expect_derivatives_match_differences(FiniteDifferenceCase& c, const AcOpfDerivatives& d) {
    AcOpfProblem& p = c.problem;
    const arma::uword nx = c.x.n_elem;
    // Dense copies make entries absent from the sparse matrices read as zero, so a derivative
    // missing from the pattern is caught as well as a wrong one.
    const arma::mat Gx(d.Gx), Hx(d.Hx), fxx(d.fxx), Gxx(d.Gxx), Hxx(d.Hxx);
    // A compromise: a larger step raises the truncation error, which grows with its square, and a
    // smaller one raises the rounding error of the subtraction.
    const double step = 1e-6;
    // Moving x(j) alone yields column j of every matrix at once.
    for (arma::uword j = 0; j < nx; ++j) {
        arma::vec xp = c.x, xm = c.x;
        xp(j) += step;
        xm(j) -= step;
        const AcOpfValues vp = evaluate_acopf_point(p, xp);
        const AcOpfValues vm = evaluate_acopf_point(p, xm);
        // First derivatives are enough here, because the second ones are checked as differences of
        // them; false skips the rest.
        const AcOpfDerivatives dp = evaluate_acopf_problem(p, xp, c.mu, c.lam, false);
        const AcOpfDerivatives dm = evaluate_acopf_problem(p, xm, c.mu, c.lam, false);
        const std::string col = " column " + std::to_string(j);
        expect_close(d.fx(j), (vp.f - vm.f) / (2 * step), "fx" + col);
        const arma::vec dg = (vp.g - vm.g) / (2 * step);
        const arma::vec dh = (vp.h - vm.h) / (2 * step);
        for (arma::uword i = 0; i < p.n_eq; ++i) expect_close(Gx(i, j), dg(i), "Gx row " + std::to_string(i) + col);
        for (arma::uword i = 0; i < p.n_ineq; ++i) expect_close(Hx(i, j), dh(i), "Hx row " + std::to_string(i) + col);
        const arma::vec dfx = (dp.fx - dm.fx) / (2 * step);
        // Gxx is the derivative of Gx'·lam with lam held fixed, so the product is differenced
        // rather than each constraint's own Hessian. Hxx is treated the same way with mu.
        const arma::vec dGl = (arma::mat(dp.Gx).t() * c.lam - arma::mat(dm.Gx).t() * c.lam) / (2 * step);
        const arma::vec dHm = (arma::mat(dp.Hx).t() * c.mu - arma::mat(dm.Hx).t() * c.mu) / (2 * step);
        for (arma::uword i = 0; i < nx; ++i) {
            expect_close(fxx(i, j), dfx(i), "fxx row " + std::to_string(i) + col);
            expect_close(Gxx(i, j), dGl(i), "Gxx row " + std::to_string(i) + col);
            expect_close(Hxx(i, j), dHm(i), "Hxx row " + std::to_string(i) + col);
        }
    }
}

TEST(AcOpfDerivatives, EveryDerivativeMatchesCentralDifferences) {
    const NumericalCircuit nc = five_bus_island();
    FiniteDifferenceCase c = random_point(nc, slack_options());
    AcOpfProblem& p = c.problem;
    // These counts pin down what the island contains. If a device dropped out, its derivatives
    // would vanish from both sides and the comparison would still pass.
    ASSERT_EQ(p.n_m, 1u);
    ASSERT_EQ(p.n_tau, 1u);
    ASSERT_EQ(p.n_hvdc, 1u);
    ASSERT_EQ(p.n_vsc, 2u);
    ASSERT_EQ(p.dc_buses.n_elem, 2u);
    ASSERT_EQ(p.n_fixed_vm, 1u);
    ASSERT_GT(p.sl_sf.n_elem, 0u);
    const arma::uword nx = c.x.n_elem;
    ASSERT_EQ(nx, p.layout().n_x);

    const AcOpfDerivatives d = evaluate_acopf_problem(p, c.x, c.mu, c.lam, true);
    ASSERT_EQ(d.Gx.n_rows, p.n_eq);
    ASSERT_EQ(d.Hx.n_rows, p.n_ineq);
    const arma::mat Gxx(d.Gxx), Hxx(d.Hxx);
    // Every second-order kind is present: taps, converters, capability rows.
    const AcOpfLayout l = p.layout();
    // A column of zeros would match its differences without testing anything, so each of these
    // must have some non-zero entry.
    for (arma::uword col : {l.m, l.tau, l.vi, l.pt}) EXPECT_GT(arma::accu(arma::abs(Gxx.col(col))), 0.0) << col;
    for (arma::uword col : {l.m, l.tau, l.pg, l.qg}) EXPECT_GT(arma::accu(arma::abs(Hxx.col(col))), 0.0) << col;
    // Symmetry is demanded exactly, with no tolerance for rounding.
    EXPECT_EQ(arma::abs(Gxx - Gxx.t()).max(), 0.0);
    EXPECT_EQ(arma::abs(Hxx - Hxx.t()).max(), 0.0);

    expect_derivatives_match_differences(c, d);
}

// A load's constant-current and constant-impedance parts enter the balances
// as the power flow draws them at the point's magnitudes (conjugated, scaled
// by |V| and |V|²), with their derivatives; at an AC and at a DC bus.
TEST(AcOpfDerivatives, VoltageDependentLoadsAsThePowerFlowDrawsThem) {
    using cx = std::complex<double>;
    // Each case replaces the load's current and admittance parts and places the load at one bus.
    // The first case has neither part and so expects no change in the balances.
    const struct {
        const char* what;
        cx I, Y;
        arma::sword bus;
    } cases[] = {
        {"constant power only", 0.0, 0.0, 2},
        {"constant current", cx(30.0, 10.0), 0.0, 2},
        {"constant impedance", 0.0, cx(30.0, -10.0), 2},
        {"all three at a DC bus", cx(-5.0, 4.0), cx(12.0, 3.0), 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        NumericalCircuit nc = five_bus_island();
        nc.load_data.bus_idx(0) = k.bus;
        NumericalCircuit without = nc;
        nc.load_data.I(0) = k.I;
        nc.load_data.Y(0) = k.Y;
        FiniteDifferenceCase c = random_point(nc, slack_options());
        FiniteDifferenceCase base = random_point(without, slack_options());
        AcOpfProblem& p = c.problem;
        // Both problems are evaluated at the same c.x. This comes before s below, which reads p.vm
        // and relies on it holding this point's magnitudes.
        const AcOpfValues v = evaluate_acopf_point(p, c.x);
        const AcOpfValues v0 = evaluate_acopf_point(base.problem, c.x);
        // The power flow's injection of these parts; the balances hold its negative.
        const arma::cx_vec s = compute_specified_power(arma::cx_vec(p.n_bus, arma::fill::zeros),
                                                       nc.get_current_injections_pu(),
                                                       nc.get_admittance_injections_pu(), p.vm);
        // The first n_bus rows of g are the active balances and the next n_bus the reactive ones.
        // At a DC bus the reactive row holds the angle instead, so the load must not change it.
        for (arma::uword b = 0; b < p.n_bus; ++b) {
            EXPECT_NEAR(v.g(b) - v0.g(b), -s(b).real(), 1e-12) << "bus " << b;
            const bool dc = nc.bus_data.is_dc(b) != 0;
            EXPECT_NEAR(v.g(p.n_bus + b) - v0.g(p.n_bus + b), dc ? 0.0 : -s(b).imag(), 1e-12) << "bus " << b;
        }
        expect_derivatives_match_differences(c, evaluate_acopf_problem(p, c.x, c.mu, c.lam, true));
    }
}

TEST(AcOpfDerivatives, ObjectiveGradientExampleAndNoStoredZeros) {
    const NumericalCircuit nc = five_bus_island();
    FiniteDifferenceCase c = random_point(nc, OptimalPowerFlowOptions());
    AcOpfProblem& p = c.problem;
    // Costs and output are set by hand so that the results can be worked out. The wanted slope
    // agrees with (20 + 2 * 0.01 * 150) / 100 = 0.23, with 1.5 counted as 150, and the curvature
    // with 2 * 0.01 = 0.02.
    p.c1(0) = 20.0;
    p.c2(0) = 0.01;
    const AcOpfLayout l = p.layout();
    c.x(l.pg) = 1.5;
    const AcOpfDerivatives d = evaluate_acopf_problem(p, c.x, c.mu, c.lam, true);
    EXPECT_NEAR(d.fx(l.pg), 0.23, 1e-12);
    EXPECT_NEAR(d.fxx(l.pg, l.pg), 0.02, 1e-12);
    // The iterators visit stored elements only, so a zero met here would be one that takes up
    // space in the sparse pattern.
    for (const arma::sp_mat* M : {&d.Gx, &d.Hx, &d.fxx, &d.Gxx, &d.Hxx})
        for (auto it = M->begin(); it != M->end(); ++it) EXPECT_NE(*it, 0.0);
    // Without second derivatives those matrices must come back empty while Gx stays the same to
    // the last bit.
    const AcOpfDerivatives first = evaluate_acopf_problem(p, c.x, c.mu, c.lam, false);
    EXPECT_EQ(first.Gxx.n_nonzero + first.Hxx.n_nonzero + first.fxx.n_nonzero, 0u);
    EXPECT_EQ(arma::abs(arma::mat(first.Gx) - arma::mat(d.Gx)).max(), 0.0);
}

TEST(AcOpfProblem, LayoutCountsAndPackRoundTrip) {
    const NumericalCircuit nc = five_bus_island();
    // Both modes are run because the slacks change the number of variables; the counts must agree
    // between the problem, its row layout and the evaluated vectors.
    for (const bool slacks : {false, true}) {
        OptimalPowerFlowOptions o = slacks ? slack_options() : OptimalPowerFlowOptions();
        AcOpfProblem p(o, nc, Logger());
        initialise_acopf_point(p, nc, nc.bus_data.Vbus, arma::cx_vec(nc.bus_data.nbus, arma::fill::zeros));
        const arma::vec x = pack_decision_vector(p);
        const AcOpfValues v = evaluate_acopf_point(p, x);
        EXPECT_EQ(v.g.n_elem, p.n_eq);
        EXPECT_EQ(v.h.n_elem, p.n_ineq);
        EXPECT_EQ(p.rows().n_ineq, p.n_ineq);
        EXPECT_EQ(p.rows().n_eq, p.n_eq);
        // Evaluating at x and packing again must return x exactly, so no variable may be lost,
        // reordered or rounded on the way.
        EXPECT_EQ(arma::abs(pack_decision_vector(p) - x).max(), 0.0);
        // The DC buses start at angle 0 and their reactive rows hold the angle.
        for (arma::uword b : p.dc_buses) {
            EXPECT_EQ(p.va(b), 0.0);
            EXPECT_EQ(v.g(p.n_bus + b), 0.0);
        }
        EXPECT_EQ(p.sl_sf.n_elem, slacks ? p.monitored_branches.n_elem : 0u);
    }
}

TEST(AcOpfProblem, SlacksRiseToTheViolationOnly) {
    const NumericalCircuit nc = five_bus_island();
    AcOpfProblem p(slack_options(), nc, Logger());
    initialise_acopf_point(p, nc, nc.bus_data.Vbus, arma::cx_vec(nc.bus_data.nbus, arma::fill::zeros));
    ASSERT_GE(p.sl_sf.n_elem, 2u);
    p.sl_sf.fill(1.0);
    p.sl_st.fill(1.0);
    // The flow is chosen so that its square exceeds the squared rating by exactly 3, more than the
    // slack of 1 set above. The next branch exceeds its own by 0.5 only, which that slack already
    // covers.
    p.sf_mon(0) = std::sqrt(p.rate2(0) + 3.0);
    p.sf_mon(1) = std::sqrt(p.rate2(1) + 0.5);
    p.vm(p.free_vm_buses(0)) = p.vm_max(p.free_vm_buses(0)) + 2.0;
    p.fit_slacks();
    // A slack that is too small becomes the violation plus 0.001, hence 3.001, and 2.001 for the
    // voltage; one that is large enough keeps its value.
    EXPECT_NEAR(p.sl_sf(0), 3.001, 1e-12);
    EXPECT_EQ(p.sl_sf(1), 1.0);
    EXPECT_NEAR(p.sl_vmax(0), 2.001, 1e-12);
}

TEST(InteriorPointRules, StepLengthCenteringAndTermination) {
    EXPECT_DOUBLE_EQ(norm_inf(arma::vec{-3.0, 2.0}), 3.0);
    EXPECT_EQ(norm_inf(arma::vec()), 0.0);
    // Inequalities below zero are satisfied and add nothing to the measure.
    EXPECT_EQ(feasibility_condition(arma::vec{0.0}, arma::vec{-1.0, -2.0}, arma::vec{1.0}, arma::vec{1.0}), 0.0);
    // The largest violation, 0.5, over 1 plus the largest magnitude in the last two vectors: 0.5 /
    // (1 + 4) = 0.1. The gradient check below scales alike: 0.3 / (1 + 2) = 0.1.
    EXPECT_DOUBLE_EQ(feasibility_condition(arma::vec{-0.5}, arma::vec{0.2}, arma::vec{1.0, -4.0}, arma::vec{2.0}),
                     0.1);
    EXPECT_DOUBLE_EQ(gradient_condition(arma::vec{0.3}, arma::vec{-2.0}, arma::vec{1.0}), 0.1);
    // Only the falling component limits the step: 1 reaches zero after 1/2, shortened by the
    // factor 0.99995. In the next line zero would be reached at 10, so the step is cut to 1.
    EXPECT_NEAR(max_step_length(arma::vec{1.0, 1.0}, arma::vec{-2.0, 5.0}, 0.99995), 0.99995 / 2, 1e-14);
    EXPECT_EQ(max_step_length(arma::vec{1.0}, arma::vec{-0.1}, 0.99995), 1.0);
    const arma::vec one{1.0}, minus{-1.0}, zero{0.0};
    // Full steps bring both vectors to zero, and the result is 1e-4. With steps of length zero
    // nothing improves, and it is 0.5, as it is when the products start at zero; empty vectors
    // give 0.
    EXPECT_DOUBLE_EQ(centering_factor(one, one, minus, minus, 1.0, 1.0), 1e-4);
    EXPECT_DOUBLE_EQ(centering_factor(one, one, minus, minus, 0.0, 0.0), 0.5);
    EXPECT_DOUBLE_EQ(centering_factor(zero, zero, minus, minus, 1.0, 1.0), 0.5);
    EXPECT_EQ(centering_factor(arma::vec(), arma::vec(), arma::vec(), arma::vec(), 1.0, 1.0), 0.0);

    struct Case {
        arma::uword n_bus;
        bool step_control;
        double tol;
        bool expected;
    };
    // The two middle measures, 4e-3, are far above the tolerance, so only a relaxed rule can
    // accept them. The first case passes; each of the others changes one thing, the bus count, the
    // step control or the tolerance, and must fail.
    for (const Case& k : {Case{2500, true, 1e-4, true}, Case{1999, true, 1e-4, false}, Case{2500, false, 1e-4, false},
                          Case{2500, true, 1e-7, false}}) {
        EXPECT_EQ(ips_converged(k.n_bus, k.step_control, 0.5 * k.tol, 4e-3, 4e-3, 0.0, 0.5 * k.tol, k.tol), k.expected)
            << k.n_bus << " " << k.tol;
    }
    // A measure that is not a number must not count as converged, even with all the others at
    // zero.
    EXPECT_FALSE(ips_converged(10, false, std::nan(""), 0.0, 0.0, 0.0, 0.0, 1e-4));
}

TEST(KktSolve, SingularSystemFallsBackToTheMinimumNormSolution) {
    arma::sp_mat A(2, 2);
    // Both rows say x0 + x1 = 1, which has infinitely many solutions; the one of smallest norm is
    // (0.5, 0.5).
    A(0, 0) = A(0, 1) = A(1, 0) = A(1, 1) = 1.0;
    arma::vec x;
    // The fallback is expected to leave a warning on stderr, so the stream is captured to check
    // for it and keep it out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(solve_kkt_system(x, A, arma::vec{1.0, 1.0}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("solve()"), std::string::npos) << err;
    ASSERT_EQ(x.n_elem, 2u);
    EXPECT_NEAR(x(0), 0.5, 1e-12);
    EXPECT_NEAR(x(1), 0.5, 1e-12);

    // A regular system is solved by the sparse factorisation alone.
    arma::sp_mat B(2, 2);
    // Solved by hand: 2 * x0 = 2 gives x0 = 1, then 1 + 3 * x1 = 7 gives x1 = 2.
    B(0, 0) = 2.0;
    B(1, 0) = 1.0;
    B(1, 1) = 3.0;
    EXPECT_TRUE(solve_kkt_system(x, B, arma::vec{2.0, 7.0}));
    EXPECT_NEAR(x(0), 1.0, 1e-14);
    EXPECT_NEAR(x(1), 2.0, 1e-14);

    // Above the dense limit a singular system is refused, not densified.
    const arma::uword n = kMaxDenseKktOrder + 1;
    arma::sp_mat S(n, n);
    // The last diagonal element stays unset, which leaves an empty row and column and makes the
    // matrix singular.
    for (arma::uword i = 0; i + 1 < n; ++i) S(i, i) = 1.0;
    EXPECT_FALSE(solve_kkt_system(x, S, arma::vec(n, arma::fill::ones)));
}

TEST(NonlinearOpf, RefusesTimeIndexPastTheTimeArray) {
    AcDcGrid g(2);
    g.slack(0);
    g.line({0, 1, 0.01, 0.05, 0.0});
    g.generator(0, 0.0, 1.0);
    g.load(1, 10.0, 2.0);
    try {
        // This grid has a single time step, so index 1 is the first one out of range and index 0,
        // used below, is the last valid one.
        nonlinear_optimal_power_flow(g.grid, OptimalPowerFlowOptions(), 1);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "t_idx 1 is out of range: the grid has 1 time step (0 to 0)");
    }
    const OptimalPowerFlowResults res = nonlinear_optimal_power_flow(g.grid, OptimalPowerFlowOptions(), 0);
    EXPECT_EQ(res.converged(0), 1u);
    // The generator has to cover the load of 10 and the line's losses, so its output must lie
    // above 10, but by less than 0.1.
    EXPECT_NEAR(res.generator_power(0, 0), 10.0, 0.1);
    EXPECT_GT(res.generator_power(0, 0), 10.0);
}

}  // namespace
}  // namespace mivo
