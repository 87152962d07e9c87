// Devices that point at another device, and the measurements: a measured
// value and its standard deviation per time step for one quantity of one
// device.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/class_docs.h"
#include "bindings/binding_helpers_catalogue.h"
#include "bindings/binding_helpers_fields.h"
#include "bindings/registration.h"
#include "engine/devices/measurement.h"

namespace mivo::bindings {

// EditableDevice must be registered first, because pybind11 refuses a class whose base it does not
// know. The macro supplies cls and C for the lines below.
void bind_pointer_device_parent(py::module_& m) {
    MIVO_BIND_CLASS(PointerDeviceParent, EditableDevice, MIVO_POINTER_DEVICE_PARENT_FIELDS, "", "");
    // Gives one property two names, so it runs after the macro has bound the fields.
    alias(cls, "api_object", "device");
    cls.def("set_device", &C::set_device, py::arg("device"));
    cls.def("rebind_device_references", &C::rebind_device_references, py::arg("device"));
}

// Call after bind_pointer_device_parent, whose class is the base of the one registered here.
void bind_measurements(py::module_& m) {
    using C = MeasurementTemplate;
    // The holder is a shared_ptr, which pybind11 requires to agree with the holder of the base
    // class.
    py::class_<C, PointerDeviceParent, std::shared_ptr<C>> cls(m, "MeasurementTemplate", class_doc("MeasurementTemplate"),
                                                              py::module_local());
    // Python takes the two defaults first; the engine takes them last.
    cls.def(py::init([](uint64_t nt, double value, double uncertainty, std::shared_ptr<EditableDevice> api_obj,
                        std::string name, const std::string& idtag, DeviceType device_type) {
                // The arguments are matched by position on both sides, so the reordering happens
                // in this call alone: MeasurementTemplate(3, 10.0, 0.5) means nt 3, value 10.0 and
                // uncertainty 0.5. Leaving out api_obj passes an empty pointer.
                return std::make_shared<C>(nt, std::move(api_obj), std::move(name), idtag, device_type, value,
                                           uncertainty);
            }),
            py::arg("nt") = 1, py::arg("value") = 0.0, py::arg("uncertainty") = 0.0, py::arg("api_obj") = py::none(),
            py::arg("name") = "", py::arg("idtag") = "", py::arg("device_type") = DeviceType::PiMeasurementDevice);
    MIVO_BIND_PROPERTIES(MIVO_MEASUREMENT_TEMPLATE_FIELDS)
    alias(cls, "value_prof", "value");
    alias(cls, "sigma_prof", "sigma");
    cls.def("get_value_pu_at", &C::get_value_pu_at, py::arg("t"), py::arg("Sbase"));
    cls.def("get_standard_deviation_pu_at", &C::get_standard_deviation_pu_at, py::arg("t"), py::arg("Sbase"));

// One token supplies the C++ type, the Python class name and the key of its documentation, so the
// three cannot drift apart. The macro ends with its own semicolon, and is undefined after the list
// to keep it local.
#define MIVO_BIND_MEASUREMENT_(M) bind_measurement<M>(m, #M, class_doc(#M));
    MIVO_BIND_MEASUREMENT_(PiMeasurement)
    MIVO_BIND_MEASUREMENT_(QiMeasurement)
    MIVO_BIND_MEASUREMENT_(PgMeasurement)
    MIVO_BIND_MEASUREMENT_(QgMeasurement)
    MIVO_BIND_MEASUREMENT_(PfMeasurement)
    MIVO_BIND_MEASUREMENT_(QfMeasurement)
    MIVO_BIND_MEASUREMENT_(PtMeasurement)
    MIVO_BIND_MEASUREMENT_(QtMeasurement)
    MIVO_BIND_MEASUREMENT_(VmMeasurement)
    MIVO_BIND_MEASUREMENT_(VaMeasurement)
    MIVO_BIND_MEASUREMENT_(IfMeasurement)
    MIVO_BIND_MEASUREMENT_(ItMeasurement)
#undef MIVO_BIND_MEASUREMENT_
}

}  // namespace mivo::bindings
