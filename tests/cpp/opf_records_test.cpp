/*
 * Checks the option, result and linear-program records used by the optimal power flow code, with
 * no solver run. The options test pins the defaults and the copy, move and clear behaviour of the
 * optional fields. The results tests write single rows through the setters, then copy a whole
 * hand-filled group record into chosen time rows. Within a test one object is reused, so later
 * expectations rest on earlier writes and the order of the statements matters. Failures are
 * compared by exact message through error_text, which ties those checks to Armadillo's wording.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <stdexcept>

#include "engine/simulations/opf/linear_opf_vars.h"
#include "engine/simulations/opf/optimal_power_flow_options.h"
#include "engine/simulations/opf/optimal_power_flow_results.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::error_text;

namespace {

// The helper takes the time count first, while the constructor takes n and m first and gets the
// time count only through the length of the linspace vector. With nt = 3 the time values are 0,
// 0.5 and 1.
OptimalPowerFlowResults small_results(uint64_t nt, uint64_t n, uint64_t m) {
    return OptimalPowerFlowResults(n, m, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, arma::linspace(0.0, 1.0, nt));
}

// A group record for 2 buses, 1 branch, 1 generator, 1 battery, 1 load, nt rows.
LinearOpfGroupResults group_record(uint64_t nt, uint64_t ncap) {
    LinearOpfGroupResults r;
    r.bus.resize(nt, 2);
    // ncap may differ from the two buses, since nodal capacity has its own column count.
    r.nodal_capacity.zeros(nt, ncap);
    r.load.resize(nt, 1);
    r.gen.resize(nt, 1);
    r.battery.resize(nt, 1);
    r.branch.resize(nt, 1);
    r.hvdc.resize(nt, 0);
    r.vsc.resize(nt, 0);
    r.fluid_node.resize(nt, 0);
    r.fluid_path_hflow.zeros(nt, 0);
    r.fluid_injection_flow.zeros(nt, 0);
    r.system.resize(nt, 0, 0, 0);
    return r;
}

}  // namespace

TEST(OptimalPowerFlowOptions, DefaultsAndCopies) {
    const OptimalPowerFlowOptions o;
    EXPECT_EQ(o.dispatch_mode, OpfDispatchMode::Normal);
    EXPECT_EQ(o.solver_type, MIPSolvers::HIGHS);
    EXPECT_EQ(o.zonal_grouping, ZonalGrouping::NoGrouping);
    EXPECT_EQ(o.time_grouping, TimeGrouping::NoGrouping);
    // The flags are joined into one expectation, so a failure here doesn't tell which default
    // changed.
    EXPECT_FALSE(o.skip_generation_limits || o.consider_contingencies || o.ramp_constraints ||
                 o.consider_time_up_down || o.area_spinning_reserve || o.use_glsk_as_cost || o.quadratic_costs ||
                 o.add_losses_approximation || o.robust || o.ips_init_with_pf || o.ips_control_q_limits);
    EXPECT_TRUE(o.acopf_pf_converged);
    EXPECT_EQ(o.lodf_threshold, 0.01);
    EXPECT_EQ(o.nodal_capacity_sign, 1.0);
    EXPECT_EQ(o.verbose, 0);
    EXPECT_EQ(o.ips_tolerance, 1e-4);
    EXPECT_EQ(o.ips_iterations, 100);
    EXPECT_EQ(o.ips_trust_radius, 1.0);
    EXPECT_FALSE(o.contingency_groups_used || o.inter_aggregation_info || o.capacity_nodes_idx_in ||
                 o.acopf_v0 || o.acopf_s0);

    // quadratic_costs is the last argument.
    OptimalPowerFlowOptions q(OpfDispatchMode::Normal, MIPSolvers::HIGHS, ZonalGrouping::NoGrouping,
                              TimeGrouping::Daily, false, false, std::nullopt, false, false, false, 0.01,
                              std::nullopt, -1.0, arma::Col<uint64_t>{1, 0}, false, false, 0, false,
                              AcOpfMode::ACOPFstd, SolverType::NR, 1e-4, 100, 1.0, false, false, std::nullopt,
                              std::nullopt, true, true);
    EXPECT_TRUE(q.quadratic_costs);
    EXPECT_EQ(q.time_grouping, TimeGrouping::Daily);
    ASSERT_TRUE(q.capacity_nodes_idx_in);
    // The index column {1, 0} must keep its given order, so element 0 is 1.
    EXPECT_EQ((*q.capacity_nodes_idx_in)(0), 1u);

    // A copy of held info is independent, its queued pointers shared.
    InterAggregationInfo info("exchange");
    auto device = std::make_shared<InterAggregationInfo>("inner");
    info.devices_1.push_back(device);
    info.raise_bus_indices.insert(3);
    q.set_inter_aggregation_info(info);
    OptimalPowerFlowOptions copy(q);
    ASSERT_TRUE(copy.inter_aggregation_info);
    EXPECT_EQ(copy.inter_aggregation_info->devices_1.front().get(), device.get());
    // Only the copy gains bus 4. The set in q must still hold just bus 3, hence the size of 1
    // below.
    copy.inter_aggregation_info->raise_bus_indices.insert(4);
    EXPECT_EQ(q.inter_aggregation_info->raise_bus_indices.size(), 1u);
    EXPECT_FALSE(OptimalPowerFlowOptions(o).inter_aggregation_info);

    // Moving info takes over its containers.
    InterAggregationInfo moved(std::move(info));
    EXPECT_EQ(moved.name, "exchange");
    EXPECT_TRUE(info.devices_1.empty());
    EXPECT_TRUE(info.raise_bus_indices.empty());

    // acopf_v0: None empties, a column of another length replaces.
    q.set_acopf_v0(arma::cx_vec{{1.0, 0.0}, {1.0, 0.1}});
    q.set_acopf_v0(std::nullopt);
    EXPECT_FALSE(q.acopf_v0);
    q.set_acopf_v0(arma::cx_vec{{1.0, 0.0}, {1.0, 0.1}});
    // The held column has two elements and the new one three, so assignment must resize rather
    // than require equal lengths.
    q.set_acopf_v0(arma::cx_vec{{0.9, 0.0}, {1.0, 0.0}, {1.1, 0.0}});
    ASSERT_EQ(q.acopf_v0->n_elem, 3u);
    EXPECT_EQ((*q.acopf_v0)(2), std::complex<double>(1.1, 0.0));
    q.set_inter_aggregation_info(std::nullopt);
    EXPECT_FALSE(q.inter_aggregation_info);
}

TEST(OptimalPowerFlowResults, ShapesAndSetters) {
    OptimalPowerFlowResults r = small_results(3, 2, 5);
    EXPECT_EQ(r.name, "Optimal power flow");
    EXPECT_EQ(r.study_results_type, StudyResultsType::OptimalPowerFlowTimeSeries);
    EXPECT_EQ(r.nt, 3u);
    EXPECT_EQ(r.voltage.n_rows, 3u);
    EXPECT_EQ(r.voltage.n_cols, 2u);
    EXPECT_TRUE(arma::all(arma::vectorise(arma::abs(r.voltage)) == 0.0));
    EXPECT_EQ(r.nodal_capacity.n_cols, 0u);
    EXPECT_EQ(r.converged.n_elem, 3u);
    EXPECT_TRUE(r.contingency_flows_list.empty());
    EXPECT_EQ(r.generator_producing.n_cols, 1u);

    // With nt = 3 the valid rows are 0 to 2, so row 3 is the first one past the end.
    EXPECT_EQ(error_text([&] { r.set_loading_row(3, arma::rowvec(5, arma::fill::ones)); }),
              "Mat::row(): index out of bounds");
    EXPECT_THROW(r.set_loading_row(3, arma::rowvec(5)), std::out_of_range);
    // m is 5, so a row of four values doesn't fit. The check after it confirms that the rejected
    // write left row 0 at zero.
    EXPECT_EQ(error_text([&] { r.set_loading_row(0, arma::rowvec(4, arma::fill::ones)); }),
              "copy into submatrix: incompatible matrix dimensions: 1x5 and 1x4");
    EXPECT_TRUE(arma::all(r.loading.row(0) == 0.0));
    r.set_loading_row(1, arma::rowvec{1, 2, 3, 4, 5});
    EXPECT_EQ(r.loading(1, 4), 5.0);
    // The cost is one value per time step and is reached by element access, so the expected
    // message differs from the one for a matrix row.
    EXPECT_EQ(error_text([&] { r.set_system_energy_cost_row(3, 1.0); }), "Mat::operator(): index out of bounds");
    r.set_system_total_energy_cost_row(2, 7.5);
    EXPECT_EQ(r.system_total_energy_cost(2), 7.5);
    r.set_sbus_row(0, arma::cx_rowvec{{1.0, 2.0}, {3.0, 4.0}});
    EXPECT_EQ(r.Sbus(0, 1), std::complex<double>(3.0, 4.0));

    // The matrix starts with zero columns and takes its width from the first row written. Two
    // values make it 3x2, with the unwritten row 2 left at zero.
    r.set_nodal_capacity_row(0, arma::rowvec{1, 2});
    r.set_nodal_capacity_row(1, arma::rowvec{3, 4});
    EXPECT_TRUE(arma::approx_equal(r.nodal_capacity, arma::mat{{1, 2}, {3, 4}, {0, 0}}, "absdiff", 0.0));
    // A row of another width rebuilds the matrix and drops the rows stored before: the result is
    // 3x1 holding 0, 0, 5. Callers must keep one width if earlier rows are to survive.
    r.set_nodal_capacity_row(2, arma::rowvec{5});
    EXPECT_TRUE(arma::approx_equal(r.nodal_capacity, arma::mat(arma::vec{0.0, 0.0, 5.0}), "absdiff", 0.0));

    const OptimalPowerFlowResults copy(r);
    EXPECT_EQ(copy.loading(1, 4), 5.0);
    // Different memory addresses show that the copy owns its own data.
    EXPECT_NE(copy.loading.memptr(), r.loading.memptr());
}

TEST(LinearOpfVars, SizesAndNonNegativeColumns) {
    const LinearOpfVars v(2, 3, 1, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(v.solved);
    EXPECT_EQ(v.bus.Va.rows(), 2u);
    EXPECT_EQ(v.bus.Va.cols(), 3u);
    EXPECT_EQ(v.bus.nodal_capacity.cols(), 0u);
    EXPECT_EQ(v.branch.flow.cols(), 4u);
    EXPECT_EQ(v.branch.rates.n_rows, 2u);
    EXPECT_EQ(v.battery.batt_e.cols(), 0u);
    EXPECT_TRUE(v.gen.Ig.at(1, 0).isNumber());
    // There are two time rows, so row index 2 is out of range.
    EXPECT_THROW(v.load.load_power.at(2, 0), std::out_of_range);
    const LinearOpfVars empty(0, 3, 1, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(empty.bus.Pinj.rows(), 0u);

    LpModel model;
    // This variable takes the first place in the model, which is why the next one is expected to
    // be called x1.
    model.add_var("a", 0, 1);
    const LpVarPtr x = add_nonneg_var(model, "", 5.0);
    EXPECT_EQ(x->name, "x1");
    EXPECT_EQ(x->lb, 0.0);
    EXPECT_EQ(x->ub, 5.0);
    EXPECT_FALSE(x->is_int);

    BusOpfArrays bus;
    bus.resize(2, 3);
    // Magnitude starts at 1 and angle at 0, so a bus nobody fills in becomes the voltage 1+0j, as
    // the group copy test expects for bus 0.
    EXPECT_TRUE(arma::all(arma::vectorise(bus.Vm) == 1.0));
    EXPECT_TRUE(arma::all(arma::vectorise(bus.Va) == 0.0));
}

TEST(OptimalPowerFlowResults, GroupCopyPlacesRows) {
    OptimalPowerFlowResults r = small_results(8, 2, 1);
    // Row 0 lies outside the first group, so the 9 shows whether the copy touches other rows.
    r.set_loading_row(0, arma::rowvec{9.0});
    LinearOpfGroupResults g = group_record(3, 1);
    g.converged = true;
    g.bus.Va(0, 1) = 0.5236;
    g.bus.Pinj(0, 0) = 120.0;
    g.branch.flow(1, 0) = -35.0;
    g.branch.flow_slack_pos(2, 0) = 4.0;
    g.branch.flow_slack_neg(2, 0) = 1.0;
    g.branch.loading.fill(0.5);
    g.nodal_capacity(0, 0) = 50.0;
    g.gen.gen_producing(1, 0) = 1;
    g.system.total_energy_cost(2, 0) = 11.0;

    // Group row k goes to the k-th listed time index: 0 to 5, 1 to 6, 2 to 7. The last argument
    // multiplies nodal capacity, so 50 is stored as -50.
    r.set_group_results(g, {5, 6, 7}, -1.0);
    // Magnitude 1 and angle 0.5236 rad give cos = 0.8660 and sin = 0.5.
    EXPECT_NEAR(r.voltage(5, 1).real(), 0.8660, 1e-4);
    EXPECT_NEAR(r.voltage(5, 1).imag(), 0.5, 1e-4);
    EXPECT_EQ(r.voltage(5, 0), std::complex<double>(1.0, 0.0));
    EXPECT_EQ(r.Sbus(5, 0), std::complex<double>(120.0, 0.0));
    EXPECT_EQ(r.Sf(6, 0), std::complex<double>(-35.0, 0.0));
    // The far end carries the negated flow: -35 at one end gives 35 at the other.
    EXPECT_EQ(r.St(6, 0), std::complex<double>(35.0, 0.0));
    // The overload is the positive slack minus the negative one: 4 - 1 = 3.
    EXPECT_EQ(r.overloads(7, 0), 3.0);
    EXPECT_EQ(r.nodal_capacity(5, 0), -50.0);
    EXPECT_EQ(r.generator_producing(6, 0), 1u);
    EXPECT_EQ(r.system_total_energy_cost(7), 11.0);
    EXPECT_EQ(r.loading(0, 0), 9.0);  // rows outside the group keep their values
    EXPECT_EQ(r.loading(4, 0), 0.0);
    EXPECT_EQ(r.loading(5, 0), 0.5);
    // The record's single converged flag is spread over its three time rows, so the sum is 3.
    EXPECT_EQ(arma::accu(r.converged), 3u);
    EXPECT_EQ(r.converged(4), 0u);

    // Values are copied even when the group did not converge: loading in row 0 goes from 9 to 0.5
    // while its flag stays 0. The record still has three rows, but the one-entry index list limits
    // the copy to one.
    g.converged = false;
    r.set_group_results(g, {0}, 1.0);
    EXPECT_EQ(r.converged(0), 0u);
    EXPECT_EQ(r.loading(0, 0), 0.5);
    r.set_group_results(g, {}, 1.0);  // an empty group writes nothing
    // The results have eight rows, 0 to 7, so index 8 must be refused.
    EXPECT_EQ(error_text([&] { r.set_group_results(g, {8}, 1.0); }), "Mat::row(): index out of bounds");
}
