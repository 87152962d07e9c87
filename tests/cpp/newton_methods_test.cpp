#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/power_flow/formulations/pf_basic_formulation.h"
#include "engine/simulations/power_flow/numerical_methods/levenberg_marquardt.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "engine/simulations/power_flow/numerical_methods/powell_dog_leg.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "utils/cancellation.h"
#include "pf_test_grids.h"

using namespace mivo;
using namespace mivo::pf_test;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Method { NR, LM, PDL };
const Method kMethods[] = {Method::NR, Method::LM, Method::PDL};

const char* method_name(Method m) {
    switch (m) {
        case Method::NR: return "Newton-Raphson";
        case Method::LM: return "Levenberg-Marquardt";
        case Method::PDL: return "Powell's dog leg";
    }
    return "";
}

NumericPowerFlowResults run(Method m, PfFormulationTemplate& f, Logger& logger, int64_t max_iter = 25) {
    switch (m) {
        case Method::NR: return newton_raphson(f, max_iter, logger, f.options.tolerance, f.options.trust_radius);
        case Method::LM: return levenberg_marquardt(f, max_iter, logger);
        case Method::PDL: return powell_dog_leg(f, max_iter, logger, f.options.trust_radius);
    }
    return {};
}

std::vector<std::string> messages(const Logger& logger) {
    std::vector<std::string> out;
    for (const auto& e : logger.entries_snapshot()) out.push_back(e.msg);
    return out;
}

// x0² = 2 and x0·x1 = 1, solved from (1, 1); knobs for the failure paths.
class FakeFormulation : public PfFormulationTemplate {
public:
    FakeFormulation() : PfFormulationTemplate(arma::cx_vec(1, arma::fill::ones), PowerFlowOptions()) {}

    arma::vec state = {1.0, 1.0};
    int updates = 0;
    int jacobians = 0;
    int singular_at = -1;     // this get_J call gives a zero matrix
    bool nan_initial = false;  // the first update gives NaN
    bool nan_trials = false;   // every update after the first gives NaN
    bool wide_jacobian = false;
    bool empty = false;

    static arma::vec f_of(const arma::vec& x) { return {x[0] * x[0] - 2.0, x[0] * x[1] - 1.0}; }

    void set_x(const arma::vec& x) override { state = x.head(2); }
    arma::vec get_x() override { return empty ? arma::vec() : state; }
    uint64_t size() override { return empty ? 0 : 2; }
    PfCheckResult check_error(const arma::vec& x) override { return {x, infinity_norm(f_of(x))}; }
    PfUpdateResult update(const arma::vec& x, double) override {
        ++updates;
        set_x(x);
        fx = f_of(state);
        if ((nan_initial && updates == 1) || (nan_trials && updates > 1)) fx[0] = kNaN;
        error = infinity_norm(fx);
        converged = error < options.tolerance;
        return {fx, state, converged, error};
    }
    arma::vec get_fx() override { return fx; }
    arma::sp_mat get_J() override {
        ++jacobians;
        if (wide_jacobian) return arma::sp_mat(arma::mat(2, 3, arma::fill::ones));
        if (jacobians == singular_at) return arma::sp_mat(2, 2);
        return arma::sp_mat(arma::mat{{2.0 * state[0], 0.0}, {state[1], state[0]}});
    }
    NumericPowerFlowResults get_solution(int64_t iterations) override {
        NumericPowerFlowResults r(0, 0, 0, 0);
        r.iterations = iterations;
        r.converged = converged;
        r.norm_f = error;
        r.elapsed = elapsed;
        return r;
    }
};

// Exact solution of the two-bus case: slack V1 feeding a load S through z.
// V1·conj(V2) = |V2|² + z·conj(S) and |V2|⁴ + (2(rP + xQ) − |V1|²)|V2|² +
// |z|²|S|² = 0 (the larger root).
std::complex<double> two_bus_solution(double V1, double r, double x, double P, double Q) {
    const double a = V1 * V1 - 2.0 * (r * P + x * Q);
    const double S2 = P * P + Q * Q;
    const double z2 = r * r + x * x;
    const double v2sq = 0.5 * (a + std::sqrt(a * a - 4.0 * z2 * S2));
    const std::complex<double> w = v2sq + std::complex<double>(r, x) * std::complex<double>(P, -Q);
    return std::polar(std::sqrt(v2sq), -std::arg(w / V1));
}

