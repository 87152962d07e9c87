/*
 * Describes a series element by a table of rows and expands it into a class on top of the general
 * branch. ARG rows such as rate, active and the two buses are only passed in and end up in the
 * base class, while VAL and PROF rows also become members here. Of these members only the
 * operating temperature is a profile, so the stored impedances are the same at every step and the
 * corrected resistance varies through temperature alone.
 */
#pragma once
// Series impedance element: the sequence impedances, fault data and
// temperature correction of a line, without shunt part or length.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h). r_fault
// and x_fault are in ohm, fault_pos a fraction, temperatures in °C, alpha in
// 1/°C.
// clang-format off
#define MIVO_SERIES_REACTANCE_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::string, name, "Reactance", "Human-readable device name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(ARG, std::string, code, "", "Engineering code or label.") \
    F(ARG, std::shared_ptr<Bus>, bus_from, nullptr, "Pointer to the *from* bus.") \
    F(ARG, std::shared_ptr<Bus>, bus_to, nullptr, "Pointer to the *to* bus.") \
    F(VAL, double, r, R, 1e-20, "Positive-sequence series resistance **R** (p.u.).", PUB, "Positive-sequence resistance **R** (p.u.).") \
    F(VAL, double, x, X, 1e-05, "Positive-sequence series reactance **X** (p.u.).", PUB, "Positive-sequence reactance **X** (p.u.).") \
    F(ARG, double, rate, 1.0, "Continuous thermal rating **S<sub>max</sub>** (MVA).") \
    F(ARG, bool, active, true, "Initial active state profile.") \
    F(VAL, double, tolerance, tolerance, 0.0, "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.", PUB, "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.") \
    F(ARG, double, cost, 100.0, "Operating cost per unit energy or time.") \
    F(ARG, double, mttf, 0.0, "Mean time to failure (h).") \
    F(ARG, double, mttr, 0.0, "Mean time to repair (h).") \
    F(VAL, double, r_fault, r_fault, 0.0, "Fault resistance (Ω).", PUB, "Fault resistance (Ω).") \
    F(VAL, double, x_fault, x_fault, 0.0, "Fault reactance (Ω).", PUB, "Fault reactance (Ω).") \
    F(VAL, double, fault_pos, fault_pos, 0.5, "Fault position as fraction (0 – 1) of device length.", PUB, "Fault position as fraction (0 – 1) of device length.") \
    F(VAL, double, temp_base, temp_base, 20.0, "Reference temperature for *R* values (°C).", PUB, "Reference temperature for resistance (°C).") \
    F(PROF, double, temp_oper, temp_oper, 20.0, "Operating temperature profile (°C).", PUB_VIEW, "Operating temperature profile (°C).") \
    F(FILL, temp_oper, set_temp_oper_val, "Set *temp_oper* to a single value (°C) across all timesteps.") \
    F(VAL, double, alpha, alpha, 0.0033, "Temperature coefficient of resistance (1/°C).", PUB, "Temperature coefficient of resistance (1/°C).") \
    F(ARG, double, contingency_factor, 1.0, "Multiplicative contingency rating factor.") \
    F(ARG, double, protection_rating_factor, 1.4, "Protection-based rating factor.") \
    F(ARG, bool, monitor_loading, true, "Enable automatic loading alarms: only a monitored branch is held to its rate by the optimal power flows and reported by the contingency analysis.") \
    F(VAL, double, r0, R0, 1e-20, "Zero-sequence resistance **R₀** (p.u.).", PUB, "Zero-sequence resistance **R₀** (p.u.).") \
    F(VAL, double, x0, X0, 1e-20, "Zero-sequence reactance **X₀** (p.u.).", PUB, "Zero-sequence reactance **X₀** (p.u.).") \
    F(VAL, double, r2, R2, 1e-20, "Negative-sequence resistance **R₂** (p.u.).", PUB, "Negative-sequence resistance **R₂** (p.u.).") \
    F(VAL, double, x2, X2, 1e-20, "Negative-sequence reactance **X₂** (p.u.).", PUB, "Negative-sequence reactance **X₂** (p.u.).") \
    F(ARG, double, capex, 0.0, "Capital expenditure (currency units).") \
    F(ARG, double, opex, 0.0, "Annual operating expenditure (currency units).") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.")
// clang-format on

namespace mivo {

// The zero-sequence pair defaults to 1e-20, which has_zero_sequence in phase_admittance.h reads as
// no data, so real values must be given for the element to count as having a zero sequence. The
// default X of 1e-05 is small but not zero, so its reciprocal stays finite at 100000.
class SeriesReactance : public BranchParent {
public:
    // The parameters follow the table's row order, and the definition spells them out by hand, so
    // a new, removed or moved argument row needs the same change there. Rows may differ in
    // argument and field name: r fills R and x0 fills X0.
    SeriesReactance(MIVO_CONSTRUCTOR_DECLARATION(MIVO_SERIES_REACTANCE_FIELDS));
    // A memberwise copy, which takes in new table rows by itself. Declaring it also keeps the
    // compiler from generating move operations, so moving an element copies it.
    SeriesReactance(const SeriesReactance&) = default;
    SeriesReactance& operator=(const SeriesReactance&) = default;
    // Needs a virtual destructor in the base, so that deleting through a base pointer also
    // destroys the temperature profile.
    ~SeriesReactance() override = default;

    // Fixes the order in which the members are initialised, which the constructor's initialiser
    // list follows.
    MIVO_FIELD_MEMBERS(MIVO_SERIES_REACTANCE_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(BranchParent, MIVO_SERIES_REACTANCE_FIELDS)

    // R · (1 + alpha · (temp_oper[t] − temp_base)); a dense profile throws
    // std::out_of_range at or past its end.
    double get_r_corrected(uint64_t t_idx) const;
};

}  // namespace mivo
