#pragma once
// Catalogue objects that generation devices are associated with: fuels,
// emission gases and technologies.

#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"

namespace mivo {

// Every class of the catalogue is named "Fuel" by default.

class EmissionGas : public EditableDevice {
public:
    EmissionGas(std::string name = "Fuel", const std::string& idtag = "", std::string code = "")
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::EmissionGasDevice) {}

    double cost = 0.0;
    std::string color;

    MIVO_VALUE_ACCESSORS(double, cost)
    MIVO_REF_ACCESSORS(std::string, color)
};

class Fuel : public EditableDevice {
public:
    Fuel(std::string name = "Fuel", const std::string& idtag = "", std::string code = "")
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::FuelDevice) {}

    double cost = 0.0;
    std::string color;

    MIVO_VALUE_ACCESSORS(double, cost)
    MIVO_REF_ACCESSORS(std::string, color)
};

class Technology : public EditableDevice {
public:
    Technology(std::string name = "Fuel", const std::string& idtag = "", std::string code = "")
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::Technology) {}

    std::string name2;
    std::string name3;
    std::string name4;
    std::string color;

    MIVO_REF_ACCESSORS(std::string, name2)
    MIVO_REF_ACCESSORS(std::string, name3)
    MIVO_REF_ACCESSORS(std::string, name4)
    MIVO_REF_ACCESSORS(std::string, color)
};

}  // namespace mivo
