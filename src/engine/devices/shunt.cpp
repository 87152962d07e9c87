/*
 * Builds a shunt by handing its arguments to ShuntParent, with a fixed 0.0 between B0 and mttf.
 */
#include "engine/devices/shunt.h"

#include <utility>

namespace mivo {

Shunt::Shunt(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_SHUNT_FIELDS))
    : ShuntParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, G_, B_, G0_, B0_, 0.0,
                  mttf_, mttr_, capex_, opex_, build_status_, DeviceType::ShuntDevice) {}

}  // namespace mivo
