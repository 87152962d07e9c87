#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "engine/numerical_circuit/bus_data.h"
#include "engine/numerical_circuit/load_data.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "engine/simulations/opf/opf_branch_block.h"
#include "engine/simulations/opf/opf_generator_block.h"
#include "engine/simulations/opf/opf_load_block.h"
#include "engine/simulations/opf/opf_nodal_balance.h"
#include "utils/logger.h"

using namespace mivo;

namespace {

// Three loads on two buses at Sbase 100: 50 MW at bus 0 (shedding cost
// 1000), -20 MW at bus 0 (a fixed injection) and an inactive one at bus 1.
LoadData three_loads() {
    LoadData d(3, 2);
    d.active = arma::Col<int>{1, 1, 0};
    d.bus_idx = arma::ivec{0, 0, 1};
    d.S = arma::cx_vec{{50.0, 10.0}, {-20.0, 0.0}, {30.0, 0.0}};
    d.cost = arma::vec{1000.0, 5.0, 7.0};
    return d;
}

}  // namespace

TEST(LinearOpfBlocks, LoadSheddingAndNodalBalanceOnOneStep) {
    const LoadData loads = three_loads();
    BusData buses(2);
    buses.names = {"B0", "B1"};
    buses.Vbus = arma::cx_vec{std::polar(1.0, 0.1), {1.0, 0.0}};
    LinearOpfVars v(2, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    const uint64_t i = 1;
    for (uint64_t k = 0; k < 2; ++k) {
        v.bus.Va.at(i, k) = LpAtom(model.add_var("Va_1_" + std::to_string(k), -10, 10));
    }
    LpExp objective = add_load_shedding(i, v.bus, loads, v.load, model, 100.0);

    ASSERT_EQ(model.n_cols(), 3u);  // one shedding column, for the positive load only
    const LpVarPtr shed = v.load.load_shedding.at(i, 0).asVar();
    EXPECT_EQ(shed->name, "load_shedding_1_0");
    EXPECT_EQ(shed->lb, 0.0);
    EXPECT_DOUBLE_EQ(shed->ub, 0.5);
    EXPECT_TRUE(v.load.load_shedding.at(i, 1).isNumber());
    EXPECT_TRUE(v.load.load_power.at(i, 1).isNumber());
    EXPECT_TRUE(v.load.load_power.at(i, 2).isNumber());  // inactive: nothing written
    EXPECT_EQ(objective.coefficients.at(shed->column()), 1000.0);
    // Pinj(bus 0) = -(0.5 - shed) - (-0.2) = -0.3 + shed
    const LpExp pinj = v.bus.Pinj.at(i, 0).toExp();
    EXPECT_NEAR(pinj.offset, -0.3, 1e-15);
    EXPECT_EQ(pinj.coefficients.at(shed->column()), 1.0);
    EXPECT_TRUE(v.bus.Pbalance.at(i, 1).isNumber());

    // A generator of at most 0.1 p.u. at bus 0: 0.2 p.u. must be shed.
    const LpVarPtr g = model.add_var("gen_p_1_0", 0.0, 0.1);
    v.bus.Pbalance.at(i, 0).add_exp(LpExp(g));
    Logger logger;
    add_nodal_balance(i, arma::uvec{0}, buses, v.bus, model, logger);
    ASSERT_EQ(model.n_rows(), 2u);
    EXPECT_EQ(model.constraints()[0]->name, "kirchhoff_1_0");
    EXPECT_EQ(model.constraints()[1]->name, "island_bus_1_1");
    EXPECT_EQ(v.bus.kirchhoff.at(i, 0).value().index(), 3u);
    EXPECT_EQ(std::get<3>(v.bus.kirchhoff.at(i, 0).value()).get(), model.constraints()[0].get());
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].msg, "bus isolated");
    EXPECT_EQ(logger.entries[0].device, "B1@t=1");
    EXPECT_DOUBLE_EQ(v.bus.Va.at(i, 0).asVar()->lb, 0.1);  // slack angle fixed
    EXPECT_DOUBLE_EQ(v.bus.Va.at(i, 0).asVar()->ub, 0.1);

    model.minimize(objective);
    const LpResult r = model.solve(MIPSolvers::HIGHS, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.getPrimal(shed), 0.2, 1e-9);
    EXPECT_NEAR(r.objective, 200.0, 1e-6);
    EXPECT_NEAR(v.load.load_power.at(i, 0).eval(r), 0.3, 1e-9);
    EXPECT_NEAR(std::abs(v.bus.kirchhoff.at(i, 0).evalDual(r)), 1000.0, 1e-6);  // the shedding price
}

