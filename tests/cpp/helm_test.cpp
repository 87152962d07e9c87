#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/power_flow/numerical_methods/helm.h"
#include "engine/simulations/power_flow/numerical_methods/helm_series.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "pf_method_cases.h"
#include "pf_test_grids.h"

using namespace mivo;
using namespace mivo::pf_cases;
using cx = std::complex<double>;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Positions of the members of set within no_slack.
arma::uvec positions(const arma::uvec& set, const arma::uvec& no_slack) {
    arma::uvec out(set.n_elem);
    for (arma::uword k = 0; k < set.n_elem; ++k) out[k] = arma::as_scalar(arma::find(no_slack == set[k], 1));
    return out;
}

HelmResults expand(const IslandData& d, const arma::cx_vec& V0, double initial_error, uint64_t n_orders,
                   double tolerance = 1e-9) {
    const SimulationIndices& x = d.idx;
    return helm_expansion(d.adm.Ybus, d.series.Yseries, V0, d.nc.bus_data.Vbus, d.S, tolerance, initial_error,
                          d.series.Yshunt, x.pq, x.pv, x.pqv, x.p, x.vd, x.no_slack, positions(x.pq, x.no_slack),
                          positions(x.pv, x.no_slack), positions(x.pqv, x.no_slack), positions(x.p, x.no_slack),
                          n_orders);
}

double error_of(const IslandData& d, const arma::cx_vec& V) {
    return helm_error(d.adm.Ybus, V, d.S, d.idx.no_slack, d.idx.pq, d.idx.pv, d.idx.pqv, d.nc.bus_data.Vbus);
}

}  // namespace

// ---------------------------------------------------------------- error measure and helpers

TEST(Helm, ErrorMeasure) {
    // Slack 0, PQV bus 1 (module target 1.02), PQ bus 2; dense reference.
    const arma::cx_mat Y = {{cx(2, -20), cx(-1, 10), cx(-1, 10)},
                            {cx(-1, 10), cx(2, -20), cx(-1, 10)},
                            {cx(-1, 10), cx(-1, 10), cx(2, -20)}};
    const arma::sp_cx_mat Ybus(Y);
    const arma::cx_vec Vbus = {cx(1, 0), cx(1.02, 0), cx(1, 0)};
    const arma::uvec no_slack = {1, 2}, pq = {2}, pqv = {1}, none;
    const arma::cx_vec V = {cx(1, 0), std::polar(0.99, -0.02), std::polar(0.98, -0.03)};
    const arma::cx_vec Sc = V % arma::conj(Y * V);
    // Powers that leave known mismatches: P1 0.01, Q1 −0.02, P2 0.03, Q2 0.004.
    const arma::cx_vec S = Sc - arma::cx_vec{cx(0, 0), cx(0.01, -0.02), cx(0.03, 0.004)};
    // The module deviation of the PQV bus, 0.03, is the largest.
    EXPECT_NEAR(helm_error(Ybus, V, S, no_slack, pq, none, pqv, Vbus), 0.03, 1e-12);
    // Without the PQV bus only the mismatches count (Q of bus 1 no more).
    EXPECT_NEAR(helm_error(Ybus, V, S, no_slack, arma::uvec{2}, none, none, Vbus), 0.03, 1e-12);
    const arma::cx_vec S2 = Sc - arma::cx_vec{cx(0, 0), cx(0.01, -0.02), cx(0.001, 0.004)};
    EXPECT_NEAR(helm_error(Ybus, V, S2, no_slack, pq, none, none, Vbus), 0.01, 1e-12);
    EXPECT_NEAR(helm_error(Ybus, V, S2, no_slack, pq, none, pqv, Vbus), 0.03, 1e-12);
    // A PV bus holds its module too (its reactive power is free): bus 1 as PV
    // misses its 1.02 by 0.03.
    EXPECT_NEAR(helm_error(Ybus, V, S2, no_slack, pq, arma::uvec{1}, none, Vbus), 0.03, 1e-12);
    const arma::cx_vec held = {cx(1, 0), std::polar(1.02, -0.02), std::polar(0.98, -0.03)};
    const arma::cx_vec S3 = held % arma::conj(Y * held) - arma::cx_vec{cx(0, 0), cx(0.001, 0.5), cx(0.002, 0.004)};
    EXPECT_NEAR(helm_error(Ybus, held, S3, no_slack, pq, arma::uvec{1}, none, Vbus), 0.004, 1e-12);
    // Invalid voltages have an infinite error.
    for (const cx bad : {cx(kNaN, 0), cx(0, kInf), cx(1e6, 0), cx(0, -1e6)}) {
        arma::cx_vec W = V;
        W[2] = bad;
        EXPECT_EQ(helm_error(Ybus, W, S, no_slack, pq, none, pqv, Vbus), kInf);
    }
    arma::cx_vec big = V;
    big[2] = cx(999999.0, 0.0);
    EXPECT_LT(helm_error(Ybus, big, S, no_slack, pq, none, pqv, Vbus), kInf);
}

