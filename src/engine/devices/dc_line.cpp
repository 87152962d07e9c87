#include "engine/devices/dc_line.h"

namespace mivo {

DcLine::DcLine(uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_,
               std::shared_ptr<Bus> bus_from_, std::shared_ptr<Bus> bus_to_, double r, double rate_, bool active_,
               double tolerance_, double cost_, double mttf_, double mttr_, double r_fault_, double fault_pos_,
               double length_, double temp_base_, double temp_oper_, double alpha_, double contingency_factor_,
               double protection_rating_factor_, bool monitor_loading_, double capex_, double opex_,
               BuildStatus build_status_)
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, monitor_loading_, mttf_, mttr_,
                   build_status_, capex_, opex_, cost_, DeviceType::DCLineDevice),
      length(length_),
      tolerance(tolerance_),
      r_fault(r_fault_),
      fault_pos(fault_pos_),
      R(r),
      temp_base(temp_base_),
      temp_oper(nt_, temp_oper_),
      alpha(alpha_) {}

double DcLine::get_r_corrected(uint64_t t_idx) const {
    return R * (1.0 + alpha * (temp_oper.get(t_idx) - temp_base));
}

}  // namespace mivo
