#include "engine/devices/external_grid.h"

#include <utility>

namespace mivo {

ExternalGrid::ExternalGrid(uint64_t nt_, std::shared_ptr<Bus> bus_, std::string name_, const std::string& idtag_,
                           std::string code_, bool active_, std::string substituted_device_id_, double Vm_,
                           double Va_, double P_, double Q_, double mttf_, double mttr_, ExternalGridMode mode_,
                           double capex_, double opex_, BuildStatus build_status_)
    : LoadParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, P_, Q_, 1200.0, mttf_,
                 mttr_, capex_, opex_, build_status_, DeviceType::ExternalGridDevice),
      mode(mode_),
      substituted_device_id(std::move(substituted_device_id_)),
      Vm(nt_, Vm_),
      Va(nt_, Va_) {}

}  // namespace mivo
