/*
 * Builds a load by passing its arguments to LoadParent in that constructor's order, with the
 * device type fixed to LoadDevice.
 */
#include "engine/devices/load.h"

#include <utility>

namespace mivo {

Load::Load(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_LOAD_FIELDS))
    : LoadParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, P_, Q_, Cost_, mttf_,
                 mttr_, capex_, opex_, build_status_, DeviceType::LoadDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_LOAD_FIELDS) {}

}  // namespace mivo