TEST(Helm, SmallHelpers) {
    const arma::cx_vec v = {cx(1e-10, 0), cx(0.99e-10, 0), cx(0, 0), cx(2, 1)};
    const arma::cx_vec r = replace_tiny_with_one(v, {0, 1, 3});
    EXPECT_EQ(r[0], cx(1e-10, 0));  // exactly 1e-10 stays
    EXPECT_EQ(r[1], cx(1, 0));
    EXPECT_EQ(r[2], cx(0, 0));  // not listed
    EXPECT_EQ(r[3], cx(2, 1));
    EXPECT_THROW(replace_tiny_with_one(v, {4}), std::out_of_range);

    const arma::sp_cx_mat M(arma::cx_mat({{cx(1, 1), cx(0, 0)}, {cx(2, 0), cx(3, -1)}, {cx(0, 0), cx(0, 0)}}));
    const arma::cx_vec sums = sp_row_sums(M);
    EXPECT_EQ(sums[0], cx(1, 1));
    EXPECT_EQ(sums[1], cx(5, -1));
    EXPECT_EQ(sums[2], cx(0, 0));

    EXPECT_TRUE(arma::all(gather_elems(arma::uvec{7, 8, 9}, {2, 0}) == arma::uvec({9, 7})));
    EXPECT_TRUE(arma::all(gather_elems(arma::vec{0.5, 1.5}, {1, 1}) == arma::vec({1.5, 1.5})));
    EXPECT_THROW(gather_elems(arma::vec{0.5}, {1}), std::out_of_range);

    const arma::sp_mat D = sparse_diagonal(arma::vec{1.0, 0.0, -2.0});
    EXPECT_EQ(D.n_nonzero, 2u);
    EXPECT_EQ(D(2, 2), -2.0);

    // Convolutions of a three-order series at one position.
    const arma::cx_mat U(arma::cx_vec{cx(1, 0), cx(0.1, 0.2), cx(0, 0.3)});
    const arma::cx_mat X(arma::cx_vec{cx(1, 0), cx(-0.1, 0.2), cx(0.5, 0)});
    const arma::cx_mat Q(arma::cx_vec{cx(0.7, 0), cx(0.4, 0), cx(0, 0)});
    EXPECT_LT(std::abs(helm_conv_uu(U, 2, {0})[0] - cx(0.05, 0)), 1e-15);
    EXPECT_EQ(helm_conv_uu(U, 1, {0})[0], cx(0, 0));
    EXPECT_LT(std::abs(helm_conv_ux(U, X, 2)[0] - (std::conj(U(1, 0)) * X(1, 0) + std::conj(U(2, 0)) * X(0, 0))),
              1e-15);
    EXPECT_LT(std::abs(helm_conv_xq(X, Q, 2, {0})[0] - X(1, 0) * Q(0, 0)), 1e-15);
    EXPECT_EQ(helm_conv_xq(X, Q, 1, {0})[0], cx(0, 0));
    EXPECT_LT(std::abs(helm_inverse_partial(U, X, 2)[0] + std::conj(U(1, 0)) * X(1, 0)), 1e-15);
    EXPECT_EQ(helm_inverse_partial(U, X, 1)[0], cx(0, 0));
}

