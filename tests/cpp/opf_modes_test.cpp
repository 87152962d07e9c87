// Blocks of the linear OPF for storage, unit commitment, reserves, DC links,
// converters, redispatch, expansion and the fluid network: their columns,
// rows and names, and small LPs solved by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/devices/fluid_injection_template.h"
#include "engine/devices/fluid_node.h"
#include "engine/devices/fluid_path.h"
#include "engine/devices/generator.h"
#include "engine/devices/inter_aggregation_info.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_driver.h"
#include "engine/simulations/opf/linear_opf_group.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "engine/simulations/opf/opf_battery_block.h"
#include "engine/simulations/opf/opf_expansion_block.h"
#include "engine/simulations/opf/opf_hvdc_block.h"
#include "engine/simulations/opf/opf_redispatch_block.h"
#include "engine/simulations/opf/opf_reserve_block.h"
#include "engine/simulations/opf/opf_unit_commitment_block.h"
#include "engine/simulations/opf/opf_vsc_block.h"
#include "pf_test_grids.h"
#include "utils/logger.h"

using namespace mivo;

namespace {

// Powers in MW and energies in MWh are divided by this base, so a limit of 50 MW shows up in the
// models below as 0.5.
constexpr double kSbase = 100.0;

// Names of the model's rows, in order.
std::vector<std::string> row_names(const LpModel& model) {
    std::vector<std::string> names;
    for (const auto& c : model.constraints()) names.push_back(c->name);
    return names;
}

// Names in the order the columns were added. The tests also pick columns by position from
// model.vars(), so a change in that order breaks the numeric checks as well as the name lists.
std::vector<std::string> column_names(const LpModel& model) {
    std::vector<std::string> names;
    for (const auto& v : model.vars()) names.push_back(v->name);
    return names;
}

// Terms are stored by column index. A variable that does not occur gives 0, so this cannot tell a
// missing term from one with a zero coefficient.
double coefficient(const LpExp& e, const LpVarPtr& v) {
    const auto it = e.coefficients.find(v->column());
    return it == e.coefficients.end() ? 0.0 : it->second;
}

// Units G0, G1 and so on, all in service at bus 0, dispatchable and not bound to run, with 0 to
// 100 MW, 10 per MWh and ramps of 40 MW per hour. Tests change only the fields they are about.
// Lines using fill keep the length set by the constructor, while zeros(n) and ones(n) set it.
GeneratorData units(uint64_t n) {
    GeneratorData d(n, 1);
    d.names.assign(n, "");
    for (uint64_t k = 0; k < n; ++k) d.names[k] = "G" + std::to_string(k);
    d.active.ones(n);
    d.bus_idx.zeros(n);
    d.dispatchable.ones(n);
    d.must_run.zeros(n);
    d.expansion_candidate.zeros(n);
    d.p.zeros(n);
    d.pmin.zeros(n);
    d.pmax.fill(100.0);
    d.cost_0.zeros(n);
    d.cost_1.fill(10.0);
    d.cost_2.zeros(n);
    d.startup_cost.zeros(n);
    d.shutdown_cost.zeros(n);
    d.shift_key.zeros(n);
    d.ramp_up.fill(40.0);
    d.ramp_down.fill(40.0);
    d.capex.zeros(n);
    d.expansion_rate.zeros(n);
    return d;
}

// A battery of -50 to 50 MW and 0 to 100 MWh. The two efficiencies differ, 0.9 and 0.95, so a
// mix-up of charging and discharging changes the expected coefficients.
BatteryData one_battery() {
    BatteryData d(1, 1);
    d.names = {"BAT"};
    d.active = arma::Col<int>{1};
    d.bus_idx = arma::ivec{0};
    d.dispatchable = arma::Col<int>{1};
    d.p = arma::vec{0.0};
    d.pmin = arma::vec{-50.0};
    d.pmax = arma::vec{50.0};
    d.cost_0 = arma::vec{200.0};
    d.cost_1 = arma::vec{3.0};
    d.startup_cost = arma::vec{400.0};
    d.ramp_up = arma::vec{20.0};
    d.ramp_down = arma::vec{20.0};
    d.e_min = arma::vec{0.0};
    d.e_max = arma::vec{100.0};
    d.charge_efficiency = arma::vec{0.9};
    d.discharge_efficiency = arma::vec{0.95};
    return d;
}

}  // namespace

