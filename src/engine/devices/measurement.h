#pragma once
// Measurements: a measured value and its standard deviation per time step
// for one quantity of one grid object. PointerDeviceParent keeps the link to
// the measured device with a copy of its idtag, name and kind.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"
#include "utils/profile.h"

namespace mivo {

inline constexpr const char* kNoDeviceName = "No device";

class PointerDeviceParent : public EditableDevice {
public:
    PointerDeviceParent(const std::string& idtag = "", std::shared_ptr<EditableDevice> device = nullptr,
                        std::string name = "", std::string code = "", std::string comment = "",
                        DeviceType device_type = DeviceType::NoDevice);

    std::string device_idtag;               // empty when no device
    std::string device_name = kNoDeviceName;
    DeviceType tpe = DeviceType::NoDevice;  // kind of the pointed device
    std::shared_ptr<EditableDevice> device;

    // Stores the link and copies the device's idtag, name and kind (an empty
    // link shows "No device").
    void set_device(std::shared_ptr<EditableDevice> device);
    const std::shared_ptr<EditableDevice>& get_device() const { return device; }

    // Re-points to a device with the same idtag (a copied one); any other
    // device, or none, changes nothing.
    void rebind_device_references(const std::shared_ptr<EditableDevice>& device);

    // These write the copies only; the link stays.
    MIVO_REF_ACCESSORS(std::string, device_idtag)
    MIVO_REF_ACCESSORS(std::string, device_name)
    MIVO_VALUE_ACCESSORS(DeviceType, tpe)
};

class MeasurementTemplate : public PointerDeviceParent {
public:
    MeasurementTemplate(uint64_t nt = 1, std::shared_ptr<EditableDevice> api_obj = nullptr, std::string name = "",
                        const std::string& idtag = "", DeviceType device_type = DeviceType::PiMeasurementDevice,
                        double value = 0.0, double uncertainty = 0.0);

    Profile<double> value;  // measured value per step
    Profile<double> sigma;  // its standard deviation per step

    MIVO_MUTABLE_ACCESSORS(Profile<double>, value)
    MIVO_MUTABLE_ACCESSORS(Profile<double>, sigma)

    void set_value_val(double x) { value.fill(x); }
    void set_sigma_val(double x) { sigma.fill(x); }
    double get_value_at(uint64_t t) const { return value.get(static_cast<size_t>(t)); }
    double get_sigma_at(uint64_t t) const { return sigma.get(static_cast<size_t>(t)); }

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
