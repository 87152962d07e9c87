// Devices that point at another device, and the measurements: a measured
// value and its standard deviation per time step for one quantity of one
// device.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/binding_helpers_catalogue.h"
#include "bindings/registration.h"
#include "engine/devices/measurement.h"

namespace mivo::bindings {

void bind_pointer_device_parent(py::module_& m) {
    py::class_<PointerDeviceParent, EditableDevice, std::shared_ptr<PointerDeviceParent>> cls(
        m, "PointerDeviceParent", py::module_local());
    cls.def(py::init<const std::string&, std::shared_ptr<EditableDevice>, std::string, std::string, std::string,
                     DeviceType>(),
            py::arg("idtag") = "", py::arg("device") = py::none(), py::arg("name") = "", py::arg("code") = "",
            py::arg("comment") = "", py::arg("device_type") = DeviceType::NoDevice);
    property(cls, "device_idtag", &PointerDeviceParent::get_device_idtag, &PointerDeviceParent::set_device_idtag);
    property(cls, "device_name", &PointerDeviceParent::get_device_name, &PointerDeviceParent::set_device_name);
    property(cls, "tpe", &PointerDeviceParent::get_tpe, &PointerDeviceParent::set_tpe);
    device_reference(cls, "device", &PointerDeviceParent::get_device, &PointerDeviceParent::set_device);
    alias(cls, "api_object", "device");
    cls.def("set_device", &PointerDeviceParent::set_device, py::arg("device"));
    cls.def("rebind_device_references", &PointerDeviceParent::rebind_device_references, py::arg("device"));
}

void bind_measurements(py::module_& m) {
    py::class_<MeasurementTemplate, PointerDeviceParent, std::shared_ptr<MeasurementTemplate>> cls(
        m, "MeasurementTemplate", py::module_local());
    // Python takes the two defaults first; the engine takes them last.
    cls.def(py::init([](uint64_t nt, double value, double uncertainty, std::shared_ptr<EditableDevice> api_obj,
                        std::string name, const std::string& idtag, DeviceType device_type) {
                return std::make_shared<MeasurementTemplate>(nt, std::move(api_obj), std::move(name), idtag,
                                                             device_type, value, uncertainty);
            }),
            py::arg("nt") = 1, py::arg("value") = 0.0, py::arg("uncertainty") = 0.0, py::arg("api_obj") = py::none(),
            py::arg("name") = "", py::arg("idtag") = "", py::arg("device_type") = DeviceType::PiMeasurementDevice);
    profile_property(cls, "value", &MeasurementTemplate::get_value, &MeasurementTemplate::set_value);
    fill_method(cls, "set_value_val", &MeasurementTemplate::set_value_val);
    step_read_method(cls, "get_value_at", &MeasurementTemplate::get_value_at);
    alias(cls, "value_prof", "value");
    profile_property(cls, "sigma", &MeasurementTemplate::get_sigma, &MeasurementTemplate::set_sigma);
    fill_method(cls, "set_sigma_val", &MeasurementTemplate::set_sigma_val);
    step_read_method(cls, "get_sigma_at", &MeasurementTemplate::get_sigma_at);
    alias(cls, "sigma_prof", "sigma");
    cls.def("get_value_pu_at", &MeasurementTemplate::get_value_pu_at, py::arg("t"), py::arg("Sbase"));
    cls.def("get_standard_deviation_pu_at", &MeasurementTemplate::get_standard_deviation_pu_at, py::arg("t"),
            py::arg("Sbase"));

    bind_measurement<PiMeasurement>(m, "PiMeasurement");
    bind_measurement<QiMeasurement>(m, "QiMeasurement");
    bind_measurement<PgMeasurement>(m, "PgMeasurement");
    bind_measurement<QgMeasurement>(m, "QgMeasurement");
    bind_measurement<PfMeasurement>(m, "PfMeasurement");
    bind_measurement<QfMeasurement>(m, "QfMeasurement");
    bind_measurement<PtMeasurement>(m, "PtMeasurement");
    bind_measurement<QtMeasurement>(m, "QtMeasurement");
    bind_measurement<VmMeasurement>(m, "VmMeasurement");
    bind_measurement<VaMeasurement>(m, "VaMeasurement");
    bind_measurement<IfMeasurement>(m, "IfMeasurement");
    bind_measurement<ItMeasurement>(m, "ItMeasurement");
}

}  // namespace mivo::bindings
