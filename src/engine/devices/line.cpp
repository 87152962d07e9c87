#include "engine/devices/line.h"

#include <complex>

namespace mivo {

Line::Line(uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_,
           std::shared_ptr<Bus> bus_from_, std::shared_ptr<Bus> bus_to_, double r, double x, double b, double rate_,
           bool active_, double tolerance_, double cost_, double mttf_, double mttr_, double r_fault_,
           double x_fault_, double fault_pos_, double length_, double temp_base_, double temp_oper_, double alpha_,
           std::shared_ptr<OverheadLineType> overhead_template_,
           std::shared_ptr<UndergroundLineType> underground_template_,
           std::shared_ptr<SequenceLineType> sequence_template_, double contingency_factor_,
           double protection_rating_factor_, bool monitor_loading_, double r0, double x0, double b0, double r2,
           double x2, double b2, double capex_, double opex_, BuildStatus build_status_,
           std::shared_ptr<EditableDevice> template_in, int32_t circuit_idx_, double design_rate_,
           bool contingency_enabled_)
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, monitor_loading_, mttf_, mttr_,
                   build_status_, capex_, opex_, cost_, DeviceType::LineDevice),
      length(length_),
      tolerance(tolerance_),
      r_fault(r_fault_),
      x_fault(x_fault_),
      fault_pos(fault_pos_),
      R(r),
      X(x),
      B(b),
      R0(r0),
      X0(x0),
      B0(b0),
      R2(r2),
      X2(x2),
      B2(b2),
      temp_base(temp_base_),
      alpha(alpha_),
      temp_oper(nt_, temp_oper_),
      overhead_template(std::move(overhead_template_)),
      underground_template(std::move(underground_template_)),
      sequence_template(std::move(sequence_template_)),
      template_(std::move(template_in)),
      locations(std::make_shared<LineLocations>("", "", "")),
      circuit_idx(circuit_idx_),
      possible_tower_types(DeviceType::OverheadLineTypeDevice),
      possible_underground_line_types(DeviceType::UnderGroundLineDevice),
      possible_sequence_line_types(DeviceType::SequenceLineDevice) {
    if (design_rate_ > 0.0) design_rate.fill(design_rate_);
    contingency_enabled.fill(contingency_enabled_);
    update_phase_impedance();
}

void Line::update_phase_impedance() {
    using cx = std::complex<double>;
    // The 1e-20 keeps a zero impedance finite; it goes on the reactance only.
    const cx y1 = 1.0 / cx(R, X + 1e-20);
    const cx y0 = 1.0 / cx(R0, X0 + 1e-20);
    ys_abc.Y = sequence_to_phase_admittance(y1, y0);
    ys_abc.size = 4;
    ysh_abc.Y = sequence_to_phase_admittance(cx(0.0, B), cx(0.0, B0));
    ysh_abc.size = 4;
    ys_abc.phases = {0, 1, 1, 1};
    ysh_abc.phases = {0, 1, 1, 1};
}

void Line::set_R(double value) {
    R = value;
    update_phase_impedance();
}

void Line::set_X(double value) {
    X = value;
    update_phase_impedance();
}

void Line::set_B(double value) {
    B = value;
    update_phase_impedance();
}

void Line::set_R0(double value) {
    R0 = value;
    update_phase_impedance();
}

void Line::set_X0(double value) {
    X0 = value;
    update_phase_impedance();
}

void Line::set_B0(double value) {
    B0 = value;
    update_phase_impedance();
}

}  // namespace mivo