namespace {

struct TwoBusCase {
    LoadData loads{1, 2};
    BusData buses{2};
    PassiveBranchData passive{1, 2};
    ActiveBranchData active{1, 2};
    TwoBusCase() {
        loads.active = arma::Col<int>{1};
        loads.bus_idx = arma::ivec{1};
        loads.S = arma::cx_vec{{50.0, 0.0}};
        loads.cost = arma::vec{1000.0};
        buses.names = {"B0", "B1"};
        buses.Vbus = arma::cx_vec{{1.0, 0.0}, {1.0, 0.0}};
        passive.active = arma::Col<int>{1};
        passive.F = arma::ivec{0};
        passive.T = arma::ivec{1};
        passive.X = arma::vec{0.1};
        passive.R = arma::vec{0.01};
        passive.rates = arma::vec{40.0};
        passive.monitor_loading = arma::Col<int>{1};
        passive.overload_cost = arma::vec{100.0};
    }
    // The two angle columns, a unit of up to 100 MW at bus 0 and the load
    // block in v and model; returns the shedding cost.
    LpExp start_lp(LinearOpfVars& v, LpModel& model) const {
        v.bus.Va.at(0, 0) = LpAtom(model.add_var("Va_0_0", -10, 10));
        v.bus.Va.at(0, 1) = LpAtom(model.add_var("Va_0_1", -10, 10));
        v.bus.Pbalance.at(0, 0).add_exp(LpExp(model.add_var("gen_p_0_0", 0.0, 1.0)));
        return add_load_shedding(0, v.bus, loads, v.load, model, 100.0);
    }
};

}  // namespace

