#pragma once
// Overhead-line (tower) types: conductors placed in a tower.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"
#include "engine/devices/wire.h"

namespace mivo {

class OverheadLineType : public EditableDevice {
public:
    OverheadLineType(std::string name = "Tower", const std::string& idtag = "");

    std::vector<WireInTower> wires_in_tower;  // in insertion order

    // Tower data kept with the type; nothing computes them yet.
    double Imax = 1.0;                 // kA
    double earth_resistivity = 100.0;  // ohm·m
    double frequency = 50.0;           // Hz
    double Vnom = 0.0;                 // kV
    double R = 0.0;
    double X = 0.0;
    double B = 0.0;
    double R0 = 0.0;
    double X0 = 0.0;
    double B0 = 0.0;

    MIVO_MUTABLE_ACCESSORS(std::vector<WireInTower>, wires_in_tower)

    // Places a copy of the wire (its conductor data and its name) at
    // (xpos, ypos) on the phase. Neither the values nor repeats are checked.
    void add_wire_relationship(const Wire& wire, double xpos = 0.0, double ypos = 0.0, int32_t phase = 1);
};

}  // namespace mivo
