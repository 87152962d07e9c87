#pragma once
// Substations (sites gathering buses, bars and voltage levels, with their
// local weather), the voltage levels inside them and the templates that
// describe how a voltage level is laid out.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/field_table.h"
#include "engine/devices/groupings.h"
#include "utils/profile.h"

// Constructor arguments and fields (engine/devices/field_table.h).
// clang-format off

// The weather profiles get nt steps of 0.0; a negative nt is refused
// (std::invalid_argument). nt itself is not stored.
#define MIVO_SUBSTATION_FIELDS(F) \
    F(ARG, int64_t, nt, , "Number of timesteps") \
    F(ARG, std::string, name, "", "Name of the substation") \
    F(ARG, const std::string&, idtag, "", "ID tag for the substation") \
    F(ARG, std::string, code, "", "Code for the substation") \
    F(FIELD, std::shared_ptr<Area>, area, (), RW, "The associated area.\n\n:getter: Get the area.\n:setter: Set the area.") \
    F(FIELD, std::shared_ptr<Zone>, zone, (), RW, "The associated zone.\n\n:getter: Get the zone.\n:setter: Set the zone.") \
    F(FIELD, std::shared_ptr<Country>, country, (), RW, "The associated country.\n\n:getter: Get the country.\n:setter: Set the country.") \
    F(FIELD, std::shared_ptr<Community>, community, (), RW, "The associated community.\n\n:getter: Get the community.\n:setter: Set the community.") \
    F(FIELD, std::shared_ptr<Region>, region, (), RW, "The associated region.\n\n:getter: Get the region.\n:setter: Set the region.") \
    F(FIELD, std::shared_ptr<Municipality>, municipality, (), RW, "The associated municipality.\n\n:getter: Get the municipality.\n:setter: Set the municipality.") \
    F(FIELD, Profile<double>, irradiation, (device_errors::checked_time_steps(nt_), 0.0), VIEW, "The irradiation profile.\n\n:getter: Get the irradiation profile.\n:setter: Set the irradiation profile.") \
    F(FIELD, Profile<double>, temperature, (static_cast<size_t>(nt_), 0.0), VIEW, "The temperature profile.\n\n:getter: Get the temperature profile.\n:setter: Set the temperature profile.") \
    F(FIELD, Profile<double>, wind_speed, (static_cast<size_t>(nt_), 0.0), VIEW, "The wind speed profile.\n\n:getter: Get the wind speed profile.\n:setter: Set the wind speed profile.") \
    F(FIELD, double, terrain_roughness, (0.0), RW, "The terrain roughness value.\n\n:getter: Get the terrain roughness.\n:setter: Set the terrain roughness.")

#define MIVO_VOLTAGE_LEVEL_FIELDS(F) \
    F(ARG, std::string, name, "VoltageLevel", "Name of the voltage level") \
    F(ARG, const std::string&, idtag, "", "ID tag for the voltage level") \
    F(ARG, std::string, code, "", "Code for the voltage level") \
    F(VAL, double, Vnom, Vnom, 1.0, "Nominal voltage", RW, "Nominal voltage of the voltage level.\n\n:getter: Get the nominal voltage.\n:setter: Set the nominal voltage.") \
    F(VAL, std::shared_ptr<Substation>, substation, substation, nullptr, "Associated substation", RW, "Associated substation.\n\n:getter: Get the associated substation.\n:setter: Set the associated substation.")

// Takes the code before the idtag; its kind is the given DeviceType.
#define MIVO_VOLTAGE_LEVEL_TEMPLATE_FIELDS(F) \
    F(ARG, std::string, name, "", "") \
    F(ARG, std::string, code, "", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, DeviceType, device_type, DeviceType::GenericArea, "") \
    F(VAL, double, voltage, voltage, 10.0, "", RW, "") \
    F(VAL, int32_t, n_bays, n_bays, 1, "", RW, "") \
    F(FIELD, bool, add_disconnectors, (false), RW, "")
// clang-format on

namespace mivo {

class Substation : public GenericAreaGroup {
public:
    explicit Substation(MIVO_CONSTRUCTOR_DECLARATION(MIVO_SUBSTATION_FIELDS));

    MIVO_FIELD_MEMBERS(MIVO_SUBSTATION_FIELDS)
};

class VoltageLevel : public PhysicalDevice {
public:
    VoltageLevel(MIVO_CONSTRUCTOR_DECLARATION(MIVO_VOLTAGE_LEVEL_FIELDS));
    // The same with the substation before the voltage, as the model reader
    // passes them.
    VoltageLevel(std::string name, const std::string& idtag, std::string code, std::shared_ptr<Substation> substation,
                 double Vnom);

    MIVO_FIELD_MEMBERS(MIVO_VOLTAGE_LEVEL_FIELDS)
};

class VoltageLevelTemplate : public EditableDevice {
public:
    VoltageLevelTemplate(MIVO_CONSTRUCTOR_DECLARATION(MIVO_VOLTAGE_LEVEL_TEMPLATE_FIELDS));

    MIVO_FIELD_MEMBERS(MIVO_VOLTAGE_LEVEL_TEMPLATE_FIELDS)
};

}  // namespace mivo