// A 40 MW line carries 50 MW to a load: the overload (cost 100 per p.u.) is
// cheaper than shedding (1000 per p.u.). With losses, coef = R * rate / Sbase
// = 0.004 and the flow f solves f - 0.002 f = 0.5.
TEST(LinearOpfBlocks, BranchFlowsWithOverloadsAndLosses) {
    for (const bool losses : {false, true}) {
        SCOPED_TRACE(losses);
        TwoBusCase c;
        LinearOpfVars v(1, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        LpModel model;
        LpExp objective = c.start_lp(v, model);
        objective += add_branch_flows(0, c.buses, c.passive, c.active, v.branch, 100.0, v.bus, model, losses);
        Logger logger;
        add_nodal_balance(0, arma::uvec{0}, c.buses, v.bus, model, logger);

        EXPECT_EQ(v.branch.rates(0, 0), 40.0);
        EXPECT_EQ(v.branch.flow_slack_pos.at(0, 0).asVar()->name, "flow_slack_pos_0_0");
        EXPECT_EQ(v.branch.flow.at(0, 0).toExp().coefficients.at(0), 10.0);
        EXPECT_EQ(v.branch.flow.at(0, 0).toExp().coefficients.at(1), -10.0);
        EXPECT_EQ(model.n_rows(), losses ? 6u : 4u);

        model.minimize(objective);
        const LpResult r = model.solve(MIPSolvers::HIGHS, false);
        ASSERT_EQ(r.status, 0);
        const double f = losses ? 0.5 / (1.0 - 0.002) : 0.5;
        EXPECT_NEAR(v.branch.flow.at(0, 0).eval(r), f, 1e-9);
        EXPECT_NEAR(v.branch.flow_slack_neg.at(0, 0).eval(r), f - 0.4, 1e-9);
        EXPECT_NEAR(v.branch.flow_slack_pos.at(0, 0).eval(r), 0.0, 1e-9);
        EXPECT_NEAR(v.load.load_shedding.at(0, 0).eval(r), 0.0, 1e-9);
        EXPECT_NEAR(v.bus.Va.at(0, 1).eval(r), -f / 10.0, 1e-9);
        EXPECT_NEAR(v.branch.losses.at(0, 0).eval(r), losses ? 0.004 * f : 0.0, 1e-9);
        EXPECT_NEAR(r.objective, 100.0 * (f - 0.4) + (losses ? 0.004 * f : 0.0), 1e-7);
    }
}

// The branch is the DC power flow's: b = 1 / (X * tap module), a fixed (or
// Pt-mode) tap angle shifting the flow by -b * angle, a Pf-mode angle a
// variable entering in the same way, with -b; the branch's angle variable
// holds the fixed angle otherwise. 50 MW served through the branch with the
// slack angle at 0: b * (0 - Va1 - angle) = 0.5.
TEST(LinearOpfBlocks, BranchFlowThroughTapModuleAndAngle) {
    struct Case {
        TapPhaseControl mode;
        double X, m, angle;
        double b, offset;
    };
    const Case cases[] = {
        {TapPhaseControl::fixed, 0.1, 1.0, 0.0, 10.0, 0.0},
        {TapPhaseControl::fixed, 0.1, 1.25, 0.05, 8.0, -0.4},
        {TapPhaseControl::Pt, 0.1, 0.8, -0.1, 12.5, 1.25},
        {TapPhaseControl::Pf, 0.1, 1.25, 0.05, 8.0, 0.0},
        {TapPhaseControl::fixed, 0.0, 1.1, 0.05, 1e-20, -5e-22},
        {TapPhaseControl::fixed, 0.1, 0.0, 0.0, 1e-20, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.X) + " " + std::to_string(k.m) + " " + std::to_string(k.angle));
        TwoBusCase c;
        c.passive.X(0) = k.X;
        c.passive.monitor_loading(0) = 0;
        c.active.tap_module(0) = k.m;
        c.active.tap_angle(0) = k.angle;
        c.active.tap_phase_control_mode[0] = k.mode;
        c.active.tap_angle_min(0) = -0.2;
        c.active.tap_angle_max(0) = 0.2;
        LinearOpfVars v(1, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        LpModel model;
        LpExp objective = c.start_lp(v, model);
        add_branch_flows(0, c.buses, c.passive, c.active, v.branch, 100.0, v.bus, model, false);
        const LpExp flow = v.branch.flow.at(0, 0).toExp();
        EXPECT_DOUBLE_EQ(flow.coefficients.at(0), k.b);
        EXPECT_DOUBLE_EQ(flow.coefficients.at(1), -k.b);
        EXPECT_DOUBLE_EQ(flow.offset, k.offset);
        const bool variable_angle = k.mode == TapPhaseControl::Pf;
        EXPECT_EQ(v.branch.tap_ang.at(0, 0).isVar(), variable_angle);
        if (variable_angle) {
            EXPECT_DOUBLE_EQ(flow.coefficients.at(v.branch.tap_ang.at(0, 0).asVar()->column()), -k.b);
            continue;
        }
        EXPECT_DOUBLE_EQ(v.branch.tap_ang.at(0, 0).eval(LpResult(0, 0)), k.angle);
        if (k.b < 1.0) continue;  // no flow through a branch without susceptance
        Logger logger;
        add_nodal_balance(0, arma::uvec{0}, c.buses, v.bus, model, logger);
        model.minimize(objective);
        const LpResult r = model.solve(MIPSolvers::HIGHS, false);
        ASSERT_EQ(r.status, 0);
        EXPECT_NEAR(v.branch.flow.at(0, 0).eval(r), 0.5, 1e-9);
        EXPECT_NEAR(v.bus.Va.at(0, 1).eval(r), -0.5 / k.b - k.angle, 1e-9);
    }
}

// Shunts in service draw their conductance at 1 p.u. from the bus balances
// and injections of the islands that hold a generator, battery or slack bus;
// one out of service, at no bus or without conductance draws nothing, and a
// bus it alone touches stays isolated. Buses: generator at 0, line 0-1, line
// 2-3, slack 4, battery at 5; an HVDC link 1-2 joins 2-3 to the first island.
TEST(LinearOpfBlocks, ShuntConductanceDrawnAtOnePerUnit) {
    for (const int hvdc : {0, 1}) {
        SCOPED_TRACE(hvdc);
        NumericalCircuit nc(6, 2, 1, 0, 0, 1, 1, 7, 0, 0, 0, 0, 0, 100.0, 0);
        nc.generator_data.active(0) = 1;
        nc.generator_data.bus_idx(0) = 0;
        nc.battery_data.active(0) = 1;
        nc.battery_data.bus_idx(0) = 5;
        nc.passive_branch_data.active = arma::Col<int>{1, 1};
        nc.passive_branch_data.F = arma::ivec{0, 2};
        nc.passive_branch_data.T = arma::ivec{1, 3};
        nc.hvdc_data.active(0) = hvdc;
        nc.hvdc_data.F(0) = 1;
        nc.hvdc_data.T(0) = 2;
        ShuntData& shunts = nc.shunt_data;
        shunts.active = arma::Col<int>{1, 0, 1, 1, 1, 1, 1};
        shunts.bus_idx = arma::ivec{1, 1, 2, 3, -1, 4, 5};
        shunts.Y = arma::cx_vec{{20.0, 5.0}, {30.0, 0.0}, {0.0, 10.0}, {15.0, 0.0}, {40.0, 0.0}, {5.0, 0.0},
                                {-8.0, 0.0}};
        LinearOpfVars v(1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        add_shunt_conductance(0, v.bus, nc, arma::uvec{4});
        EXPECT_TRUE(v.bus.Pbalance.at(0, 0).isNumber());
        EXPECT_DOUBLE_EQ(v.bus.Pbalance.at(0, 1).toExp().offset, -0.2);
        EXPECT_EQ(v.bus.Pbalance.at(0, 1).toExp().size(), 0u);
        EXPECT_DOUBLE_EQ(v.bus.Pinj.at(0, 1).toExp().offset, -0.2);
        EXPECT_TRUE(v.bus.Pbalance.at(0, 2).isNumber());
        EXPECT_TRUE(v.bus.Pinj.at(0, 2).isNumber());
        if (hvdc != 0) {
            EXPECT_DOUBLE_EQ(v.bus.Pbalance.at(0, 3).toExp().offset, -0.15);
        } else {
            EXPECT_TRUE(v.bus.Pbalance.at(0, 3).isNumber());
            EXPECT_TRUE(v.bus.Pinj.at(0, 3).isNumber());
        }
        EXPECT_DOUBLE_EQ(v.bus.Pbalance.at(0, 4).toExp().offset, -0.05);
        EXPECT_DOUBLE_EQ(v.bus.Pinj.at(0, 5).toExp().offset, 0.08);
    }
}

namespace {

// Unit 0 dispatchable (10 per MWh, 100 per hour, 0..80 MW), unit 1 fixed at
// 20 MW (5 per MWh), both at bus 0.
GeneratorData two_units() {
    GeneratorData d(2, 1);
    d.names = {"G0", "G1"};
    d.active = arma::Col<int>{1, 1};
    d.bus_idx = arma::ivec{0, 0};
    d.dispatchable = arma::Col<int>{1, 0};
    d.must_run = arma::Col<int>{0, 1};
    d.p = arma::vec{0.0, 20.0};
    d.pmin = arma::vec{0.0, 0.0};
    d.pmax = arma::vec{80.0, 20.0};
    d.cost_0 = arma::vec{100.0, 0.0};
    d.cost_1 = arma::vec{10.0, 5.0};
    d.cost_2 = arma::vec{0.0, 0.0};
    d.startup_cost = arma::vec{0.0, 0.0};
    d.shutdown_cost = arma::vec{0.0, 0.0};
    d.shift_key = arma::vec{0.0, 0.0};
    d.ramp_up = arma::vec{10.0, 0.0};
    d.ramp_down = arma::vec{-100.0, 0.0};
    return d;
}

}  // namespace

// 70 MW of load: the fixed unit gives 20, the dispatchable one 50 at a cost of
// 10 * 0.5 + 100 / 100 = 6 per Sbase, i.e. 600 per hour.
TEST(LinearOpfBlocks, GeneratorDispatchAndCostUnits) {
    const GeneratorData gens = two_units();
    LoadData loads(1, 1);
    loads.active = arma::Col<int>{1};
    loads.bus_idx = arma::ivec{0};
    loads.S = arma::cx_vec{{70.0, 0.0}};
    loads.cost = arma::vec{1000.0};
    BusData buses(1);
    buses.names = {"B0"};
    buses.Vbus = arma::cx_vec{{1.0, 0.0}};
    LinearOpfVars v(2, 1, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    Logger logger;
    const arma::vec stamps{0.0, 3600.0};
    LpExp objective;
    for (uint64_t i = 0; i < 2; ++i) {
        v.bus.Va.at(i, 0) = LpAtom(model.add_var("Va_" + std::to_string(i) + "_0", -10, 10));
        objective += add_load_shedding(i, v.bus, loads, v.load, model, 100.0);
        objective += add_generators(i, stamps, v.bus, gens, v.gen, 100.0, model, true, false, false, false, logger);
        add_nodal_balance(i, arma::uvec{0}, buses, v.bus, model, logger);
    }
    EXPECT_EQ(v.gen.gen_p.at(1, 0).asVar()->name, "gen_p_1_0");
    EXPECT_DOUBLE_EQ(v.gen.gen_p.at(1, 0).asVar()->ub, 0.8);
    EXPECT_EQ(v.gen.gen_shedding.at(0, 1).asVar()->name, "gen_shedding_0_1");
    EXPECT_EQ(v.gen.gen_producing.at(0, 1).value().index(), 0u);
    // Ramp up row at i = 1 only; the ramp down of -100 < -80 is refused and logged.
    EXPECT_EQ(model.n_rows(), 3u);
    ASSERT_EQ(logger.entries.size(), 3u);  // the fixed unit's must run at both indices, the ramp down once
    EXPECT_EQ(logger.entries[0].msg, "Ignoring must run, because it is not dispatchable");
    EXPECT_EQ(logger.entries[0].value, "G1");
    EXPECT_EQ(logger.entries[1].msg, "Generator ramp down lower than -Pmax");
    EXPECT_EQ(logger.entries[1].severity, LogSeverity::Error);
    EXPECT_EQ(logger.entries[1].value, "-100.000000");
    EXPECT_EQ(logger.entries[1].expected_value, "-80.000000");
    model.minimize(objective);
    const LpResult r = model.solve(MIPSolvers::HIGHS, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(v.gen.gen_p.at(0, 0).eval(r), 0.5, 1e-9);
    EXPECT_NEAR(v.gen.gen_p.at(0, 1).eval(r), 0.2, 1e-9);
    EXPECT_NEAR(v.gen.gen_cost.at(0, 0).eval(r) * 100.0, 600.0, 1e-7);
    EXPECT_NEAR(v.bus.Pgen.at(1, 0).toExp().offset, 0.2, 1e-15);
}

// Pmax 100, cost_1 10, cost_2 0.1: blocks of 25 MW priced 12.5, 17.5, 22.5, 27.5.
TEST(LinearOpfBlocks, QuadraticCostBlocks) {
    GeneratorData gens = two_units();
    gens.pmax(0) = 100.0;
    gens.cost_2(0) = 0.1;
    LpMat p(1, 2);
    LpModel model;
    p.at(0, 0) = LpAtom(model.add_var("gen_p_0_0", 0.0, 1.0));
    const LpExp cost = add_generator_cost_blocks(0, 0, gens, p, model, 100.0, false, true, LpAtom(0.0), false,
                                                 LpAtom(0.0), false, LpAtom(0.0), false);
    ASSERT_EQ(model.n_cols(), 5u);
    const double slopes[4] = {12.5, 17.5, 22.5, 27.5};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(model.vars()[1 + k]->name, "gen_quad_block_0_0_" + std::to_string(k));
        EXPECT_DOUBLE_EQ(model.vars()[1 + k]->ub, 0.25);
        EXPECT_NEAR(cost.coefficients.at(1 + k), slopes[k], 1e-12);
    }
    EXPECT_DOUBLE_EQ(cost.offset, 1.0);  // cost_0 / Sbase
    EXPECT_EQ(model.constraints().back()->name, "gen_quad_balance_0_0");
    // With GLSK pricing only shift_key * p remains.
    gens.shift_key(0) = 3.0;
    const LpExp glsk = add_generator_cost_blocks(0, 0, gens, p, model, 100.0, true, true, LpAtom(0.0), false,
                                                 LpAtom(0.0), false, LpAtom(0.0), false);
    EXPECT_EQ(glsk.size(), 1u);
    EXPECT_EQ(glsk.offset, 0.0);
}
