/*
 * Hands identity, bus, state and cost arguments to InjectionParent, leaving the Ir and Ii profiles
 * to be initialised from the field table.
 */
#include "engine/devices/current_injection.h"

#include <utility>

namespace mivo {

CurrentInjection::CurrentInjection(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_CURRENT_INJECTION_FIELDS))
    : InjectionParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, Cost_, mttf_, mttr_,
                      capex_, opex_, build_status_, DeviceType::CurrentInjectionDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_CURRENT_INJECTION_FIELDS) {}

}  // namespace mivo
