/*
 * Lists the constructor arguments of a winding in one table macro and declares a class that adds
 * no data to Transformer2W. The table is expanded twice: here into the constructor's declaration,
 * and in winding.cpp into parameters that carry the table's names with a trailing underscore. The
 * definition then hands them to the Transformer2W constructor in that constructor's own order, so
 * callers follow the table's order and the base keeps its own. An entry added to the table also
 * has to be added to that hand-written list, or its value goes nowhere.
 */
#pragma once
// One winding of a three- or N-winding transformer: a two-winding
// transformer branch from the winding's terminal bus to the star-point bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/field_table.h"
#include "engine/devices/transformer_2w.h"

// Constructor arguments (engine/devices/field_table.h); a winding adds no
// field. Note the order: buses right after nt, r ... rate before the taps
// and active after them. The tap changer, template, design rate and
// contingency participation take the two-winding defaults.
// clang-format off
#define MIVO_WINDING_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(DOC, "bus_from/bus_to", "AC buses at each side of the winding.") \
    F(ARG, std::shared_ptr<Bus>, bus_from, nullptr, "") \
    F(ARG, std::shared_ptr<Bus>, bus_to, nullptr, "") \
    F(DOC, "name, idtag, code", "Readable name and identifiers.") \
    F(ARG, std::string, name, "Winding", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(DOC, "HV/LV", "Rated voltages of the high- and low-voltage sides (kV).") \
    F(ARG, double, HV, 0.0, "") \
    F(ARG, double, LV, 0.0, "") \
    F(ARG, double, nominal_power, 0.001, "Rated apparent power **S<sub>n</sub>** (MVA).") \
    F(DOC, "copper_losses / iron_losses", "Losses at rated load and no-load (kW).") \
    F(ARG, double, copper_losses, 0.0, "") \
    F(ARG, double, iron_losses, 0.0, "") \
    F(ARG, double, no_load_current, 0.0, "Exciting current at no load ( %  of rated).") \
    F(ARG, double, short_circuit_voltage, 0.0, "Short-circuit voltage **V<sub>sc</sub>** ( % ).") \
    F(DOC, "r/x/g/b", "Positive-sequence impedance/admittance components (pu).") \
    F(ARG, double, r, 1e-20, "") \
    F(ARG, double, x, 1e-20, "") \
    F(ARG, double, g, 1e-20, "") \
    F(ARG, double, b, 1e-20, "") \
    F(ARG, double, rate, 1.0, "Continuous thermal rating **S<sub>max</sub>** (MVA).") \
    F(DOC, "tap_module & limits / tap_phase & limits", "Initial tap settings and bounds (module in p.u., phase in rad).") \
    F(ARG, double, tap_module, 1.0, "") \
    F(ARG, double, tap_module_max, 1.2, "") \
    F(ARG, double, tap_module_min, 0.5, "") \
    F(ARG, double, tap_phase, 0.0, "") \
    F(ARG, double, tap_phase_max, 6.28, "") \
    F(ARG, double, tap_phase_min, -6.28, "") \
    F(ARG, bool, active, true, "Whether the winding is energised in the base case.") \
    F(ARG, double, tolerance, 0.0, "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.") \
    F(DOC, "cost, mttf, mttr", "Economic and reliability parameters.") \
    F(ARG, double, cost, 100.0, "") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(DOC, "vset, Pset, Qset", "Voltage (p.u.), active (MW) and reactive (MVAr) power set-points.") \
    F(ARG, double, vset, 1.0, "") \
    F(ARG, double, Pset, 0.0, "") \
    F(ARG, double, Qset, 0.0, "") \
    F(DOC, "temp_base/temp_oper", "Reference and operating temperatures (°C).") \
    F(ARG, double, temp_base, 20.0, "") \
    F(ARG, double, temp_oper, 20.0, "") \
    F(ARG, double, alpha, 0.0033, "Temperature coefficient of resistance (1/°C).") \
    F(DOC, "tap_module_control_mode / tap_phase_control_mode", "Tap-changer control strategies.") \
    F(ARG, TapModuleControl, tap_module_control_mode, TapModuleControl::fixed, "") \
    F(ARG, TapPhaseControl, tap_phase_control_mode, TapPhaseControl::fixed, "") \
    F(DOC, "contingency_factor / protection_rating_factor", "Rating multipliers.") \
    F(ARG, double, contingency_factor, 1.0, "") \
    F(ARG, double, protection_rating_factor, 1.4, "") \
    F(ARG, bool, monitor_loading, true, "Enable automatic loading alarms: only a monitored branch is held to its rate by the optimal power flows and reported by the contingency analysis.") \
    F(DOC, "r0/x0/g0/b0 & r2/x2/g2/b2", "Zero- and negative-sequence parameters (pu).") \
    F(ARG, double, r0, 1e-20, "") \
    F(ARG, double, x0, 1e-20, "") \
    F(ARG, double, g0, 1e-20, "") \
    F(ARG, double, b0, 1e-20, "") \
    F(ARG, double, r2, 1e-20, "") \
    F(ARG, double, x2, 1e-20, "") \
    F(ARG, double, g2, 1e-20, "") \
    F(ARG, double, b2, 1e-20, "") \
    F(ARG, WindingsConnection, conn, WindingsConnection::GG, "Winding connection enumeration.") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure.") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.")
// clang-format on

namespace mivo {

// All state lives in the Transformer2W base, so code that works on a two-winding transformer
// through a reference or pointer can take a winding as well; device_type is what marks it as a
// winding.
class Winding : public Transformer2W {
public:
    // The table gives a default for all arguments but nt. With nt alone the winding has null
    // buses, a nominal power of 0.001 MVA, a rate of 1.0 MVA and a tap module of 1.0 between its
    // bounds 0.5 and 1.2. The base is constructed first and the body sets device_type afterwards,
    // replacing the kind that the base left there.
    Winding(MIVO_CONSTRUCTOR_DECLARATION(MIVO_WINDING_FIELDS));
    // Copies through the copy constructor of Transformer2W. The body that sets device_type does
    // not run for a copy, so the copy's kind is the one the base copy leaves.
    Winding(const Winding&) = default;
    // Declaring the copy operations and the destructor keeps the compiler from generating move
    // operations, so moving a Winding falls back to these copies.
    Winding& operator=(const Winding&) = default;
    // Overrides a virtual base destructor, so a winding may be deleted through a base pointer.
    ~Winding() override = default;
};

}  // namespace mivo
