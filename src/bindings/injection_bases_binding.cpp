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
    using C = InjectionParent;
    py::class_<C, PhysicalDevice, std::shared_ptr<C>> cls(m, "InjectionParent", py::module_local());
    MIVO_BIND_FIELDS(MIVO_INJECTION_PARENT_FIELDS, "Constructor for InjectionParent.", "");
}

void bind_load_parent(py::module_& m) {
    using C = LoadParent;
    py::class_<C, InjectionParent, std::shared_ptr<C>> cls(m, "LoadParent", py::module_local());
    MIVO_BIND_FIELDS(MIVO_LOAD_PARENT_FIELDS, "Constructor for LoadParent.", "");
}

void bind_shunt_parent(py::module_& m) {
    using C = ShuntParent;
    py::class_<C, InjectionParent, std::shared_ptr<C>> cls(m, "ShuntParent", py::module_local());
    // The sequence setters validate and rebuild the phase block together.
    MIVO_BIND_FIELDS(MIVO_SHUNT_PARENT_FIELDS, "Constructor for ShuntParent.", "");
}

}  // namespace mivo::bindings
