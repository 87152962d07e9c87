#include "engine/devices/hvdc_line.h"

namespace mivo {

HvdcLine::HvdcLine(uint64_t nt_, std::shared_ptr<Bus> bus_from_, std::shared_ptr<Bus> bus_to_, std::string name_,
                   const std::string& idtag_, bool active_, std::string code_, double rate_, double pset, double r_,
                   double loss_factor_, double Vset_f_, double Vset_t_, double length_, double mttf_, double mttr_,
                   double overload_cost, double min_firing_angle_f_, double max_firing_angle_f_,
                   double min_firing_angle_t_, double max_firing_angle_t_, double contingency_factor_,
                   double protection_rating_factor_, HvdcControlType control_mode_, bool dispatchable_,
                   double angle_droop_, double capex_, double opex_, BuildStatus build_status_,
                   double dc_link_voltage_, double design_rate_)
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, true, mttf_, mttr_, build_status_,
                   capex_, opex_, overload_cost, DeviceType::HVDCLineDevice),
      length(length_),
      dispatchable(dispatchable_),
      r(r_),
      dc_link_voltage(dc_link_voltage_),
      loss_factor(loss_factor_),
      mttf(mttf_),
      mttr(mttr_),
      min_firing_angle_f(min_firing_angle_f_),
      max_firing_angle_f(max_firing_angle_f_),
      min_firing_angle_t(min_firing_angle_t_),
      max_firing_angle_t(max_firing_angle_t_),
      capex(capex_),
      opex(opex_),
      build_status(build_status_),
      control_mode(control_mode_),
      Pset(nt_, pset, false),
      Vset_f(nt_, Vset_f_),
      Vset_t(nt_, Vset_t_),
      angle_droop(nt_, angle_droop_) {
    if (design_rate_ > 0.0) design_rate.fill(design_rate_);
}

}  // namespace mivo
