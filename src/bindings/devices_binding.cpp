// The roots of the device tree and the bus, as far as the time-series
// containers and the study bases need them: Python bases, shared holders,
// constructors, and the name and idtag.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"
#include "engine/devices/editable_device.h"
#include "engine/devices/groupings.h"

namespace mivo::bindings {

namespace {
constexpr const char* kBusNtTooLarge = "nt is too large";
}  // namespace

void bind_editable_device(py::module_& m) {
    py::class_<EditableDevice, std::shared_ptr<EditableDevice>> cls(m, "EditableDevice", py::module_local());
    cls.def(py::init<std::string, const std::string&, std::string, DeviceType, std::string>(), py::arg("name"),
            py::arg("idtag"), py::arg("code"), py::arg("device_type"), py::arg("comment") = "",
            "Constructor for EditableDevice.\n\n:param name: Asset's name\n:param idtag: Unique ID (generated if "
            "not provided)\n:param code: Alternative code for identifying in other databases\n:param device_type: "
            "DeviceType instance\n:param comment: Optional comment");
    cls.def("__str__", &EditableDevice::get_name);
    cls.def("__repr__", &EditableDevice::get_name);
    cls.def("get_idtag", &EditableDevice::get_idtag, "Get the ID tag.\n\n:return: The ID tag as a string.");
    cls.def("set_idtag", &EditableDevice::set_idtag, py::arg("idtag"),
            "Set the ID tag.\n\n:param idtag: The new ID tag.");
    cls.def("get_action", &EditableDevice::get_action, "Get the action type.\n\n:return: The action type.");
    cls.def("set_action", &EditableDevice::set_action, py::arg("action"),
            "Set the action type.\n\n:param action: The new action type.");
    cls.def("get_comment", &EditableDevice::get_comment, "Get the comment.\n\n:return: The comment as a string.");
    cls.def("set_comment", &EditableDevice::set_comment, py::arg("comment"),
            "Set the comment.\n\n:param comment: The new comment.");
    cls.def("get_device_type", &EditableDevice::get_device_type,
            "Get the device type.\n\n:return: The device type.");
    cls.def("set_device_type", &EditableDevice::set_device_type, py::arg("device_type"),
            "Set the device type.\n\n:param device_type: The new device type.");
    cls.def("get_code", &EditableDevice::get_code, "Get the code.\n\n:return: The code as a string.");
    cls.def("set_code", &EditableDevice::set_code, py::arg("code"), "Set the code.\n\n:param code: The new code.");
    cls.def("get_name", &EditableDevice::get_name, "Get the name.\n\n:return: The name as a string.");
    cls.def("set_name", &EditableDevice::set_name, py::arg("name"), "Set the name.\n\n:param name: The new name.");
    // Kept as properties too: the options objects list "the properties of EditableDevice".
    property(cls, "name", &EditableDevice::get_name, &EditableDevice::set_name, "Name of the device.");
    property(cls, "idtag", &EditableDevice::get_idtag, &EditableDevice::set_idtag, "Unique identifier of the device.");
}

void bind_physical_device(py::module_& m) {
    py::class_<PhysicalDevice, EditableDevice, std::shared_ptr<PhysicalDevice>> cls(m, "PhysicalDevice",
                                                                                    py::module_local());
    cls.def(py::init<std::string, const std::string&, std::string, DeviceType, std::string, BuildStatus>(),
            py::arg("name"), py::arg("idtag"), py::arg("code"), py::arg("device_type"), py::arg("comment") = "",
            py::arg("build_status") = BuildStatus::Commissioned,
            "Constructor for PhysicalDevice.\n\n:param name: Name of the physical device\n:param idtag: Unique ID "
            "for the physical device\n:param code: Alternative code to identify the device\n:param device_type: The "
            "device type instance\n:param comment: Additional comment");
    device_reference(cls, "modelling_authority", &PhysicalDevice::get_modelling_authority,
                     &PhysicalDevice::set_modelling_authority,
                     "Modelling authority associated with the physical device.\n\n:getter: Get the modelling "
                     "authority.\n:setter: Set the modelling authority.");
    property(cls, "build_status", &PhysicalDevice::get_build_status, &PhysicalDevice::set_build_status,
             "Physical device build status.");
}

void bind_bus(py::module_& m) {
    py::class_<Bus, PhysicalDevice, std::shared_ptr<Bus>> cls(m, "Bus", py::module_local());
    // The grouping links accept only None until their classes are bound.
    cls.def(py::init([](size_t nt, std::string name, const std::string& idtag, std::string code, double Vnom,
                        double vmin, double vmax, double angle_min, double angle_max, double r_fault,
                        double x_fault, double xpos, double ypos, double height, double width, bool active_default,
                        bool is_slack, bool is_dc, bool is_internal, std::nullptr_t /*area*/,
                        std::nullptr_t /*zone*/, std::nullptr_t /*substation*/, std::nullptr_t /*voltage_level*/,
                        std::nullptr_t /*country*/, double longitude, double latitude, double Vm0, double Va0) {
                if (nt > static_cast<size_t>(std::numeric_limits<int64_t>::max()))
                    throw std::invalid_argument(kBusNtTooLarge);
                return std::make_shared<Bus>(static_cast<int64_t>(nt), std::move(name), idtag, std::move(code),
                                             Vnom, vmin, vmax, angle_min, angle_max, r_fault, x_fault, xpos, ypos,
                                             height, width, active_default, is_slack, is_dc, is_internal, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, longitude, latitude, Vm0, Va0);
            }),
            py::arg("nt") = 1, py::arg("name") = "Bus", py::arg("idtag") = "", py::arg("code") = "",
            py::arg("Vnom") = 10.0, py::arg("vmin") = 0.9, py::arg("vmax") = 1.1, py::arg("angle_min") = -6.28,
            py::arg("angle_max") = 6.28, py::arg("r_fault") = 0.0, py::arg("x_fault") = 0.0, py::arg("xpos") = 0.0,
            py::arg("ypos") = 0.0, py::arg("height") = 0.0, py::arg("width") = 0.0,
            py::arg("active_default") = true, py::arg("is_slack") = false, py::arg("is_dc") = false,
            py::arg("is_internal") = false, py::arg("area") = py::none(), py::arg("zone") = py::none(),
            py::arg("substation") = py::none(), py::arg("voltage_level") = py::none(),
            py::arg("country") = py::none(), py::arg("longitude") = 0.0, py::arg("latitude") = 0.0,
            py::arg("Vm0") = 1.0, py::arg("Va0") = 0.0,
            "Constructor for Bus.\n\n:param nt: Number of time steps\n:param name: Name of the bus\n:param idtag: "
            "ID tag for the bus\n:param code: Code for the bus\n:param Vnom: Nominal voltage\n:param vmin: Minimum "
            "voltage\n:param vmax: Maximum voltage\n:param angle_min: Minimum angle\n:param angle_max: Maximum "
            "angle\n:param r_fault: Fault resistance\n:param x_fault: Fault reactance\n:param xpos: X position\n"
            ":param ypos: Y position\n:param height: Height of the bus\n:param width: Width of the bus\n:param "
            "active_default: Default active state\n:param is_slack: Whether the bus is slack\n:param is_dc: Whether "
            "the bus is DC\n:param is_internal: Whether the bus is internal\n:param area: Associated area\n:param "
            "zone: Associated zone\n:param substation: Associated substation\n:param voltage_level: Associated "
            "voltage level\n:param country: Associated country\n:param longitude: Longitude\n:param latitude: "
            "Latitude\n:param Vm0: Initial voltage magnitude\n:param Va0: Initial voltage angle");
}

}  // namespace mivo::bindings
