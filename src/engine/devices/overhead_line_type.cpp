#include "engine/devices/overhead_line_type.h"

namespace mivo {

OverheadLineType::OverheadLineType(std::string name, const std::string& idtag)
    : EditableDevice(std::move(name), idtag, "", DeviceType::OverheadLineTypeDevice) {}

void OverheadLineType::add_wire_relationship(const Wire& wire, double xpos, double ypos, int32_t phase) {
    wires_in_tower.emplace_back(wire, xpos, ypos, phase);
}

}  // namespace mivo
