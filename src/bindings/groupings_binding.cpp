// The groupings: the area groups and their seven kinds, branch groups and
// modelling authorities.

#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/binding_helpers_fields.h"
#include "bindings/registration.h"
#include "engine/devices/groupings.h"

namespace mivo::bindings {

// Registers the grouping classes, one function each. The area kinds derive from GenericAreaGroup,
// so bind_generic_area_group must run before them, and EditableDevice must be registered before
// that; pybind11 raises an error on an unknown base. Members come from the macro field lists, so a
// new plain field belongs there rather than here.
void bind_generic_area_group(py::module_& m) {
    MIVO_BIND_CLASS(GenericAreaGroup, EditableDevice, MIVO_GENERIC_AREA_GROUP_FIELDS,
                    "Constructor for GenericAreaGroup.", "");
}

void bind_area(py::module_& m) {
    MIVO_BIND_CLASS(Area, GenericAreaGroup, MIVO_AREA_FIELDS, "Constructor for Area.", "");
    // A method rather than a property because it needs a timestep; it uses the cls and C that the
    // macro declares.
    step_read_method(cls, "get_spinning_reserve_requirement_at", &C::get_spinning_reserve_requirement_at,
                     "Get spinning reserve requirement at a timestep.");
}

void bind_zone(py::module_& m) {
    MIVO_BIND_CLASS(Zone, GenericAreaGroup, MIVO_ZONE_FIELDS, "Constructor for Zone.", "");
}

void bind_branch_group(py::module_& m) {
    // Derives straight from EditableDevice, so in Python a BranchGroup is not an instance of
    // GenericAreaGroup.
    MIVO_BIND_CLASS(BranchGroup, EditableDevice, MIVO_BRANCH_GROUP_FIELDS, "Constructor for BranchGroup.", "");
}

void bind_community(py::module_& m) {
    MIVO_BIND_CLASS(Community, GenericAreaGroup, MIVO_COMMUNITY_FIELDS, "Constructor for Community.", "");
}

void bind_country(py::module_& m) {
    MIVO_BIND_CLASS(Country, GenericAreaGroup, MIVO_COUNTRY_FIELDS, "Constructor for Country.", "");
}

void bind_facility(py::module_& m) {
    MIVO_BIND_CLASS(Facility, GenericAreaGroup, MIVO_FACILITY_FIELDS, "Constructor for Facility.", "");
}

void bind_modelling_authority(py::module_& m) {
    // Like BranchGroup, this sits beside the area hierarchy, not inside it.
    MIVO_BIND_CLASS(ModellingAuthority, EditableDevice, MIVO_MODELLING_AUTHORITY_FIELDS,
                    "Constructor for ModellingAuthority.", "");
}

void bind_municipality(py::module_& m) {
    MIVO_BIND_CLASS(Municipality, GenericAreaGroup, MIVO_MUNICIPALITY_FIELDS, "Constructor for Municipality.", "");
}

void bind_region(py::module_& m) {
    MIVO_BIND_CLASS(Region, GenericAreaGroup, MIVO_REGION_FIELDS, "Constructor for Region.", "");
}

}  // namespace mivo::bindings
