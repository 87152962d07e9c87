/*
 * Forwards every constructor argument to the load base and adds only the device type; the body is
 * empty.
 */
#include "engine/devices/static_generator.h"

#include <utility>

namespace mivo {

StaticGenerator::StaticGenerator(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_STATIC_GENERATOR_FIELDS))
    : LoadParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, P_, Q_, Cost_, mttf_,
                 mttr_, capex_, opex_, build_status_, DeviceType::StaticGeneratorDevice) {}

}  // namespace mivo
