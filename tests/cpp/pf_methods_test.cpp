/*
 * Checks the power flow methods against reference solutions and pins down what they return when
 * there is little or nothing to solve. The AC methods first share one set of cases, run through a
 * common dispatcher and compared with the reference and with Newton-Raphson; sections for single
 * methods then cover start points within tolerance, iteration limits, singular systems and printed
 * output. A test builds a circuit, changes it if needed, wraps it in IslandData and compares the
 * result. Voltages and norm_f are per unit while bus powers and flows are in MVA, hence the
 * factors of 100. Several tests reuse one logger over many runs, so a check on its messages covers
 * all runs before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/power_flow/numerical_methods/dc_power_flow.h"
#include "engine/simulations/power_flow/numerical_methods/fast_decoupled.h"
#include "engine/simulations/power_flow/numerical_methods/gauss_seidel.h"
#include "engine/simulations/power_flow/numerical_methods/helm.h"
#include "engine/simulations/power_flow/numerical_methods/linear_ac.h"
#include "engine/simulations/power_flow/numerical_methods/method_messages.h"
#include "engine/numerical_circuit/sparse_helpers.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "utils/math_extra.h"
#include "pf_method_cases.h"
#include "pf_test_grids.h"

using namespace mivo;
using namespace mivo::pf_cases;
using cx = std::complex<double>;

namespace {

// HELM appears twice, once for each of its starting points. A new enumerator also has to go into
// kAcMethods, or the shared tests skip it, and into the switches of name_of and run.
enum class AcMethod { FD, GS, HelmGerm, HelmStart, NR };
const AcMethod kAcMethods[] = {AcMethod::FD, AcMethod::GS, AcMethod::HelmGerm, AcMethod::HelmStart, AcMethod::NR};

const char* name_of(AcMethod m) {
    switch (m) {
        case AcMethod::FD: return "fast-decoupled";
        case AcMethod::GS: return "Gauss-Seidel";
        case AcMethod::HelmGerm: return "HELM from the germ";
        case AcMethod::HelmStart: return "HELM from the start voltage";
        case AcMethod::NR: return "Newton-Raphson";
    }
    return "";
}

// The HELM runs take no logger, so for them the logger stays empty whatever happens and a check on
// its messages proves nothing.
NumericPowerFlowResults run(AcMethod m, const IslandData& d, const PowerFlowOptions& o, Logger& logger) {
    switch (m) {
        case AcMethod::FD: return run_fd(d, o, logger);
        case AcMethod::GS: return run_gs(d, o, logger);
        case AcMethod::HelmGerm: return run_helm(d, o, true);
        case AcMethod::HelmStart: return run_helm(d, o, false);
        case AcMethod::NR: return run_nr(d, o, logger);
    }
    return {};
}

// Gauss-Seidel needs many more (cheap) iterations than the others.
PowerFlowOptions options_for(AcMethod m, double tolerance) {
    return options_with(tolerance, m == AcMethod::GS ? 5000 : 60);
}

// Keeps the texts in the order of the entries, repeats included, so comparing with an expected
// list checks the number of messages too.
std::vector<std::string> messages(const Logger& logger) {
    std::vector<std::string> out;
    for (const auto& e : logger.entries_snapshot()) out.push_back(e.msg);
    return out;
}

// The circuit is a function, so a test can build a fresh one. The solution is per unit and ordered
// like the buses of that circuit.
struct NamedCase {
    std::string name;
    std::function<NumericalCircuit()> circuit;
    arma::cx_vec solution;
};

// The grids of the Newton-Raphson tests and two published cases.
std::vector<NamedCase> ac_cases() {
    using namespace mivo::pf_test;
    std::vector<NamedCase> cases;
    // The solution is left empty here and filled through cases.back() below, so no other case may
    // be pushed in between.
    cases.push_back({"two buses",
                     [] {
                         TestGrid g(2);
                         g.line({0, 1, 0.02, 0.08, 0.0});
                         g.slack(0);
                         g.generator(0, 0.0, 1.0);
                         g.load(1, 80.0, 30.0);
                         return compile_island(g.grid);
                     },
                     {}});
    {
        // Exact two-bus solution: |V2|⁴ + (2(rP + xQ) − 1)|V2|² + |z|²|S|² = 0.
        const double r = 0.02, x = 0.08, P = 0.8, Q = 0.3;
        // With these numbers a = 1 - 2(0.016 + 0.024) = 0.92.
        const double a = 1.0 - 2.0 * (r * P + x * Q);
        // The plus sign picks the high-voltage solution: |V2|² = 0.9146, so |V2| = 0.956. The
        // minus sign would give the low one, about 0.07 p.u.
        const double v2sq = 0.5 * (a + std::sqrt(a * a - 4.0 * (r * r + x * x) * (P * P + Q * Q)));
        // w is V1·conj(V2), which equals |V2|² + z·conj(S). As V1 has angle 0, the angle of V2 is
        // minus that of w, here about -0.0607 rad.
        const cx w = v2sq + cx(r, x) * cx(P, -Q);
        cases.back().solution = {cx(1.0, 0.0), std::polar(std::sqrt(v2sq), -std::arg(w))};
    }
    const std::vector<LineSpec> five_lines = {{0, 1, 0.02, 0.06, 0.06}, {0, 2, 0.08, 0.24, 0.05},
                                              {1, 2, 0.06, 0.18, 0.04}, {1, 3, 0.06, 0.18, 0.04},
                                              {1, 4, 0.04, 0.12, 0.03}, {2, 3, 0.01, 0.03, 0.02},
                                              {3, 4, 0.08, 0.24, 0.05}};
    // These voltages serve both as the input from which the grid is made and as the expected
    // answer, so no solver has to supply the reference.
    const arma::cx_vec five_V = {std::polar(1.06, 0.0), std::polar(1.045, -0.035), std::polar(1.01, -0.08),
                                 std::polar(0.995, -0.09), std::polar(0.985, -0.11)};
    // Captures by value, since the lambda outlives the local lines and voltages. Other tests fetch
    // this case as ac_cases()[1], so its place in the list matters.
    cases.push_back({"five buses, manufactured",
                     [=] {
                         return compile_island(manufactured_grid(
                                                   five_V, {Kind::Slack, Kind::PV, Kind::PQ, Kind::PQ, Kind::PQ},
                                                   five_lines)
                                                   .grid);
                     },
                     five_V});
    cases.push_back({"case9", [] { return case9(); }, case9_solution()});
    cases.push_back({"case14", [] { return case14(); }, case14_solution()});
    return cases;
}

}  // namespace

// ---------------------------------------------------------------- AC methods

TEST(PfMethods, AcMethodsReachTheReferenceSolutionsAndAgreeWithNewtonRaphson) {
    // The voltages are compared to 1e-7, looser than this, because a mismatch below the tolerance
    // does not bound the voltage error by the same figure.
    const double tol = 1e-9;
    for (const NamedCase& c : ac_cases()) {
        const IslandData d(c.circuit());
        Logger nr_logger;
        // This run is the common yardstick. Newton-Raphson comes up again in the loop below with
        // its own iteration limit.
        const NumericPowerFlowResults nr = run_nr(d, options_with(tol, 25), nr_logger);
        ASSERT_TRUE(nr.converged) << c.name;
        for (AcMethod m : kAcMethods) {
            Logger logger;
            const NumericPowerFlowResults r = run(m, d, options_for(m, tol), logger);
            const std::string what = c.name + ", " + name_of(m);
            ASSERT_TRUE(r.converged) << what << ": error " << r.norm_f << " after " << r.iterations;
            EXPECT_LT(r.norm_f, tol) << what;
            EXPECT_GT(r.iterations, 0) << what;
            EXPECT_TRUE(logger.entries_snapshot().empty()) << what;
            EXPECT_LT(arma::abs(r.V - c.solution).max(), 1e-7) << what;
            EXPECT_LT(arma::abs(r.V - nr.V).max(), 1e-7) << what;
            // Bus powers (MVA) and branch flows agree with Newton-Raphson's.
            EXPECT_LT(arma::abs(r.Scalc - nr.Scalc).max(), 1e-5) << what;
            // In MVA, so 1e-5 corresponds to 1e-7 p.u. on the 100 MVA base.
            EXPECT_LT(arma::abs(r.Sf - nr.Sf).max(), 1e-5) << what;
            // Sf and St both count power entering the branch, so their sum is what the branch
            // consumes.
            EXPECT_LT(arma::abs(r.losses - (r.Sf + r.St)).max(), 1e-9) << what;
        }
    }
}

TEST(PfMethods, MeshedGridOfThreeHundredBuses) {
    using namespace mivo::pf_test;
    // The voltages in c.V define the grid and are then the reference, as in the five-bus case.
    const MeshedCase c = meshed_case(300, 7);
    const IslandData d(compile_island(manufactured_grid(c.V, c.kinds, c.lines).grid));
    for (AcMethod m : kAcMethods) {
        // Gauss-Seidel needs about 40,000 sweeps here.
        Logger logger;
        const NumericPowerFlowResults r = run(m, d, options_with(1e-9, m == AcMethod::GS ? 60000 : 100), logger);
        ASSERT_TRUE(r.converged) << name_of(m) << ": error " << r.norm_f;
        EXPECT_LT(arma::abs(r.V - c.V).max(), 1e-7) << name_of(m);
    }
}

TEST(PfMethods, ReactiveLimitsMatchTheReferenceWithTheGeneratorAtItsLimit) {
    // The generator of bus 7 may give at most 10 MVAr; it would give 17.6.
    const IslandData d(case14(10.0));
    PowerFlowOptions o = options_with(1e-9, 60);
    o.control_Q = true;
    // HELM is left out because run_helm does not pass control_Q on.
    for (AcMethod m : {AcMethod::FD, AcMethod::GS, AcMethod::NR}) {
        // Stays set in o, so Newton-Raphson, which comes next, gets the same limit. For a method
        // that needs few iterations it is merely a higher cap.
        if (m == AcMethod::GS) o.max_iter = 5000;
        Logger logger;
        const NumericPowerFlowResults r = run(m, d, o, logger);
        ASSERT_TRUE(r.converged) << name_of(m);
        EXPECT_LT(arma::abs(r.V - case14_limited_solution()).max(), 1e-7) << name_of(m);
        EXPECT_NEAR(r.Scalc[7].imag(), 10.0, 1e-6) << name_of(m);
        // Without the control the bus holds its set point.
        PowerFlowOptions free = o;
        // The same island serves both runs. That works because run_fd solves on its own copy of S,
        // so the limited run has not altered the injections of this one.
        free.control_Q = false;
        const NumericPowerFlowResults u = run(m, d, free, logger);
        EXPECT_LT(arma::abs(u.V - case14_solution()).max(), 1e-7) << name_of(m);
    }
    // The fast-decoupled method changes the caller's injections in place.
    arma::cx_vec S = d.S;
    Logger logger;
    // Called directly, since run_fd would keep the changed injections to itself. The arguments 60,
    // true and false are the iteration limit, the reactive control and the distributed slack.
    fast_decoupled_power_flow(d.nc, d.V0(), S, d.I, d.Y, 1e-9, d.adm.Ybus, d.adm.Yf, d.adm.Yt, d.adm.Yshunt_bus,
                              d.fd.B1, d.fd.B2, d.idx.pv, d.idx.pq, d.idx.pqv, d.idx.p, d.idx.vd, d.Qmin, d.Qmax,
                              d.nc.bus_data.installed_power, 60, true, false, logger);
    // Bus 7 has no load, so its injection is the generator's limit alone: 10 MVAr over 100 MVA.
    // Bus 1 stays within its limits and must keep its value bit for bit.
    EXPECT_NEAR(S[7].imag(), 0.1, 1e-15);
    EXPECT_EQ(S[1], d.S[1]);
}

TEST(PfMethods, DistributedSlackSpreadsTheSlackPowerByInstalledPower) {
    NumericalCircuit nc = case9();
    // The weights are per bus and count by their ratio: bus 1 takes a quarter and bus 2 three
    // quarters of what the slack would give. The slack has weight 0 and keeps nothing.
    nc.bus_data.installed_power = {0, 100, 300, 0, 0, 0, 0, 0, 0};
    const IslandData d(nc);
    PowerFlowOptions o = options_with(1e-9, 200);
    o.distributed_slack = true;
    // Fast-decoupled, on the caller's injections.
    arma::cx_vec S = d.S;
    Logger logger;
    const NumericPowerFlowResults r =
        fast_decoupled_power_flow(d.nc, d.V0(), S, d.I, d.Y, o.tolerance, d.adm.Ybus, d.adm.Yf, d.adm.Yt,
                                  d.adm.Yshunt_bus, d.fd.B1, d.fd.B2, d.idx.pv, d.idx.pq, d.idx.pqv, d.idx.p,
                                  d.idx.vd, d.Qmin, d.Qmax, d.nc.bus_data.installed_power, o.max_iter, false, true,
                                  logger);
    ASSERT_TRUE(r.converged);
    // Per unit. The solver has written the shifted power into S, so the difference from the
    // island's own vector is what each bus took over.
    const arma::vec added = arma::real(S - d.S);
    EXPECT_GT(added[1], 0.0);
    EXPECT_NEAR(added[2] / added[1], 3.0, 1e-9);
    // A bus with weight 0 receives exactly nothing, hence the comparison without a margin.
    EXPECT_EQ(added[4], 0.0);
    EXPECT_LT(std::abs(r.Scalc[0].real()), 1e-4);  // MVA: the slack gives (almost) nothing
    // Gauss-Seidel works on its own copy and reports the moved powers (on a
    // small grid: its slow sweeps and the slack moved at every iteration do
    // not settle on case9 within any reasonable count).
    NumericalCircuit small = build_circuit({{BusMode::Slack}, {BusMode::PV, 20.0, 5.0}, {BusMode::PV, 0.0, 0.0},
                                            {BusMode::PQ, 60.0, 20.0}},
                                           {{0, 1, 0.01, 0.05, 0.0}, {1, 3, 0.01, 0.05, 0.0},
                                            {2, 3, 0.01, 0.05, 0.0}, {0, 3, 0.01, 0.05, 0.0}},
                                           {{0, 0.0, 1.0}, {1, 10.0, 1.0}, {2, 10.0, 1.0}});
    // The units in service take part by their nominal power.
    small.generator_data.snom = {0.0, 100.0, 300.0};
    const IslandData e(small);
    o.max_iter = 5000;
    const NumericPowerFlowResults g = run_gs(e, o, logger);
    ASSERT_TRUE(g.converged) << g.norm_f;
    EXPECT_LT(std::abs(g.Scalc[0].real()), 1e-4);
    // Scalc is in MVA and S per unit. The loads are 80 MW and the units give 20, so 60 MW plus
    // losses are shared out, at least 15 MW to bus 1 and 45 MW to bus 2.
    const double g1 = g.Scalc[1].real() - e.S[1].real() * 100.0;
    const double g2 = g.Scalc[2].real() - e.S[2].real() * 100.0;
    EXPECT_GT(g1, 0.0);
    EXPECT_NEAR(g2 / g1, 3.0, 1e-6);
    arma::cx_vec S_small = e.S;
    // The same island by the other method. slack_participation supplies the weights from the
    // nominal power of the units, so both methods share out by the same ratio and have to meet at
    // the same voltages.
    const NumericPowerFlowResults f =
        fast_decoupled_power_flow(e.nc, e.V0(), S_small, e.I, e.Y, o.tolerance, e.adm.Ybus, e.adm.Yf, e.adm.Yt,
                                  e.adm.Yshunt_bus, e.fd.B1, e.fd.B2, e.idx.pv, e.idx.pq, e.idx.pqv, e.idx.p,
                                  e.idx.vd, e.Qmin, e.Qmax, slack_participation(e.nc), 100, false, true, logger);
    ASSERT_TRUE(f.converged);
    EXPECT_LT(arma::abs(g.V - f.V).max(), 1e-7);
}

// ---------------------------------------------------------------- fast-decoupled

TEST(FastDecoupled, EarlyReturnsAndLimits) {
    using namespace mivo::pf_test;
    // Bus 0 is the slack, bus 1 is PV and buses 2 to 4 are PQ. The row sets below depend on this.
    const NamedCase five = ac_cases()[1];
    const IslandData d(five.circuit());
    Logger logger;
    // A start point within tolerance: converged at once.
    const NumericPowerFlowResults at_solution = run_fd(d, options_with(1e-6, 20), logger, &five.solution);
    EXPECT_TRUE(at_solution.converged);
    EXPECT_EQ(at_solution.iterations, 0);
    EXPECT_LT(at_solution.norm_f, 1e-6);
    EXPECT_GT(std::abs(at_solution.Sf[0]), 1.0);  // flows of the start voltages
    // No iteration allowed (0 or negative): the start mismatch, not converged.
    for (int32_t max_iter : {0, -3}) {
        const NumericPowerFlowResults r = run_fd(d, options_with(1e-6, max_iter), logger);
        EXPECT_FALSE(r.converged);
        EXPECT_EQ(r.iterations, 0);
        // This method measures its mismatch divided by the voltage module, so the expected value
        // is divided too. ac_mismatch does not divide and would not fit here.
        const arma::vec Vm = arma::abs(d.V0());
        const arma::cx_vec mis =
            (compute_power(d.adm.Ybus, d.V0()) - compute_specified_power(d.S, d.I, d.Y, Vm)) / Vm;
        const arma::uvec A = {1, 2, 3, 4};
        // Bus 1 is missing because a PV bus has no reactive equation: its reactive power is
        // whatever holds the module.
        const arma::uvec Q = {2, 3, 4};
        const double expected = std::max(arma::abs(arma::real(mis.elem(A))).max(),
                                         arma::abs(arma::imag(mis.elem(Q))).max());
        EXPECT_NEAR(r.norm_f, expected, 1e-12);
        // With no iteration done, the start voltage must come back untouched.
        EXPECT_EQ(r.V[2], d.V0()[2]);
    }
    EXPECT_TRUE(logger.entries_snapshot().empty());
}

TEST(FastDecoupled, IslandsWithoutUnknownsOrWithoutReactiveEquations) {
    // Two slack buses: nothing to solve, flows from the start voltages.
    NumericalCircuit two_slacks = build_circuit({{BusMode::Slack}, {BusMode::Slack}}, {{0, 1, 0.0, 0.1, 0.0}},
                                                {{0, 0.0, 1.0}, {1, 0.0, 1.0}});
    // The angle difference makes a flow of sin(0.1)/0.1 = 0.998 p.u., so returning zeros instead
    // of the flows of the start voltages would fail.
    two_slacks.bus_data.Vbus[1] = std::polar(1.0, -0.1);
    const IslandData s(two_slacks);
    Logger logger;
    const NumericPowerFlowResults r = run_fd(s, options_with(1e-6, 10), logger);
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.norm_f, 0.0);
    // The sending bus is at 1∠0, so its power is just the conjugate of this current.
    const cx I = (cx(1.0, 0.0) - std::polar(1.0, -0.1)) / cx(0.0, 0.1);
    EXPECT_LT(std::abs(r.Sf[0] - 100.0 * std::conj(I)), 1e-9);

    // Slack and PV only: the active-power equations alone.
    const IslandData pv(build_circuit({{BusMode::Slack}, {BusMode::PV, 30.0, 0.0}}, {{0, 1, 0.01, 0.1, 0.0}},
                                      {{0, 0.0, 1.0}, {1, 0.0, 1.02}}));
    const NumericPowerFlowResults q = run_fd(pv, options_with(1e-10, 30), logger);
    ASSERT_TRUE(q.converged);
    // With no module unknowns the iteration moves the angle alone, which is why the margin is mere
    // rounding.
    EXPECT_NEAR(std::abs(q.V[1]), 1.02, 1e-15);
    EXPECT_NEAR(q.Scalc[1].real(), -30.0, 1e-6);
    Logger nr_logger;
    EXPECT_LT(arma::abs(q.V - run_nr(pv, options_with(1e-10, 30), nr_logger).V).max(), 1e-9);
}

TEST(FastDecoupled, AnUnsquareModuleSystemIsAFailedFactorisation) {
    // A P bus without a PQV bus: B'' has one more column than rows.
    NumericalCircuit nc = case9();
    // case9 has six PQ buses. As a P bus, bus 4 loses its reactive equation but its module stays
    // unknown, which leaves five equations for six modules.
    nc.bus_data.bus_types[4] = BusMode::P;
    const IslandData d(nc);
    Logger logger;
    const NumericPowerFlowResults r = run_fd(d, options_with(1e-6, 20), logger);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.iterations, 0);
    // No mismatch was evaluated, so a fixed huge value stands in for it. It cannot pass for a
    // converged error.
    EXPECT_EQ(r.norm_f, 1e20);
    // Without a solution the bus powers are the specified injections, converted to MVA.
    EXPECT_LT(arma::abs(r.Scalc - d.S * 100.0).max(), 1e-12);
    // EXPECT_LT is strict, so a bound of 1e-300 demands a difference of exactly zero and still
    // lets zero pass. The same trick is used further down.
    EXPECT_LT(arma::abs(r.V - d.V0()).max(), 0.0 + 1e-300);
    EXPECT_EQ(arma::abs(r.Sf).max(), 0.0);
    EXPECT_TRUE(arma::all(r.tap_module == 1.0));
    EXPECT_EQ(messages(logger), std::vector<std::string>{method_messages::kFdFactorization});
}

// ---------------------------------------------------------------- DC power flow

namespace {

// The system is cut down to the non-slack buses. The second submatrix couples them to the slack
// buses, whose known angles move to the right-hand side.
NumericPowerFlowResults run_dc(const IslandData& d, int32_t verbose = 0) {
    const arma::uvec& ns = d.idx.no_slack;
    const arma::uvec& vd = d.idx.vd;
    return dc_power_flow(d.nc, d.adm.Ybus, sp_submatrix(d.lin.Bbus, ns, ns), sp_submatrix(d.lin.Bbus, ns, vd),
                         d.lin.Bf, d.S, d.I, d.Y, d.V0(), d.nc.active_branch_data.tap_angle, vd, ns, d.idx.pq,
                         d.idx.pv, verbose);
}

// Slack 0; loads of 50 and 100 MW at buses 1 and 2; lines 0-1 (x 0.1), 1-2
// (x 0.2) and a phase shifter 0-2 (x 0.2, 0.05 rad).
NumericalCircuit three_bus_dc(int branch_1_active = 1) {
    NumericalCircuit nc = build_circuit({{BusMode::Slack}, {BusMode::PQ, 50.0, 10.0}, {BusMode::PQ, 100.0, 20.0}},
                                        {{0, 1, 0.0, 0.1, 0.0, 0.0, 0.0, 100.0},
                                         {1, 2, 0.0, 0.2, 0.0, 0.0, 0.0, 100.0, branch_1_active},
                                         {0, 2, 0.0, 0.2, 0.0, 0.0, 0.0, 80.0}},
                                        {{0, 0.0, 1.0}});
    // Written directly in radians. The shift column of the branch table would take degrees, about
    // 2.865 for the same angle.
    nc.active_branch_data.tap_angle[2] = 0.05;
    return nc;
}

// The AC mismatch of V against the plain injections S, by a dense product.
double ac_mismatch(const IslandData& d, const arma::cx_vec& V, const arma::uvec& p_rows, const arma::uvec& q_rows) {
    // Uses the constant-power part S alone, so it fits islands without current or admittance
    // loads. The result is in per unit and is the largest single error, with active and reactive
    // rows chosen apart because PV buses have no reactive one.
    const arma::cx_vec Sc = V % arma::conj(arma::cx_mat(d.adm.Ybus) * V);
    const arma::cx_vec m = Sc - d.S;
    double e = 0.0;
    for (arma::uword b : p_rows) e = std::max(e, std::abs(m[b].real()));
    for (arma::uword b : q_rows) e = std::max(e, std::abs(m[b].imag()));
    return e;
}

}  // namespace

TEST(DcPowerFlow, HandSolvedThreeBusCaseWithAPhaseShifter) {
    // B = [[15, −5], [−5, 10]], P = [−0.5, −1.0 − 5·0.05]: θ1 = −0.09, θ2 = −0.17;
    // flows 10·0.09 = 0.9, 5·0.08 = 0.4 and 5·(0.17 − 0.05) = 0.6.
    // Without branch 1: θ1 = −0.05, θ2 = −1.25 / 5 = −0.25; flows 0.5, 0, 1.0.
    struct Case {
        int branch_1_active;
        double theta1, theta2;
        arma::vec Pf;
    };
    // The second case takes branch 1 out through its active flag. Bus 2 then hangs on the phase
    // shifter alone and draws its full 100 MW through it.
    for (const Case& c : {Case{1, -0.09, -0.17, {0.9, 0.4, 0.6}}, Case{0, -0.05, -0.25, {0.5, 0.0, 1.0}}}) {
        const IslandData d(three_bus_dc(c.branch_1_active));
        const NumericPowerFlowResults r = run_dc(d);
        EXPECT_TRUE(r.converged);
        EXPECT_EQ(r.iterations, 1);
        const arma::cx_vec V = {cx(1.0, 0.0), std::polar(1.0, c.theta1), std::polar(1.0, c.theta2)};
        EXPECT_LT(arma::abs(r.V - V).max(), 1e-12);
        const arma::vec rates = {100.0, 100.0, 80.0};
        // The from buses of the three branches are 0, 1 and 0. The currents below are conj(P/V) at
        // that end.
        const arma::cx_vec V_from = {V[0], V[1], V[0]};
        for (arma::uword k = 0; k < 3; ++k) {
            EXPECT_NEAR(r.Sf[k].real(), 100.0 * c.Pf[k], 1e-9) << k;
            // The DC model carries neither reactive power nor losses, so the far end mirrors the
            // near end exactly.
            EXPECT_EQ(r.Sf[k].imag(), 0.0);
            EXPECT_EQ(r.St[k], -r.Sf[k]);
            EXPECT_LT(std::abs(r.If[k] - std::conj(c.Pf[k] / V_from[k])), 1e-12) << k;
            EXPECT_EQ(r.It[k], -r.If[k]);
            // A fraction of the rating, not a percentage: 60 MW on the 80 MVA branch is 0.75. With
            // branch 1 out it is 100/80 = 1.25, so overloads are not cut off.
            EXPECT_NEAR(r.loading[k].real(), 100.0 * c.Pf[k] / rates[k], 1e-9);
        }
        // norm_f: the residual of the DC balance solved, not the AC mismatch
        // that the DC angles leave (which is far above the tolerance here).
        EXPECT_LT(r.norm_f, 1e-12);
        EXPECT_GT(ac_mismatch(d, V, {1, 2}, {1, 2}), 1e-3);
        // The bus powers of the DC model: the flows leaving each bus, and the
        // specified reactive injections.
        const arma::cx_vec Sbus = {cx(100.0 * (c.Pf[0] + c.Pf[2]), 0.0), cx(-50.0, -10.0), cx(-100.0, -20.0)};
        // The slack gives 100·(0.9 + 0.6) = 150 MW, the sum of the two loads. In the second case
        // 0.5 + 1.0 leads to the same.
        EXPECT_LT(arma::abs(r.Scalc - Sbus).max(), 1e-9);
        // What the linear method does not compute.
        EXPECT_TRUE(arma::all(r.tap_module == 1.0));
        EXPECT_EQ(arma::abs(r.losses).max(), 0.0);
    }
}

TEST(DcPowerFlow, Case9MatchesThePublishedDcSolution) {
    const IslandData d(case9());
    const NumericPowerFlowResults r = run_dc(d);
    ASSERT_TRUE(r.converged);
    // atan2 gives radians, while the published angles are in degrees.
    const arma::vec Va = arma::atan2(arma::imag(r.V), arma::real(r.V)) * 180.0 / M_PI;
    EXPECT_LT(arma::abs(Va - case9_dc_angles()).max(), 1e-9);
    EXPECT_LT(arma::abs(arma::real(r.Sf) - case9_dc_flows()).max(), 1e-7);
    // The DC method moves angles only, so the modules stay at their start value of 1.
    EXPECT_LT(arma::abs(arma::abs(r.V) - 1.0).max(), 1e-15);
}

TEST(DcPowerFlow, NothingToSolveOrASingularSystem) {
    // Two slack buses: nothing to solve; the start angles give the flow.
    NumericalCircuit two = build_circuit({{BusMode::Slack}, {BusMode::Slack, 10.0}}, {{0, 1, 0.0, 0.1, 0.0}},
                                         {{0, 0.0, 1.0}});
    two.bus_data.Vbus[1] = std::polar(1.0, -0.01);
    const IslandData p(two);
    const NumericPowerFlowResults r = run_dc(p);
    // Without unknowns the DC method reports not converged, with norm_f at 0. The fast-decoupled
    // and linear AC tests expect converged for such an island, so callers cannot treat the methods
    // alike here.
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.norm_f, 0.0);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_LT(arma::abs(r.V - p.V0()).max(), 1e-300);
    // 0.01 rad over a reactance of 0.1 gives 0.1 p.u., or 10 MW.
    EXPECT_NEAR(r.Sf[0].real(), 10.0, 1e-9);
    // The flow arriving at bus 1, not its specified load, sets this power.
    EXPECT_NEAR(r.Scalc[1].real(), -10.0, 1e-9);
    // Bus 2 has no branch: the reduced matrix is singular.
    const IslandData s(build_circuit({{BusMode::Slack}, {BusMode::PQ, 10.0, 2.0}, {BusMode::PQ, 5.0, 1.0}},
                                     {{0, 1, 0.0, 0.1, 0.0}}, {{0, 0.0, 1.0}}));
    // The row and column of bus 2 hold nothing but zeros. The start voltages come back and no
    // flows are computed.
    const NumericPowerFlowResults q = run_dc(s);
    EXPECT_FALSE(q.converged);
    EXPECT_EQ(q.iterations, 1);
    EXPECT_LT(arma::abs(q.V - s.V0()).max(), 1e-300);
    // The DC balance at the start angles: no flow, so each bus's own
    // injection, the larger 10 MW = 0.1 p.u. at bus 1.
    EXPECT_NEAR(q.norm_f, 0.1, 1e-12);
    EXPECT_EQ(arma::abs(q.Sf).max(), 0.0);
}

TEST(DcPowerFlow, VerbosePrintsTheReducedSystem) {
    const IslandData d(three_bus_dc());
    testing::internal::CaptureStdout();
    run_dc(d, 1);
    // Level 1 prints nothing; the matrices appear from level 2 on.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    run_dc(d, 2);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with start position 0 can match only at the very beginning, so this checks that the
    // output opens with the matrix.
    EXPECT_EQ(out.rfind("Bpqpv:\n", 0), 0u);
    EXPECT_NE(out.find("Pinj:\n"), std::string::npos);
    // The injection of bus 2 with the phase shifter's share: -1.0 - 5·0.05.
    EXPECT_NE(out.find("-1.2500"), std::string::npos);
}

// ---------------------------------------------------------------- Gauss-Seidel

TEST(GaussSeidel, EarlyReturnsAndPvModules) {
    const NamedCase five = ac_cases()[1];
    const IslandData d(five.circuit());
    Logger logger;
    for (int32_t max_iter : {0, -1}) {
        const NumericPowerFlowResults r = run_gs(d, options_with(1e-6, max_iter), logger);
        EXPECT_FALSE(r.converged);
        EXPECT_EQ(r.iterations, 0);
        // The norm here is the plain power mismatch, not divided by the voltage. Row 1 is left out
        // of the reactive set because it is the PV bus.
        EXPECT_NEAR(r.norm_f, ac_mismatch(d, d.V0(), {1, 2, 3, 4}, {2, 3, 4}), 1e-12);
    }
    // From the solution itself: converged without a sweep.
    IslandData at = d;
    // Changes the start point of a finished island. The matrices stay valid, as they do not depend
    // on the voltages.
    at.nc.bus_data.Vbus = five.solution;
    const NumericPowerFlowResults s = run_gs(at, options_with(1e-6, 50), logger);
    EXPECT_TRUE(s.converged);
    EXPECT_EQ(s.iterations, 0);
    // A PV bus ends every sweep on its start module.
    const NumericPowerFlowResults r = run_gs(d, options_with(1e-3, 7), logger);
    // Whether the run has converged is left open: the module has to hold after any number of
    // sweeps.
    EXPECT_EQ(r.iterations, 7);
    EXPECT_NEAR(std::abs(r.V[1]), 1.045, 1e-15);
    EXPECT_TRUE(logger.entries_snapshot().empty());
    // A P bus (a remote regulator) has no sweep: the island is not solved
    // rather than reported solved at its start voltage.
    const IslandData p(build_circuit({{BusMode::Slack}, {BusMode::P, 10.0}}, {{0, 1, 0.0, 0.1, 0.0}},
                                     {{0, 0.0, 1.0}}));
    const NumericPowerFlowResults n = run_gs(p, options_with(1e-6, 50), logger);
    EXPECT_FALSE(n.converged);
    EXPECT_EQ(n.iterations, 0);
    EXPECT_EQ(n.norm_f, 1e20);
    // The logger has served all runs above, so a list of exactly one message shows that this run
    // alone wrote to it.
    EXPECT_EQ(messages(logger), std::vector<std::string>{method_messages::kGsRemoteControl});
}

TEST(GaussSeidel, NonFiniteMismatchIsLoggedOnlyWhenVerbose) {
    // Bus 2 has a load and no branch: its diagonal is 0 and its voltage blows up.
    const IslandData d(build_circuit({{BusMode::Slack}, {BusMode::PQ, 10.0, 2.0}, {BusMode::PQ, 5.0, 1.0}},
                                     {{0, 1, 0.0, 0.1, 0.0}}, {{0, 0.0, 1.0}}));
    // The runs differ in verbosity alone. Level 0 must stay silent, level 2 must report.
    for (int32_t verbose : {0, 2}) {
        PowerFlowOptions o = options_with(1e-6, 3);
        o.verbose = verbose;
        Logger logger;
        const NumericPowerFlowResults r = run_gs(d, o, logger);
        EXPECT_FALSE(r.converged);
        // A voltage that is not finite does not end the iteration early. All three sweeps run,
        // which is why three messages are expected below.
        EXPECT_EQ(r.iterations, 3);
        EXPECT_FALSE(std::isfinite(std::abs(r.V[2])));
        const std::vector<std::string> expected =
            verbose > 1 ? std::vector<std::string>(3, method_messages::kGsNotFinite) : std::vector<std::string>{};
        EXPECT_EQ(messages(logger), expected);
    }
}

// ---------------------------------------------------------------- linear AC

namespace {

// The solver takes verbose before tolerance, the reverse of this helper. Both are numbers that
// convert into each other, so a swap would compile unnoticed.
NumericPowerFlowResults run_lac(const IslandData& d, double tolerance = 1e-6, int32_t verbose = 0) {
    return linear_ac_pf(d.nc, d.adm.Ybus, d.adm.Yf, d.adm.Yt, d.series.Yseries, d.adm.Yshunt_bus, d.S, d.I, d.Y,
                        d.V0(), d.idx.vd, d.idx.pq, d.idx.pv, d.idx.pqv, d.idx.p, verbose, tolerance);
}

}  // namespace

TEST(LinearAc, TwoBusCaseSolvesTheLinearisedBalance) {
    // y = 1/(0.01 + j0.1) = 0.990099 − j9.90099: the system [[9.90099,
    // 0.990099], [−0.990099, 9.90099]]·[θ, ΔV] = [−0.5, −0.2] gives θ = −0.048
    // and ΔV = −0.025. The start module of the PQ bus plays no part.
    NumericalCircuit nc = build_circuit({{BusMode::Slack}, {BusMode::PQ, 50.0, 20.0}}, {{0, 1, 0.01, 0.1, 0.0}},
                                        {{0, 0.0, 1.0}});
    // A start voltage far from the answer. If it entered the system, the result would miss
    // 0.975∠-0.048, where 0.975 is 1 - 0.025.
    nc.bus_data.Vbus[1] = std::polar(1.07, 0.3);
    const IslandData d(nc);
    const NumericPowerFlowResults r = run_lac(d);
    const arma::cx_vec V = {cx(1.0, 0.0), std::polar(0.975, -0.048)};
    EXPECT_LT(arma::abs(r.V - V).max(), 1e-12);
    EXPECT_EQ(r.iterations, 1);
    const double mismatch = ac_mismatch(d, V, {1}, {1});
    EXPECT_NEAR(r.norm_f, mismatch, 1e-12);
    // The linearisation leaves a mismatch: converged only when it is within
    // the tolerance.
    EXPECT_GT(mismatch, 1e-3);
    EXPECT_FALSE(r.converged);
    // The mismatch is about 0.016 p.u.: too much for the default tolerance of 1e-6, but within
    // 0.1. The voltages are the same in both runs, only the verdict changes.
    EXPECT_TRUE(run_lac(d, 0.1).converged);
    // Flows, losses and the slack power of the linear voltages.
    const cx I = (V[0] - V[1]) / cx(0.01, 0.1);
    EXPECT_LT(std::abs(r.Sf[0] - 100.0 * V[0] * std::conj(I)), 1e-9);
    // The slack bus has a single branch, so its power equals the flow into that branch.
    EXPECT_LT(std::abs(r.Scalc[0] - 100.0 * V[0] * std::conj(I)), 1e-9);
    EXPECT_TRUE(arma::all(r.tap_module == 1.0));
}

TEST(LinearAc, SlackAndPvBusesKeepTheirStartValues) {
    NumericalCircuit nc = build_circuit({{BusMode::Slack}, {BusMode::PV, 0.0, 0.0}, {BusMode::PQ, 40.0, 10.0}},
                                        {{0, 1, 0.01, 0.1, 0.02}, {1, 2, 0.01, 0.1, 0.02}, {0, 2, 0.02, 0.2, 0.0}},
                                        {{0, 0.0, 1.0}, {1, 30.0, 1.01}});
    const IslandData d(nc);
    const NumericPowerFlowResults r = run_lac(d);
    // Compared exactly, because the start value is to be passed through. The PV module below gets
    // a rounding margin, as that voltage is rebuilt from module and angle.
    EXPECT_EQ(r.V[0], d.V0()[0]);
    EXPECT_NEAR(std::abs(r.V[1]), 1.01, 1e-15);
    // Close to the exact solution on this lightly loaded grid.
    Logger logger;
    const NumericPowerFlowResults nr = run_nr(d, options_with(1e-10, 20), logger);
    // Newton-Raphson solves the full equations, so this bounds the linearisation error, not a
    // numerical one.
    EXPECT_LT(arma::abs(r.V - nr.V).max(), 0.01);
    // A slack bus away from 1∠0 keeps its start value exactly.
    NumericalCircuit shifted = nc;
    shifted.bus_data.Vbus[0] = std::polar(1.02, 0.1);
    const NumericPowerFlowResults s = run_lac(IslandData(shifted));
    EXPECT_EQ(s.V[0], shifted.bus_data.Vbus[0]);
}

TEST(LinearAc, NothingToSolveOrASingularSystem) {
    // Two slack buses: the start voltages, solved.
    const IslandData s(build_circuit({{BusMode::Slack}, {BusMode::Slack}}, {{0, 1, 0.0, 0.1, 0.0}},
                                     {{0, 0.0, 1.0}, {1, 0.0, 1.01}}));
    const NumericPowerFlowResults r = run_lac(s);
    // Nothing is left to solve, so the start voltages count as the solution and norm_f is 0.
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.norm_f, 0.0);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_LT(arma::abs(r.Scalc - 100.0 * compute_power(s.adm.Ybus, s.V0())).max(), 1e-12);
    // Bus 2 has no branch: singular system, start voltages and no flows.
    const IslandData d(build_circuit({{BusMode::Slack}, {BusMode::PQ, 10.0, 2.0}, {BusMode::PQ, 5.0, 1.0}},
                                     {{0, 1, 0.0, 0.1, 0.0}}, {{0, 0.0, 1.0}}));
    const NumericPowerFlowResults q = run_lac(d);
    EXPECT_FALSE(q.converged);
    EXPECT_EQ(q.iterations, 1);
    EXPECT_LT(arma::abs(q.V - d.V0()).max(), 1e-300);
    // Unlike the DC method, this one reports the full AC mismatch of the start voltages, with
    // active and reactive rows of both PQ buses.
    EXPECT_NEAR(q.norm_f, ac_mismatch(d, d.V0(), {1, 2}, {1, 2}), 1e-12);
    // The branch flows are zero after a failed solve, whereas the bus powers checked next are
    // still computed from the start voltages.
    EXPECT_EQ(arma::abs(q.Sf).max(), 0.0);
    EXPECT_LT(arma::abs(q.Scalc - 100.0 * compute_power(d.adm.Ybus, d.V0())).max(), 1e-12);
}

TEST(LinearAc, VerbosePrintsTheBlocksInOrder) {
    const IslandData d(case9());
    testing::internal::CaptureStdout();
    run_lac(d, 1e-6, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    run_lac(d, 1e-6, 2);
    const std::string out = testing::internal::GetCapturedStdout();
    size_t at = 0;
    // Each search starts just after the previous match, so a header that is printed but out of
    // order fails as well.
    for (const char* header : {"A11:\n", "A12:\n", "A21:\n", "A22:\n", "Asys:\n", "rhs:\n"}) {
        const size_t found = out.find(header, at);
        ASSERT_NE(found, std::string::npos) << header;
        at = found + 1;
    }
}

TEST(LinearAc, BlockPackingAndSubmatrices) {
    // The blocks are 2×2, 2×1, 1×2 and 1×1, so each border differs in size and a swapped B and C
    // would not fit. The result is 3×3.
    const arma::sp_mat A(arma::mat{{1, 0}, {0, 2}});
    const arma::sp_mat B(arma::mat(arma::vec{0.0, 3.0}));
    const arma::sp_mat C(arma::mat{{4, 0}});
    const arma::sp_mat D(arma::mat(1, 1, arma::fill::zeros));
    const arma::mat packed(pack_4_by_4(A, B, C, D));
    EXPECT_TRUE(arma::approx_equal(packed, arma::mat{{1, 0, 0}, {0, 2, 3}, {4, 0, 0}}, "absdiff", 0.0));
    // The zeros in the blocks must not be stored as entries: 1, 2, 3 and 4 remain.
    EXPECT_EQ(pack_4_by_4(A, B, C, D).n_nonzero, 4u);
    struct Bad {
        arma::sp_mat a, b, c, d;
        std::string text;
    };
    // Blocks are exchanged for ones of the wrong shape. The first case breaks the column check of
    // B and D as well, so its expected text also fixes that the rows of A and B are checked first.
    for (const Bad& bad : {Bad{A, C, C, D, "A.n_rows == B.n_rows"}, Bad{A, B, C, B, "C.n_rows == D.n_rows"},
                           Bad{A, B, D, D, "A.n_cols == C.n_cols"}, Bad{A, B, C, C, "B.n_cols == D.n_cols"}}) {
        try {
            pack_4_by_4(bad.a, bad.b, bad.c, bad.d);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << bad.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), bad.text);
        }
    }
    const arma::sp_cx_mat M(
        arma::cx_mat(arma::mat{{1, 2, 0}, {0, 4, 5}, {6, 0, 8}}, arma::mat(3, 3, arma::fill::zeros)));
    // The row list is deliberately unsorted: the result follows the order asked for, so row 2 with
    // 6 and 8 comes before row 0 with 1 and 0.
    const arma::cx_mat sub(sp_cx_submatrix(M, {2, 0}, {0, 2}));
    EXPECT_TRUE(arma::approx_equal(arma::real(sub), arma::mat{{6, 8}, {1, 0}}, "absdiff", 0.0));
    // The matrix has rows 0 to 2, so 3 is the first index outside it.
    EXPECT_THROW(sp_cx_submatrix(M, {3}, {0}), std::out_of_range);
}