TEST(Helm, PadeApproximantOfARationalFunction) {
    // f(s) = 1 / ((1 − s/2)(1 + s/4)) is its own [2/2] approximant; a column
    // of zeros has a singular denominator system and gives 0.
    arma::cx_mat a(5, 2, arma::fill::zeros);
    for (arma::uword k = 0; k < 5; ++k)
        for (arma::uword i = 0; i <= k; ++i)
            a(k, 0) += std::pow(0.5, static_cast<double>(i)) * std::pow(-0.25, static_cast<double>(k - i));
    arma::cx_vec out;
    EXPECT_FALSE(pade_approximation(4, a, out, 1.0));
    ASSERT_EQ(out.n_elem, 2u);
    EXPECT_LT(std::abs(out[0] - 1.0 / (0.5 * 1.25)), 1e-12);
    EXPECT_EQ(out[1], cx(0, 0));
    EXPECT_TRUE(pade_approximation(4, a.col(0), out, 0.5));
    EXPECT_LT(std::abs(out[0] - 1.0 / (0.75 * 1.125)), 1e-12);
    // The pole of the approximant is at s = 2.
    EXPECT_FALSE(pade_approximation(4, a.col(0), out, 2.0));
}

// ---------------------------------------------------------------- order bookkeeping

TEST(Helm, OrderTrackerFollowsTheDecisionTable) {
    struct Order {
        bool accepted;
        double error;
        bool keep, stop;
    };
    struct Case {
        const char* name;
        double initial;
        uint64_t n_orders;
        std::vector<Order> orders;
        uint64_t best_order;
        double best_error;
        bool converged, improved;
    };
    const double tol = 1e-6;
    const std::vector<Case> cases = {
        // Gain reference ≈ 0.25 at order 2; order 3 gains 0.67; order 4 gets
        // worse: stagnation. The best over all orders (order 3) is kept.
        {"stagnation keeps the best order",
         5.0,
         6,
         {{true, 4.0, true, false}, {true, 3.0, true, false}, {true, 1.0, true, false}, {true, 2.0, false, true}},
         3,
         1.0,
         false,
         true},
        {"convergence", 5.0, 6, {{true, 0.5, true, false}, {true, 1e-7, true, true}}, 2, 1e-7, true, true},
        {"order limit", 5.0, 2, {{true, 4.0, true, false}, {true, 3.0, true, true}}, 2, 3.0, false, true},
        // No candidate at order 2: no reference gain, the next ratio is
        // undefined, and any later gain counts as stagnation.
        {"no candidate at order 2",
         5.0,
         6,
         {{true, 4.0, true, false}, {false, kInf, false, false}, {true, 3.5, true, false}, {true, 3.0, true, true}},
         4,
         3.0,
         false,
         true},
        // Stagnating while still worse than the start: go on to the limit.
        {"stagnation above the start",
         1.0,
         4,
         {{true, 2.0, false, false},
          {true, 1.5, false, false},
          {true, 1.4, false, false},
          {true, 1.35, false, true}},
         0,
         1.0,
         false,
         false},
    };
    for (const Case& c : cases) {
        HelmOrderTracker t(tol, c.initial, c.n_orders);
        for (size_t k = 0; k < c.orders.size(); ++k) {
            EXPECT_EQ(t.order(), k + 1) << c.name;
            const HelmOrderStep s = t.record(c.orders[k].accepted, c.orders[k].error);
            EXPECT_EQ(s.keep, c.orders[k].keep) << c.name << " order " << k + 1;
            EXPECT_EQ(s.stop, c.orders[k].stop) << c.name << " order " << k + 1;
        }
        EXPECT_EQ(t.best_order, c.best_order) << c.name;
        EXPECT_EQ(t.best_error, c.best_error) << c.name;
        EXPECT_EQ(t.converged, c.converged) << c.name;
        EXPECT_EQ(t.improved, c.improved) << c.name;
    }
}

// ---------------------------------------------------------------- one expansion

