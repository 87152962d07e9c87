/*
 * Describes a generator through one field table, which yields the constructor's parameters, the
 * members and the profile lengths, so that these stay in step. Identity, bus, service state,
 * linear cost, reliability figures and investment costs are handed to InjectionParent; the other
 * arguments become members here or steer the constructor body. That body settles the capability
 * curve and the control mode once the members exist. Reactive power is a stored series of its own:
 * apply_power_factor works Q out from the P held at that moment, so P has to be set first and the
 * call repeated if Q is to follow a new P.
 */
#pragma once
// Dispatchable machine at one bus: set points and limits per time step,
// reactive limits as constant series or a capability curve, voltage control,
// production costs, unit-commitment data and machine parameters.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/field_table.h"
#include "engine/devices/generator_q_curve.h"
#include "engine/devices/injection_parent.h"

// Constructor arguments and fields (engine/devices/field_table.h).
// clang-format off
#define MIVO_GENERATOR_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus, nullptr, "Pointer to the connected AC bus (may be *None*).") \
    F(ARG, std::string, name, "gen", "Human-readable generator name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(ARG, std::string, code, "", "Engineering code or label.") \
    F(FIELD, Profile<std::shared_ptr<Bus>>, control_bus, (nt_, nullptr), VIEW, "Control bus profile.") \
    F(FILL, control_bus, set_control_bus_val, "Set a scalar control bus pointer for the full profile.") \
    F(DENSE, double, P, P, 0.0, "Initial active-power set-point **P** (MW).", VIEW, "Active power profile (MW).") \
    F(FILL, P, set_P_val, "Set a scalar active power value for the full profile.") \
    F(AT, P, "Get active power at a specific timestep.") \
    F(DENSE, double, Q, Q, 0.0, "Initial reactive-power set-point **Q** (MVAr).", VIEW, "Profile for reactive power (MVAr).") \
    F(FILL, Q, set_Q_val, "Set scalar value for reactive power profile.") \
    F(DOC, "power_factor", "Power factor cos(phi), 0 to 1 (0.8 by default). Stored only: the power flow does not read it (Q is the reactive set-point); the model-file reader derives Q from P with it, Q = P*sqrt(1/pf^2 - 1), negative for a negative pf.") \
    F(PROF, double, vset, Vset, 1.0, "Voltage set-point at the terminal bus (pu).", VIEW, "Profile for voltage setpoint (p.u.).") \
    F(FILL, Vset, set_vset_val, "Set scalar value for voltage setpoint profile.") \
    F(ARG, bool, is_controlled, true, "If *true*, generator controls voltage/reactive power.") \
    F(DOC, "Qmin/Qmax", "Reactive-power capability limits (MVAr).") \
    F(PROF, double, Qmin, qmin_set, -9999, "", COPY, "Profile for reactive power minimum limit (MVAr).") \
    F(FILL, qmin_set, set_qmin_set_val, "Set scalar value for reactive power minimum limit.") \
    F(PROF, double, Qmax, qmax_set, 9999, "", COPY, "Profile for reactive power maximum limit (MVAr).") \
    F(FILL, qmax_set, set_qmax_set_val, "Set scalar value for reactive power maximum limit.") \
    F(VAL, double, Snom, Snom, 9999, "Apparent-power rating **S<sub>n</sub>** (MVA).", RW, "Nominal power in MVA.") \
    F(ARG, bool, active, true, "Whether the unit is in-service in the base case.") \
    F(DOC, "Pmin/Pmax", "Dispatchable active-power limits (MW).") \
    F(PROF, double, Pmin, Pmin, 0.0, "", COPY, "Minimum active power profile (MW).") \
    F(FILL, Pmin, set_Pmin_val, "Set a scalar minimum active power value for the full profile.") \
    F(AT, Pmin, "Get minimum active power at a specific timestep.") \
    F(PROF, double, Pmax, Pmax, 9999.0, "", COPY, "Maximum active power profile (MW).") \
    F(FILL, Pmax, set_Pmax_val, "Set a scalar maximum active power value for the full profile.") \
    F(AT, Pmax, "Get maximum active power at a specific timestep.") \
    F(DOC, "Cost/Cost2/Cost0", "Linear, quadratic and constant production-cost terms (per MWh, per MW^2 h and per hour), as in a MATPOWER gencost row; afterwards the profiles cost, Cost2 and Cost0.") \
    F(ARG, double, Cost, 1.0, "") \
    F(PROF, double, Cost2, Cost2, 0.0, "", VIEW, "Profile for quadratic cost.") \
    F(FILL, Cost2, set_cost2_val, "Set scalar value for quadratic cost profile.") \
    F(PROF, double, Cost0, Cost0, 0.0, "", VIEW, "Profile for constant cost.") \
    F(FILL, Cost0, set_cost0_val, "Set scalar value for constant cost profile.") \
    F(VAL, double, Sbase, Sbase, 100, "System base power for per-unit calculations (MVA).", RW, "Base power for per-unit values.") \
    F(PROF, bool, enabled_dispatch, enabled_dispatch, true, "Allow optimisation to dispatch this generator.", COPY, "Enable or disable dispatch.") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(ARG, std::vector<GeneratorQCurve::Point>, q_points, std::vector<GeneratorQCurve::Point>{}, "Custom reactive-power capability curve points *(P, Qmin, Qmax)* (MW, MVAr, MVAr).") \
    F(VAL, bool, use_reactive_power_curve, use_reactive_power_curve, false, "Use *q_points* instead of quadratic limits.", RW, "Use reactive power curve.") \
    F(FIELD, GeneratorQCurve, q_curve, (), HELD, "Reactive power curve.") \
    F(FIELD, bool, custom_q_points, (!q_points_.empty()), RW, "Enable custom reactive power points.") \
    F(DOC, "r1/x1", "Positive-sequence impedance components (pu).") \
    F(VAL, double, r1, R1, 1e-20, "", RW, "Positive sequence resistance.") \
    F(VAL, double, x1, X1, 1e-20, "", RW, "Positive sequence reactance.") \
    F(DOC, "r0/x0", "Zero-sequence impedance components (pu).") \
    F(VAL, double, r0, R0, 1e-20, "", RW, "Zero sequence resistance.") \
    F(VAL, double, x0, X0, 1e-20, "", RW, "Zero sequence reactance.") \
    F(DOC, "r2/x2", "Negative-sequence impedance components (pu).") \
    F(VAL, double, r2, R2, 1e-20, "", RW, "Negative sequence resistance.") \
    F(VAL, double, x2, X2, 1e-20, "", RW, "Negative sequence reactance.") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure (currency units).") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(PROF, bool, srap_enabled, srap_enabled, true, "Include unit in system-restoration or SRAP studies.", VIEW, "SRAP participation profile.") \
    F(FILL, srap_enabled, set_srap_enabled_val, "Set a scalar SRAP participation value for the full profile.") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.") \
    F(PROF, bool, must_run, must_run, false, "P >= Pmin constraint. Used in OPF with unit commitment active.", VIEW, "P >= Pmin constraint. Used in OPF with unit commitment active..") \
    F(VAL, double, startup_cost, startup_cost, 0.0, "", RW, "Generator startup cost.") \
    F(VAL, double, shutdown_cost, shutdown_cost, 0.0, "", RW, "Generator shutdown cost.") \
    F(VAL, double, min_time_up, min_time_up, 0.0, "", RW, "Minimum up time.") \
    F(VAL, double, min_time_down, min_time_down, 0.0, "", RW, "Minimum down time.") \
    F(VAL, double, ramp_up, ramp_up, 1e20, "", RW, "Ramp-up rate.") \
    F(VAL, double, ramp_down, ramp_down, 1e20, "", RW, "Ramp-down rate.") \
    F(VAL, GeneratorControlMode, control_mode, control_mode, GeneratorControlMode::V, "Reactive control mode enumeration.", RW, "Reactive control mode of the generator.") \
    F(VAL, double, k_droop, k_droop, 1.0, "QV droop gain.", RW, "QV droop gain.") \
    F(VAL, double, dead_band, dead_band, 0.0, "QV droop dead band.", RW, "QV droop dead band.") \
    F(PROF, double, power_factor, power_factor, 0.8, "", VIEW, "Power factor profile.") \
    F(FILL, power_factor, set_power_factor_val, "Set every step of the power factor (Q is left as it is).") \
    F(VAL, double, rs, rs, 0.0, "", RW, "Stator resistance of the machine (machine data kept with the model; no study reads it).") \
    F(VAL, double, xs, xs, 0.0, "", RW, "Stator reactance of the machine (machine data; no study reads it).") \
    F(VAL, double, xm, xm, 0.0, "", RW, "Magnetising reactance of the machine (machine data; no study reads it).") \
    F(VAL, double, rr, rr, 0.0, "", RW, "Rotor resistance of the machine (machine data; no study reads it).") \
    F(VAL, double, xr, xr, 0.0, "", RW, "Rotor reactance of the machine (machine data; no study reads it).") \
    F(VAL, double, freq, freq, 60.0, "", RW, "Rated frequency of the machine (Hz; machine data, no study reads it).") \
    F(VAL, std::shared_ptr<MarketUnit>, market_unit, market_unit, nullptr, "", RW, "The MarketUnit the generator belongs to, or None.") \
    F(PROF, double, market_unit_share, market_unit_share, 1.0, "", VIEW, "Share of the generator in its market unit, per time step (a fraction, 1.0 by default).") \
    F(FILL, market_unit_share, set_market_unit_share_val, "Set every step of market_unit_share.") \
    F(VAL, std::string, tpe, tpe, "", "", RW, "Technology label, such as \"Wind\" (the model-file reader writes the technology of largest weight); the curtailment reads it when the generator has no technology.") \
    F(VAL, bool, is_static_generator, is_static_generator, false, "", RW, "Whether the unit stands for a static generator (a flag kept with the model; no study reads it).") \
    F(FIELD, bool, internal_flag, (true), NONE, "") \
    F(FIELD, Associations, emissions, (DeviceType::EmissionGasDevice), HELD, "Emissions associated with the generator.") \
    F(FIELD, Associations, fuels, (DeviceType::FuelDevice), HELD, "Fuels associated with the generator.")
