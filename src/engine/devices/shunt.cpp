#include "engine/devices/shunt.h"

#include <utility>

namespace mivo {

Shunt::Shunt(uint64_t nt_, std::shared_ptr<Bus> bus_, std::string name_, const std::string& idtag_, std::string code_,
             double G_, double B_, bool active_, double mttf_, double mttr_, double G0_, double B0_, double capex_,
             double opex_, BuildStatus build_status_)
    : ShuntParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, G_, B_, G0_, B0_, 0.0,
                  mttf_, mttr_, capex_, opex_, build_status_, DeviceType::ShuntDevice) {}

}  // namespace mivo
