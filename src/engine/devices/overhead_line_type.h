#pragma once
// Overhead-line (tower) types: conductors placed in a tower.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"
#include "engine/devices/wire.h"

// Constructor arguments and fields (engine/devices/field_table.h). The
// wires are kept in insertion order. The tower data (Imax in kA, earth
// resistivity in ohm·m, frequency in Hz, Vnom in kV, the sequence values) is
// kept with the type; nothing computes it yet.
// clang-format off
#define MIVO_OVERHEAD_LINE_TYPE_FIELDS(F) \
    F(ARG, std::string, name, "Tower", "Name of the overhead line type") \
    F(ARG, const std::string&, idtag, "", "ID tag for the overhead line type") \
    F(FIELD, std::vector<WireInTower>, wires_in_tower, (), CPP_VIEW, "") \
    F(FIELD, double, Imax, (1.0), NONE, "") \
    F(FIELD, double, earth_resistivity, (100.0), NONE, "") \
    F(FIELD, double, frequency, (50.0), NONE, "") \
    F(FIELD, double, Vnom, (0.0), NONE, "") \
    F(FIELD, double, R, (0.0), NONE, "") \
    F(FIELD, double, X, (0.0), NONE, "") \
    F(FIELD, double, B, (0.0), NONE, "") \
    F(FIELD, double, R0, (0.0), NONE, "") \
    F(FIELD, double, X0, (0.0), NONE, "") \
    F(FIELD, double, B0, (0.0), NONE, "")
// clang-format on

namespace mivo {

class OverheadLineType : public EditableDevice {
public:
    OverheadLineType(MIVO_CONSTRUCTOR_DECLARATION(MIVO_OVERHEAD_LINE_TYPE_FIELDS));

    MIVO_FIELD_MEMBERS(MIVO_OVERHEAD_LINE_TYPE_FIELDS)

    // Places a copy of the wire (its conductor data and its name) at
    // (xpos, ypos) on the phase. Neither the values nor repeats are checked.
    void add_wire_relationship(const Wire& wire, double xpos = 0.0, double ypos = 0.0, int32_t phase = 1);
};

}  // namespace mivo
