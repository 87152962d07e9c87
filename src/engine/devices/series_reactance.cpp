/*
 * Builds a series reactance, splitting its arguments between the branch base and its own fields,
 * and corrects its resistance for temperature.
 */
#include "engine/devices/series_reactance.h"

namespace mivo {

// The declaration is generated from the field table, so this handwritten list must keep the
// table's types and order. The literal false handed to BranchParent is not open to the caller.
// temp_oper is built from nt and one temperature.
SeriesReactance::SeriesReactance(uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_,
                                 std::shared_ptr<Bus> bus_from_, std::shared_ptr<Bus> bus_to_, double r, double x,
                                 double rate_, bool active_, double tolerance_, double cost_, double mttf_,
                                 double mttr_, double r_fault_, double x_fault_, double fault_pos_,
                                 double temp_base_, double temp_oper_, double alpha_, double contingency_factor_,
                                 double protection_rating_factor_, bool monitor_loading_, double r0, double x0,
                                 double r2, double x2, double capex_, double opex_, BuildStatus build_status_)
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, monitor_loading_, mttf_, mttr_,
                   build_status_, capex_, opex_, cost_, DeviceType::SeriesReactanceDevice),
      tolerance(tolerance_),
      r_fault(r_fault_),
      x_fault(x_fault_),
      fault_pos(fault_pos_),
      R(r),
      X(x),
      R0(r0),
      X0(x0),
      R2(r2),
      X2(x2),
      temp_base(temp_base_),
      temp_oper(nt_, temp_oper_),
      alpha(alpha_) {}

double SeriesReactance::get_r_corrected(uint64_t t_idx) const {
    // With R = 0.1, alpha = 0.0033, base 20 and operating 70 °C, the result is 0.1 · 1.165 =
    // 0.1165.
    return R * (1.0 + alpha * (temp_oper.get(t_idx) - temp_base));
}

}  // namespace mivo