TEST(Helm, ExpansionFromAFlatStart) {
    const IslandData d(case9());
    const double e0 = error_of(d, d.V0());
    const HelmResults r = expand(d, d.V0(), e0, 6);
    EXPECT_TRUE(r.improved);
    EXPECT_GE(r.order, 1u);
    EXPECT_LT(r.error, e0);
    EXPECT_NEAR(r.error, error_of(d, r.V), 1e-15);
    ASSERT_EQ(r.U.n_rows, 7u);
    ASSERT_EQ(r.U.n_cols, 8u);
    EXPECT_GT(std::abs(r.U(1, 3)), 0.0);
    // The PV modules keep their targets order by order: Re(U0·conj(U1)) = 0.
    EXPECT_NEAR((r.U(0, 0) * std::conj(r.U(1, 0))).real(), 0.0, 1e-12);
    // Slack entries of the result are the specified voltages.
    EXPECT_EQ(r.V[0], d.nc.bus_data.Vbus[0]);
}

TEST(Helm, ExpansionEdgeCases) {
    const IslandData d(case9());
    arma::cx_vec V0 = d.V0();
    V0[4] = cx(0.0, 0.0);  // enters the series as 1
    const double e0 = error_of(d, V0);
    for (uint64_t n_orders : {0, 6}) {
        // No order asked for, or a start within tolerance: the start itself.
        const double initial = n_orders == 0 ? e0 : 1e-12;
        const HelmResults r = expand(d, V0, initial, n_orders);
        EXPECT_LT(arma::abs(r.V - V0).max(), 1e-300);
        EXPECT_EQ(r.order, 0u);
        EXPECT_EQ(r.error, initial);
        EXPECT_FALSE(r.improved);
        EXPECT_EQ(r.converged, n_orders != 0);
        EXPECT_EQ(r.U(0, 3), cx(1.0, 0.0));  // bus 4 at position 3
        EXPECT_LT(std::abs(r.X(0, 0) - 1.0 / std::conj(V0[1])), 1e-15);
        if (r.U.n_rows > 1) {
            EXPECT_EQ(arma::abs(r.U.rows(1, r.U.n_rows - 1)).max(), 0.0);
        }
    }
    // A PQV bus without a P bus: the system is not square.
    NumericalCircuit nc = case9();
    nc.bus_data.bus_types[4] = BusMode::PQV;
    const IslandData q(nc);
    const HelmResults r = expand(q, q.V0(), 1e-12, 6);
    EXPECT_FALSE(r.converged);
    EXPECT_FALSE(r.improved);
    EXPECT_LT(arma::abs(r.V - q.V0()).max(), 1e-300);
    // Bus sets and positions of different lengths.
    const SimulationIndices& x = d.idx;
    EXPECT_THROW(helm_expansion(d.adm.Ybus, d.series.Yseries, V0, d.nc.bus_data.Vbus, d.S, 1e-9, e0,
                                d.series.Yshunt, x.pq, x.pv, x.pqv, x.p, x.vd, x.no_slack, arma::uvec{0}, arma::uvec(),
                                arma::uvec(), arma::uvec(), 3),
                 std::logic_error);
}

TEST(Helm, SystemMatrixShapeFollowsTheBusSets) {
    // Positions: 0 pv, 1 pqv, 2 p, 3 pq.
    const arma::sp_cx_mat Y(arma::cx_mat(4, 4, arma::fill::eye) * cx(1.0, -10.0));
    const arma::cx_vec y(4, arma::fill::zeros);
    const arma::cx_vec U0 = {cx(1, 0), cx(1, 0.1), cx(0.9, 0), cx(1, 0)};
    const arma::cx_vec s = {cx(0.5, 0.1), cx(0.2, 0), cx(0, 0), cx(-0.3, -0.1)};
    const arma::sp_mat M = helm_system_matrix(Y, y, U0, s, {0}, {1}, {2});
    EXPECT_EQ(M.n_rows, 2u * 4 + 1 + 1);
    EXPECT_EQ(M.n_cols, 2u * 4 + 1 + 1);
    // Q column of the P bus (position 2): −Im and Re of 1/conj(U0).
    EXPECT_NEAR(M(2, 9), -(1.0 / std::conj(U0[2])).imag(), 1e-15);
    EXPECT_NEAR(M(4 + 2, 9), (1.0 / std::conj(U0[2])).real(), 1e-15);
    // Module row of the PQV bus (position 1): 2·Re U0 and 2·Im U0.
    EXPECT_NEAR(M(9, 1), 2.0, 1e-15);
    EXPECT_NEAR(M(9, 4 + 1), 0.2, 1e-15);
    // Real-part rows at a PQ position: G + Re D and −B + Im D, with D the
    // conjugate power (given) over conj(U0)².
    EXPECT_NEAR(M(3, 3), 1.0 - 0.3, 1e-15);
    EXPECT_NEAR(M(3, 4 + 3), 10.0 - 0.1, 1e-14);
    EXPECT_NEAR(M(4 + 3, 3), -10.0 - 0.1, 1e-14);
    EXPECT_NEAR(M(4 + 3, 4 + 3), 1.0 + 0.3, 1e-15);
    EXPECT_EQ(helm_system_matrix(Y, y, U0, s, {0}, {}, {2}).n_rows, 2u * 4 + 1);
}

