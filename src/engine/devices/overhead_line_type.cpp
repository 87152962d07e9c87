/*
 * Builds tower types from a name and an idtag, leaving the other tower data at the table's
 * defaults; wires are appended one per call.
 */
#include "engine/devices/overhead_line_type.h"

namespace mivo {

OverheadLineType::OverheadLineType(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_OVERHEAD_LINE_TYPE_FIELDS))
    : EditableDevice(std::move(name_), idtag_, "", DeviceType::OverheadLineTypeDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_OVERHEAD_LINE_TYPE_FIELDS) {}

void OverheadLineType::add_wire_relationship(const Wire& wire, double xpos, double ypos, int32_t phase) {
    wires_in_tower.emplace_back(wire, xpos, ypos, phase);
}

}  // namespace mivo
