#include "engine/devices/current_injection.h"

#include <utility>

namespace mivo {

CurrentInjection::CurrentInjection(uint64_t nt_, std::shared_ptr<Bus> bus_, std::string name_,
                                   const std::string& idtag_, std::string code_, double Ir_, double Ii_, double Cost_,
                                   bool active_, double mttf_, double mttr_, double capex_, double opex_,
                                   BuildStatus build_status_)
    : InjectionParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, Cost_, mttf_, mttr_,
                      capex_, opex_, build_status_, DeviceType::CurrentInjectionDevice),
      Ir(nt_, Ir_, false),
      Ii(nt_, Ii_, false) {}

}  // namespace mivo
