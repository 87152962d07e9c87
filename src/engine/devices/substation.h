#pragma once
// Substations (sites gathering buses, bars and voltage levels, with their
// local weather), the voltage levels inside them and the templates that
// describe how a voltage level is laid out.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/groupings.h"
#include "utils/profile.h"

namespace mivo {

class Substation : public GenericAreaGroup {
public:
    // The weather profiles get nt steps of 0.0; a negative nt is refused
    // (std::invalid_argument). nt itself is not stored.
    explicit Substation(int64_t nt, std::string name = "", const std::string& idtag = "", std::string code = "");

    std::shared_ptr<Area> area;
    std::shared_ptr<Zone> zone;
    std::shared_ptr<Country> country;
    std::shared_ptr<Community> community;
    std::shared_ptr<Region> region;
    std::shared_ptr<Municipality> municipality;
    Profile<double> irradiation;
    Profile<double> temperature;
    Profile<double> wind_speed;
    double terrain_roughness = 0.0;

    MIVO_REF_ACCESSORS(std::shared_ptr<Area>, area)
    MIVO_REF_ACCESSORS(std::shared_ptr<Zone>, zone)
    MIVO_REF_ACCESSORS(std::shared_ptr<Country>, country)
    MIVO_REF_ACCESSORS(std::shared_ptr<Community>, community)
    MIVO_REF_ACCESSORS(std::shared_ptr<Region>, region)
    MIVO_REF_ACCESSORS(std::shared_ptr<Municipality>, municipality)
    MIVO_MUTABLE_ACCESSORS(Profile<double>, irradiation)
    MIVO_MUTABLE_ACCESSORS(Profile<double>, temperature)
    MIVO_MUTABLE_ACCESSORS(Profile<double>, wind_speed)
    MIVO_VALUE_ACCESSORS(double, terrain_roughness)
};

class VoltageLevel : public PhysicalDevice {
public:
    VoltageLevel(std::string name = "VoltageLevel", const std::string& idtag = "", std::string code = "",
                 double Vnom = 1.0, std::shared_ptr<Substation> substation = nullptr);
    // The same with the substation before the voltage, as the model reader
    // passes them.
    VoltageLevel(std::string name, const std::string& idtag, std::string code, std::shared_ptr<Substation> substation,
                 double Vnom);

    double Vnom;  // kV
    std::shared_ptr<Substation> substation;

    MIVO_VALUE_ACCESSORS(double, Vnom)
    MIVO_REF_ACCESSORS(std::shared_ptr<Substation>, substation)
};

// Takes the code before the idtag; its kind is the given DeviceType.
class VoltageLevelTemplate : public EditableDevice {
public:
    VoltageLevelTemplate(std::string name = "", std::string code = "", const std::string& idtag = "",
                         DeviceType device_type = DeviceType::GenericArea, double voltage = 10.0,
                         int32_t n_bays = 1);

    double voltage;  // kV
    int32_t n_bays;
    bool add_disconnectors = false;

    MIVO_VALUE_ACCESSORS(double, voltage)
    MIVO_VALUE_ACCESSORS(int32_t, n_bays)
    MIVO_VALUE_ACCESSORS(bool, add_disconnectors)
};

}  // namespace mivo
