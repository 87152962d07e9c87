#pragma once
// Groupings that devices are assigned to: geographic groups (areas, zones,
// countries, regions, communities, municipalities, facilities; substations
// in substation.h), branch groups, modelling authorities, owners and market
// units.

#include <cstdint>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"
#include "utils/profile.h"

// Constructor arguments and fields of each class (engine/devices/field_table.h).
// clang-format off
#define MIVO_GENERIC_AREA_GROUP_FIELDS(F) \
    F(ARG, DeviceType, dtype, , "Device type") \
    F(ARG, std::string, name, "", "Name of the group") \
    F(ARG, const std::string&, idtag, "", "ID tag") \
    F(ARG, std::string, code, "", "Code") \
    F(FIELD, double, latitude, (0.0), RW, "Latitude of the area group.\n\n:getter: Get the latitude.\n:setter: Set the latitude.") \
    F(FIELD, double, longitude, (0.0), RW, "Longitude of the area group.\n\n:getter: Get the longitude.\n:setter: Set the longitude.")

// The scalar reserve requirement and its profile are independent: setting
// one leaves the other; the profile has one step after construction.
#define MIVO_AREA_FIELDS(F) \
    F(ARG, std::string, name, "", "Name of the area") \
    F(ARG, const std::string&, idtag, "", "ID tag") \
    F(ARG, std::string, code, "", "Code for the area.") \
    F(VAL, double, spinning_reserve_requirement, spinning_reserve_requirement, 0.0, "", RW, "Area spinning reserve requirement in MW.") \
    F(FIELD, Profile<double>, spinning_reserve_requirement_prof, (1, spinning_reserve_requirement_), VIEW, "Area spinning reserve requirement profile in MW.") \
    F(FILL_BY_HAND, set_spinning_reserve_requirement_val, "Set a scalar spinning reserve requirement for the full profile.")

// name, idtag and code of the groupings that add nothing else, with the
// docstring lines of each.
#define MIVO_NAMED_GROUP_FIELDS(F, name_doc, idtag_doc, code_doc) \
    F(ARG, std::string, name, "", name_doc) \
    F(ARG, const std::string&, idtag, "", idtag_doc) \
    F(ARG, std::string, code, "", code_doc)
#define MIVO_ZONE_FIELDS(F) MIVO_NAMED_GROUP_FIELDS(F, "Name of the zone", "ID tag for the zone", "Code for the zone")
#define MIVO_COUNTRY_FIELDS(F) MIVO_NAMED_GROUP_FIELDS(F, "Name of the country", "ID tag for the country", "Code for the country")
#define MIVO_COMMUNITY_FIELDS(F) MIVO_NAMED_GROUP_FIELDS(F, "Name of the community", "ID tag", "Code for the community.")
#define MIVO_REGION_FIELDS(F) MIVO_NAMED_GROUP_FIELDS(F, "Name of the region", "ID tag for the region", "Code for the region")
#define MIVO_MUNICIPALITY_FIELDS(F) MIVO_NAMED_GROUP_FIELDS(F, "Name of the municipality", "ID tag for the municipality", "Code for the municipality")
#define MIVO_FACILITY_FIELDS(F) MIVO_NAMED_GROUP_FIELDS(F, "Name of the facility", "ID tag for the facility", "Code for the facility")
#define MIVO_MODELLING_AUTHORITY_FIELDS(F) MIVO_NAMED_GROUP_FIELDS(F, "Name of the modelling authority", "ID tag for the authority", "Code for the authority")

#define MIVO_BRANCH_GROUP_FIELDS(F) \
    F(ARG, std::string, name, "", "Name of the branch group") \
    F(ARG, const std::string&, idtag, "", "ID tag") \
    F(ARG, std::string, code, "", "Code") \
    F(VAL, BranchGroupTypes, group_type, group_type, BranchGroupTypes::GenericGroup, "Branch group type", RW, "Branch group type.\n\n:getter: Get the branch group type.\n:setter: Set the branch group type.")

