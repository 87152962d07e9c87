/*
 * Hands the injection arguments to LoadParent with the fixed cost 1200.0, then initialises the
 * table's own members from the remaining arguments.
 */
#include "engine/devices/external_grid.h"

#include <utility>

namespace mivo {

ExternalGrid::ExternalGrid(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_EXTERNAL_GRID_FIELDS))
    : LoadParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, P_, Q_, 1200.0, mttf_,
                 mttr_, capex_, opex_, build_status_, DeviceType::ExternalGridDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_EXTERNAL_GRID_FIELDS) {}

}  // namespace mivo
