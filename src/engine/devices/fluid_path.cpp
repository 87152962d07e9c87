/*
 * Constructs a conduit between two fluid nodes: identity and build status go to PhysicalDevice,
 * the table initialises the rest.
 */
#include "engine/devices/fluid_path.h"

#include <utility>

#include "engine/devices/line_locations.h"

namespace mivo {

FluidPath::FluidPath(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_FLUID_PATH_FIELDS))
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::FluidPathDevice, "", build_status_)
          MIVO_MEMBER_INITIALISERS(MIVO_FLUID_PATH_FIELDS) {}

}  // namespace mivo
