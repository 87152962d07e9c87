#include "engine/devices/vsc.h"

#include <stdexcept>

#include "engine/devices/branch_errors.h"
#include "utils/console.h"

namespace mivo {

Vsc::Vsc(uint64_t nt_, std::shared_ptr<Bus> bus_from_, std::shared_ptr<Bus> bus_to_, std::string name_,
         const std::string& idtag_, std::string code_, bool active_, double rate_, double kdp_, double alpha1_,
         double alpha2_, double alpha3_, double mttf_, double mttr_, double overload_cost,
         double contingency_factor_, double protection_rating_factor_, bool contingency_enabled_, double capex_,
         double opex_, BuildStatus build_status_, ConverterControlType control1_, ConverterControlType control2_,
         double control1_val_, double control2_val_, std::shared_ptr<PhysicalDevice> control1_dev_,
         std::shared_ptr<PhysicalDevice> control2_dev_, std::shared_ptr<Bus> bus_dc_n_, double control1_val_min_,
         double control1_val_max_, double control1_val_droop_, double control1_droop_val_,
         double control1_droop_val_min_, double control1_droop_val_max_, double control2_val_min_,
         double control2_val_max_, double control2_val_droop_, double control2_droop_val_,
         double control2_droop_val_min_, double control2_droop_val_max_, double min_ac_voltage_, double ysvs_,
         double x_, double y_, bool fault_control_, double cost_, double design_rate_)
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, true, mttf_, mttr_, build_status_,
                   capex_, opex_, overload_cost, DeviceType::VscDevice),
      kdp(kdp_),
      alpha1(alpha1_),
      alpha2(alpha2_),
      alpha3(alpha3_),
      bus_dc_n(std::move(bus_dc_n_)),
      control1_val_min(control1_val_min_),
      control1_val_max(control1_val_max_),
      control1_val_droop(nt_, control1_val_droop_),
      control1_droop_val(nt_, control1_droop_val_),
      control1_droop_val_min(control1_droop_val_min_),
      control1_droop_val_max(control1_droop_val_max_),
      control2_val_min(control2_val_min_),
      control2_val_max(control2_val_max_),
      control2_val_droop(nt_, control2_val_droop_),
      control2_droop_val(nt_, control2_droop_val_),
      control2_droop_val_min(control2_droop_val_min_),
      control2_droop_val_max(control2_droop_val_max_),
      min_ac_voltage(min_ac_voltage_),
      ysvs(ysvs_),
      x(x_),
      y(y_),
      fault_control(fault_control_),
      control1(nt_, control1_),
      control2(nt_, control2_),
      control1_dev(nt_, std::move(control1_dev_)),
      control2_dev(nt_, std::move(control2_dev_)),
      control1_val(nt_, control1_val_),
      control2_val(nt_, control2_val_) {
    contingency_enabled.fill(contingency_enabled_);
    cost.fill(cost_);
    if (design_rate_ > 0.0) design_rate.fill(design_rate_);

    // The converter runs from its DC bus to its AC bus.
    if (bus_from && bus_to) {
        if (bus_from->is_dc == bus_to->is_dc) throw std::invalid_argument(branch_errors::kVscTerminals);
        if (!bus_from->is_dc) {
            std::swap(bus_from, bus_to);
            write_stdout(std::string(branch_errors::kVscCorrected) + name + "\n");
        }
    }
}

}  // namespace mivo
