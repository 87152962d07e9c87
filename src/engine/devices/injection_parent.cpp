/*
 * Passes the identity data up to PhysicalDevice and stores the other values of an injection, with
 * LoadParent adding the power series on top.
 */
#include "engine/devices/injection_parent.h"

#include <utility>

namespace mivo {

InjectionParent::InjectionParent(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_INJECTION_PARENT_FIELDS))
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), device_type_, "", BuildStatus::Commissioned)
          MIVO_MEMBER_INITIALISERS(MIVO_INJECTION_PARENT_FIELDS) {}

// bus_ is moved into the base, which is built first, so this class's own initialisers must not
// read it.
LoadParent::LoadParent(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_LOAD_PARENT_FIELDS))
    : InjectionParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, cost_, mttf_, mttr_,
                      capex_, opex_, build_status_, device_type_)
          MIVO_MEMBER_INITIALISERS(MIVO_LOAD_PARENT_FIELDS) {}

}  // namespace mivo