// A five-bus case manufactured from chosen voltages: slack 0, PV 1, PQ 2-4.
const std::vector<LineSpec> kFiveLines = {{0, 1, 0.02, 0.06, 0.06}, {0, 2, 0.08, 0.24, 0.05},
                                          {1, 2, 0.06, 0.18, 0.04}, {1, 3, 0.06, 0.18, 0.04},
                                          {1, 4, 0.04, 0.12, 0.03}, {2, 3, 0.01, 0.03, 0.02},
                                          {3, 4, 0.08, 0.24, 0.05}};
const arma::cx_vec kFiveV = {std::polar(1.06, 0.0), std::polar(1.045, -0.035), std::polar(1.01, -0.08),
                             std::polar(0.995, -0.09), std::polar(0.985, -0.11)};
const std::vector<Kind> kFiveKinds = {Kind::Slack, Kind::PV, Kind::PQ, Kind::PQ, Kind::PQ};

PowerFlowOptions tight() {
    PowerFlowOptions o;
    o.tolerance = 1e-11;
    return o;
}

}  // namespace

TEST(NewtonMethods, TwoBusCaseMatchesTheClosedFormSolution) {
    // 1.0 p.u. slack, line 0.02 + j0.08, load 80 MW + 30 MVAr (Sbase 100).
    TestGrid g(2);
    g.line({0, 1, 0.02, 0.08, 0.0});
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    g.load(1, 80.0, 30.0);
    const NumericalCircuit island = compile_island(g.grid);
    const std::complex<double> expected = two_bus_solution(1.0, 0.02, 0.08, 0.8, 0.3);
    for (Method m : kMethods) {
        PfBasicFormulation f = make_formulation(island, tight());
        Logger logger;
        const NumericPowerFlowResults r = run(m, f, logger);
        EXPECT_TRUE(r.converged) << method_name(m);
        EXPECT_LT(std::abs(r.V[1] - expected), 1e-8) << method_name(m);
        EXPECT_LT(r.norm_f, 1e-11);
        EXPECT_GT(r.iterations, 0);
        EXPECT_TRUE(logger.entries_snapshot().empty());
        // Slack power = load + series losses |I|²·z, in MVA.
        const std::complex<double> I = std::conj(std::complex<double>(0.8, 0.3) / expected);
        const std::complex<double> slack = (std::complex<double>(0.8, 0.3) + std::norm(I) * std::complex<double>(0.02, 0.08)) * 100.0;
        EXPECT_LT(std::abs(r.Scalc[0] - slack), 1e-6) << method_name(m);
        EXPECT_LT(std::abs(r.losses[0] - std::norm(I) * std::complex<double>(0.02, 0.08) * 100.0), 1e-6);
        EXPECT_LT(std::abs(r.Sf[0] - slack), 1e-6);
        EXPECT_LT(std::abs(r.loading[0] - r.Sf[0] / (9999.0 + 1e-9)), 1e-12);
        EXPECT_EQ(r.tap_module[0], 1.0);
    }
}

TEST(NewtonMethods, FiveBusCaseReachesTheManufacturedSolution) {
    const TestGrid g = manufactured_grid(kFiveV, kFiveKinds, kFiveLines);
    const NumericalCircuit island = compile_island(g.grid);
    const arma::cx_vec S_exact = kFiveV % arma::conj(dense_ybus(5, kFiveLines) * kFiveV) * 100.0;
    for (Method m : kMethods) {
        PfBasicFormulation f = make_formulation(island, tight());
        Logger logger;
        const NumericPowerFlowResults r = run(m, f, logger);
        ASSERT_TRUE(r.converged) << method_name(m);
        EXPECT_LT(arma::abs(r.V - kFiveV).max(), 1e-8) << method_name(m);
        // Slack power and the PV bus's reactive power come out of the solve.
        EXPECT_LT(std::abs(r.Scalc[0] - S_exact[0]), 1e-6) << method_name(m);
        EXPECT_NEAR(r.Scalc[1].imag(), S_exact[1].imag(), 1e-6) << method_name(m);
        EXPECT_NEAR(r.Scalc[1].real(), S_exact[1].real(), 1e-9) << method_name(m);
        // Branch flows from the exact voltages.
        for (size_t k = 0; k < kFiveLines.size(); ++k) {
            const LineSpec& s = kFiveLines[k];
            const std::complex<double> y = 1.0 / std::complex<double>(s.r, s.x);
            const std::complex<double> If =
                (y + std::complex<double>(0.0, s.b / 2)) * kFiveV[s.f] - y * kFiveV[s.t];
            EXPECT_LT(std::abs(r.Sf[k] - 100.0 * kFiveV[s.f] * std::conj(If)), 1e-6) << "branch " << k;
            EXPECT_LT(std::abs(r.losses[k] - (r.Sf[k] + r.St[k])), 1e-9);
        }
    }
}

