#pragma once
// Conductor types of the line catalogue, and a conductor placed in a tower.

#include <cstdint>
#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"

namespace mivo {

class Wire : public EditableDevice {
public:
    explicit Wire(std::string name = "", const std::string& idtag = "", double gmr = 0.01, double r = 0.01,
                  double x = 0.0, double max_current = 1.0, std::string stranding = "", std::string material = "",
                  double diameter = 0.0, std::string code = "");

    std::string stranding;  // e.g. "54/7"
    std::string material;
    double diameter;     // mm
    double R;            // ohm/km (AC)
    double X;            // ohm/km
    double GMR;          // m
    double max_current;  // kA

    MIVO_REF_ACCESSORS(std::string, stranding)
    MIVO_REF_ACCESSORS(std::string, material)
    MIVO_VALUE_ACCESSORS(double, diameter)
    MIVO_VALUE_ACCESSORS(double, R)
    MIVO_VALUE_ACCESSORS(double, X)
    MIVO_VALUE_ACCESSORS(double, GMR)
    MIVO_VALUE_ACCESSORS(double, max_current)
};

// A conductor at a position of a tower. Plain value type.
class WireInTower {
public:
    // Holds a default conductor (a new Wire with a fresh idtag).
    explicit WireInTower(std::string name = "", double xpos = 0.0, double ypos = 0.0, int32_t phase = 1);
    // Holds a copy of the given conductor, named after it.
    WireInTower(const Wire& wire, double xpos, double ypos, int32_t phase);

    Wire wire;
    std::string name;
    double xpos;    // m
    double ypos;    // m
    int32_t phase;  // 0 neutral, 1 A, 2 B, 3 C
    DeviceType device_type = DeviceType::WireDevice;
};

}  // namespace mivo
