/*
 * Sets up a line's base part and profiles, and turns its sequence values into phase blocks on
 * request. Both block methods convert a positive- and a zero-sequence admittance and let
 * phase_block() label the result. The negative-sequence values play no part in this.
 */
#include "engine/devices/line.h"

#include <complex>

namespace mivo {

Line::Line(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_LINE_FIELDS))
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, monitor_loading_, mttf_, mttr_,
                   build_status_, capex_, opex_, cost_, DeviceType::LineDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_LINE_FIELDS) {
    if (design_rate_ > 0.0) design_rate.fill(design_rate_);
    // Filled unconditionally, since the base constructor is not given this flag and false has to
    // take effect too.
    contingency_enabled.fill(contingency_enabled_);
}

namespace {

// The size is fixed rather than read from Y, so Y must be 4 x 4 with the neutral first to match
// kPhases.
PhaseAdmittance phase_block(const arma::cx_mat& Y) {
    PhaseAdmittance block;
    block.Y = Y;
    block.size = 4;
    block.phases = Line::kPhases;
    return block;
}

}  // namespace

PhaseAdmittance Line::ys_abc() const {
    using cx = std::complex<double>;
    // The 1e-20 keeps a zero impedance finite; it goes on the reactance only.
    const cx y1 = 1.0 / cx(R, X + 1e-20);
    // With R0 and X0 at their defaults of 1e-20 this is 1 / (1e-20 + j2e-20), about 2e19 - j4e19.
    const cx y0 = 1.0 / cx(R0, X0 + 1e-20);
    return phase_block(sequence_to_phase_admittance(y1, y0));
}

PhaseAdmittance Line::ysh_abc() const {
    using cx = std::complex<double>;
    // The susceptance of the whole line goes in, not halved per end: B = 0.02 enters as j0.02.
    return phase_block(sequence_to_phase_admittance(cx(0.0, B), cx(0.0, B0)));
}

void Line::set_R(double value) {
    R = value;
}

void Line::set_X(double value) {
    X = value;
}

void Line::set_B(double value) {
    B = value;
}

void Line::set_R0(double value) {
    R0 = value;
}

void Line::set_X0(double value) {
    X0 = value;
}

void Line::set_B0(double value) {
    B0 = value;
}

}  // namespace mivo
