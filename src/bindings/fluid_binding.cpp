// The fluid (hydro) network: nodes, the machines that tie a node to a
// generator (turbines, pumps, power-to-X units) and paths between nodes.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/class_docs.h"
#include "bindings/binding_helpers_fields.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"
#include "engine/devices/fluid_injection_template.h"
#include "engine/devices/fluid_node.h"
#include "engine/devices/fluid_path.h"
#include "engine/devices/generator.h"
#include "engine/devices/groupings.h"
#include "engine/devices/line_locations.h"

namespace mivo::bindings {

namespace {

void bind_fluid_node(py::module_& m) { MIVO_BIND_CLASS(FluidNode, PhysicalDevice, MIVO_FLUID_NODE_FIELDS, "", ""); }

// Common members of the fluid machines; the class itself has no constructor.
void bind_fluid_injection_template(py::module_& m) {
    using C = FluidInjectionTemplate;
    py::class_<C, PhysicalDevice, std::shared_ptr<C>> cls(m, "FluidInjectionTemplate",
                                                         class_doc("FluidInjectionTemplate"), py::module_local());
    MIVO_BIND_PROPERTIES(MIVO_FLUID_INJECTION_TEMPLATE_FIELDS)
}

void bind_fluid_turbine(py::module_& m) {
    MIVO_BIND_CLASS(FluidTurbine, FluidInjectionTemplate, MIVO_FLUID_TURBINE_FIELDS, "", "");
}

void bind_fluid_pump(py::module_& m) {
    MIVO_BIND_CLASS(FluidPump, FluidInjectionTemplate, MIVO_FLUID_PUMP_FIELDS, "", "");
}

void bind_fluid_p2x(py::module_& m) {
    MIVO_BIND_CLASS(FluidP2x, FluidInjectionTemplate, MIVO_FLUID_P2X_FIELDS, "", "");
}

void bind_fluid_path(py::module_& m) { MIVO_BIND_CLASS(FluidPath, PhysicalDevice, MIVO_FLUID_PATH_FIELDS, "", ""); }

}  // namespace

void bind_fluid_devices(py::module_& m) {
    bind_fluid_node(m);
    bind_fluid_injection_template(m);
    bind_fluid_turbine(m);
    bind_fluid_pump(m);
    bind_fluid_p2x(m);
    bind_fluid_path(m);
}

}  // namespace mivo::bindings