TEST(NewtonMethods, MeshedGridOfThreeHundredBuses) {
    const MeshedCase c = meshed_case(300, 7);
    const TestGrid g = manufactured_grid(c.V, c.kinds, c.lines);
    const NumericalCircuit island = compile_island(g.grid);
    for (Method m : kMethods) {
        PowerFlowOptions o;
        o.tolerance = 1e-9;
        o.max_iter = 40;
        PfBasicFormulation f = make_formulation(island, o);
        Logger logger;
        const NumericPowerFlowResults r = run(m, f, logger, o.max_iter);
        ASSERT_TRUE(r.converged) << method_name(m) << " error " << r.norm_f;
        EXPECT_LT(arma::abs(r.V - c.V).max(), 1e-7) << method_name(m);
        EXPECT_LE(r.iterations, m == Method::NR ? 8 : 40);
    }
}

TEST(NewtonMethods, EarlyReturns) {
    for (Method m : kMethods) {
        // No unknowns: no update at all.
        FakeFormulation none;
        none.empty = true;
        Logger logger;
        EXPECT_EQ(run(m, none, logger).iterations, 0);
        EXPECT_EQ(none.updates, 0);

        // A start point that already converged.
        FakeFormulation solved;
        solved.state = {std::sqrt(2.0), 1.0 / std::sqrt(2.0)};
        const NumericPowerFlowResults r = run(m, solved, logger);
        EXPECT_EQ(r.iterations, 0);
        EXPECT_TRUE(r.converged);

        // max_iter 0, and below 0 (taken as 0).
        for (int64_t limit : {int64_t(0), int64_t(-3)}) {
            FakeFormulation f;
            const NumericPowerFlowResults q = run(m, f, logger, limit);
            EXPECT_EQ(q.iterations, 0) << method_name(m);
            EXPECT_EQ(f.updates, 1);
            EXPECT_FALSE(q.converged);
        }

        // The fake system itself converges.
        FakeFormulation f;
        const NumericPowerFlowResults q = run(m, f, logger);
        EXPECT_TRUE(q.converged) << method_name(m);
        EXPECT_NEAR(f.state[0], std::sqrt(2.0), 1e-6);
        EXPECT_TRUE(logger.entries_snapshot().empty());
    }
}

