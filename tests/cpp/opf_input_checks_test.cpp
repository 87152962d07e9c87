/*
 * Spoils one input at a time in a small compiled grid, runs check_opf_inputs on it and compares
 * the outcome with a table. A case ends in one of three ways: an error text, a single log entry
 * with one injection taken out of service, or no effect at all. Which one applies depends on the
 * scope, whose flags say what the study reads. Every case compiles its own circuit from the same
 * constant grid, so spoiled values do not carry over. A last test covers a starting voltage that
 * is not a number, which is replaced and not rejected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/assets/all_devices.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/opf/opf_input_checks.h"
#include "pf_test_grids.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::error_text;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Buses B0 (slack), B1 and B2 (DC); line L0 from B0 to B1; generator G0 at
// B0; at B1 load Ld0, battery Bt, external grid E and controllable shunt CS;
// HVDC link H from B0 to B1 and converter V from B2 to B1.
MultiCircuit checked_grid() {
    // The cases address devices by position, so the order and number of additions matter. The
    // external grid, for example, is entry 1 of the load data, behind Ld0 at entry 0; adding a
    // second load here would shift it.
    pf_test::TestGrid tg(3);
    tg.slack(0);
    tg.buses[2]->is_dc = true;
    tg.line({0, 1, 0.01, 0.1, 0.02});
    tg.generator(0, 10.0, 1.0);
    tg.load(1, 20.0, 5.0);
    tg.grid.add_battery(std::make_shared<Battery>(1, tg.buses[1], "Bt"));
    tg.grid.add_external_grid(std::make_shared<ExternalGrid>(1, tg.buses[1], "E", "", "", true, "", 1.0));
    tg.grid.add_controllable_shunt(std::make_shared<ControllableShunt>(1, tg.buses[1], "CS"));
    tg.grid.add_hvdc_line(std::make_shared<HvdcLine>(1, tg.buses[0], tg.buses[1], "H"));
    tg.grid.add_vsc(std::make_shared<Vsc>(1, tg.buses[2], tg.buses[1], "V"));
    // The grid is a member of the local helper, and the language does not move a member on return
    // by itself; without std::move this would ask for a copy.
    return std::move(tg.grid);
}

// Sums the active flags of the four injection tables. External grids are counted through the load
// data. Comparing the sum before and after the check shows whether a device was taken out of
// service, though not which one.
uint64_t injections_in_service(const NumericalCircuit& nc) {
    return arma::accu(nc.load_data.active) + arma::accu(nc.generator_data.active) +
           arma::accu(nc.battery_data.active) + arma::accu(nc.shunt_data.active);
}

// The default scope: no AC and none of the optional costs, ramps or commitment data, but with the
// network, which the copper plate case has to switch off explicitly.
OpfInputScope linear() { return OpfInputScope(); }

OpfInputScope ac() {
    OpfInputScope s;
    s.ac = true;
    return s;
}

// Sets one flag through a pointer to member. The scope is taken by value and returned, so calls
// can be nested to combine flags without changing the scope passed in.
OpfInputScope with(OpfInputScope s, bool OpfInputScope::*flag) {
    s.*flag = true;
    return s;
}

}  // namespace

// Each study checks the values it reads, in the scope of its options: an
// injection with a value that is not usable is logged (class and property)
// and taken out of service; a network element stops the study with its
// name. A value outside the scope is not checked.
TEST(OpfInputChecks, ValuesReadInTheScopeOfTheStudy) {
    const MultiCircuit grid = checked_grid();
    const struct {
        const char* what;
        OpfInputScope scope;
        // Changes the compiled circuit before the check, never the grid, which is constant and
        // shared by the cases.
        std::function<void(NumericalCircuit&)> spoil;
        std::string error;           // the study stops with this text
        std::string logged_class;    // or logs this class and property and leaves the device out
        std::string logged_property;
    } cases[] = {
        {"nothing", with(with(ac(), &OpfInputScope::slack_costs), &OpfInputScope::ramps), [](NumericalCircuit&) {},
         "", "", ""},
        {"external grid P", linear(), [](NumericalCircuit& nc) { nc.load_data.S(1) = kNan; }, "", "ExternalGrid", "P"},
        {"ramp unread", linear(), [](NumericalCircuit& nc) { nc.generator_data.ramp_up(0) = kNan; }, "", "", ""},
        {"ramp", with(linear(), &OpfInputScope::ramps),
         [](NumericalCircuit& nc) { nc.generator_data.ramp_down(0) = -kInf; }, "", "Generator", "ramp_down"},
        {"open ramp", with(linear(), &OpfInputScope::ramps),
         [](NumericalCircuit& nc) { nc.generator_data.ramp_up(0) = kInf; }, "", "", ""},
        {"start-up cost", with(linear(), &OpfInputScope::unit_commitment),
         [](NumericalCircuit& nc) { nc.generator_data.startup_cost(0) = kInf; }, "", "Generator", "startup_cost"},
        {"shift key", with(linear(), &OpfInputScope::glsk_costs),
         [](NumericalCircuit& nc) { nc.generator_data.shift_key(0) = kNan; }, "", "Generator", "shift_key"},
        {"capex",
         with(linear(), &OpfInputScope::expansion),
         [](NumericalCircuit& nc) {
             // The unit is made an expansion candidate first, so that its capex is a cost the
             // expansion study would really use.
             nc.generator_data.expansion_candidate(0) = 1;
             nc.generator_data.capex(0) = kNan;
         },
         "", "Generator", "capex"},
        {"battery min_soc", linear(), [](NumericalCircuit& nc) { nc.battery_data.min_soc(0) = kNan; }, "", "Battery",
         "min_soc"},
        {"battery unread by the AC OPF", ac(), [](NumericalCircuit& nc) { nc.battery_data.enom(0) = kNan; }, "", "",
         ""},
        {"shunt set point",
         ac(),
         [](NumericalCircuit& nc) {
             // The shunt is made controllable so that its voltage set point matters to the AC
             // study.
             nc.shunt_data.controllable(0) = 1;
             nc.shunt_data.vset(0) = kNan;
         },
         "", "ControllableShunt", "Vset"},
        {"shunt limit", ac(),
         [](NumericalCircuit& nc) {
             // The spoiled field is qmax, but the log entry names the property bmax. An upper
             // limit of minus infinity is not accepted as an open limit.
             nc.shunt_data.controllable(0) = 1;
             nc.shunt_data.qmax(0) = -kInf;
         },
         "", "ControllableShunt", "bmax"},
        {"tap module", ac(), [](NumericalCircuit& nc) { nc.active_branch_data.tap_module(0) = kNan; },
         "Branch 'L0': tap_module is nan, a finite number is needed for the OPF", "", ""},
        {"tap limit",
         linear(),
         [](NumericalCircuit& nc) {
             // A phase control mode makes the tap angle a quantity with limits, and an infinite
             // limit then stops the study. The message says tap_phase_max although the field is
             // tap_angle_max.
             nc.active_branch_data.tap_phase_control_mode[0] = TapPhaseControl::Pf;
             nc.active_branch_data.tap_angle_max(0) = kInf;
         },
         "Branch 'L0': tap_phase_max is inf, a finite number is needed for the OPF", "", ""},
        {"overload cost", linear(), [](NumericalCircuit& nc) { nc.passive_branch_data.overload_cost(0) = kNan; },
         "Branch 'L0': Cost is nan, a finite number is needed for the OPF", "", ""},
        {"overload cost unread", ac(), [](NumericalCircuit& nc) { nc.passive_branch_data.overload_cost(0) = kNan; },
         "", "", ""},
        {"overload cost of the slacks", with(ac(), &OpfInputScope::slack_costs),
         [](NumericalCircuit& nc) { nc.passive_branch_data.overload_cost(0) = kNan; },
         "Branch 'L0': Cost is nan, a finite number is needed for the OPF", "", ""},
        {"copper plate", [] {
             // Without a network the branch reactance is not read, so a value that is not a number
             // passes without an error or a log entry.
             OpfInputScope s;
             s.network = false;
             return s;
         }(),
         [](NumericalCircuit& nc) { nc.passive_branch_data.X(0) = kNan; }, "", "", ""},
        {"HVDC droop",
         linear(),
         [](NumericalCircuit& nc) {
             // The free mode is the one in which the flow follows the angle difference through the
             // droop, so the droop has to be finite here.
             nc.hvdc_data.control_mode[0] = HvdcControlType::type_0_free;
             nc.hvdc_data.angle_droop(0) = kNan;
         },
         "HvdcLine 'H': angle_droop is nan, a finite number is needed for the OPF", "", ""},
        {"open HVDC rate", ac(), [](NumericalCircuit& nc) { nc.hvdc_data.rates(0) = kInf; },
         "HvdcLine 'H': rate is inf, a finite number is needed for the OPF", "", ""},
        {"converter losses", ac(), [](NumericalCircuit& nc) { nc.vsc_data.alpha2(0) = -kInf; },
         "Vsc 'V': alpha2 is -inf, a finite number is needed for the OPF", "", ""},
        {"converter losses unread", linear(), [](NumericalCircuit& nc) { nc.vsc_data.alpha2(0) = kNan; }, "", "", ""},
        {"converter rate", linear(), [](NumericalCircuit& nc) { nc.vsc_data.rates(0) = kNan; },
         "Vsc 'V': rate is nan, a finite number is needed for the OPF", "", ""},
        {"angle limit", linear(), [](NumericalCircuit& nc) { nc.bus_data.angle_min(1) = kNan; },
         "Bus 'B1': angle_min is nan, a number or -inf is needed for the OPF", "", ""},
        {"voltage limit of a DC bus", linear(), [](NumericalCircuit& nc) { nc.bus_data.Vmax(2) = kNan; },
         "Bus 'B2': vmax is nan, a number or inf is needed for the OPF", "", ""},
        {"voltage limit of an AC bus unread", linear(), [](NumericalCircuit& nc) { nc.bus_data.Vmax(1) = kNan; }, "",
         "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The compilation has its own log, so that its messages cannot be mistaken for those of
        // the check.
        Logger compile_log;
        NumericalCircuit nc = compile_basic(grid, compile_log, 0);
        c.spoil(nc);
        // Counted after the value is spoiled, so a difference later on can come only from the
        // check itself.
        const uint64_t before = injections_in_service(nc);
        Logger logger;
        // Cases without an expected error compare with an empty text, so an unexpected exception
        // fails here as well.
        EXPECT_EQ(error_text([&] { check_opf_inputs(nc, grid, c.scope, logger); }), c.error);
        // Once the study has been stopped, neither the log nor the active flags are compared.
        if (!c.error.empty()) continue;
        if (c.logged_class.empty()) {
            // Covers both usable values, such as an infinite upward ramp, and values outside the
            // scope: no entry may appear and no injection may be lost.
            EXPECT_TRUE(logger.entries.empty());
            EXPECT_EQ(injections_in_service(nc), before);
            continue;
        }
        ASSERT_EQ(logger.entries.size(), 1u);
        EXPECT_EQ(logger.entries[0].severity, LogSeverity::Error);
        EXPECT_EQ(logger.entries[0].device_class, c.logged_class);
        EXPECT_EQ(logger.entries[0].device_property, c.logged_property);
        // Exactly one injection leaves service, which shows that the other devices were left
        // alone.
        EXPECT_EQ(injections_in_service(nc), before - 1);
    }
}

// A bus whose starting voltage is not a number (its set point came from a
// device left out) starts from 1 p.u., with a warning naming it.
TEST(OpfInputChecks, StartingVoltageThatIsNotANumber) {
    const MultiCircuit grid = checked_grid();
    Logger compile_log;
    NumericalCircuit nc = compile_basic(grid, compile_log, 0);
    // Only the compiled voltage is spoiled; the bus keeps its place in the network and the check
    // is expected to return normally.
    nc.bus_data.Vbus(1) = std::complex<double>(kNan, 0.0);
    Logger logger;
    check_opf_inputs(nc, grid, linear(), logger);
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].msg, opf_messages::kNonFiniteStartVoltage);
    EXPECT_EQ(logger.entries[0].severity, LogSeverity::Warning);
    EXPECT_EQ(logger.entries[0].device, "B1");
    // The whole complex value is replaced by 1 + 0j, so both the magnitude and the angle get a
    // usable start.
    EXPECT_EQ(nc.bus_data.Vbus(1), std::complex<double>(1.0, 0.0));
}
