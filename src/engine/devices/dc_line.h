/*
 * Models a DC line as one resistance that varies linearly with temperature. The stored R belongs
 * to the reference temperature and is not altered by the correction, which is worked out from R,
 * alpha, temp_base and the operating profile on each request. A change to one of these therefore
 * shows in the next result, with nothing to refresh. Ratings, costs, end buses and reliability
 * data are passed through the constructor to the branch base class.
 */
#pragma once
// Resistive line between two DC buses.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h). length is
// in km, r_fault in ohm, fault_pos a fraction of the length, temperatures
// in °C, alpha in 1/°C. Python reads temp_oper as a new copy each time.
// clang-format off
#define MIVO_DC_LINE_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::string, name, "Dc Line", "Human-readable line name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(ARG, std::string, code, "", "Engineering code or label.") \
    F(ARG, std::shared_ptr<Bus>, bus_from, nullptr, "Pointer to the *from* bus.") \
    F(ARG, std::shared_ptr<Bus>, bus_to, nullptr, "Pointer to the *to* bus.") \
    F(VAL, double, r, R, 1e-20, "DC resistance **R** of the whole line (p.u.).", PUB, "DC resistance **R** of the whole line (p.u.).") \
    F(ARG, double, rate, 1.0, "Continuous power rating **P<sub>max</sub>** (MW).") \
    F(ARG, bool, active, true, "Initial active state profile.") \
    F(VAL, double, tolerance, tolerance, 0.0, "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.", PUB, "Resistance tolerance (%), used when compiling with an Upper or Lower branch_tolerance_mode.") \
    F(ARG, double, cost, 0.0, "Operating cost per unit energy or time.") \
    F(ARG, double, mttf, 0.0, "Mean time to failure (h).") \
    F(ARG, double, mttr, 0.0, "Mean time to repair (h).") \
    F(VAL, double, r_fault, r_fault, 0.0, "Fault resistance used in contingency studies (Ω).", PUB, "Fault resistance (Ω).") \
    F(VAL, double, fault_pos, fault_pos, 0.5, "Fault position as fraction (0 – 1) of line length.", PUB, "Fault position as fraction (0 – 1) of line length.") \
    F(VAL, double, length, length, 1.0, "Physical line length (km); informative only, it does not scale the impedances.", PUB, "Line length (km); informative only, it does not scale R.") \
    F(VAL, double, temp_base, temp_base, 20.0, "Reference temperature for resistance (°C).", PUB, "Reference temperature for resistance (°C).") \
    F(PROF, double, temp_oper, temp_oper, 20.0, "Operating temperature profile (°C).", PUB_COPY, "Operating temperature profile (°C).") \
    F(VAL, double, alpha, alpha, 0.0033, "Temperature coefficient of resistance (1/°C).", PUB, "Temperature coefficient of resistance (1/°C).") \
    F(ARG, double, contingency_factor, 1.0, "Multiplicative contingency rating factor.") \
    F(ARG, double, protection_rating_factor, 1.4, "Protection-based rating factor.") \
    F(ARG, bool, monitor_loading, true, "Enable automatic loading alarms: only a monitored branch is held to its rate by the optimal power flows and reported by the contingency analysis.") \
    F(ARG, double, capex, 0.0, "Capital expenditure (currency units).") \
    F(ARG, double, opex, 0.0, "Annual operating expenditure (currency units).") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.")
// clang-format on

namespace mivo {

// With the default temperatures, 20 °C for both the reference and the operation, the correction
// factor is 1 and the corrected resistance equals R. The tolerance percentage takes no part in
// get_r_corrected, so a caller that wants an upper or lower value has to apply it separately.
class DcLine : public BranchParent {
public:
    // The constructor body is empty, so ranges given in the table's texts, such as 0 to 1 for
    // fault_pos, are for the caller to keep.
    DcLine(MIVO_CONSTRUCTOR_DECLARATION(MIVO_DC_LINE_FIELDS));
    DcLine(const DcLine&) = default;
    DcLine& operator=(const DcLine&) = default;
    ~DcLine() override = default;

    // The argument r is stored in the member R, since a table row names the two separately;
    // get_r_corrected depends on the member's name.
    MIVO_FIELD_MEMBERS(MIVO_DC_LINE_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(BranchParent, MIVO_DC_LINE_FIELDS)

    // A copy of the operating-temperature profile.
    Profile<double> get_temp_oper() const { return temp_oper; }

    // R · (1 + alpha · (temp_oper[t] − temp_base)); a dense profile throws
    // std::out_of_range at or past its end.
    double get_r_corrected(uint64_t t_idx) const;
};

}  // namespace mivo
