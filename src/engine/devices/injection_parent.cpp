#include "engine/devices/injection_parent.h"

#include <utility>

namespace mivo {

InjectionParent::InjectionParent(uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_,
                                 std::shared_ptr<Bus> bus_, bool active_, double cost_, double mttf_, double mttr_,
                                 double capex_, double opex_, BuildStatus build_status_, DeviceType device_type_)
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), device_type_, "", BuildStatus::Commissioned),
      nt(nt_),
      bus(std::move(bus_)),
      active(nt_, active_),
      mttf(mttf_),
      mttr(mttr_),
      cost(nt_, cost_),
      capex(capex_),
      opex(opex_),
      shift_key(nt_, 1.0),
      build_status(build_status_),
      technologies(DeviceType::Technology) {}

LoadParent::LoadParent(uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_,
                       std::shared_ptr<Bus> bus_, bool active_, double P_, double Q_, double cost_, double mttf_,
                       double mttr_, double capex_, double opex_, BuildStatus build_status_, DeviceType device_type_)
    : InjectionParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, cost_, mttf_, mttr_,
                      capex_, opex_, build_status_, device_type_),
      P(nt_, P_, false),
      Q(nt_, Q_, false) {}

}  // namespace mivo
