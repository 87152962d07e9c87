#pragma once
// Groupings that devices are assigned to: geographic groups (areas, zones,
// countries, regions, communities, municipalities, facilities; substations
// in substation.h), branch groups, modelling authorities, owners and market
// units.

#include <cstdint>
#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"
#include "utils/profile.h"

namespace mivo {

// A group with a geographic position; its kind is whatever DeviceType it is
// given.
class GenericAreaGroup : public EditableDevice {
public:
    explicit GenericAreaGroup(DeviceType dtype, std::string name = "", const std::string& idtag = "",
                              std::string code = "");

    double latitude = 0.0;
    double longitude = 0.0;

    MIVO_VALUE_ACCESSORS(double, latitude)
    MIVO_VALUE_ACCESSORS(double, longitude)
};

class Area : public GenericAreaGroup {
public:
    Area(std::string name = "", const std::string& idtag = "", std::string code = "",
         double spinning_reserve_requirement = 0.0);

    double spinning_reserve_requirement;              // MW
    Profile<double> spinning_reserve_requirement_prof;  // MW; one step after construction

    // The scalar and the profile are independent: setting one leaves the other.
    MIVO_VALUE_ACCESSORS(double, spinning_reserve_requirement)
    MIVO_MUTABLE_ACCESSORS(Profile<double>, spinning_reserve_requirement_prof)

    // Sets the scalar and makes the profile that constant over its length.
    void set_spinning_reserve_requirement_val(double val);

    // The profile's value at t, or the scalar once t is past the profile's
    // end. Never fails.
    double get_spinning_reserve_requirement_at(uint64_t t) const;
};

class Zone : public GenericAreaGroup {
public:
    Zone(std::string name = "", const std::string& idtag = "", std::string code = "")
        : GenericAreaGroup(DeviceType::ZoneDevice, std::move(name), idtag, std::move(code)) {}
};

class Country : public GenericAreaGroup {
public:
    Country(std::string name = "", const std::string& idtag = "", std::string code = "")
        : GenericAreaGroup(DeviceType::CountryDevice, std::move(name), idtag, std::move(code)) {}
};

class Community : public GenericAreaGroup {
public:
    Community(std::string name = "", const std::string& idtag = "", std::string code = "")
        : GenericAreaGroup(DeviceType::CommunityDevice, std::move(name), idtag, std::move(code)) {}
};

class Region : public GenericAreaGroup {
public:
    Region(std::string name = "", const std::string& idtag = "", std::string code = "")
        : GenericAreaGroup(DeviceType::RegionDevice, std::move(name), idtag, std::move(code)) {}
};

class Municipality : public GenericAreaGroup {
public:
    Municipality(std::string name = "", const std::string& idtag = "", std::string code = "")
        : GenericAreaGroup(DeviceType::MunicipalityDevice, std::move(name), idtag, std::move(code)) {}
};

class Facility : public GenericAreaGroup {
public:
    Facility(std::string name = "", const std::string& idtag = "", std::string code = "")
        : GenericAreaGroup(DeviceType::FacilityDevice, std::move(name), idtag, std::move(code)) {}
};

class BranchGroup : public EditableDevice {
public:
    BranchGroup(std::string name = "", const std::string& idtag = "", std::string code = "",
                BranchGroupTypes group_type = BranchGroupTypes::GenericGroup)
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::BranchGroupDevice),
          group_type(group_type) {}

    BranchGroupTypes group_type;

    MIVO_MUTABLE_ACCESSORS(BranchGroupTypes, group_type)
};

// What PhysicalDevice::modelling_authority points to.
class ModellingAuthority : public EditableDevice {
public:
    ModellingAuthority(std::string name = "", const std::string& idtag = "", std::string code = "")
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::ModellingAuthority) {}
};

// Owner and MarketUnit take the code before the idtag.
inline constexpr const char* kDefaultGroupColor = "#00aad4";

class Owner : public EditableDevice {
public:
    Owner(std::string name = "", std::string code = "", const std::string& idtag = "",
          std::string color = kDefaultGroupColor)
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::Owner), color(std::move(color)) {}

    std::string address;
    std::string color;

    MIVO_REF_ACCESSORS(std::string, address)
    MIVO_REF_ACCESSORS(std::string, color)
};

class MarketUnit : public EditableDevice {
public:
    MarketUnit(std::string name = "", std::string code = "", const std::string& idtag = "",
               std::string color = kDefaultGroupColor)
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::MarketUnitDevice),
          color(std::move(color)) {}

    std::string color;

    MIVO_REF_ACCESSORS(std::string, color)
};

}  // namespace mivo
