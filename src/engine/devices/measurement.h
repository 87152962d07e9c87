#pragma once
// Measurements: a measured value and its standard deviation per time step
// for one quantity of one grid object. PointerDeviceParent keeps the link to
// the measured device with a copy of its idtag, name and kind.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"
#include "utils/profile.h"

namespace mivo {

inline constexpr const char* kNoDeviceName = "No device";

}  // namespace mivo

// Constructor arguments and fields (engine/devices/field_table.h).
// clang-format off

// The copies of the pointed device's idtag (empty when there is none), name
// and kind are written by set_device; their own setters write the copies
// only, the link stays.
#define MIVO_POINTER_DEVICE_PARENT_FIELDS(F) \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::shared_ptr<EditableDevice>, device, nullptr, "") \
    F(ARG, std::string, name, "", "") \
    F(ARG, std::string, code, "", "") \
    F(ARG, std::string, comment, "", "") \
    F(ARG, DeviceType, device_type, DeviceType::NoDevice, "") \
    F(FIELD, std::string, device_idtag, (), RW, "") \
    F(FIELD, std::string, device_name, (kNoDeviceName), RW, "") \
    F(FIELD, DeviceType, tpe, (DeviceType::NoDevice), RW, "") \
    F(FIELD, std::shared_ptr<EditableDevice>, device, (), GET, "")

// The measured value and its standard deviation per step. Python takes value
// and uncertainty right after nt (the binding reorders them).
#define MIVO_MEASUREMENT_TEMPLATE_FIELDS(F) \
    F(ARG, uint64_t, nt, 1, "") \
    F(ARG, std::shared_ptr<EditableDevice>, api_obj, nullptr, "") \
    F(ARG, std::string, name, "", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, DeviceType, device_type, DeviceType::PiMeasurementDevice, "") \
    F(PROF, double, value, value, 0.0, "", VIEW, "") \
    F(FILL, value, set_value_val, "") \
    F(AT, value, "") \
    F(PROF, double, uncertainty, sigma, 0.0, "", VIEW, "") \
    F(FILL, sigma, set_sigma_val, "") \
    F(AT, sigma, "")
// clang-format on

namespace mivo {

class PointerDeviceParent : public EditableDevice {
public:
    PointerDeviceParent(MIVO_CONSTRUCTOR_DECLARATION(MIVO_POINTER_DEVICE_PARENT_FIELDS));

    MIVO_FIELD_MEMBERS(MIVO_POINTER_DEVICE_PARENT_FIELDS)

    // Stores the link and copies the device's idtag, name and kind (an empty
    // link shows "No device").
    void set_device(std::shared_ptr<EditableDevice> device);

    // Re-points to a device with the same idtag (a copied one); any other
    // device, or none, changes nothing.
    void rebind_device_references(const std::shared_ptr<EditableDevice>& device);
};

class MeasurementTemplate : public PointerDeviceParent {
public:
    MeasurementTemplate(MIVO_CONSTRUCTOR_DECLARATION(MIVO_MEASUREMENT_TEMPLATE_FIELDS));

    MIVO_FIELD_MEMBERS(MIVO_MEASUREMENT_TEMPLATE_FIELDS)

    // Divided by Sbase whatever the measured quantity (voltages and angles
    // too); Sbase 0 gives an infinite or NaN result.
    double get_value_pu_at(uint64_t t, double Sbase) const { return get_value_at(t) / Sbase; }
    double get_standard_deviation_pu_at(uint64_t t, double Sbase) const { return get_sigma_at(t) / Sbase; }
};

// The twelve measured quantities differ only in their kind.
#define MIVO_MEASUREMENT_CLASS_(Class, Kind)                                                               \
    class Class : public MeasurementTemplate {                                                             \
    public:                                                                                                \
        Class(uint64_t nt = 1, std::shared_ptr<EditableDevice> api_obj = nullptr, std::string name = "",  \
              const std::string& idtag = "", double value = 0.0, double uncertainty = 0.0)                 \
            : MeasurementTemplate(nt, std::move(api_obj), std::move(name), idtag, DeviceType::Kind, value, \
                                  uncertainty) {}                                                          \
    };

MIVO_MEASUREMENT_CLASS_(PiMeasurement, PiMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(QiMeasurement, QiMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(PfMeasurement, PfMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(QfMeasurement, QfMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(VmMeasurement, VmMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(IfMeasurement, IfMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(PgMeasurement, PgMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(QgMeasurement, QgMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(PtMeasurement, PtMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(QtMeasurement, QtMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(VaMeasurement, VaMeasurementDevice)
MIVO_MEASUREMENT_CLASS_(ItMeasurement, ItMeasurementDevice)

#undef MIVO_MEASUREMENT_CLASS_

}  // namespace mivo