// ---------------------------------------------------------------- the power flow

TEST(Helm, PowerFlowWithPqvAndPBusesAgreesWithNewtonRaphson) {
    // Bus 2 holds its active power with a free reactive power (P), bus 3 its
    // power and its module (PQV); the solution is manufactured.
    using namespace mivo::pf_test;
    const std::vector<LineSpec> lines = {{0, 1, 0.02, 0.06, 0.06}, {0, 2, 0.08, 0.24, 0.05},
                                         {1, 2, 0.06, 0.18, 0.04}, {1, 3, 0.06, 0.18, 0.04},
                                         {1, 4, 0.04, 0.12, 0.03}, {2, 3, 0.01, 0.03, 0.02},
                                         {3, 4, 0.08, 0.24, 0.05}};
    const arma::cx_vec V = {std::polar(1.06, 0.0), std::polar(1.045, -0.035), std::polar(1.01, -0.08),
                            std::polar(0.995, -0.09), std::polar(0.985, -0.11)};
    const arma::cx_vec S = V % arma::conj(dense_ybus(5, lines) * V) * 100.0;
    std::vector<CaseBranch> branches;
    for (const LineSpec& l : lines) branches.push_back({int64_t(l.f), int64_t(l.t), l.r, l.x, l.b});
    NumericalCircuit nc = build_circuit({{BusMode::Slack},
                                         {BusMode::PV},
                                         {BusMode::P},
                                         {BusMode::PQV, -S[3].real(), -S[3].imag()},
                                         {BusMode::PQ, -S[4].real(), -S[4].imag()}},
                                        branches, {{0, 0.0, 1.06}, {1, S[1].real(), 1.045}, {2, S[2].real(), 1.0}});
    nc.bus_data.Vbus[3] = cx(0.995, 0.0);
    const IslandData d(nc);
    Logger logger;
    const NumericPowerFlowResults nr = run_nr(d, options_with(1e-10, 30), logger);
    ASSERT_TRUE(nr.converged);
    EXPECT_LT(arma::abs(nr.V - V).max(), 1e-8);
    // With the slack at angle θ the solution is the manufactured one turned
    // by θ, from the germ and from the flat start turned with the slack.
    for (const double theta : {0.0, 0.5, -2.0}) {
        nc.bus_data.Vbus[0] = std::polar(1.06, theta);
        const IslandData turned(nc);
        arma::cx_vec start = turned.V0() * std::polar(1.0, theta);
        start[0] = turned.V0()[0];
        for (bool germ : {true, false}) {
            const NumericPowerFlowResults r = run_helm(turned, options_with(1e-10, 40), germ, &start);
            ASSERT_TRUE(r.converged) << germ << " " << theta << " error " << r.norm_f;
            EXPECT_LT(arma::abs(r.V - V * std::polar(1.0, theta)).max(), 1e-8) << germ << " " << theta;
            // The P bus's reactive power comes from the solution.
            EXPECT_NEAR(r.Scalc[2].imag(), S[2].imag(), 1e-6);
        }
    }
}

