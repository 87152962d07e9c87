/*
 * Checks the power flow formulations at three levels: the default behaviour of the base template,
 * the free helpers for three-phase loads and ratios, and the basic Newton formulation. The last
 * group compiles a five-bus grid into an island, builds a formulation from it and drives it
 * through update(), which sets the state that get_J() is then evaluated at. Expected values come
 * from hand-derived layouts, a dense admittance matrix and finite differences, so they do not
 * depend on the code under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/power_flow/formulations/pf_basic_formulation.h"
#include "engine/simulations/power_flow/formulations/pf_formulation_template.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "pf_test_grids.h"
#include "test_support.h"

using namespace mivo;
using namespace mivo::pf_test;
using mivo::testing_support::seconds_of;
using mivo::testing_support::system_clock_ns;

namespace {

// Slack 0, PV 1 and 2, PQ 3 and 4, meshed.
const std::vector<LineSpec> kFiveBusLines = {{0, 1, 0.02, 0.06, 0.06}, {0, 2, 0.08, 0.24, 0.05},
                                             {1, 2, 0.06, 0.18, 0.04}, {1, 3, 0.06, 0.18, 0.04},
                                             {1, 4, 0.04, 0.12, 0.03}, {2, 3, 0.01, 0.03, 0.02},
                                             {3, 4, 0.08, 0.24, 0.05}};

// Scheduled generation is 40 + 20 against a load of 60 + 40, so the slack covers the remaining 40
// plus losses. The default limits are too wide to bind; a caller passes pv_qmin to make the
// reactive limit of bus 1 matter.
TestGrid five_bus_grid(double pv_qmin = -9999.0) {
    TestGrid g(5);
    for (const LineSpec& s : kFiveBusLines) g.line(s);
    g.slack(0);
    g.generator(0, 0.0, 1.06);
    g.generator(1, 40.0, 1.02, pv_qmin, 9999.0);
    g.generator(2, 20.0, 1.01);
    g.load(3, 40.0, 5.0);
    g.load(4, 60.0, 10.0);
    return g;
}

}  // namespace

TEST(PfFormulationTemplate, BaseBehaviour) {
    const arma::cx_vec V0 = {std::complex<double>(1.0, 0.0), std::polar(0.98, -0.1)};
    PfFormulationTemplate f(V0, PowerFlowOptions());
    EXPECT_NEAR(f.Vm[1], 0.98, 1e-15);
    EXPECT_NEAR(f.Va[1], -0.1, 1e-15);
    EXPECT_EQ(f.Scalc.n_elem, 2u);
    EXPECT_TRUE(f.fx.is_empty());
    EXPECT_EQ(f.controls_start_tolerance, 0.01);
    EXPECT_EQ(f.size(), 0u);
    EXPECT_TRUE(f.get_x().is_empty());
    // The base class has no equations to evaluate, and the huge error keeps it from passing for a
    // solved state.
    EXPECT_EQ(f.check_error(arma::vec{1.0, 2.0}).error, 1e20);
    EXPECT_EQ(f.check_error(arma::vec{1.0, 2.0}).x.n_elem, 2u);
    const NumericPowerFlowResults r = f.get_solution(5);
    EXPECT_TRUE(r.V.is_empty());
    EXPECT_EQ(r.method, SolverType::NoSolver);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(f.get_J().n_rows, 0u);

    testing::internal::CaptureStdout();
    f.print_x(arma::vec(), "title");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "title\n");
    // Names that do not match are an orderly failure.
    EXPECT_THROW(f.print_x(arma::vec{1.0}, "x"), std::logic_error);
    EXPECT_THROW(f.print_fx(arma::vec{1.0}, "f"), std::logic_error);
    EXPECT_THROW(f.print_J(arma::sp_mat(1, 1), "J"), std::logic_error);

    const int64_t before = system_clock_ns();
    f.tic();
    EXPECT_GE(f.toc(), 0.0);
    const int64_t after = system_clock_ns();
    // tic and toc both run between the two outer clock readings, so the measured time cannot
    // exceed their difference.
    EXPECT_LE(f.elapsed, seconds_of(after - before));
}

TEST(PfFormulationTemplate, ThreePhaseHelpers) {
    using cx = std::complex<double>;
    // Node 0 plays a neutral without voltage; nodes 1 to 3 are unit phasors at 0, -120 and +120
    // degrees, in radians.
    const arma::cx_vec V = {cx(0.0, 0.0), cx(1.0, 0.0), std::polar(1.0, -2.0943951023931953),
                            std::polar(1.0, 2.0943951023931953)};
    EXPECT_FALSE(phase_voltage_nonzero(V, 0));
    EXPECT_TRUE(phase_voltage_nonzero(V, 1));
    // An index past the four nodes gives false rather than an out-of-range access.
    EXPECT_FALSE(phase_voltage_nonzero(V, 9));
    // With no voltage there is no angle to follow, so the result is zero instead of a division by
    // zero.
    EXPECT_EQ(constant_current_injection(cx(0.0, 0.0), cx(1.0, 1.0)), cx(0.0, 0.0));
    // Only the direction of the voltage counts: 2j reduces to j, and (1+j)·j = -1+j.
    const cx ci = constant_current_injection(cx(0.0, 2.0), cx(1.0, 1.0));
    EXPECT_NEAR(std::abs(ci - cx(1.0, 1.0) * cx(0.0, 1.0)), 0.0, 1e-15);

    arma::cx_vec target(4, arma::fill::zeros);
    add_delta_load_current(target, V, 1, 2, cx(0.3, 0.1));
    // The power over the phase-to-phase voltage gives the current. Its conjugate is subtracted at
    // the first node and added at the second, so the two injections cancel in sum.
    const cx I = cx(0.3, 0.1) / (V[1] - V[2]);
    EXPECT_NEAR(std::abs(target[1] + std::conj(I)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(target[2] - std::conj(I)), 0.0, 1e-15);
    const arma::cx_vec before = target;
    add_delta_load_current(target, V, 0, 1, cx(0.3, 0.1));  // neutral without voltage
    add_delta_load_current(target, V, 1, 7, cx(0.3, 0.1));  // node outside
    add_delta_load_current(target, V, 1, 1, cx(0.3, 0.1));  // no voltage across
    add_delta_load_current(target, V, 1, 2, cx(0.0, 0.0));
    // Tolerance 0 demands that none of the four calls above changed a single entry.
    EXPECT_TRUE(arma::approx_equal(target, before, "absdiff", 0.0));

    arma::cx_vec Id(4, arma::fill::zeros);
    add_delta_current_load(Id, V, 2, 3, cx(0.2, 0.0));
    const cx d = V[2] - V[3];
    // The current has the fixed magnitude 0.2/√3, about 0.115, and takes its angle from the
    // voltage between the two nodes.
    const cx Ic = (0.2 / 1.7320508075688772) * d / std::abs(d);
    EXPECT_NEAR(std::abs(Id[2] + Ic), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(Id[3] - Ic), 0.0, 1e-15);

    arma::vec out;
    // The ratios are |3+4j|/|1| = 5 and |1|/|2j| = 0.5. The output starts empty, so the function
    // has to size it.
    parallel_abs_ratio(out, arma::cx_vec{cx(3.0, 4.0), cx(1.0, 0.0)}, arma::cx_vec{cx(1.0, 0.0), cx(0.0, 2.0)});
    EXPECT_TRUE(arma::approx_equal(out, arma::vec{5.0, 0.5}, "absdiff", 1e-15));
    EXPECT_THROW(parallel_abs_ratio(out, arma::cx_vec(2), arma::cx_vec(3)), std::logic_error);
}

TEST(PfBasicFormulation, LayoutNamesAndShapes) {
    const NumericalCircuit island = compile_island(five_bus_grid().grid);
    PfBasicFormulation f = make_formulation(island, PowerFlowOptions());
    // The slack bus has no unknowns. Four angles for buses 1 to 4 and two magnitudes for PQ buses
    // 3 and 4 make six.
    EXPECT_TRUE(arma::all(f.idx_dVa == arma::uvec({1, 2, 3, 4})));
    EXPECT_TRUE(arma::all(f.idx_dVm == arma::uvec({3, 4})));
    EXPECT_TRUE(arma::all(f.idx_dQ == arma::uvec({3, 4})));
    EXPECT_EQ(f.size(), 6u);
    // The suffix is the bus index, not the position in the vector, and angles come before
    // magnitudes.
    const std::vector<std::string> x_names = {"dVa_1", "dVa_2", "dVa_3", "dVa_4", "dVm_3", "dVm_4"};
    const std::vector<std::string> f_names = {"dP_1", "dP_2", "dP_3", "dP_4", "dQ_3", "dQ_4"};
    EXPECT_EQ(f.get_x_names(), x_names);
    EXPECT_EQ(f.get_fx_names(), f_names);
    const arma::vec x = f.get_x();
    EXPECT_NEAR(x[0], 0.0, 1e-15);
    EXPECT_NEAR(x[4], 1.0, 1e-15);
    // Five entries cannot fill six unknowns, so a short vector must be refused.
    EXPECT_THROW(f.set_x(arma::vec(5, arma::fill::zeros)), std::out_of_range);
    EXPECT_THROW(f.check_error(arma::vec(5, arma::fill::zeros)), std::out_of_range);
    EXPECT_NO_THROW(f.set_x(arma::vec(7, arma::fill::ones)));  // extra entries ignored

    // A PQV bus without a P bus: one more equation than unknowns.
    NumericalCircuit pqv = island;
    // Bus 3 keeps its P and Q equations but its magnitude is now given, so the Jacobian loses a
    // column and no row. The change is made on a copy because island is used again below.
    pqv.bus_data.bus_types[3] = BusMode::PQV;
    PfBasicFormulation g = make_formulation(pqv, PowerFlowOptions());
    g.update(g.get_x(), 0.0);
    const arma::sp_mat J = g.get_J();
    EXPECT_EQ(J.n_cols, g.size());
    EXPECT_EQ(J.n_rows, J.n_cols + 1);

    // Four start voltages do not fit an island of five buses.
    EXPECT_THROW(PfBasicFormulation(arma::cx_vec(4), island.get_power_injections_pu(),
                                    island.get_current_injections_pu(), island.get_admittance_injections_pu(),
                                    arma::vec(5), arma::vec(5), island, PowerFlowOptions()),
                 std::invalid_argument);
}

TEST(PfBasicFormulation, MismatchAndJacobianAgreeWithFiniteDifferences) {
    const NumericalCircuit island = compile_island(five_bus_grid().grid);
    PfBasicFormulation f = make_formulation(island, PowerFlowOptions());
    arma::vec x = f.get_x();
    // Moves away from the start point so that the derivatives are tested at a general state. The
    // first four entries shift angles, the last two the magnitudes of buses 3 and 4.
    x += arma::vec{-0.02, -0.03, -0.05, -0.06, -0.01, -0.02};
    const PfUpdateResult u = f.update(x, 0.0);
    EXPECT_EQ(u.error, infinity_norm(u.fx));
    EXPECT_EQ(f.check_error(x).error, u.error);  // same state, nothing kept

    // The mismatch is computed minus specified power, by an independent
    // dense evaluation.
    const arma::cx_mat Y = dense_ybus(5, kFiveBusLines);
    // Power at each bus is V times the conjugate of the current Y·V, taken element by element.
    const arma::cx_vec Scalc = f.V % arma::conj(Y * f.V);
    const arma::cx_vec Sspec = f.S0;  // no current or admittance parts
    // Entry 0 is dP_1 and entry 5 is dQ_4, following the order of the names.
    EXPECT_NEAR(u.fx[0], Scalc[1].real() - Sspec[1].real(), 1e-12);
    EXPECT_NEAR(u.fx[5], Scalc[4].imag() - Sspec[4].imag(), 1e-12);

    const arma::mat J(f.get_J());
    const double h = 1e-7;
    for (arma::uword c = 0; c < x.n_elem; ++c) {
        arma::vec xp = x;
        xp[c] += h;
        // A fresh formulation per column leaves f and its Jacobian at the unperturbed state.
        PfBasicFormulation g = make_formulation(island, PowerFlowOptions());
        const arma::vec fp = g.update(xp, 0.0).fx;
        // A forward difference is off by an amount proportional to h = 1e-7, so the 1e-5 limit
        // leaves room for curvature and rounding.
        const arma::vec col = (fp - u.fx) / h;
        EXPECT_LT(arma::abs(col - J.col(c)).max(), 1e-5) << "column " << c;
    }
}

TEST(PfBasicFormulation, ControlsActOnlyBelowTheStartTolerance) {
    // The PV generator of bus 1 may absorb at most 5 MVAr.
    PowerFlowOptions options;
    options.control_Q = true;
    const NumericalCircuit island = compile_island(five_bus_grid(-5.0).grid);
    PfBasicFormulation f = make_formulation(island, options);
    const arma::vec x0 = f.get_x();

    // Reference 0: no control, whatever the error.
    PfUpdateResult u = f.update(x0, 0.0);
    EXPECT_EQ(u.x.n_elem, 6u);

    // Drive the formulation to its uncontrolled solution with plain Newton
    // steps, then a controlled update switches bus 1 to PQ.
    arma::vec x = x0;
    // update() must precede get_J() so that the mismatch and the Jacobian belong to the same
    // point. The step solves J·dx = -fx.
    for (int i = 0; i < 8; ++i) {
        u = f.update(x, 0.0);
        arma::vec dx = arma::solve(arma::mat(f.get_J()), -u.fx);
        x = u.x + dx;
    }
    // The loop ends with a step that has not been evaluated yet.
    u = f.update(x, 0.0);
    ASSERT_LT(u.error, 1e-8);
    // Bus 1 has no load, so its computed reactive power is what the generator delivers.
    ASSERT_LT(f.Scalc[1].imag(), -0.05);  // beyond the limit
    // The error, below 1e-8, is now under the reference of 0.01, which lets the limit control act.
    u = f.update(x, f.controls_start_tolerance);
    // As a PQ bus, bus 1 adds its magnitude as an unknown and its Q balance as an equation: 6 + 1
    // = 7.
    EXPECT_EQ(u.x.n_elem, 7u);
    EXPECT_EQ(u.fx.n_elem, 7u);
    EXPECT_TRUE(arma::all(f.indices.pq == arma::uvec({1, 3, 4})));
    EXPECT_TRUE(arma::all(f.idx_dVm == arma::uvec({1, 3, 4})));
    // The specified Q is pinned at the limit, -5 MVAr or -0.05 per unit.
    EXPECT_NEAR(f.S0[1].imag(), -0.05, 1e-15);
    EXPECT_GT(u.error, 1e-3);  // the new equation at bus 1 is not met yet
    // Positions 0 to 3 hold the angles, so the new magnitude of bus 1 comes first among the
    // magnitudes.
    EXPECT_EQ(f.get_x_names()[4], "dVm_1");
    EXPECT_FALSE(u.converged);
}

TEST(PfBasicFormulation, ConvergedIsStrictAndVerbosePrintsYbus) {
    const NumericalCircuit island = compile_island(five_bus_grid().grid);
    PowerFlowOptions options;
    PfBasicFormulation f = make_formulation(island, options);
    const PfUpdateResult u = f.update(f.get_x(), 0.0);
    // An error equal to the tolerance must not count as converged; nextafter below then picks the
    // smallest double above it, for which the same state does.
    f.options.tolerance = u.error;
    EXPECT_FALSE(f.update(f.get_x(), 0.0).converged);
    f.options.tolerance = std::nextafter(u.error, 1.0);
    EXPECT_TRUE(f.update(f.get_x(), 0.0).converged);

    testing::internal::CaptureStdout();
    f.get_J();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    f.options.verbose = 2;
    testing::internal::CaptureStdout();
    f.get_J();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Ybus:\n\n", 0), 0u);
    // The title alone is 7 characters, so a longer output shows that matrix content follows it.
    EXPECT_GT(out.size(), 20u);

    // Printing the mismatch with its names.
    testing::internal::CaptureStdout();
    f.print_fx(arma::vec{1, 2, 3, 4, 5, 6}, "F");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("F\ndP_1\t1.000000\n", 0), 0u);
    EXPECT_NE(printed.find("dQ_4\t6.000000\n"), std::string::npos);
    testing::internal::CaptureStdout();
    // A matrix with no stored entries still prints as full rows of zeros. The header starts with a
    // tab to skip the column of row names.
    f.print_J(arma::sp_mat(6, 6), "J");
    const std::string pj = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pj.rfind("J\n\tdVa_1\t", 0), 0u);
    EXPECT_NE(pj.find("dQ_4\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\t\n"), std::string::npos);
}