TEST(NewtonMethods, FailuresAreLoggedWithTheMethodName) {
    for (Method m : kMethods) {
        // A Jacobian that is not square.
        FakeFormulation wide;
        wide.wide_jacobian = true;
        Logger logger;
        const NumericPowerFlowResults r = run(m, wide, logger);
        EXPECT_FALSE(r.converged);
        const auto entries = logger.entries_snapshot();
        ASSERT_EQ(entries.size(), 1u) << method_name(m);
        EXPECT_EQ(entries[0].msg, "Jacobian not square, check the controls!");
        EXPECT_EQ(entries[0].device, method_name(m));
        EXPECT_EQ(entries[0].value, "2");
        EXPECT_EQ(entries[0].expected_value, "3");
        EXPECT_EQ(entries[0].severity, LogSeverity::Error);
    }

    // A singular Jacobian in the third iteration of Newton-Raphson.
    FakeFormulation nr;
    nr.singular_at = 3;
    Logger nr_log;
    EXPECT_EQ(newton_raphson(nr, 25, nr_log, 1e-6, 1.0).iterations, 3);
    EXPECT_EQ(messages(nr_log), std::vector<std::string>{"Newton-Raphson's Jacobian is singular"});

    // A singular first system for the damped methods (LM factorises JᵀJ).
    FakeFormulation lm;
    lm.singular_at = 1;
    Logger lm_log;
    EXPECT_EQ(levenberg_marquardt(lm, 25, lm_log).iterations, 1);
    EXPECT_EQ(messages(lm_log), std::vector<std::string>{"Levenberg-Marquardt's Jacobian is singular"});
    FakeFormulation pdl;
    pdl.singular_at = 1;
    Logger pdl_log;
    EXPECT_EQ(powell_dog_leg(pdl, 25, pdl_log, 1.0).iterations, 1);
    EXPECT_EQ(messages(pdl_log), std::vector<std::string>{"Powell's dog leg's Jacobian is singular"});

    // A NaN in the first mismatch: Newton-Raphson stops before any step.
    FakeFormulation nan0;
    nan0.nan_initial = true;
    Logger nan_log;
    const NumericPowerFlowResults q = newton_raphson(nan0, 25, nan_log, 1e-6, 1.0);
    EXPECT_EQ(q.iterations, 0);
    EXPECT_FALSE(q.converged);
    EXPECT_EQ(nan0.jacobians, 0);
    EXPECT_EQ(messages(nan_log), std::vector<std::string>{"Newton-Raphson's initial residual is not finite"});

    // NaN mismatches later: Newton-Raphson reports the next system, the
    // damped methods reject the steps and never claim convergence.
    FakeFormulation nan_nr;
    nan_nr.nan_trials = true;
    Logger later_log;
    const NumericPowerFlowResults q2 = newton_raphson(nan_nr, 25, later_log, 1e-6, 1.0);
    EXPECT_EQ(q2.iterations, 2);
    EXPECT_EQ(messages(later_log), std::vector<std::string>{"Newton-Raphson's linear system is not finite"});
    FakeFormulation nan_lm;
    nan_lm.nan_trials = true;
    Logger lm_nan_log;
    const NumericPowerFlowResults q3 = levenberg_marquardt(nan_lm, 5, lm_nan_log);
    EXPECT_FALSE(q3.converged);
    EXPECT_EQ(q3.iterations, 5);

    // Powell's dog leg cannot rate a step whose cost is not a number: it
    // gives up, not converged, so that a fallback can try another method.
    FakeFormulation nan_pdl;
    nan_pdl.nan_trials = true;
    Logger pdl_nan_log;
    const NumericPowerFlowResults q4 = powell_dog_leg(nan_pdl, 25, pdl_nan_log, 1.0);
    EXPECT_FALSE(q4.converged);
    EXPECT_EQ(q4.iterations, 1);
    const auto pdl_entries = pdl_nan_log.entries_snapshot();
    ASSERT_EQ(pdl_entries.size(), 1u);
    EXPECT_EQ(pdl_entries[0].msg, "Powell: Unhandled rho value");
    EXPECT_EQ(pdl_entries[0].device, "Powell's dog leg");
    EXPECT_EQ(pdl_entries[0].severity, LogSeverity::Error);
}

TEST(NewtonMethods, TheLineSearchPollsForAStopAndEndsAtAZeroStep) {
    // The fake system never counts as converged here, so once it is solved
    // to rounding no step lowers the error and the line search shrinks its
    // factor down to the tolerance: about 500 trials for 1e-300. A stop
    // requested at the 30th poll is seen inside such a search, long before
    // the 20 iterations end.
    struct Polls {
        int count = 0;
        static bool poll(void* self) { return ++static_cast<Polls*>(self)->count >= 30; }
    } polls;
    {
        StopScope scope(&Polls::poll, &polls);
        FakeFormulation f;
        f.options.tolerance = 1e-300;
        Logger logger;
        EXPECT_THROW(newton_raphson(f, 20, logger, 1e-300, 1.0), StudyInterrupted);
        EXPECT_EQ(polls.count, 30);
    }

    // A tolerance at or below 0 is never reached by the factor: the search
    // ends when the factor underflows to 0.
    for (double tolerance : {0.0, -1.0}) {
        FakeFormulation f;
        f.options.tolerance = 1e-300;
        Logger logger;
        const NumericPowerFlowResults r = newton_raphson(f, 8, logger, tolerance, 1.0);
        EXPECT_EQ(r.iterations, 8);
        EXPECT_FALSE(r.converged);
        EXPECT_NEAR(f.state[0], std::sqrt(2.0), 1e-12);
    }
}