// clang-format on

namespace mivo {

// Row order in the table is also argument order, so a row added in the middle shifts the
// positional arguments after it. An argument without a field row lives on only in what the
// constructor makes of it: is_controlled ends up in control_mode, q_points in q_curve.
// power_factor and Q can disagree: with P = 100 and the defaults, Q is 0 beside a power factor of
// 0.8 until apply_power_factor(0.8) writes 100·sqrt(1/0.64 - 1) = 75. A factor of -0.8 gives -75.
class Generator : public InjectionParent {
public:
    // custom_q_points is set from q_points_ among the member initialisers, before the body moves
    // the points into q_curve; testing q_points_ after that move would be unreliable. Given points
    // are taken as they are, neither sorted nor clipped to Qmin and Qmax, so they must already
    // ascend in P. Without them the curve is a single point limited by Snom: Snom = 100, Qmin =
    // -9999 and Qmax = 50 give (0, -100, 50), which get_q_limits returns for every P.
    // is_controlled = false turns mode V into Q, while true changes nothing, so a mode given as Q
    // stays Q.
    Generator(MIVO_CONSTRUCTOR_DECLARATION(MIVO_GENERATOR_FIELDS));
    // Copies member by member. The curve points are held by value, so editing the copy's q_curve
    // leaves the source alone, whereas market_unit is a shared pointer and both generators then
    // refer to the same MarketUnit object. Because the copy operations and the destructor are
    // declared here, the compiler generates no move operations: std::move on a Generator still
    // ends in this copy, with the cost of duplicating its series.
    Generator(const Generator&) = default;
    // Replaces every member, custom_q_points together with q_curve, so the flag keeps matching the
    // curve it describes. The constructor body does not run again: the curve and control mode
    // arrive as the source holds them. The previous market_unit reference is released in favour of
    // the source's.
    Generator& operator=(const Generator&) = default;
    // Overrides a virtual base destructor, so deleting a generator through a base pointer destroys
    // the whole object. Shared objects such as the market unit are only released, and live on
    // while another owner holds them.
    ~Generator() override = default;

    // internal_flag is always true (copied into the compiled data);
    // custom_q_points says the curve was given to the constructor.
    MIVO_FIELD_MEMBERS(MIVO_GENERATOR_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(InjectionParent, MIVO_GENERATOR_FIELDS)

    // Legacy view of control_mode: V is controlled; writing false gives Q.
    bool get_is_controlled() const { return control_mode == GeneratorControlMode::V; }
    // Overwrites whatever mode was set, droop included, unlike the constructor, where a false
    // is_controlled changes only V. Since the getter reports false for every mode but V, reading
    // the flag from a droop-controlled unit and writing it back leaves the unit in Q. Code that
    // must keep droop should work with control_mode directly. Only the mode changes here: Vset, Q,
    // k_droop and dead_band keep their values.
    void set_is_controlled(bool value) { control_mode = value ? GeneratorControlMode::V : GeneratorControlMode::Q; }

    // Fills power_factor with pf and rebuilds Q from P: Q = ±P·sqrt(1/pf² - 1)
    // for |pf| <= 1 and ±P otherwise, the sign of pf. Q is worked out in full
    // before either series is written.
    void apply_power_factor(double pf);
};

}  // namespace mivo
