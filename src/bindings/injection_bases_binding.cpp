// The injection bases: InjectionParent, LoadParent and ShuntParent.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/binding_helpers_fields.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"
#include "engine/devices/groupings.h"
#include "engine/devices/injection_parent.h"
#include "engine/devices/shunt_parent.h"

namespace mivo::bindings {

void bind_injection_parent(py::module_& m) {
    MIVO_BIND_CLASS(InjectionParent, PhysicalDevice, MIVO_INJECTION_PARENT_FIELDS,
                    "Constructor for InjectionParent.", "");
}

void bind_load_parent(py::module_& m) {
    MIVO_BIND_CLASS(LoadParent, InjectionParent, MIVO_LOAD_PARENT_FIELDS, "Constructor for LoadParent.", "");
}

void bind_shunt_parent(py::module_& m) {
    // The sequence setters validate and rebuild the phase block together.
    MIVO_BIND_CLASS(ShuntParent, InjectionParent, MIVO_SHUNT_PARENT_FIELDS, "Constructor for ShuntParent.", "");
}

}  // namespace mivo::bindings
