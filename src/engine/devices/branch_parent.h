/*
 * Two field tables define the branch classes, and each is expanded into the constructor
 * parameters, the members, the member initialisers and the profile-length override. In a row with
 * two names, the first is the argument and the second the field, so rate_default fills rate and r
 * fills R. A controllable branch hands the shared arguments to BranchParent, stores its own
 * electrical and control values, and then passes the tc_ arguments to its tap changer. Values that
 * vary in time are profiles over nt steps; the others hold one value for the whole horizon.
 */
#pragma once
// Bases of every two-terminal element: BranchParent (terminals, ratings,
// reliability and cost figures, per-step state) and ControllableBranchParent
// (sequence impedances, thermal data, tap set-points, limits, control modes
// and the embedded tap changer) for transformers and windings.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/devices/bus.h"
#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"
#include "engine/devices/tap_changer.h"
#include "utils/profile.h"

// Constructor arguments and fields (engine/devices/field_table.h). The
// branch's own build_status is kept here (the physical part says
// Commissioned). The constructor throws std::invalid_argument when the rate,
// contingency_factor or protection_rating_factor is not positive (a NaN
// passes); design_rate starts as the rate.
// clang-format off
#define MIVO_BRANCH_PARENT_FIELDS(F) \
    F(VAL, uint64_t, nt, nt, , "Number of simulation timesteps.", NONE, "") \
    F(ARG, std::string, name, , "Branch name.") \
    F(ARG, const std::string&, idtag, , "Unique identifier (generated when empty).") \
    F(ARG, std::string, code, , "Engineering code or label.") \
    F(VAL, std::shared_ptr<Bus>, bus_from_default, bus_from, , "The 'from' bus (may be None).", PUB, "The 'from' bus connection.") \
    F(VAL, std::shared_ptr<Bus>, bus_to_default, bus_to, , "The 'to' bus (may be None).", PUB, "The 'to' bus connection.") \
    F(PROF, bool, active_default, active, , "Active state at every timestep.", PUB_VIEW, "The active profile of the branch.") \
    F(CPP_FILL, active, set_active_val) \
    F(VAL, bool, reducible_default, reducible, , "Whether the branch may be reduced in equivalents.", PUB, "Reducibility status of the branch.") \
    F(PROF, double, rate_default, rate, , "Rating at every timestep (MVA); must be positive.", PUB_VIEW_SET, "The rate profile of the branch (MVA).") \
    F(FIELD, Profile<double>, design_rate, (nt_, rate_default_), PUB_VIEW, "Design rate profile.") \
    F(FILL, design_rate, set_design_rate_val, "") \
    F(PROF, double, contingency_factor, contingency_factor, , "Contingency rating factor; must be positive.", PUB_VIEW, "Contingency factor profile.") \
    F(PROF, double, protection_rating_factor, protection_rating_factor, , "Protection rating factor; must be positive.", PUB_VIEW, "Protection rating factor profile.") \
    F(CPP_FILL, protection_rating_factor, set_protection_rating_factor_val) \
    F(PROF, bool, monitor_loading, monitor_loading, , "Whether the loading is monitored.", PUB_VIEW, "Loading monitoring status.\n\nA live view of a bool profile, one value per time step. Only a branch monitored at a step is held to its rate by the optimal power flows, checked for overloads by the contingency analysis (only monitored branches enter its report) and relieved by the curtailment. The MATPOWER reader sets it False for a branch with RATE_A 0 (no rating; rate 10000 MVA): give such a branch a rating with branch.rate.fill(...) and branch.monitor_loading.fill(True).") \
    F(CPP_FILL, monitor_loading, set_monitor_loading_val) \
    F(VAL, double, mttf, mttf, , "Mean time to failure (h).", PUB, "Mean time to failure.") \
    F(VAL, double, mttr, mttr, , "Mean time to repair (h).", PUB, "Mean time to repair.") \
    F(VAL, BuildStatus, build_status, build_status, , "Build status of the branch.", PUB, "Build status of the branch.") \
    F(VAL, double, capex, capex, , "Capital expenditure.", PUB, "Capital expenditure.") \
    F(VAL, double, opex, opex, , "Operational expenditure.", PUB, "Operational expenditure.") \
    F(PROF, double, cost_default, cost, , "Cost at every timestep.", PUB_VIEW, "The cost profile of the branch.") \
    F(CPP_FILL, cost, set_cost_val) \
    F(ARG, DeviceType, device_type, , "Device type.") \
    F(FIELD, std::shared_ptr<BranchGroup>, group, (), PUB, "The branch group.") \
    F(FIELD, Profile<bool>, contingency_enabled, (nt_, true), PUB_VIEW, "Contingency enabled profile.") \
    F(FILL, contingency_enabled, set_contingency_enabled_val, "")

