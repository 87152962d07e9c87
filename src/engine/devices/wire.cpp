/*
 * Defines the constructors of the conductor types, mostly by expanding their field tables.
 */
#include "engine/devices/wire.h"

namespace mivo {

Wire::Wire(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_WIRE_FIELDS))
    : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::WireDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_WIRE_FIELDS) {}

WireInTower::WireInTower(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_WIRE_IN_TOWER_FIELDS))
    : MIVO_FIRST_MEMBER_INITIALISERS(MIVO_WIRE_IN_TOWER_FIELDS) {}

// Initialises the members by hand, so a field added to the table needs an entry here too.
WireInTower::WireInTower(const Wire& wire_, double xpos_, double ypos_, int32_t phase_)
    : wire(wire_), name(wire_.name), xpos(xpos_), ypos(ypos_), phase(phase_), device_type(DeviceType::WireDevice) {}

}  // namespace mivo
