#pragma once
// Catalogue objects that generation devices are associated with: fuels,
// emission gases and technologies.

#include <string>

#include "engine/devices/editable_device.h"

namespace mivo {

class EmissionGas : public EditableDevice {
public:
    EmissionGas(std::string name = "Fuel", const std::string& idtag = "", std::string code = "")
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::EmissionGasDevice) {}

    double cost = 0.0;
    std::string color;
};

class Fuel : public EditableDevice {
public:
    Fuel(std::string name = "Fuel", const std::string& idtag = "", std::string code = "")
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::FuelDevice) {}

    double cost = 0.0;
    std::string color;
};

class Technology : public EditableDevice {
public:
    Technology(std::string name = "Fuel", const std::string& idtag = "", std::string code = "")
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::Technology) {}

    std::string name2;
    std::string name3;
    std::string name4;
    std::string color;
};

}  // namespace mivo
