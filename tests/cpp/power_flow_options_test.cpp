/*
 * Checks the values that carry a power flow from its settings to its stored results. The options
 * tests fix the defaults, the positional constructor and the tolerance check. The report and
 * numeric-result tests fill small objects by hand, with no solver involved, and follow them
 * through timing, moves, copies and the merge of islands into one circuit. The last test writes
 * such a single-step result into one row of the time-series results and reads the summaries back.
 * Steps inside a test build on one another, so the order of merges and stores matters to the later
 * expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/simulations/power_flow/convergence_report.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "engine/simulations/power_flow/power_flow_options.h"
#include "engine/simulations/power_flow/power_flow_results.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::seconds_of;
using mivo::testing_support::system_clock_ns;
using cx = std::complex<double>;

// A bare PowerFlowOptions() is also what the time-series tests pass, so a changed default alters
// those runs too.
TEST(PowerFlowOptions, DefaultsNameAndIdentity) {
    const PowerFlowOptions o;
    EXPECT_EQ(o.solver_type, SolverType::NR);
    EXPECT_TRUE(o.retry_with_other_methods);
    EXPECT_EQ(o.tolerance, 1e-6);
    EXPECT_EQ(o.controls_start_tolerance, 0.01);
    EXPECT_EQ(o.max_iter, 25);
    EXPECT_FALSE(o.limit_i_vsc);
    EXPECT_FALSE(o.control_Q);
    EXPECT_EQ(o.verbose, 0);
    EXPECT_FALSE(o.initialize_with_existing_solution);
    EXPECT_TRUE(o.control_taps_modules);
    EXPECT_TRUE(o.control_taps_phase);
    EXPECT_TRUE(o.control_remote_voltage);
    EXPECT_TRUE(o.orthogonalize_controls);
    EXPECT_TRUE(o.apply_temperature_correction);
    EXPECT_EQ(o.branch_impedance_tolerance_mode, BranchImpedanceMode::Specified);
    EXPECT_FALSE(o.distributed_slack);
    EXPECT_FALSE(o.ignore_single_node_islands);
    EXPECT_EQ(o.trust_radius, 1.0);
    EXPECT_EQ(o.backtracking_parameter, 0.05);
    EXPECT_FALSE(o.use_stored_guess);
    EXPECT_FALSE(o.initialize_angles);
    EXPECT_FALSE(o.use_autodiff_jacobian);
    EXPECT_FALSE(o.generate_report);

    EXPECT_EQ(o.name, "PowerFlowOptions");
    EXPECT_EQ(o.device_type, DeviceType::SimulationOptionsDevice);
    // A constructed object gets its own 32-character idtag, so two default options differ in it
    // although their settings agree. The copy constructor carries the tag along instead of drawing
    // a new one.
    EXPECT_EQ(o.idtag.size(), 32u);
    EXPECT_NE(o.idtag, PowerFlowOptions().idtag);
    const PowerFlowOptions copy(o);
    EXPECT_EQ(copy.idtag, o.idtag);
}

// Nearly all parameters are bools or doubles, so two swapped ones would still compile. Every value
// passed differs from its default, so an argument that never reaches its field shows up.
TEST(PowerFlowOptions, ConstructorArgumentOrderAndAlias) {
    // Integer, enumeration and flag values first, then the floats.
    PowerFlowOptions o(SolverType::LM, false, 2, true, 7, true, false, false, false, false, false,
                       BranchImpedanceMode::Upper, true, true, true, true, true, true, true, 1e-8, 0.5, 0.1, 0.02);
    EXPECT_EQ(o.solver_type, SolverType::LM);
    EXPECT_FALSE(o.retry_with_other_methods);
    EXPECT_EQ(o.verbose, 2);
    EXPECT_TRUE(o.initialize_with_existing_solution);
    EXPECT_EQ(o.max_iter, 7);
    EXPECT_TRUE(o.control_Q);
    EXPECT_FALSE(o.control_taps_modules);
    EXPECT_FALSE(o.control_taps_phase);
    EXPECT_FALSE(o.control_remote_voltage);
    EXPECT_FALSE(o.orthogonalize_controls);
    EXPECT_FALSE(o.apply_temperature_correction);
    EXPECT_EQ(o.branch_impedance_tolerance_mode, BranchImpedanceMode::Upper);
    EXPECT_TRUE(o.distributed_slack);
    EXPECT_TRUE(o.ignore_single_node_islands);
    EXPECT_TRUE(o.use_stored_guess);
    EXPECT_TRUE(o.initialize_angles);
    EXPECT_TRUE(o.generate_report);
    EXPECT_TRUE(o.limit_i_vsc);
    EXPECT_TRUE(o.use_autodiff_jacobian);
    // The four trailing floats are all different, so a swap among them fails here: 1e-8, 0.5, 0.1
    // and 0.02 must land in this order.
    EXPECT_EQ(o.tolerance, 1e-8);
    EXPECT_EQ(o.trust_radius, 0.5);
    EXPECT_EQ(o.backtracking_parameter, 0.1);
    EXPECT_EQ(o.controls_start_tolerance, 0.02);

    // The accessors work on the public field itself and not on a second copy: the setter is read
    // back through the field, and a write to the field through the getter.
    o.set_control_q(false);
    EXPECT_FALSE(o.control_Q);
    o.control_Q = true;
    EXPECT_TRUE(o.get_control_q());
}

TEST(PowerFlowOptions, ToleranceMustBeAFiniteNumberAboveZero) {
    const double inf = std::numeric_limits<double>::infinity();
    // NaN makes every ordered comparison false, so a check written only as "not above zero is bad"
    // must be phrased to catch it, and infinity passes any test against zero. Both need the
    // finiteness part of the rule.
    for (double bad : {0.0, -0.0, -1.0, inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        try {
            // The tolerance is the twentieth argument, so the nineteen before it are spelled out
            // with their default values, which leaves the bad tolerance as the only thing to
            // refuse.
            PowerFlowOptions(SolverType::NR, true, 0, false, 25, false, true, true, true, true, true,
                             BranchImpedanceMode::Specified, false, false, false, false, false, false, false, bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "tolerance must be a finite number above 0");
        }
        // The setter applies the same rule as the constructor, and a refused value leaves the
        // earlier tolerance of 1e-6 in place.
        PowerFlowOptions o;
        EXPECT_THROW(o.set_tolerance(bad), std::invalid_argument);
        EXPECT_EQ(o.get_tolerance(), 1e-6);
    }
    PowerFlowOptions o;
    // Zero is the only lower bound: even 1e-300, far below any reachable mismatch, is taken as it
    // is.
    o.set_tolerance(1e-300);
    EXPECT_EQ(o.tolerance, 1e-300);
}

// One add appends to all the lists at once, so the same index in methods, converged, iterations,
// error and elapsed describes the same attempt, with the first attempt at the front and the latest
// at the back.
TEST(ConvergenceReport, AttemptsGrowTogether) {
    ConvergenceReport report;
    EXPECT_EQ(report.size(), 0u);
    report.add(SolverType::NR, false, 25, 0.5, 0.01);
    report.add(SolverType::LM, true, 4, 1e-9, 0.002);
    EXPECT_EQ(report.size(), 2u);
    EXPECT_EQ(report.get_methods().back(), SolverType::LM);
    EXPECT_TRUE(report.get_converged().back());
    EXPECT_FALSE(report.get_converged().front());
    EXPECT_EQ(report.get_iterations().front(), 25u);
    EXPECT_EQ(report.get_error().back(), 1e-9);
    EXPECT_EQ(report.get_elapsed().front(), 0.01);
}

TEST(NumericPowerFlowResults, ConstructionAndTiming) {
    const NumericPowerFlowResults empty(0, 0, 0, 0);
    EXPECT_TRUE(empty.V.is_empty());
    EXPECT_TRUE(empty.loading_hvdc.is_empty());
    EXPECT_EQ(empty.method, SolverType::NoSolver);
    EXPECT_FALSE(empty.converged);
    EXPECT_EQ(empty.norm_f, 0.0);
    EXPECT_EQ(empty.iterations, 0);
    EXPECT_TRUE(empty.reports.empty());
    // The flag starts set because converged starts false: joining the first island's flag to that
    // by "and" could never give true.
    EXPECT_TRUE(empty.awaiting_first_island);

    // The counts are buses, branches, HVDC links and converters, in that order, and each sizes the
    // arrays of its own kind.
    NumericPowerFlowResults r(3, 2, 0, 1);
    EXPECT_EQ(r.V.n_elem, 3u);
    EXPECT_EQ(r.Scalc.n_elem, 3u);
    EXPECT_EQ(r.Sf.n_elem, 2u);
    EXPECT_EQ(r.tap_module.n_elem, 2u);
    EXPECT_EQ(r.St_vsc.n_elem, 1u);
    EXPECT_EQ(r.Sf_hvdc.n_elem, 0u);
    // The constructor takes no generator count, so these vectors stay empty until the caller fills
    // them.
    EXPECT_TRUE(r.gen_p.is_empty());
    EXPECT_EQ(arma::abs(r.V).max(), 0.0);

    // toc without tic measures from the clock's epoch.
    int64_t before = system_clock_ns();
    r.toc();
    int64_t after = system_clock_ns();
    // With the start left at the epoch, elapsed holds the seconds since 1970, which passed 1e9 in
    // September 2001.
    EXPECT_GT(r.elapsed, 1e9);
    // The readings taken just before and after toc bracket its own reading, so the bounds hold
    // however slow the machine is.
    EXPECT_GE(r.elapsed, seconds_of(before));
    EXPECT_LE(r.elapsed, seconds_of(after));
    before = system_clock_ns();
    r.tic();
    r.toc();
    after = system_clock_ns();
    EXPECT_GE(r.elapsed, 0.0);
    EXPECT_LE(r.elapsed, seconds_of(after - before));

    // The arrays get nonzero values first, so that the zeros found after fill_ones prove a reset.
    // Of the arrays checked, only tap_module ends at one; the angle, the losses and the converter
    // power go to zero.
    r.Sf.fill(cx(1.0, 1.0));
    r.losses.fill(cx(2.0, 0.0));
    r.tap_angle.fill(0.3);
    r.Pf_vsc.fill(4.0);
    r.fill_ones();
    EXPECT_TRUE(arma::all(r.tap_module == 1.0));
    EXPECT_TRUE(arma::all(r.tap_angle == 0.0));
    EXPECT_EQ(arma::abs(r.losses).max(), 0.0);
    EXPECT_EQ(r.Pf_vsc[0], 0.0);
    EXPECT_EQ(r.Sf[0], cx(1.0, 1.0));  // not one of the reset arrays
}

TEST(NumericPowerFlowResults, MoveTakesTheReports) {
    NumericPowerFlowResults source(2, 1, 0, 0);
    source.reports.emplace_back();
    source.reports.back().add(SolverType::NR, true, 3, 1e-9, 0.1);
    source.norm_f = 1e-9;
    source.iterations = 3;
    // The target starts larger and with four reports, so anything left over from before the
    // assignment would show in the sizes.
    NumericPowerFlowResults target(5, 5, 5, 5);
    target.reports.resize(4);
    target = std::move(source);
    EXPECT_EQ(target.reports.size(), 1u);
    // The moved-from object is read on purpose: its reports must have been handed over, not
    // duplicated.
    EXPECT_TRUE(source.reports.empty());
    EXPECT_EQ(target.V.n_elem, 2u);
    EXPECT_EQ(target.iterations, 3);

    const NumericPowerFlowResults moved(std::move(target));
    EXPECT_EQ(moved.reports.size(), 1u);
    EXPECT_TRUE(target.reports.empty());

    NumericPowerFlowResults copy(1, 1, 1, 1);
    // The source is const, so this is a copy assignment. It takes over the sizes as well: one HVDC
    // entry becomes none.
    copy = moved;
    EXPECT_EQ(copy.reports.size(), 1u);
    EXPECT_EQ(copy.V.n_elem, 2u);
    EXPECT_EQ(copy.Sf_hvdc.n_elem, 0u);
}

// Entry k of an island array goes to the circuit place named by entry k of the matching position
// vector. With buses {2, 0}, the island's first voltage lands at bus 2 and its second at bus 0, so
// positions need not ascend.
TEST(NumericPowerFlowResults, ApplyFromIslandMergesByPosition) {
    NumericPowerFlowResults all(4, 3, 1, 1);
    // Island A: buses 2, 0; branch 1; the link; no converter.
    NumericPowerFlowResults a(2, 1, 1, 0);
    a.V = {cx(1.0, 0.1), cx(0.9, 0.0)};
    a.Scalc = {cx(5.0, 1.0), cx(-2.0, 0.0)};
    a.Sf = {cx(3.0, 0.0)};
    a.tap_module = {1.05};
    a.loading_hvdc = {0.7};
    a.norm_f = 1e-7;
    a.converged = false;
    // A second, empty report and an iteration count of 99 are set so that a merge taking more than
    // it should would show.
    a.reports.resize(2);
    a.reports.front().add(SolverType::NR, false, 25, 1e-7, 0.1);
    a.iterations = 99;
    all.apply_from_island(a, arma::uvec{2, 0}, arma::uvec{1}, arma::uvec{0}, arma::uvec());
    EXPECT_EQ(all.V[2], cx(1.0, 0.1));
    EXPECT_EQ(all.V[0], cx(0.9, 0.0));
    EXPECT_EQ(all.Scalc[2], cx(5.0, 1.0));
    EXPECT_EQ(all.Sf[1], cx(3.0, 0.0));
    EXPECT_EQ(all.tap_module[1], 1.05);
    EXPECT_EQ(all.loading_hvdc[0], 0.7);
    EXPECT_EQ(all.norm_f, 1e-7);
    EXPECT_FALSE(all.converged);  // the first island's own flag
    EXPECT_FALSE(all.awaiting_first_island);
    ASSERT_EQ(all.reports.size(), 1u);
    EXPECT_EQ(all.reports.front().get_iterations().front(), 25u);  // the island's first report
    EXPECT_EQ(all.iterations, 0);                                 // not merged

    // Island B converged with a NaN error: the flags combine with "and",
    // and the non-finite error is the circuit's, over the finite one.
    NumericPowerFlowResults b(1, 1, 0, 1);
    b.converged = true;
    b.norm_f = std::numeric_limits<double>::quiet_NaN();
    b.Pf_vsc = {2.5};
    all.apply_from_island(b, arma::uvec{3}, arma::uvec{0}, arma::uvec(), arma::uvec{0});
    EXPECT_FALSE(all.converged);
    EXPECT_TRUE(std::isnan(all.norm_f));
    EXPECT_EQ(all.Pf_vsc[0], 2.5);
    EXPECT_EQ(all.reports.size(), 1u);  // b had none
    // A NaN already merged stays whatever the later islands' errors.
    NumericPowerFlowResults d(1, 0, 0, 0);
    // Comparisons with NaN are false, so a plain maximum may keep or drop it depending on the
    // argument order. Both orders are tried: NaN arriving over 1e-7 before, and 3.0 arriving over
    // NaN here.
    d.norm_f = 3.0;
    all.apply_from_island(d, arma::uvec{1}, arma::uvec(), arma::uvec(), arma::uvec());
    EXPECT_TRUE(std::isnan(all.norm_f));

    // Bad positions are refused before anything changes.
    NumericPowerFlowResults c(1, 0, 0, 0);
    c.V = {cx(7.0, 7.0)};
    c.norm_f = 5.0;
    // Position 4 is one past the last of the four buses; the next call gives two positions for an
    // island of one bus. That call names bus 0, whose voltage is then checked to be the old one.
    EXPECT_THROW(all.apply_from_island(c, arma::uvec{4}, arma::uvec(), arma::uvec(), arma::uvec()),
                 std::out_of_range);
    EXPECT_THROW(all.apply_from_island(c, arma::uvec{0, 1}, arma::uvec(), arma::uvec(), arma::uvec()),
                 std::out_of_range);
    EXPECT_EQ(all.V[0], cx(0.9, 0.0));
    EXPECT_TRUE(std::isnan(all.norm_f));
}

// The matrices have one row per time step and one column per device. store_slice fills the row of
// its step and leaves the others alone.
TEST(PowerFlowResults, StoreSliceAndSummaries) {
    const arma::vec time = {0.0, 3600.0, 7200.0};
    PowerFlowResults res(2, 1, 1, 0, 1, 0, 0, time);
    EXPECT_EQ(res.name, "Power flow");
    EXPECT_EQ(res.study_results_type, StudyResultsType::PowerFlowTimeSeries);
    EXPECT_FALSE(res.clustering_results.has_value());
    EXPECT_EQ(res.voltage.n_rows, 3u);
    EXPECT_EQ(res.voltage.n_cols, 2u);
    EXPECT_EQ(res.Pfp_vsc.n_cols, 0u);
    EXPECT_EQ(res.shunt_q.n_rows, 3u);
    EXPECT_EQ(res.reports.size(), 3u);
    // Equal addresses show that Sbus returns S itself and not a copy.
    EXPECT_EQ(&res.Sbus(), &res.S);
    // Nothing solved yet: zero rows, and the empty summaries.
    EXPECT_EQ(arma::abs(res.voltage).max(), 0.0);
    EXPECT_TRUE(res.report_converged());
    EXPECT_EQ(res.report_error(), 0.0);
    EXPECT_EQ(res.report_iterations(), 0u);

    NumericPowerFlowResults r(2, 1, 1, 0);
    r.V = {cx(1.0, 0.0), cx(0.97, -0.05)};
    r.Scalc = {cx(50.0, 10.0), cx(-50.0, -9.0)};
    r.tap_module = {1.0};
    r.Sf_hvdc = {cx(-12.0, 3.0)};
    r.losses_hvdc = {cx(0.5, 0.0)};
    r.gen_p = {50.0};
    r.gen_q = {10.0};
    r.norm_f = 2e-9;
    r.converged = true;
    r.reports.emplace_back();
    r.reports.back().add(SolverType::NR, true, 4, 2e-9, 0.25);
    res.store_slice(r, 1);
    EXPECT_EQ(res.voltage(1, 1), cx(0.97, -0.05));
    EXPECT_EQ(res.S(1, 0), cx(50.0, 10.0));
    EXPECT_EQ(res.Pf_hvdc(1, 0), -12.0);  // real part
    EXPECT_EQ(res.losses_hvdc(1, 0), 0.5);
    EXPECT_EQ(res.gen_q(1, 0), 10.0);
    EXPECT_EQ(res.error_values[1], 2e-9);
    EXPECT_EQ(res.converged_values[1], 1);
    EXPECT_EQ(res.converged_values[0], 0);
    EXPECT_EQ(res.reports[1].size(), 1u);
    // Step 0 was never stored and its converged value is 0, yet the summary is true: steps without
    // reports do not count against it.
    EXPECT_TRUE(res.report_converged());
    EXPECT_EQ(res.report_iterations(), 4u);
    EXPECT_EQ(res.report_elapsed(), 0.25);

    // Storing the same step again replaces it.
    r.converged = false;
    // The earlier NR attempt with 2e-9 stays in the report, but it must not hide the failed LM
    // attempt with 0.3 from the summaries.
    r.reports.back().add(SolverType::LM, false, 9, 0.3, 0.5);
    res.store_slice(r, 1);
    EXPECT_EQ(res.converged_values[1], 0);
    EXPECT_FALSE(res.report_converged());
    EXPECT_EQ(res.report_error(), 0.3);
    // A NaN last error (a non-finite mismatch) is the summary's error.
    r.reports.back().add(SolverType::NoSolver, false, 0, std::nan(""), 0.0);
    res.store_slice(r, 1);
    EXPECT_TRUE(std::isnan(res.report_error()));

    // Bad time index or sizes: nothing written.
    NumericPowerFlowResults wrong(3, 1, 1, 0);
    // Three buses do not fit two columns. The 9.0 values would reveal a partial write in row 2,
    // which nothing else has touched.
    wrong.V.fill(cx(9.0, 9.0));
    EXPECT_THROW(res.store_slice(wrong, 2), std::logic_error);
    EXPECT_EQ(res.voltage(2, 0), cx(0.0, 0.0));
    EXPECT_THROW(res.store_slice(r, 3), std::out_of_range);
    NumericPowerFlowResults no_gen(2, 1, 1, 0);  // generator vectors left empty
    // One generator column is expected, so empty generator vectors are a size mismatch like a
    // wrong bus count.
    EXPECT_THROW(res.store_slice(no_gen, 0), std::logic_error);
    EXPECT_EQ(res.error_values[0], 0.0);
}
