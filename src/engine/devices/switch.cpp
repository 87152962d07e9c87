/*
 * Builds a switch by passing buses, ratings and fixed values to the branch base, then fills its
 * own fields from the list.
 */
#include "engine/devices/switch.h"

namespace mivo {

Switch::Switch(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_SWITCH_FIELDS))
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   true, rate_, contingency_factor_, protection_rating_factor_, true, 0.0, 0.0,
                   BuildStatus::Commissioned, 0.0, 0.0, 0.0, DeviceType::SwitchDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_SWITCH_FIELDS) {}

}  // namespace mivo