// Builds two time indices without solving and checks the model itself: names in order, then the
// coefficients of the energy rows and of the objective.
TEST(LinearOpfStorage, BatteryColumnsRowsAndEnergyChain) {
    const BatteryData bd = one_battery();
    // The first sizes are the time indices, buses, generators and batteries: here two, one, none
    // and one.
    LinearOpfVars v(2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    Logger logger;
    const arma::vec stamps{0.0, 1800.0};
    const arma::vec E0{40.0};
    LpExp objective;
    // Index 0 has to be built first, because the rows of index 1 refer to the energy, status and
    // power of the index before.
    for (uint64_t i = 0; i < 2; ++i) {
        objective +=
            add_batteries(i, stamps, v.bus, bd, v.battery, kSbase, model, true, true, false, E0, 0.25, logger);
    }
    EXPECT_EQ(column_names(model),
              (std::vector<std::string>{"batt_ppos_0_0", "batt_pneg_0_0", "bat_starting_up_0_0", "bat_producing_0_0",
                                        "bat_shutting_down_0_0", "batt_e_0_0", "batt_ppos_1_0", "batt_pneg_1_0",
                                        "bat_starting_up_1_0", "bat_producing_1_0", "bat_shutting_down_1_0",
                                        "batt_e_1_0"}));
    // Index 0 has nothing before it, so it gets the first pair of binary rows and no ramp rows;
    // index 1 gets the other pair and both ramps. The energy row closes each index, at positions 4
    // and 11.
    EXPECT_EQ(row_names(model),
              (std::vector<std::string>{"batt_geq_Pmin_0_0", "batt_leq_Pmax_0_0", "binary_bat_alg1_0_0",
                                        "binary_bat_alg2_0_0", "batt_energy_0_0", "batt_geq_Pmin_1_0",
                                        "batt_leq_Pmax_1_0", "binary_bat_alg3_1_0", "binary_bat_alg4_1_0",
                                        "batt_ramp_dn_1_0", "batt_ramp_up_1_0", "batt_energy_1_0"}));
    // The first index draws on the starting energy over its own quarter hour:
    // E(0) = 0.4 + 0.25 * (0.9 * pneg - ppos / 0.95)
    EXPECT_EQ(v.battery.batt_e.at(0, 0).asVar()->name, "batt_e_0_0");
    // Rows keep all terms on the left side. The starting 40 MWh therefore appear as the offset
    // -0.4, and charging as -0.25 * 0.9 = -0.225.
    const LpExp first = model.constraints()[4]->expr;
    EXPECT_DOUBLE_EQ(first.offset, -0.4);
    EXPECT_DOUBLE_EQ(coefficient(first, model.vars()[1]), -0.225);
    EXPECT_DOUBLE_EQ(coefficient(first, model.vars()[0]), 0.25 / 0.95);
    EXPECT_DOUBLE_EQ(coefficient(first, model.vars()[5]), 1.0);
    EXPECT_EQ(model.vars()[5]->lb, 0.0);
    EXPECT_EQ(model.vars()[5]->ub, 1.0);
    // Half an hour: E(1) = E(0) + 0.5 * (0.9 * pneg - ppos / 0.95)
    const LpExp energy = model.constraints().back()->expr;
    // Index 0 added six columns, so positions 6 and 7 are the discharging and charging power of
    // index 1.
    const LpVarPtr& ppos = model.vars()[6];
    const LpVarPtr& pneg = model.vars()[7];
    EXPECT_DOUBLE_EQ(coefficient(energy, pneg), -0.45);
    EXPECT_DOUBLE_EQ(coefficient(energy, ppos), 0.5 / 0.95);
    EXPECT_DOUBLE_EQ(coefficient(energy, model.vars()[5]), -1.0);
    // The starting energy enters only the first row of the chain; later rows get it through the
    // previous energy column.
    EXPECT_DOUBLE_EQ(energy.offset, 0.0);
    // cost_1 * ppos + cost_0 / Sbase * u + startup_cost / Sbase * v
    EXPECT_DOUBLE_EQ(coefficient(objective, ppos), 3.0);
    // Fixed costs are divided by the base and power costs are not: 200 / 100 = 2 for the running
    // status and 400 / 100 = 4 for the start, next to 3 per p.u. of discharge.
    EXPECT_DOUBLE_EQ(coefficient(objective, model.vars()[9]), 2.0);
    EXPECT_DOUBLE_EQ(coefficient(objective, model.vars()[8]), 4.0);
    EXPECT_TRUE(logger.entries.empty());
}

// The first index of a group has no earlier index in that group to measure its duration from, so
// the length is taken from the neighbouring stamps of the whole grid.
TEST(LinearOpfStorage, FirstStepHours) {
    struct Case {
        arma::vec stamps;
        uint64_t t;
        double hours;
    };
    // The step back is preferred where it exists and is positive. For {0, 1800, 7200} at index 2
    // it is (7200 - 1800) / 3600 = 1.5 hours; for {0, 0, 900} at index 1 it is 0, so the step
    // forward gives 900 / 3600 = 0.25.
    const std::vector<Case> cases = {
        {{0.0, 3600.0, 7200.0}, 0, 1.0},    // the grid's first stamp: up to the next
        {{0.0, 1800.0, 7200.0}, 2, 1.5},    // back to the previous stamp
        {{0.0, 1800.0, 7200.0}, 0, 0.5},
        {{0.0, 0.0, 900.0}, 1, 0.25},       // a repeated stamp: up to the next
        {{0.0}, 0, 1.0},                    // a single stamp: one hour
        {{0.0, -3600.0}, 0, 1.0},           // stamps going back: one hour
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(first_step_hours(c.stamps, c.t), c.hours) << c.t;
}

// Two ways in which the battery loses its normal freedom: with a discharge efficiency of 0 it may
// only charge, and when not dispatchable it follows its set point.
TEST(LinearOpfStorage, BatteryWithoutDischargeEfficiencyAndNonDispatchable) {
    BatteryData bd = one_battery();
    bd.discharge_efficiency = arma::vec{0.0};
    LinearOpfVars v(2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    Logger logger;
    const arma::vec stamps{0.0, 3600.0};
    for (uint64_t i = 0; i < 2; ++i) {
        add_batteries(i, stamps, v.bus, bd, v.battery, kSbase, model, false, false, false, arma::vec{40.0}, 1.0,
                      logger);
    }
    // The error is logged once per time index, so two indices give two entries for the same
    // battery.
    ASSERT_EQ(logger.entries.size(), 2u);
    EXPECT_EQ(logger.entries[1].msg, kBatteryDischargeEfficiencyError);
    EXPECT_EQ(logger.entries[1].device, "BAT");
    EXPECT_EQ(logger.entries[1].severity, LogSeverity::Error);
    // Discharging is closed by an upper bound of 0, while charging keeps its limit of 50 MW, or
    // 0.5 p.u. The columns still exist under their usual names.
    for (const auto& var : model.vars()) {
        if (var->name.rfind("batt_ppos_", 0) == 0) {
            EXPECT_EQ(var->ub, 0.0);
        }
        if (var->name.rfind("batt_pneg_", 0) == 0) {
            EXPECT_EQ(var->ub, 0.5);
        }
    }

    // Non-dispatchable at 10 MW: shedding in [0, 0.1] and ppos - pneg = 0.1 - s;
    // the energy passes through unchanged.
    bd.dispatchable = arma::Col<int>{0};
    bd.p = arma::vec{10.0};
    // A fresh set of tables and a fresh model, so that names and columns of the first part cannot
    // satisfy the checks below.
    LinearOpfVars w(2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel m2;
    for (uint64_t i = 0; i < 2; ++i) {
        add_batteries(i, stamps, w.bus, bd, w.battery, kSbase, m2, false, false, false, arma::vec{40.0}, 1.0,
                      logger);
    }
    const LpVarPtr s = w.battery.bat_shedding.at(1, 0).asVar();
    EXPECT_EQ(s->name, "bat_shedding_1_0");
    EXPECT_DOUBLE_EQ(s->ub, 0.1);
    EXPECT_EQ(m2.constraints().back()->name, "batt_eq_PB_minus_slack_1_0");
    // Evaluating with an empty result works only because the energy is a plain number here and not
    // a column. It is still the starting 40 MWh, or 0.4, at index 1.
    EXPECT_DOUBLE_EQ(w.battery.batt_e.at(1, 0).eval(LpResult()), 0.4);
    // The starting energies must hold one entry per battery. The vector is empty here, so reading
    // the entry of battery 0 throws instead of assuming a level.
    EXPECT_THROW(add_batteries(0, stamps, w.bus, one_battery(), w.battery, kSbase, m2, false, false, false,
                               arma::vec(), 1.0, logger),
                 std::out_of_range);
}

// One unit for each path through the block: G0 can be committed, G1 must run, G2 follows its set
// point and G3 has an upward ramp wider than its whole range.
TEST(LinearOpfCommitment, ColumnsRowsAndRampMessages) {
    GeneratorData gd = units(4);
    gd.pmin(0) = 20.0;
    gd.must_run(1) = 1;
    gd.dispatchable(2) = 0;
    gd.p(2) = 30.0;
    gd.ramp_up(3) = 150.0;  // above pmax 100
    LinearOpfVars v(2, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    Logger logger;
    const arma::vec stamps{0.0, 3600.0};
    for (uint64_t i = 0; i < 2; ++i) {
        add_generators_unit_commitment(i, stamps, v.bus, gd, v.gen, kSbase, model, true, false, false, false,
                                       logger);
    }
    EXPECT_EQ(v.gen.gen_producing.at(0, 0).asVar()->name, "gen_producing_0_0");
    EXPECT_EQ(v.gen.gen_starting_up.at(1, 3).asVar()->name, "gen_starting_up_1_3");
    EXPECT_TRUE(v.gen.gen_producing.at(0, 1).isNumber());  // must run: no binaries
    EXPECT_DOUBLE_EQ(v.gen.gen_p.at(0, 1).asVar()->lb, 0.0);
    EXPECT_DOUBLE_EQ(v.gen.gen_p.at(0, 1).asVar()->ub, 1.0);
    // This is a number too, so the empty result is enough to evaluate it: a set point of 30 MW
    // counts as running.
    EXPECT_DOUBLE_EQ(v.gen.gen_producing.at(1, 2).eval(LpResult()), 1.0);  // follows its set point
    const std::vector<std::string> rows = row_names(model);
    const auto has = [&](const std::string& n) { return std::find(rows.begin(), rows.end(), n) != rows.end(); };
    for (const char* n : {"gen_geq_Pmin_0_0", "gen_leq_Pmax_0_0", "binary_alg1_0_0", "binary_alg2_0_0",
                          "binary_alg3_1_0", "binary_alg4_1_0", "ramp_up_1_0", "ramp_dwn_1_0", "ramp_up_1_1",
                          "ramp_dwn_1_3"}) {
        EXPECT_TRUE(has(n)) << n;
    }
    // A ramp of 150 MW per hour cannot bind below a maximum of 100 MW, so the row is left out. The
    // downward ramp of 40 can bind and keeps its row.
    EXPECT_FALSE(has("ramp_up_1_3"));
    // The unit that must run has no start, stop or status columns and so no rows linking them, yet
    // it still has ramp rows.
    EXPECT_FALSE(has("binary_alg1_0_1"));
    int warnings = 0;
    for (const LogEntry& e : logger.entries) {
        if (e.msg == "Generator ramp up greater then Pmax") {
            ++warnings;
            EXPECT_EQ(e.device, "3: G3");
            EXPECT_EQ(e.value, "150.000000");
            EXPECT_EQ(e.expected_value, "100.000000");
        }
    }
    // Two indices are built but the warning appears once, and only for G3.
    EXPECT_EQ(warnings, 1);
}

// One committable unit (20..100 MW, 10 per MWh, no-load 100, start-up 300,
// shut-down 50) serving 0 then 50 MW: it stops at index 0 (w = 1, cost 0.5)
// and starts again at index 1 (v = 1): 10 * 0.5 + 1 + 3 = 9 per Sbase.
TEST(LinearOpfCommitment, StopAndStartByHand) {
    GeneratorData gd = units(1);
    gd.pmin(0) = 20.0;
    gd.cost_0(0) = 100.0;
    gd.startup_cost(0) = 300.0;
    gd.shutdown_cost(0) = 50.0;
    LinearOpfVars v(2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    Logger logger;
    const arma::vec stamps{0.0, 3600.0};
    // Loads in p.u. The minimum of 0.2 p.u. is above the first load, so the unit cannot serve
    // index 0 by running low and has to be off.
    const double load[2] = {0.0, 0.5};
    LpExp objective;
    for (uint64_t i = 0; i < 2; ++i) {
        objective += add_generators_unit_commitment(i, stamps, v.bus, gd, v.gen, kSbase, model, false, false, false,
                                                    false, logger);
        // The block has added the unit's power to the bus balance, which holds nothing else here.
        // Setting it equal to the load gives a complete dispatch without the network blocks.
        model.add_cst(v.bus.Pbalance.at(i, 0).toExp() == load[i], "balance_" + std::to_string(i));
    }
    model.minimize(objective);
    const LpResult r = model.solve(MIPSolvers::HIGHS, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.objective, 0.5 + 5.0 + 1.0 + 3.0, 1e-9);
    // A stop at index 0 means the unit counts as running before the first index; otherwise no
    // shut-down would be paid there.
    EXPECT_NEAR(v.gen.gen_shutting_down.at(0, 0).eval(r), 1.0, 1e-9);
    EXPECT_NEAR(v.gen.gen_starting_up.at(1, 0).eval(r), 1.0, 1e-9);
    EXPECT_NEAR(v.gen.gen_p.at(1, 0).eval(r), 0.5, 1e-9);
}

// Covers an area with a requirement, an area with a requirement of 0 and an empty area, using
// hand-made power columns in place of a generator block.
TEST(LinearOpfReserves, HeadroomAndAreaRows) {
    GeneratorData gd = units(2);
    LinearOpfVars v(1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    // The reserve block reads the power columns and does not create them, so they have to be in
    // the table first.
    v.gen.gen_p.at(0, 0) = LpAtom(model.add_var("gen_p_0_0", 0.0, 1.0));
    v.gen.gen_p.at(0, 1) = LpAtom(model.add_var("gen_p_0_1", 0.0, 1.0));
    // Area 0 needs 30 MW from G0. Area 1 needs nothing, so G1 gets its headroom row but the area
    // gets no requirement row. The empty third list adds no rows, although the requirement vector
    // has only two entries.
    add_generation_reserves(0, gd, v.gen, model, {{0}, {1}, {}}, arma::vec{30.0, 0.0}, kSbase);
    EXPECT_EQ(row_names(model), (std::vector<std::string>{"gen_reserve_headroom_0_0_0", "area_spinning_reserve_0_0",
                                                          "gen_reserve_headroom_0_1_1"}));
    const LpVarPtr r0 = v.gen.gen_reserve.at(0, 0).asVar();
    EXPECT_EQ(r0->name, "gen_reserve_0_0_0");
    EXPECT_DOUBLE_EQ(r0->ub, 1.0);
    // reserve - (1.0 * 1 - p) <= 0: a status 0 counts as on
    const LpCst& headroom = *model.constraints()[0];
    // With the terms collected, the row reads reserve + p <= 1: a unit at 0.7 p.u. can offer at
    // most 0.3 as reserve.
    EXPECT_DOUBLE_EQ(headroom.val_total(), 1.0);
    EXPECT_DOUBLE_EQ(coefficient(headroom.expr, v.gen.gen_p.at(0, 0).asVar()), 1.0);
}

// Three links between the same buses: link 0 is free with a droop of 0, link 1 is free with a
// rating of 0 and link 2 is out of service.
TEST(LinearOpfDcLinks, DroopRegionsNamesAndZeroDroop) {
    HvdcData hd(3, 2);
    hd.active = arma::Col<int>{1, 1, 0};
    hd.F = arma::ivec{0, 0, 0};
    hd.T = arma::ivec{1, 1, 1};
    hd.rates = arma::vec{50.0, 0.0, 70.0};
    hd.Pset = arma::vec{10.0, 10.0, 0.0};
    hd.angle_droop = arma::vec{0.0, 1.0, 1.0};
    hd.control_mode = {HvdcControlType::type_0_free, HvdcControlType::type_0_free, HvdcControlType::type_0_free};
    LinearOpfVars v(1, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    Logger logger;
    // The angle at the sending bus is fixed at 0, so the flow depends only on the angle at bus 1.
    // Both angle columns must exist before the flows are added.
    v.bus.Va.at(0, 0) = LpAtom(model.add_var("Va_0_0", 0.0, 0.0));
    v.bus.Va.at(0, 1) = LpAtom(model.add_var("Va_0_1", -1.0, 1.0));
    add_hvdc_flows(0, hd, v.hvdc, v.bus, model, kSbase, logger);
    // Link 0 gets its flow and three binaries, one for each region: saturated one way, following
    // the droop, saturated the other way. Link 1 needs only a flow column and link 2 none.
    EXPECT_EQ(column_names(model), (std::vector<std::string>{"Va_0_0", "Va_0_1", "hvdc_flow_0_0", "hvdc_z1_0_0",
                                                             "hvdc_z2_0_0", "hvdc_z3_0_0", "hvdc_flow_0_1"}));
    EXPECT_EQ(row_names(model),
              (std::vector<std::string>{"hvdc_one_region_ge_0_0", "hvdc_one_region_le_0_0", "hvdc_region1_le_0_0",
                                        "hvdc_region2_ge_0_0", "hvdc_region2_le_0_0", "hvdc_region3_ge_0_0",
                                        "hvdc_power1_ge_0_0", "hvdc_power1_le_0_0", "hvdc_power2_ge_0_0",
                                        "hvdc_power2_le_0_0", "hvdc_power3_ge_0_0", "hvdc_power3_le_0_0"}));
    // the zero-rated link is fixed at 0; the inactive one has only its rating
    EXPECT_EQ(model.vars()[6]->lb, 0.0);
    EXPECT_EQ(model.vars()[6]->ub, 0.0);
    EXPECT_TRUE(v.hvdc.hvdc_flow.at(0, 2).isNumber());
    EXPECT_DOUBLE_EQ(v.hvdc.rates(0, 2), 70.0);
    // Only link 0 has a droop below the threshold. It is replaced by 1, which is why the flows
    // below can be worked out with a droop of 1.
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].msg, "droop below threshold set to 1");
    EXPECT_EQ(logger.entries[0].device, "HVDC line 0");
    EXPECT_EQ(logger.entries[0].value, "0.000000");
    EXPECT_EQ(logger.entries[0].expected_value, "abs(droop) < 1e-5");
    // With droop 1 and P0 0.1: theta_1 = -0.2 gives 0.3 inside the rating 0.5,
    // theta_1 = -0.6 saturates at 0.5.
    for (const auto& [angle, flow] : {std::pair{-0.2, 0.3}, std::pair{-0.6, 0.5}, std::pair{0.9, -0.5}}) {
        // Pinning both bounds fixes the angle and lets the same model be solved again. At 0.9 the
        // droop line gives 0.1 - 0.9 = -0.8, which the rating cuts to -0.5.
        model.set_var_bounds(v.bus.Va.at(0, 1).asVar(), angle, angle);
        // No objective is needed: once the angle is fixed, the region rows leave a single possible
        // flow.
        model.minimize(LpExp());
        const LpResult r = model.solve(MIPSolvers::HIGHS, false);
        ASSERT_EQ(r.status, 0);
        EXPECT_NEAR(v.hvdc.hvdc_flow.at(0, 0).eval(r), flow, 1e-9) << angle;
    }
    // A mode the block does not handle must throw, so that a link is never left without rows for
    // its flow.
    hd.control_mode[0] = static_cast<HvdcControlType>(7);
    EXPECT_THROW(add_hvdc_flows(0, hd, v.hvdc, v.bus, model, kSbase, logger), std::runtime_error);
}

// Both converters lead from the DC bus 2 to an AC bus. The first controls the DC voltage, the
// second controls power at both ends.
TEST(LinearOpfDcLinks, ConvertersFixTheDcVoltageOrWarn) {
    VscData vd(2, 3);
    vd.active = arma::Col<int>{1, 1};
    vd.F = arma::ivec{2, 2};
    vd.T = arma::ivec{0, 1};
    vd.rates = arma::vec{50.0, 80.0};
    vd.control1 = {ConverterControlType::P_ac, ConverterControlType::P_ac};
    vd.control2 = {ConverterControlType::Vm_dc, ConverterControlType::P_ac};
    LinearOpfVars v(1, 3, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    Logger logger;
    // The voltage starts as a column so that the test can see the block replace it with a number.
    v.bus.Vm.at(0, 2) = LpAtom(model.add_var("Vm_0_2", 0.9, 1.1));
    add_vsc_flows(0, vd, v.vsc, v.bus, model, kSbase, logger);
    EXPECT_TRUE(v.bus.Vm.at(0, 2).isNumber());
    EXPECT_DOUBLE_EQ(v.vsc.vsc_flow.at(0, 1).asVar()->ub, 0.8);
    EXPECT_EQ(v.vsc.vsc_flow.at(0, 1).asVar()->name, "vsc_flow_0_1");
    EXPECT_TRUE(logger.entries.empty());
    // Now no converter holds the DC voltage. The log was empty up to here, so the single entry
    // must come from this second call.
    vd.control2[0] = ConverterControlType::P_ac;
    add_vsc_flows(0, vd, v.vsc, v.bus, model, kSbase, logger);
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].msg, "No DC Slack! set Vm_dc in any of the converters");
    EXPECT_EQ(logger.entries[0].severity, LogSeverity::Warning);
}

// Unit 0 at the raise bus, unit 1 at the lower bus, unit 2 elsewhere, each
// scheduled at 40 MW; for a total of 120 MW the dearer unit 1 lowers to 0 and
// unit 0 rises to 80.
TEST(LinearOpfRedispatch, RaiseAndLowerAreas) {
    GeneratorData gd = units(3);
    // One unit per bus, so the bus lists of the two areas select units one by one.
    gd.bus_idx = arma::ivec{0, 1, 2};
    gd.p = arma::vec{40.0, 40.0, 40.0};
    gd.cost_1 = arma::vec{10.0, 30.0, 50.0};
    gd.cost_0 = arma::vec{100.0, 0.0, 0.0};
    InterAggregationInfo info;
    info.raise_bus_indices = {0};
    // Bus 0 is listed in both areas on purpose, to settle which list takes precedence for unit 0.
    info.lower_bus_indices = {1, 0};
    LinearOpfVars v(1, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    Logger logger;
    LpExp objective = add_generators_redispatch(0, v.bus, gd, v.gen, model, kSbase, info, false, false, logger);
    const LpVarPtr dp0 = v.gen.gen_dp.at(0, 0).asVar();
    const LpVarPtr dp1 = v.gen.gen_dp.at(0, 1).asVar();
    EXPECT_EQ(dp0->lb, 0.0);  // raise wins over lower
    // Each change of power is open on one side only: raising has no practical upper bound and
    // lowering no practical lower bound. The power limits come from other bounds and rows.
    EXPECT_EQ(dp0->ub, 1e20);
    EXPECT_EQ(dp1->lb, -1e20);
    EXPECT_EQ(dp1->ub, 0.0);
    EXPECT_EQ(row_names(model), (std::vector<std::string>{"gen_p_up_0_0", "gen_p_down_0_1"}));
    // A unit outside both areas stays at its schedule as a plain number, so it gets no column and
    // no row here.
    EXPECT_TRUE(v.gen.gen_p.at(0, 2).isNumber());
    EXPECT_DOUBLE_EQ(v.gen.Ig.at(0, 2).eval(LpResult()), 1.0);
    // Unit 2 supplies a fixed 0.4 of the 1.2, so units 0 and 1 share 0.8. Each p.u. moved from
    // unit 1 to unit 0 saves 30 - 10 = 20, so all of it moves.
    model.add_cst(v.bus.Pgen.rowSum(0) == 1.2, "total");
    model.minimize(objective);
    LpResult r = model.solve(MIPSolvers::HIGHS, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(v.gen.gen_p.at(0, 0).eval(r), 0.4 + 0.4, 1e-9);
    EXPECT_NEAR(v.gen.gen_p.at(0, 1).eval(r), 0.0, 1e-9);  // the dearer one lowers
    // The 1 is the no-load cost of unit 0, 100 / 100. Unit 2 has the highest price, 50, but a
    // fixed output adds nothing to the objective.
    EXPECT_NEAR(r.objective, 10.0 * 0.8 + 1.0, 1e-9);  // the unit outside both areas costs nothing
}

// A candidate (capex 1000 per MW, 50 MW, 5 % a year) at 2023-12-31 23:00 and
// 2024-01-01 00:00 UTC: the capital cost of the second index is escalated once.
TEST(LinearOpfExpansion, CapitalCostEscalationPersistenceAndCap) {
    // Unit 0 is the candidate and unit 1 an existing unit, so the rows of both kinds can be
    // compared in one model.
    GeneratorData gd = units(2);
    gd.expansion_candidate(0) = 1;
    gd.pmax(0) = 50.0;
    gd.capex(0) = 1000.0;
    gd.expansion_rate(0) = 5.0;
    gd.ramp_up(1) = 30.0;
    LinearOpfVars v(2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    Logger logger;
    // The stamps are one hour apart but lie on either side of a new year, so the escalation has to
    // follow the calendar year and not the elapsed time.
    const arma::vec stamps{1704063600.0, 1704067200.0};
    LpExp objective;
    for (uint64_t i = 0; i < 2; ++i) {
        objective += add_generators_expansion(i, stamps, v.bus, gd, v.gen, kSbase, model, true, false, false, logger);
    }
    const LpVarPtr ig0 = v.gen.Ig.at(0, 0).asVar();
    const LpVarPtr ig1 = v.gen.Ig.at(1, 0).asVar();
    EXPECT_EQ(ig1->name, "Ig_1_0");
    // The capital cost is capex times the size in p.u.: 1000 * 50 / 100 = 500. A year later it is
    // 500 * 1.05 = 525.
    EXPECT_DOUBLE_EQ(coefficient(objective, ig0), 500.0);
    EXPECT_DOUBLE_EQ(coefficient(objective, ig1), 525.0);
    EXPECT_DOUBLE_EQ(v.gen.Ig.at(1, 1).eval(LpResult()), 1.0);  // not a candidate
    const std::vector<std::string> rows = row_names(model);
    // Only the candidate has rows that cap its output by the investment and, from index 1 on, keep
    // an investment in place. The existing unit has ramp rows alone.
    EXPECT_EQ(rows, (std::vector<std::string>{"max_prod_0_0", "ramp_up_1_0", "ramp_dwn_1_0", "persist_1_0",
                                              "max_prod_1_0", "ramp_up_1_1", "ramp_dwn_1_1"}));
    // ramp of 30 MW/h over one hour: p(1) - p(0) <= 0.3
    EXPECT_DOUBLE_EQ(model.constraints()[5]->val_total(), 0.3);
}

// Upper reservoir U (0 .. 1000 units, empty) above lower reservoir D (10,000,
// holding 1000); a turbine on path U -> D (0.1 units/s per p.u.) and a pump on
// path D -> U (0.08 units/s per p.u.). Power costs 10 at index 0 and 100 at
// index 1 with 50 MW of load each hour: the pump stores at index 0 exactly the
// 180 units the turbine needs to carry the load at index 1.
TEST(LinearOpfFluid, PumpedStorageCascadeByHand) {
    // Uses the whole group run and not single blocks, because the storage links the fluid balance,
    // the generators and the bus balance.
    MultiCircuit grid(2);
    auto bus = std::make_shared<Bus>(2, "B0");
    bus->is_slack.fill(true);
    grid.add_bus(bus);
    // Each call appends a generator to the grid, so the order of the calls fixes the result
    // columns: thermal is 0, the turbine 1 and the pump 2.
    const auto unit = [&](const char* name, double pmin, double pmax) {
        auto g = std::make_shared<Generator>(2, bus, name, "", "", 0.0, 0.0, 1.0, true, -9999.0, 9999.0);
        g->Pmin.fill(pmin);
        g->Pmax.fill(pmax);
        g->cost.fill(0.0);
        grid.add_generator(g);
        return g;
    };
    auto thermal = unit("thermal", 0.0, 200.0);
    thermal->cost.set(0, 10.0);
    thermal->cost.set(1, 100.0);
    auto turbine_gen = unit("turbine", 0.0, 100.0);
    // The pump is a generator whose range lies below zero: a negative output is power taken from
    // the bus.
    auto pump_gen = unit("pump", -100.0, 0.0);
    grid.add_load(std::make_shared<Load>(2, bus, "L", "", "", 0.0, 0.0, 0.0, 0.0, 50.0, 0.0));

    // Volumes are passed in millions of units, hence the division by 1e6, while the levels in the
    // results come back in single units. The last value is the starting level.
    auto upper = std::make_shared<FluidNode>(2, "U", "", "", 0.0, 1000.0 / 1e6, 0.0, 1.0, 0.0);
    auto lower = std::make_shared<FluidNode>(2, "D", "", "", 0.0, 10000.0 / 1e6, 0.0, 1.0, 1000.0 / 1e6);
    grid.fluid_nodes = {upper, lower};
    grid.fluid_paths = {std::make_shared<FluidPath>("down", "", "", upper, lower, 0.0, 100.0),
                        std::make_shared<FluidPath>("up", "", "", lower, upper, 0.0, 100.0)};
    grid.fluid_turbines = {std::make_shared<FluidTurbine>(2, "T", "", "", 1.0, 0.1, upper, turbine_gen)};
    // The efficiency of 0.8 reduces the pump's 0.1 units/s at full power to the 0.08 units/s per
    // p.u. used in the balance.
    grid.fluid_pumps = {std::make_shared<FluidPump>(2, "P", "", "", 0.8, 0.1, upper, pump_gen)};

    OptimalPowerFlowOptions options;
    Logger logger;
    // Both hours are in one group, so the solver can weigh pumping now against the price of the
    // next hour. Separate hourly problems could not see that gain.
    const LinearOpfGroupResults r = run_linear_opf_group(grid, {0, 1}, options, logger);
    ASSERT_TRUE(r.converged);
    EXPECT_NEAR(r.gen.gen_p(0, 2), -62.5, 1e-7);  // 0.625 p.u. * 0.08 * 3600 s = 180 units
    // The thermal unit carries the load and the pump together: 50 + 62.5 = 112.5 MW.
    EXPECT_NEAR(r.gen.gen_p(0, 0), 112.5, 1e-7);
    EXPECT_NEAR(r.gen.gen_p(1, 1), 50.0, 1e-7);
    EXPECT_NEAR(r.gen.gen_p(1, 0), 0.0, 1e-7);
    EXPECT_NEAR(r.fluid_node.level(0, 0), 180.0, 1e-6);
    EXPECT_NEAR(r.fluid_node.level(1, 0), 0.0, 1e-6);
    // What the upper reservoir gains the lower one loses, 1000 - 180 = 820, and the turbine
    // returns it in the next hour.
    EXPECT_NEAR(r.fluid_node.level(0, 1), 820.0, 1e-6);
    EXPECT_NEAR(r.fluid_node.level(1, 1), 1000.0, 1e-6);
    // The path carries the stored volume evenly over the hour: 180 / 3600 = 0.05 units/s.
    EXPECT_NEAR(r.fluid_path_hflow(0, 1), 0.05, 1e-9);
    EXPECT_NEAR(r.fluid_injection_flow(1, 0), 0.05, 1e-9);  // turbine: 0.1 units/s per p.u. * 0.5
    // One more unit in the upper reservoir saves pumping 1/288 p.u.-h at 10: 10/288.
    EXPECT_NEAR(r.fluid_node.fluid_value(0, 0), 10.0 / 288.0, 1e-9);
    // The value is the same in both hours because water kept from index 0 is just as useful at
    // index 1, and neither level limit stops it from being carried over.
    EXPECT_NEAR(r.fluid_node.fluid_value(1, 0), 10.0 / 288.0, 1e-9);
    // The lower reservoir has water to spare in both hours, so one more unit there saves nothing.
    EXPECT_NEAR(r.fluid_node.fluid_value(0, 1), 0.0, 1e-9);
}

// A reservoir fed with 0.05 units/s whose turbine serves 10 MW of load
// (0.01 units/s at 0.1 p.u.) gains 144 units an hour. In hourly groups the
// sequential driver starts each hour from the level the previous one ended
// with; the parallel path starts every hour from the initial level 0.
TEST(LinearOpfFluid, SequentialGroupsCarryTheLevels) {
    MultiCircuit grid(2);
    auto bus = std::make_shared<Bus>(2, "B0");
    bus->is_slack.fill(true);
    grid.add_bus(bus);
    auto thermal = std::make_shared<Generator>(2, bus, "thermal", "", "", 0.0, 0.0, 1.0, true, -9999.0, 9999.0);
    thermal->Pmax.fill(200.0);
    thermal->cost.fill(10.0);
    grid.add_generator(thermal);
    auto hydro = std::make_shared<Generator>(2, bus, "hydro", "", "", 0.0, 0.0, 1.0, true, -9999.0, 9999.0);
    hydro->Pmax.fill(100.0);
    // Hydro costs nothing and thermal costs 10, so the turbine takes the whole load in each hour
    // and the levels follow directly.
    hydro->cost.fill(0.0);
    grid.add_generator(hydro);
    grid.add_load(std::make_shared<Load>(2, bus, "L", "", "", 0.0, 0.0, 0.0, 0.0, 10.0, 0.0));
    // The last argument is the inflow. After the turbine's share the upper level gains (0.05 -
    // 0.01) * 3600 = 144 units an hour, so two hours stay below the limit of 1000.
    auto upper = std::make_shared<FluidNode>(2, "U", "", "", 0.0, 1000.0 / 1e6, 0.0, 1.0, 0.0, 1000.0, 0.05);
    auto lower = std::make_shared<FluidNode>(2, "D", "", "", 0.0, 10000.0 / 1e6, 0.0, 1.0, 0.0);
    grid.fluid_nodes = {upper, lower};
    grid.fluid_paths = {std::make_shared<FluidPath>("down", "", "", upper, lower, 0.0, 100.0)};
    grid.fluid_turbines = {std::make_shared<FluidTurbine>(2, "T", "", "", 1.0, 0.1, upper, hydro)};

    OptimalPowerFlowOptions options;
    // Each hour becomes its own group, so a level reaches the next hour only if the driver hands
    // it over.
    options.time_grouping = TimeGrouping::Hourly;
    const OptimalPowerFlowResults seq = optimal_power_flow(grid, options, 1);
    // Two threads select the parallel path. Where levels are carried, the thread count therefore
    // changes the results and not just the running time.
    const OptimalPowerFlowResults par = optimal_power_flow(grid, options, 2);
    for (const OptimalPowerFlowResults* r : {&seq, &par}) {
        EXPECT_EQ(r->converged(0) + r->converged(1), 2u);
        EXPECT_NEAR(r->generator_power(1, 1), 10.0, 1e-7);
        // Both paths agree in the first hour, since both start it from the same initial level.
        EXPECT_NEAR(r->fluid_node_current_level(0, 0), 144.0, 1e-6);
    }
    EXPECT_NEAR(seq.fluid_node_current_level(1, 0), 288.0, 1e-6);
    EXPECT_NEAR(par.fluid_node_current_level(1, 0), 144.0, 1e-6);
    // The lower reservoir receives only the turbine's flow, 0.01 * 3600 = 36 units an hour, so two
    // linked hours give 72.
    EXPECT_NEAR(seq.fluid_node_current_level(1, 1), 72.0, 1e-6);
}
