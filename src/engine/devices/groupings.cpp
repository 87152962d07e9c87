#include "engine/devices/groupings.h"

namespace mivo {

GenericAreaGroup::GenericAreaGroup(DeviceType dtype, std::string name, const std::string& idtag, std::string code)
    : EditableDevice(std::move(name), idtag, std::move(code), dtype) {}

Area::Area(std::string name, const std::string& idtag, std::string code, double spinning_reserve_requirement_)
    : GenericAreaGroup(DeviceType::AreaDevice, std::move(name), idtag, std::move(code)),
      spinning_reserve_requirement(spinning_reserve_requirement_),
      spinning_reserve_requirement_prof(1, spinning_reserve_requirement_) {}

void Area::set_spinning_reserve_requirement_val(double val) {
    spinning_reserve_requirement = val;
    spinning_reserve_requirement_prof.fill(val);
}

double Area::get_spinning_reserve_requirement_at(uint64_t t) const {
    // Profile::get would read a sparse default (or throw on a dense profile)
    // past the end; here the scalar takes over instead.
    if (t >= spinning_reserve_requirement_prof.size()) return spinning_reserve_requirement;
    return spinning_reserve_requirement_prof.get(static_cast<size_t>(t));
}

}  // namespace mivo