TEST(NewtonMethods, VerboseNewtonRaphsonPrintsItsIterations) {
    FakeFormulation f;
    f.options.verbose = 1;
    Logger logger;
    testing::internal::CaptureStdout();
    newton_raphson(f, 25, logger, 1e-6, 1.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const NumericalCircuit island = compile_island(manufactured_grid(kFiveV, kFiveKinds, kFiveLines).grid);
    PowerFlowOptions o;
    o.verbose = 2;
    PfBasicFormulation g = make_formulation(island, o);
    testing::internal::CaptureStdout();
    newton_raphson(g, 25, logger, o.tolerance, o.trust_radius);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line(59, '-');
    EXPECT_EQ(out.rfind(line + "\nIter 0\n" + line + "\n\nx\ndVa_1\t", 0), 0u);
    EXPECT_NE(out.find("Iter 1\n"), std::string::npos);
    EXPECT_NE(out.find("\ndx\n"), std::string::npos);
    EXPECT_NE(out.find("Ybus:\n"), std::string::npos);
}

TEST(NewtonMethods, ReactiveLimitsTurnAPvBusIntoPq) {
    // The PV generator of bus 1 may absorb at most 5 MVAr; unlimited it
    // would absorb far more.
    TestGrid g(5);
    for (const LineSpec& s : kFiveLines) g.line(s);
    g.slack(0);
    g.generator(0, 0.0, 1.06);
    g.generator(1, 40.0, 1.02, -5.0, 9999.0);
    g.load(2, 30.0, 5.0);
    g.load(3, 40.0, 5.0);
    g.load(4, 60.0, 10.0);
    const NumericalCircuit island = compile_island(g.grid);
    PowerFlowOptions o = tight();
    o.control_Q = true;
    for (Method m : kMethods) {
        PfBasicFormulation f = make_formulation(island, o);
        Logger logger;
        const NumericPowerFlowResults r = run(m, f, logger);
        ASSERT_TRUE(r.converged) << method_name(m);
        EXPECT_TRUE(arma::all(f.indices.pq == arma::uvec({1, 2, 3, 4})));
        EXPECT_NEAR(r.Scalc[1].imag(), -5.0, 1e-6) << method_name(m);
        EXPECT_GT(std::abs(r.V[1]), 1.02 + 1e-4);  // no longer held at its set point
        // Without the control the bus keeps its set point.
        PowerFlowOptions free = tight();
        PfBasicFormulation h = make_formulation(island, free);
        const NumericPowerFlowResults u = run(m, h, logger);
        EXPECT_NEAR(std::abs(u.V[1]), 1.02, 1e-9);
        EXPECT_LT(u.Scalc[1].imag(), -5.0);
    }
}

TEST(NewtonMethods, DiscreteShuntStepsUntilTheVoltageIsInBand) {
    // A switched capacitor at load bus 4 (0, 5, 10, 15 MVAr steps, at step 0)
    // keeps its voltage in [0.99, 1.05].
    TestGrid g(5);
    for (const LineSpec& s : kFiveLines) g.line(s);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    g.load(2, 30.0, 10.0);
    g.load(3, 40.0, 15.0);
    g.load(4, 60.0, 20.0);
    NumericalCircuit island = compile_island(g.grid);
    ShuntData sh(1, 5);
    sh.active = {1};
    sh.control_mode = {ShuntControlMode::Discrete};
    sh.bus_idx = {4};
    sh.step = {0};
    sh.Vmin = {0.99};
    sh.Vmax = {1.05};
    sh.g_steps = {{0.0, 0.0, 0.0, 0.0}};
    sh.b_steps = {{0.0, 5.0, 10.0, 15.0}};
    island.shunt_data = sh;
    for (Method m : kMethods) {
        PfBasicFormulation f = make_formulation(island, tight());
        Logger logger;
        const NumericPowerFlowResults r = run(m, f, logger, 40);
        ASSERT_TRUE(r.converged) << method_name(m);
        const int64_t step = f.shunt_control.positions[0];
        EXPECT_GT(step, 0) << method_name(m);
        const double vm = std::abs(r.V[4]);
        EXPECT_TRUE(vm > 0.99 || step == 3) << vm;
        EXPECT_NEAR(f.adm().Yshunt_bus[4].imag(), 0.05 * static_cast<double>(step), 1e-12);
        // The bus gives its branches what the capacitor gives less the load.
        EXPECT_NEAR(r.Scalc[4].imag(), -20.0 + 100.0 * 0.05 * static_cast<double>(step) * vm * vm, 1e-5);
    }
}

TEST(NewtonMethods, DroopAndDistributedSlack) {
    TestGrid g(5);
    for (const LineSpec& s : kFiveLines) g.line(s);
    g.slack(0);
    auto g0 = g.generator(0, 0.0, 1.02);
    auto g1 = g.generator(1, 30.0, 1.02);
    auto droop = g.generator(3, 0.0, 1.0, -30.0, 30.0);
    droop->control_mode = GeneratorControlMode::QVDroop;
    droop->k_droop = 5.0;
    droop->dead_band = 0.005;
    g0->Snom = 100.0;
    g1->Snom = 300.0;
    droop->Snom = 0.0;
    g.load(2, 30.0, 10.0);
    g.load(3, 50.0, 20.0);
    g.load(4, 60.0, 20.0);
    const NumericalCircuit island = compile_island(g.grid);
    PowerFlowOptions o = tight();
    o.distributed_slack = true;
    for (Method m : kMethods) {
        PfBasicFormulation f = make_formulation(island, o);
        const arma::cx_vec S_start = f.S0;
        Logger logger;
        const NumericPowerFlowResults r = run(m, f, logger, 60);
        ASSERT_TRUE(r.converged) << method_name(m);
        // Droop output from the final voltage, k·(v − Vm − band)·qmax.
        const double vm3 = std::abs(r.V[3]);
        const double q_droop = std::clamp(5.0 * (1.0 - vm3 - 0.005) * 0.3, -0.3, 0.3);
        EXPECT_NEAR(f.S0[3].imag() - S_start[3].imag(), q_droop, 1e-6) << method_name(m);
        EXPECT_GT(q_droop, 0.0);
        // The slack's output went to the generator buses in proportion to
        // their installed power (bus 0: 100 MVA, bus 1: 300 MVA, others 0).
        const arma::vec added = arma::real(f.S0 - S_start);
        EXPECT_GT(added[1], 0.0);
        EXPECT_NEAR(added[1] / added[0], 3.0, 1e-9) << method_name(m);
        EXPECT_NEAR(added[2], 0.0, 1e-15);
        // Redistribution goes on until the slack bus gives just its own share
        // (its unit counts from a set point of 0), and the shares add up to
        // the load and losses less the set points: the buses give the
        // branches their losses (MVA).
        EXPECT_NEAR(r.Scalc[0].real() / 100.0, f.S0[0].real(), 1e-9) << method_name(m);
        const double losses = arma::accu(arma::real(r.Scalc)) / 100.0;
        EXPECT_NEAR(arma::accu(added), losses - arma::accu(arma::real(S_start)), 1e-9) << method_name(m);
        EXPECT_GT(added[0], 0.0);
    }
}

// The Jacobian written in place equals the textbook derivatives of
// S = V∘conj(Ybus·V) (dS/dVa = j·diag(V)·conj(diag(I) − Y·diag(V)),
// dS/dVm = diag(V)·conj(Y·diag(E)) + conj(diag(I))·diag(E), E = V/|V|) at a
// flat start (exact zeros, all kept) and after a step; it is one matrix
// refilled with one pattern.
TEST(NewtonMethods, JacobianRefilledInPlaceMatchesTheTextbookDerivatives) {
    std::vector<LineSpec> lines = kFiveLines;
    lines[5].r = 0.0;  // a lossless line: exact zeros in the flat-start Jacobian
    const TestGrid g = manufactured_grid(kFiveV, kFiveKinds, lines);
    const NumericalCircuit island = compile_island(g.grid);
    const auto [Qmax, Qmin] = island.get_reactive_power_limits();
    PfBasicFormulation f(arma::cx_vec(5, arma::fill::ones), island.get_power_injections_pu(),
                         island.get_current_injections_pu(), island.get_admittance_injections_pu(), Qmin, Qmax, island,
                         tight());
    const auto expected = [&f] {
        const arma::cx_mat Y(f.adm().Ybus);
        const arma::cx_vec I = Y * f.V;
        const arma::cx_vec E = f.V / f.Vm;
        const std::complex<double> j(0.0, 1.0);
        const arma::cx_mat A = j * arma::diagmat(f.V) * arma::conj(arma::diagmat(I) - Y * arma::diagmat(f.V));
        const arma::cx_mat M =
            arma::diagmat(f.V) * arma::conj(Y * arma::diagmat(E)) + arma::conj(arma::diagmat(I)) * arma::diagmat(E);
        return arma::mat(
            arma::join_cols(arma::join_rows(arma::real(A(f.idx_dP, f.idx_dVa)), arma::real(M(f.idx_dP, f.idx_dVm))),
                            arma::join_rows(arma::imag(A(f.idx_dQ, f.idx_dVa)), arma::imag(M(f.idx_dQ, f.idx_dVm)))));
    };
    f.update(f.get_x(), 0.0);
    const arma::sp_mat& J0 = f.jacobian();
    const arma::uword stored = J0.n_nonzero;
    EXPECT_TRUE(arma::approx_equal(arma::mat(J0), expected(), "absdiff", 1e-12));
    EXPECT_GT(std::count(J0.values, J0.values + stored, 0.0), 0);  // exact zeros at the flat start, kept
    const arma::vec x1 = f.get_x() + 0.01;
    f.update(x1, 0.0);
    const arma::sp_mat& J1 = f.jacobian();
    EXPECT_EQ(&J0, &J1);
    EXPECT_EQ(J1.n_nonzero, stored);
    EXPECT_TRUE(arma::approx_equal(arma::mat(J1), expected(), "absdiff", 1e-12));
    EXPECT_TRUE(arma::approx_equal(arma::mat(f.get_J()), arma::mat(J1), "absdiff", 0.0));
}

// update() takes over the last check_error's evaluation only for that very
// state and unchanged injections: every result equals a fresh evaluation.
TEST(NewtonMethods, UpdateReusesOnlyTheEvaluationOfTheSameState) {
    const TestGrid g = manufactured_grid(kFiveV, kFiveKinds, kFiveLines);
    const NumericalCircuit island = compile_island(g.grid);
    PowerFlowOptions o = tight();
    o.distributed_slack = true;
    o.controls_start_tolerance = 1e9;  // the controls act on any update with a reference error
    const auto fresh_fx = [&](const arma::vec& x, const arma::cx_vec& S0) {
        PfBasicFormulation h = make_formulation(island, o);
        h.S0 = S0;
        return h.update(x, 0.0).fx;
    };
    PfBasicFormulation f = make_formulation(island, o);
    const arma::vec x0 = f.get_x();
    const arma::vec x1 = x0 + 0.02;
    const arma::vec x2 = x0 - 0.03;
    // The state just checked.
    const double e1 = f.check_error(x1).error;
    arma::vec fx = f.update(x1, 0.0).fx;
    EXPECT_TRUE(arma::approx_equal(fx, fresh_fx(x1, f.S0), "absdiff", 0.0));
    EXPECT_EQ(e1, f.error);
    // Another state than the one checked.
    f.check_error(x2);
    fx = f.update(x0, 0.0).fx;
    EXPECT_TRUE(arma::approx_equal(fx, fresh_fx(x0, f.S0), "absdiff", 0.0));
    // The checked state after the controls changed the injections.
    const arma::cx_vec S_before = f.S0;
    f.check_error(x2);
    f.update(x0, 1e9);  // distributes the slack: S0 changes
    ASSERT_FALSE(arma::approx_equal(f.S0, S_before, "absdiff", 0.0));
    fx = f.update(x2, 0.0).fx;
    EXPECT_TRUE(arma::approx_equal(fx, fresh_fx(x2, f.S0), "absdiff", 0.0));
    // The same state twice.
    const arma::vec again = f.update(x2, 0.0).fx;
    EXPECT_TRUE(arma::approx_equal(again, fx, "absdiff", 0.0));
}
