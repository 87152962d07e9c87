#include "engine/devices/groupings.h"

namespace mivo {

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
