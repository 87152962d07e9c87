/*
 * Describes a storage unit through one field table that is expanded several times: into the
 * constructor's parameters, the class members and the member initialisers. ARG rows are
 * constructor arguments handed on to Generator, VAL rows are arguments that are also stored here,
 * and FIELD rows are stored without an argument of their own. The energy figures start from the
 * rating and the state of charge given at construction, and later changes to those inputs do not
 * reach them.
 */
#pragma once
// Storage unit: a generator that can also absorb power, with an energy
// rating, a state-of-charge window and charge/discharge efficiencies.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/field_table.h"
#include "engine/devices/generator.h"

// Constructor arguments and fields (engine/devices/field_table.h).
// clang-format off
#define MIVO_BATTERY_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus, nullptr, "Pointer to the connected AC bus (may be *None*).") \
    F(DOC, "name/idtag/code", "Human-readable name and identifiers.") \
    F(ARG, std::string, name, "batt", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(DOC, "P / power_factor / vset", "Initial active-power set-point (MW), power factor, and voltage set-point (pu).") \
    F(ARG, double, P, 0.0, "") \
    F(ARG, double, power_factor, 0.8, "") \
    F(ARG, double, vset, 1.0, "") \
    F(ARG, bool, is_controlled, true, "If *true*, battery controls voltage/reactive power.") \
    F(DOC, "Qmin/Qmax", "Reactive-power capability limits (MVAr).") \
    F(ARG, double, Qmin, -9999.0, "") \
    F(ARG, double, Qmax, 9999.0, "") \
    F(DOC, "Snom/Enom", "Apparent-power rating (MVA) and nominal energy (MWh).") \
    F(ARG, double, Snom, 9999.0, "") \
    F(VAL, double, Enom, Enom, 9999.0, "", RW, "Nominal energy in MWh.") \
    F(DOC, "Pmin/Pmax", "Dispatchable active-power limits (MW; negative = charge).") \
    F(ARG, double, Pmin, -9999.0, "") \
    F(ARG, double, Pmax, 9999.0, "") \
    F(ARG, double, Cost, 1.0, "Linear production/consumption cost coefficient.") \
    F(ARG, bool, active, true, "Whether the battery is in-service in the base case.") \
    F(ARG, double, Sbase, 100.0, "System base power for per-unit calculations (MVA).") \
    F(ARG, bool, enabled_dispatch, true, "Allow optimisation to dispatch the unit.") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(FIELD, DeviceType, device_type, (DeviceType::BatteryDevice), RW, "Device type of the battery.") \
    F(DOC, "charge_efficiency / discharge_efficiency", "Round-trip efficiencies (0-1).") \
    F(VAL, double, charge_efficiency, charge_efficiency, 0.9, "", RW, "Charging efficiency.") \
    F(VAL, double, discharge_efficiency, discharge_efficiency, 0.9, "", RW, "Discharging efficiency.") \
    F(DOC, "max_soc / min_soc", "Maximum and minimum state-of-charge (0-1).") \
    F(VAL, double, max_soc, max_soc, 0.99, "", RW, "Maximum state of charge.") \
    F(VAL, double, min_soc, min_soc, 0.3, "", RW, "Minimum state of charge.") \
    F(FIELD, double, min_soc_charge, ((max_soc_ + min_soc_) / 2.0), RW, "Minimum state of charge for charging.") \
    F(VAL, double, soc, soc, 0.8, "Initial state-of-charge (0-1).", RW, "Current state of charge.") \
    F(FIELD, double, soc_0, (soc_), RW, "Initial state of charge.") \
    F(FIELD, double, min_energy, (min_soc_ * Enom_), RW, "Minimum energy in MWh.") \
    F(FIELD, double, energy, (Enom_ * soc_), RW, "Current energy in MWh.") \
    F(DOC, "charge_per_cycle / discharge_per_cycle", "Allowed energy per charge/discharge cycle (pu of Enom).") \
    F(VAL, double, charge_per_cycle, charge_per_cycle, 0.1, "", RW, "Charge per cycle.") \
    F(VAL, double, discharge_per_cycle, discharge_per_cycle, 0.1, "", RW, "Discharge per cycle.") \
    F(DOC, "r1/x1, r0/x0, r2/x2", "Sequence impedances for fault studies (pu).") \
    F(ARG, double, r1, 1e-20, "") \
    F(ARG, double, x1, 1e-20, "") \
    F(ARG, double, r0, 1e-20, "") \
    F(ARG, double, x0, 1e-20, "") \
    F(ARG, double, r2, 1e-20, "") \
    F(ARG, double, x2, 1e-20, "") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure (currency units).") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(ARG, bool, srap_enabled, true, "Include unit in restoration/SRAP studies.") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.") \
    F(ARG, double, Q, 0.0, "") \
    F(ARG, GeneratorControlMode, control_mode, GeneratorControlMode::V, "")
// clang-format on

namespace mivo {

// With the default arguments the derived fields start as min_soc_charge = (0.99 + 0.3) / 2 =
// 0.645, soc_0 = 0.8, min_energy = 0.3 * 9999 = 2999.7 MWh and energy = 9999 * 0.8 = 7999.2 MWh.
// Code that later changes Enom, soc, min_soc or max_soc must update the dependent fields itself:
// raising Enom from 10 to 20 at soc 0.8 leaves energy at 8 MWh, not 16.
class Battery : public Generator {
public:
    // The order of the table rows is the order of the parameters, so moving a row changes what
    // positional callers pass, and neighbouring doubles would swap without a compile error.
    // Generator settings that have no row get fixed values in the definition: the quadratic and
    // constant costs, the start-up and shut-down costs and the minimum up and down times are 0,
    // and both ramp limits are 1e20.
    Battery(MIVO_CONSTRUCTOR_DECLARATION(MIVO_BATTERY_FIELDS));
    // Declaring the copy operations suppresses the implicit moves, so std::move on a battery still
    // copies it.
    Battery(const Battery&) = default;
    Battery& operator=(const Battery&) = default;
    ~Battery() override = default;

    // device_type is the battery's own kind (the EditableDevice part keeps
    // GeneratorDevice). min_soc_charge, soc_0, min_energy and energy are set
    // once by the constructor; only the average efficiency follows the
    // fields it comes from.
    MIVO_FIELD_MEMBERS(MIVO_BATTERY_FIELDS)

    double get_avg_efficiency() const { return (charge_efficiency + discharge_efficiency) * 0.5; }
};

}  // namespace mivo
