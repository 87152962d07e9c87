#include "engine/devices/wire.h"

namespace mivo {

Wire::Wire(std::string name, const std::string& idtag, double gmr, double r, double x, double max_current_,
           std::string stranding_, std::string material_, double diameter_, std::string code)
    : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::WireDevice),
      stranding(std::move(stranding_)),
      material(std::move(material_)),
      diameter(diameter_),
      R(r),
      X(x),
      GMR(gmr),
      max_current(max_current_) {}

WireInTower::WireInTower(std::string name_, double xpos_, double ypos_, int32_t phase_)
    : wire(), name(std::move(name_)), xpos(xpos_), ypos(ypos_), phase(phase_) {}

WireInTower::WireInTower(const Wire& wire_, double xpos_, double ypos_, int32_t phase_)
    : wire(wire_), name(wire_.name), xpos(xpos_), ypos(ypos_), phase(phase_) {}

}  // namespace mivo
