// The fluid (hydro) network: nodes, the machines that tie a node to a
// generator (turbines, pumps, power-to-X units) and paths between nodes.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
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

void bind_fluid_node(py::module_& m) {
    using C = FluidNode;
    py::class_<C, PhysicalDevice, std::shared_ptr<C>> cls(m, "FluidNode", py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, double, double, double, double, double,
                     double, double, std::shared_ptr<Bus>, BuildStatus, std::string>(),
            py::arg("nt") = 1, py::arg("name") = "", py::arg("idtag") = "", py::arg("code") = "",
            py::arg("min_level") = 0.0, py::arg("max_level") = 0.0, py::arg("min_soc") = 0.0,
            py::arg("max_soc") = 1.0, py::arg("current_level") = 0.0, py::arg("spillage_cost") = 1000.0,
            py::arg("inflow") = 0.0, py::arg("bus") = py::none(), py::arg("build_status") = BuildStatus::Commissioned,
            py::arg("color") = "#00aad4");
    property(cls, "min_level", &C::get_min_level, &C::set_min_level);
    property(cls, "max_level", &C::get_max_level, &C::set_max_level);
    profile_property(cls, "min_soc", &C::min_soc);
    profile_property(cls, "max_soc", &C::max_soc);
    property(cls, "initial_level", &C::get_initial_level, &C::set_initial_level);
    profile_property(cls, "spillage_cost", &C::spillage_cost);
    profile_property(cls, "inflow", &C::inflow);
    device_reference(cls, "bus", &C::get_bus, &C::set_bus);
    property(cls, "color", &C::get_color, &C::set_color);
    fill_method(cls, "set_min_soc", &C::min_soc);
    fill_method(cls, "set_max_soc", &C::max_soc);
    fill_method(cls, "set_spillage_cost", &C::spillage_cost);
    fill_method(cls, "set_inflow", &C::inflow);
}

// Common members of the fluid machines; the class itself has no constructor.
void bind_fluid_injection_template(py::module_& m) {
    using C = FluidInjectionTemplate;
    py::class_<C, PhysicalDevice, std::shared_ptr<C>> cls(m, "FluidInjectionTemplate", py::module_local());
    profile_property(cls, "active", &C::active);
    property(cls, "efficiency", &C::get_efficiency, &C::set_efficiency);
    property(cls, "max_flow_rate", &C::get_max_flow_rate, &C::set_max_flow_rate);
    device_reference(cls, "plant", &C::get_plant, &C::set_plant);
    device_reference(cls, "generator", &C::get_generator, &C::set_generator);
    device_reference(cls, "facility", &C::get_facility, &C::set_facility);
    fill_method(cls, "set_active", &C::active);
}

// One fluid machine: its engine constructor takes (nt, name, idtag, code,
// efficiency, max_flow_rate, node, generator); only the node's keyword differs.
template <typename T>
void bind_fluid_machine(py::module_& m, const char* class_name, const char* node_keyword) {
    py::class_<T, FluidInjectionTemplate, std::shared_ptr<T>> cls(m, class_name, py::module_local());
    cls.def(py::init<uint64_t, std::string, const std::string&, std::string, double, double,
                     std::shared_ptr<FluidNode>, std::shared_ptr<Generator>>(),
            py::arg("nt") = 1, py::arg("name") = "", py::arg("idtag") = "", py::arg("code") = "",
            py::arg("efficiency") = 1.0, py::arg("max_flow_rate") = 0.0, py::arg(node_keyword) = py::none(),
            py::arg("generator") = py::none());
}

void bind_fluid_path(py::module_& m) {
    using C = FluidPath;
    py::class_<C, PhysicalDevice, std::shared_ptr<C>> cls(m, "FluidPath", py::module_local());
    cls.def(py::init<std::string, const std::string&, std::string, std::shared_ptr<FluidNode>,
                     std::shared_ptr<FluidNode>, double, double, std::string, BuildStatus>(),
            py::arg("name") = "", py::arg("idtag") = "", py::arg("code") = "", py::arg("source") = py::none(),
            py::arg("target") = py::none(), py::arg("min_flow") = 0.0, py::arg("max_flow") = 0.0,
            py::arg("color") = "#00aad4", py::arg("build_status") = BuildStatus::Commissioned);
    device_reference(cls, "source", &C::get_source, &C::set_source);
    device_reference(cls, "target", &C::get_target, &C::set_target);
    property(cls, "min_flow", &C::get_min_flow, &C::set_min_flow);
    property(cls, "max_flow", &C::get_max_flow, &C::set_max_flow);
    property(cls, "color", &C::get_color, &C::set_color);
    device_reference(cls, "locations", &C::get_locations, &C::set_locations);
}

}  // namespace

void bind_fluid_devices(py::module_& m) {
    bind_fluid_node(m);
    bind_fluid_injection_template(m);
    bind_fluid_machine<FluidTurbine>(m, "FluidTurbine", "plant");
    bind_fluid_machine<FluidPump>(m, "FluidPump", "reservoir");
    bind_fluid_machine<FluidP2x>(m, "FluidP2x", "plant");
    bind_fluid_path(m);
}

}  // namespace mivo::bindings