// Owner and MarketUnit take the code before the idtag.
#define MIVO_OWNER_FIELDS(F) \
    F(ARG, std::string, name, "", "") \
    F(ARG, std::string, code, "", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(VAL, std::string, color, color, kDefaultGroupColor, "", RW, "") \
    F(FIELD, std::string, address, (), RW, "")
#define MIVO_MARKET_UNIT_FIELDS(F) \
    F(ARG, std::string, name, "", "") \
    F(ARG, std::string, code, "", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(VAL, std::string, color, color, kDefaultGroupColor, "", RW, "")
// clang-format on

namespace mivo {

// A group with a geographic position; its kind is whatever DeviceType it is
// given.
class GenericAreaGroup : public EditableDevice {
public:
    explicit GenericAreaGroup(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_GENERIC_AREA_GROUP_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), dtype_)
              MIVO_MEMBER_INITIALISERS(MIVO_GENERIC_AREA_GROUP_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_GENERIC_AREA_GROUP_FIELDS)
};

class Area : public GenericAreaGroup {
public:
    Area(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_AREA_FIELDS))
        : GenericAreaGroup(DeviceType::AreaDevice, std::move(name_), idtag_, std::move(code_))
              MIVO_MEMBER_INITIALISERS(MIVO_AREA_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_AREA_FIELDS)

    // Sets the scalar and makes the profile that constant over its length.
    void set_spinning_reserve_requirement_val(double val);

    // The profile's value at t, or the scalar once t is past the profile's
    // end. Never fails.
    double get_spinning_reserve_requirement_at(uint64_t t) const;
};

// A grouping of the given kind that adds nothing to the area group.
#define MIVO_NAMED_AREA_GROUP_(Class, Kind, TABLE)                                       \
    class Class : public GenericAreaGroup {                                              \
    public:                                                                              \
        Class(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(TABLE))                                 \
            : GenericAreaGroup(DeviceType::Kind, std::move(name_), idtag_, std::move(code_)) {} \
    };

MIVO_NAMED_AREA_GROUP_(Zone, ZoneDevice, MIVO_ZONE_FIELDS)
MIVO_NAMED_AREA_GROUP_(Country, CountryDevice, MIVO_COUNTRY_FIELDS)
MIVO_NAMED_AREA_GROUP_(Community, CommunityDevice, MIVO_COMMUNITY_FIELDS)
MIVO_NAMED_AREA_GROUP_(Region, RegionDevice, MIVO_REGION_FIELDS)
MIVO_NAMED_AREA_GROUP_(Municipality, MunicipalityDevice, MIVO_MUNICIPALITY_FIELDS)
MIVO_NAMED_AREA_GROUP_(Facility, FacilityDevice, MIVO_FACILITY_FIELDS)

#undef MIVO_NAMED_AREA_GROUP_

class BranchGroup : public EditableDevice {
public:
    BranchGroup(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_BRANCH_GROUP_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::BranchGroupDevice)
              MIVO_MEMBER_INITIALISERS(MIVO_BRANCH_GROUP_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_BRANCH_GROUP_FIELDS)
};

// What PhysicalDevice::modelling_authority points to.
class ModellingAuthority : public EditableDevice {
public:
    ModellingAuthority(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_MODELLING_AUTHORITY_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::ModellingAuthority) {}
};

inline constexpr const char* kDefaultGroupColor = "#00aad4";

class Owner : public EditableDevice {
public:
    Owner(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_OWNER_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::Owner)
              MIVO_MEMBER_INITIALISERS(MIVO_OWNER_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_OWNER_FIELDS)
};

class MarketUnit : public EditableDevice {
public:
    MarketUnit(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_MARKET_UNIT_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::MarketUnitDevice)
              MIVO_MEMBER_INITIALISERS(MIVO_MARKET_UNIT_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_MARKET_UNIT_FIELDS)
};

}  // namespace mivo