// The tap changer starts with 5 positions, neutral and normal 2, no
// regulation, 0.01 p.u. per step and 90 degrees, then takes the tc_ values.
#define MIVO_CONTROLLABLE_BRANCH_PARENT_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::string, name, , "Human-readable branch name.") \
    F(ARG, const std::string&, idtag, , "Stable unique identifier.") \
    F(ARG, std::string, code, , "Short engineering code or label.") \
    F(ARG, std::shared_ptr<Bus>, bus_from, , "Pointer to the *from* bus.") \
    F(ARG, std::shared_ptr<Bus>, bus_to, , "Pointer to the *to* bus.") \
    F(ARG, bool, active, , "Initial active state profile.") \
    F(ARG, bool, reducible, , "Whether the branch may be reduced in equivalents.") \
    F(ARG, double, rate, , "Thermal rating (MVA).") \
    F(VAL, double, r, R, , "Positive-sequence series resistance **R** (p.u.).", PUB, "Positive-sequence resistance **p.u.**.") \
    F(VAL, double, x, X, , "Positive-sequence series reactance **X** (p.u.).", PUB, "Positive-sequence reactance **p.u.**.") \
    F(VAL, double, g, G, , "Positive-sequence total shunt conductance **G** (p.u.; half at each end).", PUB, "Positive-sequence conductance **p.u.**.") \
    F(VAL, double, b, B, , "Positive-sequence total shunt susceptance **B** (p.u.; half at each end).", PUB, "Positive-sequence susceptance **p.u.**.") \
    F(PROF, double, tap_module, tap_module, , "Initial tap magnitude (per-unit).", PUB_VIEW, "Tap magnitude profile (pu).") \
    F(VAL, double, tap_module_max, tap_module_max, , "Maximum allowable tap magnitude.", PUB, "Maximum tap magnitude (pu).") \
    F(VAL, double, tap_module_min, tap_module_min, , "Minimum allowable tap magnitude.", PUB, "Minimum tap magnitude (pu).") \
    F(PROF, double, tap_phase, tap_phase, , "Initial tap phase shift (rad).", PUB_VIEW, "Tap phase profile (rad).") \
    F(VAL, double, tap_phase_max, tap_phase_max, , "Maximum phase shift (rad).", PUB, "Maximum phase shift (rad).") \
    F(VAL, double, tap_phase_min, tap_phase_min, , "Minimum phase shift (rad).", PUB, "Minimum phase shift (rad).") \
    F(VAL, double, tolerance, tolerance, , "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.", PUB, "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.") \
    F(PROF, double, vset, vset, , "Voltage set-point for regulation (pu).", PUB_VIEW, "Voltage set-point profile (pu).") \
    F(PROF, double, Pset, Pset, , "Active-power set-point (MW).", PUB_VIEW, "Active-power set-point profile (MW).") \
    F(PROF, double, Qset, Qset, , "Reactive-power set-point (MVAr).", PUB_VIEW, "Reactive-power set-point profile (MVAr).") \
    F(VAL, std::shared_ptr<BranchParent>, regulation_branch, regulation_branch, , "Pointer to branch used as regulating device.", PUB, "Pointer to regulating branch.") \
    F(VAL, std::shared_ptr<Bus>, regulation_bus, regulation_bus, , "Pointer to remote regulated bus.", PUB, "Pointer to regulated bus.") \
    F(VAL, double, temp_base, temp_base, , "Reference temperature (°C) for *R* values.", PUB, "Base temperature (°C).") \
    F(PROF, double, temp_oper, temp_oper, , "Current operating temperature profile (°C).", PUB_VIEW, "Operating temperature profile (°C).") \
    F(VAL, double, alpha, alpha, , "Temperature coefficient of resistance (1/°C).", PUB, "Thermal coefficient of resistance.") \
    F(PROF, TapModuleControl, tap_module_control_mode, tap_module_control_mode, , "Control mode for tap magnitude.", PUB_VIEW, "Tap-magnitude control mode.") \
    F(PROF, TapPhaseControl, tap_phase_control_mode, tap_phase_control_mode, , "Control mode for tap phase.", PUB_VIEW, "Tap-phase control mode.") \
    F(ARG, double, contingency_factor, , "Multiplicative contingency rating factor.") \
    F(ARG, double, protection_rating_factor, , "Protection-based rating factor.") \
    F(ARG, bool, monitor_loading, , "Enable automatic loading alarms: only a monitored branch is held to its rate by the optimal power flows and reported by the contingency analysis.") \
    F(VAL, double, r0, R0, , "Zero-sequence resistance **R₀** (p.u.).", PUB, "Zero-sequence resistance **p.u.**.") \
    F(VAL, double, x0, X0, , "Zero-sequence reactance **X₀** (p.u.).", PUB, "Zero-sequence reactance **p.u.**.") \
    F(VAL, double, g0, G0, , "Zero-sequence total conductance **G₀** (p.u.).", PUB, "Zero-sequence conductance **p.u.**.") \
    F(VAL, double, b0, B0, , "Zero-sequence total susceptance **B₀** (p.u.).", PUB, "Zero-sequence susceptance **p.u.**.") \
    F(VAL, double, r2, R2, , "Negative-sequence resistance **R₂** (p.u.).", PUB, "Negative-sequence resistance **p.u.**.") \
    F(VAL, double, x2, X2, , "Negative-sequence reactance **X₂** (p.u.).", PUB, "Negative-sequence reactance **p.u.**.") \
    F(VAL, double, g2, G2, , "Negative-sequence total conductance **G₂** (p.u.).", PUB, "Negative-sequence conductance **p.u.**.") \
    F(VAL, double, b2, B2, , "Negative-sequence total susceptance **B₂** (p.u.).", PUB, "Negative-sequence susceptance **p.u.**.") \
    F(ARG, double, Cost, , "Operational cost per unit energy or time.") \
    F(ARG, double, mttf, , "Mean time to failure (h).") \
    F(ARG, double, mttr, , "Mean time to repair (h).") \
    F(ARG, double, capex, , "Capital expenditure (currency units).") \
    F(ARG, double, opex, , "Annual operating expenditure (currency units).") \
    F(ARG, BuildStatus, build_status, , "Planned, under-construction, or in-service.") \
    F(ARG, DeviceType, device_type, , "Technology / device taxonomy code.") \
    F(ARG, int32_t, tc_total_positions, 5, "Total tap-changer positions (default 5).") \
    F(ARG, int32_t, tc_neutral_position, 2, "Neutral (0 pu) position index (default 2).") \
    F(ARG, int32_t, tc_normal_position, 2, "Normal operating position index (default 2).") \
    F(ARG, double, tc_dV, 0.01, "Voltage step per tap position (pu).") \
    F(ARG, double, tc_asymmetry_angle, 90.0, "Phase-asymmetry angle between tap limbs (deg).") \
    F(ARG, TapChangerTypes, tc_type, TapChangerTypes::NoRegulation, "Tap-changer type (e.g. on-load, off-load).") \
    F(FIELD, TapChanger, tap_changer, (5, 2, 2, TapChangerTypes::NoRegulation, 0.01, 90.0), PUB_HELD, "Embedded tap-changer object.")
