// The roots of the device tree: EditableDevice and PhysicalDevice.

#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/class_docs.h"
#include "bindings/registration.h"
#include "engine/devices/editable_device.h"
#include "engine/devices/groupings.h"

namespace mivo::bindings {

// Registers the two base device classes with pybind11, so that Python code can build them and read
// or change their fields through the engine's own accessors. The calls run once, while the module
// is being imported, and leave behind Python types whose methods forward straight to C++ member
// functions. EditableDevice has to be registered before PhysicalDevice, which names it as its base
// and inherits its Python methods and properties. The enumerations must come earlier still,
// because a default argument of the PhysicalDevice constructor is a BuildStatus member.
void bind_editable_device(py::module_& m) {
    // The shared_ptr holder lets Python and the engine own the same device together, so it lives
    // until the last owner on either side lets go. A class bound as derived from this one needs a
    // shared_ptr holder too, since pybind11 refuses to mix holder kinds within a hierarchy.
    py::class_<EditableDevice, std::shared_ptr<EditableDevice>> cls(m, "EditableDevice", class_doc("EditableDevice"),
                                                                    py::module_local());
    // The template types must follow the C++ constructor's parameter order, with one py::arg for
    // each. Only comment has a default, so Python callers must pass the other four. The argument
    // names are part of the Python interface: renaming one breaks calls that use keywords.
    cls.def(py::init<std::string, const std::string&, std::string, DeviceType, std::string>(), py::arg("name"),
            py::arg("idtag"), py::arg("code"), py::arg("device_type"), py::arg("comment") = "",
            "Constructor for EditableDevice.\n\n:param name: Asset's name\n:param idtag: Unique ID (generated if "
            "not provided)\n:param code: Alternative code for identifying in other databases\n:param device_type: "
            "DeviceType instance\n:param comment: Optional comment");
    // Both text forms give the bare name, so two devices with the same name print alike; compare
    // their idtag to tell them apart.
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
    // Uses the same getter and setter as get_idtag and set_idtag, so both spellings act on the
    // same value. Of the fields bound in this function, only name and idtag get the property form;
    // the others go through their methods.
    property(cls, "idtag", &EditableDevice::get_idtag, &EditableDevice::set_idtag, "Unique identifier of the device.");
}

void bind_physical_device(py::module_& m) {
    // Listing EditableDevice as a template argument makes it the Python base class, so its
    // accessors need no second binding here. If the base is not registered yet, pybind11 throws
    // and the import fails.
    py::class_<PhysicalDevice, EditableDevice, std::shared_ptr<PhysicalDevice>> cls(
        m, "PhysicalDevice", class_doc("PhysicalDevice"), py::module_local());
    // pybind11 converts default values to Python objects when this line runs, not at each call, so
    // BuildStatus must already be a registered type. A call with only name, idtag, code and
    // device_type passes an empty comment and Commissioned.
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

}  // namespace mivo::bindings
