#pragma once
// AC overhead line or cable between two buses, with its sequence data, the
// temperature correction of its resistance, links to catalogue types, its
// route and the three-phase admittance blocks derived from its sequence data.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/association.h"
#include "engine/devices/branch_parent.h"
#include "engine/devices/field_table.h"
#include "engine/devices/line_locations.h"
#include "engine/devices/phase_admittance.h"

// Constructor arguments and fields (engine/devices/field_table.h). length
// is in km, temperatures in °C, alpha in 1/°C. R, X, B, R0, X0 and B0 give
// the phase blocks ys_abc() and ysh_abc().
// template_ is "template" in Python.
// clang-format off
#define MIVO_LINE_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::string, name, "Line", "Human-readable line name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(ARG, std::string, code, "", "Engineering code or label.") \
    F(ARG, std::shared_ptr<Bus>, bus_from, nullptr, "Pointer to the *from* bus.") \
    F(ARG, std::shared_ptr<Bus>, bus_to, nullptr, "Pointer to the *to* bus.") \
    F(VAL, double, r, R, 1e-20, "Positive-sequence series resistance **R** of the whole line (p.u.).", PUB_SET, "Positive-sequence resistance **R** of the whole line (p.u.).") \
    F(VAL, double, x, X, 1e-05, "Positive-sequence series reactance **X** of the whole line (p.u.).", PUB_SET, "Positive-sequence reactance **X** of the whole line (p.u.).") \
    F(VAL, double, b, B, 1e-20, "Positive-sequence total shunt susceptance **B** of the whole line (p.u.); half at each end.", PUB_SET, "Positive-sequence total susceptance **B** of the whole line (p.u.); half at each end.") \
    F(ARG, double, rate, 9999.0, "Continuous thermal rating **S<sub>max</sub>** (MVA).") \
    F(ARG, bool, active, true, "Initial active state profile.") \
    F(VAL, double, tolerance, tolerance, 0.0, "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.", PUB, "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.") \
    F(ARG, double, cost, 100.0, "Operating cost per unit energy or time.") \
    F(ARG, double, mttf, 0.0, "Mean time to failure (h).") \
    F(ARG, double, mttr, 0.0, "Mean time to repair (h).") \
    F(VAL, double, r_fault, r_fault, 0.0, "Fault resistance (Ω).", PUB, "Fault resistance (Ω).") \
    F(VAL, double, x_fault, x_fault, 0.0, "Fault reactance (Ω).", PUB, "Fault reactance (Ω).") \
    F(VAL, double, fault_pos, fault_pos, 0.5, "Fault position as fraction (0 – 1) of line length.", PUB, "Fault position as fraction (0 – 1) of line length.") \
    F(VAL, double, length, length, 1.0, "Physical line length (km); informative only, it does not scale the impedances.", PUB, "Length of the line (km); informative only, it does not scale the impedances.") \
    F(VAL, double, temp_base, temp_base, 20.0, "Reference temperature for *R* values (°C).", PUB, "Reference temperature for resistance (°C).") \
    F(PROF, double, temp_oper, temp_oper, 20.0, "Operating temperature profile (°C).", PUB_VIEW, "Operating temperature profile (°C).") \
    F(VAL, double, alpha, alpha, 0.0033, "Temperature coefficient of resistance (1/°C).", PUB, "Temperature coefficient of resistance (1/°C).") \
    F(VAL, std::shared_ptr<OverheadLineType>, overhead_template, overhead_template, nullptr, "Pointer to overhead-line type template.", PUB, "Associated overhead-line type template.") \
    F(VAL, std::shared_ptr<UndergroundLineType>, underground_template, underground_template, nullptr, "Pointer to underground-line type template.", PUB, "Associated underground-line type template.") \
    F(VAL, std::shared_ptr<SequenceLineType>, sequence_template, sequence_template, nullptr, "Pointer to sequence-line type template.", PUB, "Associated sequence-line type template.") \
    F(ARG, double, contingency_factor, 1.0, "Multiplicative contingency rating factor.") \
    F(ARG, double, protection_rating_factor, 1.4, "Protection-based rating factor.") \
    F(ARG, bool, monitor_loading, true, "Enable automatic loading alarms: only a monitored branch is held to its rate by the optimal power flows and reported by the contingency analysis.") \
    F(VAL, double, r0, R0, 1e-20, "Zero-sequence resistance **R₀** of the whole line (p.u.).", PUB_SET, "Zero-sequence resistance **R₀** of the whole line (p.u.).") \
    F(VAL, double, x0, X0, 1e-20, "Zero-sequence reactance **X₀** of the whole line (p.u.).", PUB_SET, "Zero-sequence reactance **X₀** of the whole line (p.u.).") \
    F(VAL, double, b0, B0, 1e-20, "Zero-sequence total susceptance **B₀** of the whole line (p.u.).", PUB_SET, "Zero-sequence total susceptance **B₀** of the whole line (p.u.).") \
    F(VAL, double, r2, R2, 1e-20, "Negative-sequence resistance **R₂** of the whole line (p.u.).", PUB, "Negative-sequence resistance **R₂** of the whole line (p.u.).") \
    F(VAL, double, x2, X2, 1e-20, "Negative-sequence reactance **X₂** of the whole line (p.u.).", PUB, "Negative-sequence reactance **X₂** of the whole line (p.u.).") \
    F(VAL, double, b2, B2, 1e-20, "Negative-sequence total susceptance **B₂** of the whole line (p.u.).", PUB, "Negative-sequence total susceptance **B₂** of the whole line (p.u.).") \
    F(ARG, double, capex, 0.0, "Capital expenditure (currency units).") \
    F(ARG, double, opex, 0.0, "Annual operating expenditure (currency units).") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.") \
    F(ARG_KW, std::shared_ptr<EditableDevice>, template_in, "template", nullptr, "") \
    F(FIELD, std::shared_ptr<EditableDevice>, template_, (template_in_), NONE, "") \
    F(VAL, int32_t, circuit_idx, circuit_idx, 0, "", PUB, "Circuit index.") \
    F(ARG, double, design_rate, 0.0, "") \
    F(ARG, bool, contingency_enabled, true, "") \
    F(FIELD, std::shared_ptr<LineLocations>, locations, (std::make_shared<LineLocations>("", "", "")), PUB, "Line geographic locations.") \
    F(FIELD, Associations, possible_tower_types, (DeviceType::OverheadLineTypeDevice), PUB_HELD, "Possible tower types for the line.") \
    F(FIELD, Associations, possible_underground_line_types, (DeviceType::UnderGroundLineDevice), PUB_HELD, "Possible underground line types for the line.") \
    F(FIELD, Associations, possible_sequence_line_types, (DeviceType::SequenceLineDevice), PUB_HELD, "Possible sequence line types for the line.")
// clang-format on

namespace mivo {

class Line : public BranchParent {
public:
    Line(MIVO_CONSTRUCTOR_DECLARATION(MIVO_LINE_FIELDS));
    Line(const Line&) = default;
    Line& operator=(const Line&) = default;
    ~Line() override = default;

    MIVO_FIELD_MEMBERS(MIVO_LINE_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(BranchParent, MIVO_LINE_FIELDS)

    // Setters of the sequence values that enter the phase blocks.
    void set_R(double value);
    void set_X(double value);
    void set_B(double value);
    void set_R0(double value);
    void set_X0(double value);
    void set_B0(double value);

    // The phase-domain series admittance and total shunt admittance (4 x 4,
    // the neutral first), from the positive- and zero-sequence values. They
    // are computed when asked for, so they always follow R ... B0 however
    // those were written, and a line carries no copy of them.
    PhaseAdmittance ys_abc() const;
    PhaseAdmittance ysh_abc() const;
    // The conductors of both blocks: phases A, B and C, no neutral.
    static constexpr std::array<int32_t, 4> kPhases{0, 1, 1, 1};
};

}  // namespace mivo
