#include "engine/devices/switch.h"

namespace mivo {

Switch::Switch(uint64_t nt_, std::shared_ptr<Bus> bus_from_, std::shared_ptr<Bus> bus_to_, std::string name_,
               const std::string& idtag_, std::string code_, double r, double x, double rate_, bool active_,
               double contingency_factor_, double protection_rating_factor_, bool retained_, bool normal_open_,
               double rated_current_)
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   true, rate_, contingency_factor_, protection_rating_factor_, true, 0.0, 0.0,
                   BuildStatus::Commissioned, 0.0, 0.0, 0.0, DeviceType::SwitchDevice),
      R(r),
      X(x),
      retained(retained_),
      normal_open(normal_open_),
      rated_current(rated_current_) {}

}  // namespace mivo
