#pragma once
// Conductor types of the line catalogue, and a conductor placed in a tower.

#include <cstdint>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h).
// clang-format off
#define MIVO_WIRE_FIELDS(F) \
    F(ARG, std::string, name, "", "Readable wire name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(VAL, double, gmr, GMR, 0.01, "Geometric-mean radius **GMR** (m).", RW, "Geometric-mean radius **GMR** (m).") \
    F(VAL, double, r, R, 0.01, "AC resistance **R** (Ω/km) at operating temperature.", RW, "AC resistance **R** (Ω/km).") \
    F(VAL, double, x, X, 0.0, "Inductive reactance **X** (Ω/km).", RW, "Inductive reactance **X** (Ω/km).") \
    F(VAL, double, max_current, max_current, 1.0, "Continuous current rating **I<sub>max</sub>** (kA).", RW, "Maximum continuous current **I<sub>max</sub>** (kA).") \
    F(VAL, std::string, stranding, stranding, "", "Stranding description (e.g. \"54/7\" or \"AAC\").", RW, "Stranding configuration (e.g. \"54/7\").") \
    F(VAL, std::string, material, material, "", "Conductor material (e.g. *Aluminium*, *Copper*).", RW, "Conductor material.") \
    F(VAL, double, diameter, diameter, 0.0, "Overall outside diameter (mm).", RW, "Outside diameter (mm).") \
    F(ARG, std::string, code, "", "Utility or manufacturer code for this wire.")

// A conductor at a position of a tower: a plain value type (not a device).
// Built from a name it holds a default conductor (a new Wire with a fresh
// idtag). The kind is a plain number in Python.
#define MIVO_WIRE_IN_TOWER_FIELDS(F) \
    F(FIELD, Wire, wire, (), PUB_HELD, "The Wire instance.") \
    F(VAL, std::string, name, name, "", "Name of the wire", PUB, "Name of the wire.") \
    F(VAL, double, xpos, xpos, 0.0, "x position in meters", PUB, "x position in meters.") \
    F(VAL, double, ypos, ypos, 0.0, "y position in meters", PUB, "y position in meters.") \
    F(VAL, int32_t, phase, phase, 1, "Phase (0 -> Neutral, 1 -> A, 2 -> B, 3 -> C)", PUB, "Phase (0 -> Neutral, 1 -> A, 2 -> B, 3 -> C).") \
    F(FIELD, DeviceType, device_type, (DeviceType::WireDevice), NONE, "")
// clang-format on

namespace mivo {

class Wire : public EditableDevice {
public:
    explicit Wire(MIVO_CONSTRUCTOR_DECLARATION(MIVO_WIRE_FIELDS));

    MIVO_FIELD_MEMBERS(MIVO_WIRE_FIELDS)
};

class WireInTower {
public:
    explicit WireInTower(MIVO_CONSTRUCTOR_DECLARATION(MIVO_WIRE_IN_TOWER_FIELDS));
    // Holds a copy of the given conductor, named after it.
    WireInTower(const Wire& wire, double xpos, double ypos, int32_t phase);

    MIVO_FIELD_MEMBERS(MIVO_WIRE_IN_TOWER_FIELDS)
};

}  // namespace mivo
