// The groupings: the area groups and their seven kinds, branch groups and
// modelling authorities.

#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/devices/groupings.h"

namespace mivo::bindings {

void bind_generic_area_group(py::module_& m) {
    py::class_<GenericAreaGroup, EditableDevice, std::shared_ptr<GenericAreaGroup>> cls(m, "GenericAreaGroup",
                                                                                        py::module_local());
    cls.def(py::init<DeviceType, std::string, const std::string&, std::string>(), py::arg("dtype"),
            py::arg("name") = "", py::arg("idtag") = "", py::arg("code") = "",
            "Constructor for GenericAreaGroup.\n\n:param dtype: Device type\n:param name: Name of the group\n"
            ":param idtag: ID tag\n:param code: Code");
    property(cls, "latitude", &GenericAreaGroup::get_latitude, &GenericAreaGroup::set_latitude,
             "Latitude of the area group.\n\n:getter: Get the latitude.\n:setter: Set the latitude.");
    property(cls, "longitude", &GenericAreaGroup::get_longitude, &GenericAreaGroup::set_longitude,
             "Longitude of the area group.\n\n:getter: Get the longitude.\n:setter: Set the longitude.");
}

void bind_area(py::module_& m) {
    py::class_<Area, GenericAreaGroup, std::shared_ptr<Area>> cls(m, "Area", py::module_local());
    cls.def(py::init<std::string, const std::string&, std::string, double>(), py::arg("name") = "",
            py::arg("idtag") = "", py::arg("code") = "", py::arg("spinning_reserve_requirement") = 0.0,
            "Constructor for Area.\n\n:param name: Name of the area\n:param idtag: ID tag\n:param code: Code for "
            "the area.");
    property(cls, "spinning_reserve_requirement", &Area::get_spinning_reserve_requirement,
             &Area::set_spinning_reserve_requirement, "Area spinning reserve requirement in MW.");
    profile_property(cls, "spinning_reserve_requirement_prof", &Area::get_spinning_reserve_requirement_prof,
                     &Area::set_spinning_reserve_requirement_prof, "Area spinning reserve requirement profile in MW.");
    fill_method(cls, "set_spinning_reserve_requirement_val", &Area::set_spinning_reserve_requirement_val,
                "Set a scalar spinning reserve requirement for the full profile.");
    step_read_method(cls, "get_spinning_reserve_requirement_at", &Area::get_spinning_reserve_requirement_at,
                     "Get spinning reserve requirement at a timestep.");
}

void bind_zone(py::module_& m) {
    py::class_<Zone, GenericAreaGroup, std::shared_ptr<Zone>> cls(m, "Zone", py::module_local());
    three_text_init<Zone>(cls, "Constructor for Zone.\n\n:param name: Name of the zone\n:param idtag: ID tag for the "
                               "zone\n:param code: Code for the zone");
}

void bind_branch_group(py::module_& m) {
    py::class_<BranchGroup, EditableDevice, std::shared_ptr<BranchGroup>> cls(m, "BranchGroup", py::module_local());
    cls.def(py::init<std::string, const std::string&, std::string, BranchGroupTypes>(), py::arg("name") = "",
            py::arg("idtag") = "", py::arg("code") = "", py::arg("group_type") = BranchGroupTypes::GenericGroup,
            "Constructor for BranchGroup.\n\n:param name: Name of the branch group\n:param idtag: ID tag\n:param "
            "code: Code\n:param group_type: Branch group type");
    property(cls, "group_type", &BranchGroup::get_group_type, &BranchGroup::set_group_type,
             "Branch group type.\n\n:getter: Get the branch group type.\n:setter: Set the branch group type.");
}

void bind_community(py::module_& m) {
    py::class_<Community, GenericAreaGroup, std::shared_ptr<Community>> cls(m, "Community", py::module_local());
    three_text_init<Community>(cls, "Constructor for Community.\n\n:param name: Name of the community\n:param idtag: "
                                    "ID tag\n:param code: Code for the community.");
}

void bind_country(py::module_& m) {
    py::class_<Country, GenericAreaGroup, std::shared_ptr<Country>> cls(m, "Country", py::module_local());
    three_text_init<Country>(cls, "Constructor for Country.\n\n:param name: Name of the country\n:param idtag: ID tag "
                                  "for the country\n:param code: Code for the country");
}

void bind_facility(py::module_& m) {
    py::class_<Facility, GenericAreaGroup, std::shared_ptr<Facility>> cls(m, "Facility", py::module_local());
    three_text_init<Facility>(cls, "Constructor for Facility.\n\n:param name: Name of the facility\n:param idtag: ID "
                                   "tag for the facility\n:param code: Code for the facility");
}

void bind_modelling_authority(py::module_& m) {
    py::class_<ModellingAuthority, EditableDevice, std::shared_ptr<ModellingAuthority>> cls(m, "ModellingAuthority",
                                                                                            py::module_local());
    three_text_init<ModellingAuthority>(cls, "Constructor for ModellingAuthority.\n\n:param name: Name of the "
                                             "modelling authority\n:param idtag: ID tag for the authority\n:param "
                                             "code: Code for the authority");
}

void bind_municipality(py::module_& m) {
    py::class_<Municipality, GenericAreaGroup, std::shared_ptr<Municipality>> cls(m, "Municipality",
                                                                                  py::module_local());
    three_text_init<Municipality>(cls, "Constructor for Municipality.\n\n:param name: Name of the municipality\n"
                                       ":param idtag: ID tag for the municipality\n:param code: Code for the "
                                       "municipality");
}

void bind_region(py::module_& m) {
    py::class_<Region, GenericAreaGroup, std::shared_ptr<Region>> cls(m, "Region", py::module_local());
    three_text_init<Region>(cls, "Constructor for Region.\n\n:param name: Name of the region\n:param idtag: ID tag "
                                 "for the region\n:param code: Code for the region");
}

}  // namespace mivo::bindings
