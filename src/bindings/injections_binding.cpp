// The one-bus devices besides generators: loads, shunts, switched shunts,
// current injections, external grids and static generators.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/binding_helpers_fields.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"
#include "engine/devices/controllable_shunt.h"
#include "engine/devices/current_injection.h"
#include "engine/devices/external_grid.h"
#include "engine/devices/load.h"
#include "engine/devices/shunt.h"
#include "engine/devices/static_generator.h"

namespace mivo::bindings {

void bind_load(py::module_& m) {
    MIVO_BIND_CLASS(Load, LoadParent, MIVO_LOAD_FIELDS, "Constructor for Load.", "");
}

void bind_shunt(py::module_& m) {
    MIVO_BIND_CLASS(Shunt, ShuntParent, MIVO_SHUNT_FIELDS, "Constructor for Shunt.", "");
}

void bind_controllable_shunt(py::module_& m) {
    MIVO_BIND_CLASS(ControllableShunt, ShuntParent, MIVO_CONTROLLABLE_SHUNT_FIELDS,
                    "Constructor for ControllableShunt.", "");
    // Step positions arrive as 32-bit integers, as the constructor's step does.
    cls.def("set_step_val", [](C& self, int val) { self.set_step_val(val); }, py::arg("val"), "Set step value.");
    alias(cls, "Vax", "Vmax", "Backward-compatible alias for Vmax.");
    // Reads give the effective limits (the step table's range while the stored value is 0).
    cls.def("get_bmin", &C::get_bmin, "Get minimum susceptance.");
    cls.def("get_bmax", &C::get_bmax, "Get maximum susceptance.");
}

void bind_current_injection(py::module_& m) {
    MIVO_BIND_CLASS(CurrentInjection, InjectionParent, MIVO_CURRENT_INJECTION_FIELDS,
                    "Constructor for CurrentInjection.", "");
}

void bind_external_grid(py::module_& m) {
    MIVO_BIND_CLASS(ExternalGrid, LoadParent, MIVO_EXTERNAL_GRID_FIELDS, "Constructor for ExternalGrid.", "");
}

void bind_static_generator(py::module_& m) {
    MIVO_BIND_CLASS(StaticGenerator, LoadParent, MIVO_STATIC_GENERATOR_FIELDS, "Constructor for StaticGenerator.", "");
}

}  // namespace mivo::bindings
