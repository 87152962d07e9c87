/*
 * Checks how a solved linear OPF becomes plain results: solver status values turn into integers,
 * and per-unit columns turn into MW, costs and loadings. The second test runs no solver. It adds
 * columns and one row to a model, stores the variables and expressions in the group's tables and
 * supplies primal and dual values itself, so the order of the columns must match the order of
 * those values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_extraction.h"
#include "engine/simulations/opf/linear_opf_vars.h"

using namespace mivo;

TEST(LinearOpfExtraction, StatusValuesAreRounded) {
    // Not a number and negative values give 0, while 2.0 stays 2: the result is not capped at 1.
    const struct {
        double primal;
        uint64_t expected;
    } cases[] = {{0.9999999, 1}, {1e-7, 0}, {1.0000001, 1}, {-0.3, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}, {2.0, 2}};
    for (const auto& c : cases) EXPECT_EQ(status_value(c.primal), c.expected) << c.primal;
}

// One bus, one generator, one load, one branch at Sbase 100 with a
// hand-made solution.
TEST(LinearOpfExtraction, UnitsLoadingsAndTotals) {
    LinearOpfVars v(1, 2, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    const LpVarPtr p = model.add_var("gen_p_0_0", 0, 1);
    const LpVarPtr on = model.add_bin("gen_producing_0_0");
    const LpVarPtr va = model.add_var("Va_0_1", -1, 1);
    const LpVarPtr shed = model.add_var("load_shedding_0_0", 0, 1);
    v.gen.gen_p.at(0, 0) = LpAtom(p);
    v.gen.gen_producing.at(0, 0) = LpAtom(on);
    // The expression is in cost per Sbase: 10 * 0.5 + 1 = 6, which the extraction multiplies by
    // 100 to get 600.
    v.gen.gen_cost.at(0, 0) = LpAtom(LpExp(p->column(), 10.0, 1.0));  // 10 per MWh, 100 per hour
    v.bus.Va.at(0, 1) = LpAtom(va);
    v.bus.Vm.at(0, 0) = LpAtom(1.0);
    v.bus.Vm.at(0, 1) = LpAtom(1.0);
    v.bus.Pinj.at(0, 0) = LpAtom(LpExp(p));
    v.load.load_shedding.at(0, 0) = LpAtom(shed);
    v.load.load_shedding_cost.at(0, 0) = LpAtom(LpExp(shed->column(), 1000.0, 0.0));
    // With the angle at -0.03 this is 0.3 p.u., so 30 MW and a loading of 30 / 40 = 0.75; the rate
    // stays in MW.
    v.branch.flow.at(0, 0) = LpAtom(LpExp(va->column(), -10.0, 0.0));
    v.branch.rates(0, 0) = 40.0;
    model.add_cst(LpExp(p) == 0.5, "kirchhoff_0_0");
    v.bus.kirchhoff.at(0, 0) = LpAtom(model.constraints().back());
    v.solved = true;

    LpResult r(4, 1);
    r.col_primal = {0.5, 0.9999999, -0.03, 0.01};
    r.row_dual = {12.0};
    const LinearOpfGroupResults g =
        extract_linear_opf_results(v, r, arma::sp_mat(), arma::sp_mat(), arma::sp_mat(), 100.0, arma::sp_mat());
    EXPECT_TRUE(g.converged);
    EXPECT_DOUBLE_EQ(g.gen.gen_p(0, 0), 50.0);
    EXPECT_EQ(g.gen.gen_producing(0, 0), 1u);
    EXPECT_DOUBLE_EQ(g.gen.gen_cost(0, 0), 600.0);  // 10 * 50 + 100
    EXPECT_DOUBLE_EQ(g.bus.Pinj(0, 0), 50.0);
    EXPECT_DOUBLE_EQ(g.bus.Va(0, 1), -0.03);
    EXPECT_DOUBLE_EQ(g.bus.Vm(0, 1), 1.0);
    EXPECT_DOUBLE_EQ(g.bus.shadow_price(0, 0), 12.0);
    // Bus 1 was given no balance row, so its price stays 0.
    EXPECT_DOUBLE_EQ(g.bus.shadow_price(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(g.branch.flow(0, 0), 30.0);
    EXPECT_DOUBLE_EQ(g.branch.loading(0, 0), 0.75);
    EXPECT_DOUBLE_EQ(g.load.load_shedding(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(g.load.load_shedding_cost(0, 0), 1000.0);
    EXPECT_DOUBLE_EQ(g.system.total_energy_cost(0, 0), 1600.0);
    EXPECT_DOUBLE_EQ(g.system.energy_cost(0, 0), 32.0);  // 1600 / 50 MW
    EXPECT_EQ(g.system.fuel.n_cols, 0u);
    EXPECT_EQ(g.battery.batt_p.n_cols, 0u);
}