TEST(Helm, PowerFlowEdgeCases) {
    // One bus: nothing to solve.
    const IslandData one(build_circuit({{BusMode::Slack, 10.0, 2.0}}, {}, {{0, 0.0, 1.0}}));
    const NumericPowerFlowResults r1 = run_helm(one, options_with(1e-9, 25), true);
    EXPECT_TRUE(r1.converged);
    EXPECT_EQ(r1.iterations, 0);
    EXPECT_EQ(r1.norm_f, 0.0);
    EXPECT_EQ(r1.method, SolverType::HELM);
    EXPECT_LT(std::abs(r1.Scalc[0] - 100.0 * one.S[0]), 1e-12);

    const IslandData d(case9());
    // From the solution itself: no expansion.
    const arma::cx_vec solution = case9_solution();
    const NumericPowerFlowResults r2 = run_helm(d, options_with(1e-6, 25), false, &solution);
    EXPECT_TRUE(r2.converged);
    EXPECT_EQ(r2.iterations, 0);
    EXPECT_EQ(r2.method, SolverType::HELM);
    // With the germ the start voltage only gives the length.
    const arma::cx_vec junk(9, arma::fill::value(cx(5.0, -3.0)));
    const NumericPowerFlowResults g1 = run_helm(d, options_with(1e-9, 25), true, &junk);
    const NumericPowerFlowResults g2 = run_helm(d, options_with(1e-9, 25), true);
    EXPECT_TRUE(g1.converged);
    EXPECT_LT(arma::abs(g1.V - g2.V).max(), 1e-15);
    // Too few orders for any expansion: the start voltage, no exception.
    for (int64_t max_iter : {0, -2}) {
        const NumericPowerFlowResults r = run_helm(d, options_with(1e-9, static_cast<int32_t>(max_iter)), false);
        EXPECT_FALSE(r.converged);
        EXPECT_EQ(r.iterations, 0);
        EXPECT_LT(arma::abs(r.V - d.V0()).max(), 1e-15);
        EXPECT_NEAR(r.norm_f, error_of(d, d.V0()), 1e-15);
    }
    const NumericPowerFlowResults r3 = run_helm(d, options_with(1e-9, 1), false);
    EXPECT_LE(r3.iterations, 1);
    EXPECT_LE(r3.norm_f, error_of(d, d.V0()));
}

TEST(Helm, FallbackExpansionSumsTheSeries) {
    using namespace mivo::pf_test;
    const std::vector<LineSpec> lines = {{0, 1, 0.02, 0.06, 0.06}, {0, 2, 0.08, 0.24, 0.05},
                                         {1, 2, 0.06, 0.18, 0.04}, {1, 3, 0.06, 0.18, 0.04},
                                         {1, 4, 0.04, 0.12, 0.03}, {2, 3, 0.01, 0.03, 0.02},
                                         {3, 4, 0.08, 0.24, 0.05}};
    const arma::cx_vec V = {std::polar(1.06, 0.0), std::polar(1.045, -0.035), std::polar(1.01, -0.08),
                            std::polar(0.995, -0.09), std::polar(0.985, -0.11)};
    const IslandData d(compile_island(
        manufactured_grid(V, {Kind::Slack, Kind::PV, Kind::PQ, Kind::PQ, Kind::PQ}, lines).grid));
    const arma::uvec& ns = d.idx.no_slack;
    const HelmFallbackResults f = helm_fallback_expansion(d.series.Yseries, d.series.Yshunt, d.V0(), d.S, d.idx.vd,
                                                          ns, positions(d.idx.pq, ns), positions(d.idx.pv, ns), 40);
    EXPECT_EQ(f.iterations, 39u);
    EXPECT_LT(arma::abs(f.V - V).max(), 1e-8);
    EXPECT_EQ(f.V[0], d.V0()[0]);
    EXPECT_THROW(helm_fallback_expansion(d.series.Yseries, d.series.Yshunt, d.V0(), d.S, d.idx.vd, ns,
                                         positions(d.idx.pq, ns), positions(d.idx.pv, ns), 1),
                 std::invalid_argument);
}