// clang-format on

namespace mivo {

// The rating that stands for "no limit".
inline constexpr double kUnlimitedRate = 9999.0;

// Non-positive input is treated differently by each path. A rate of 0 throws in the constructor
// but becomes 9999 in the rate setters, whereas a contingency factor of 0 throws in both the
// constructor and set_contingency_factor_val. The rate setters leave design_rate alone: a branch
// built with 100 MVA and then given set_rate_val(0) reads 9999 as its rate and still 100 as its
// design rate. Either terminal may be null, so check it before reading a bus.
class BranchParent : public PhysicalDevice {
public:
    // No row of this table has a default, so callers pass the full list in row order. Several
    // neighbours share a type, such as the two buses, mttf and mttr, or capex and opex, and
    // swapping them still compiles. The checks run in the constructor body, after the members are
    // built; when one throws, no branch object comes into being. The group is not an argument and
    // starts empty.
    BranchParent(MIVO_CONSTRUCTOR_DECLARATION(MIVO_BRANCH_PARENT_FIELDS));
    // A copy shares the terminal buses and the branch group with its source, because these are
    // shared pointers. Putting a copy into another grid therefore means pointing them at that
    // grid's own objects. Since the copy operations are declared, there is no implicit move, and
    // std::move falls back to copying.
    BranchParent(const BranchParent&) = default;
    BranchParent& operator=(const BranchParent&) = default;
    ~BranchParent() override = default;

    // Both macros read the same table, so a profile declared by hand outside it would be missed by
    // the length override. The FILL and CPP_FILL rows name constant setters such as
    // set_active_val. The rate and the contingency factor have no such row because their setters
    // are written out below with their own checks, and a row with the same setter name would clash
    // with them.
    MIVO_FIELD_MEMBERS(MIVO_BRANCH_PARENT_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(PhysicalDevice, MIVO_BRANCH_PARENT_FIELDS)

    bool has_bus_from() const { return static_cast<bool>(bus_from); }
    bool has_bus_to() const { return static_cast<bool>(bus_to); }

    // (tap at the from side, tap at the to side): (1, Vf / Vt) when both
    // buses are set with different positive nominal voltages, else (1, 1).
    virtual std::pair<double, double> get_virtual_taps() const;

    // Takes the profile, unless a step of it reads 0 or less (for a sparse
    // profile: a stored value or its default), in which case the rating
    // becomes the constant 9999 over its current length.
    void set_rate(const Profile<double>& value);
    // The constant value, or 9999 when it is 0 or below.
    void set_rate_or_unlimited(double value);
    // Never throws on the sign of the value: 80 is stored as 80, while 0 and -5 both become 9999.
    // A NaN is stored as it is, since it does not compare as 0 or below.
    void set_rate_val(double value) { set_rate_or_unlimited(value); }

    // Throws std::invalid_argument "Contingency factor must be positive at "
    // + name for a value of 0 or below.
    void set_contingency_factor_val(double value);
};

// The tap set-points and the tap changer are separate state: the constructor does not derive
// tap_module or tap_phase from the tap position. The inherited get_virtual_taps uses neither, as
// it reads just the nominal voltages of the two buses. regulation_branch is an owning pointer, so
// a branch that refers to itself, or two that refer to each other, would keep themselves alive
// until the pointer is reset.
class ControllableBranchParent : public BranchParent {
public:
    // Only the six tc_ arguments at the end have defaults. The base constructor runs first, so a
    // non-positive rate or factor throws before any field of this class is built. The order of the
    // cost and reliability arguments differs from that of BranchParent: here Cost comes before
    // mttf and build_status after opex, so a new shared argument has to be placed by hand in the
    // call to the base.
    ControllableBranchParent(MIVO_CONSTRUCTOR_DECLARATION(MIVO_CONTROLLABLE_BRANCH_PARENT_FIELDS));
    // The copy has a tap changer object of its own but shares the regulated bus and the regulating
    // branch with its source, besides what the base shares.
    ControllableBranchParent(const ControllableBranchParent&) = default;
    ControllableBranchParent& operator=(const ControllableBranchParent&) = default;
    ~ControllableBranchParent() override = default;

    // Set-points, operating temperature and control modes are profiles, while their limits are
    // single values: with nt = 24, tap_module can differ at each of the 24 steps, but one
    // tap_module_min and one tap_module_max apply to them all. The length override below must name
    // the direct base, BranchParent, whose own profiles are listed in the other table.
    MIVO_FIELD_MEMBERS(MIVO_CONTROLLABLE_BRANCH_PARENT_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(BranchParent, MIVO_CONTROLLABLE_BRANCH_PARENT_FIELDS)
};

}  // namespace mivo
