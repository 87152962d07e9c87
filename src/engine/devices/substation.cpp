/*
 * Builds substations, voltage levels and their templates: identity goes to the base class, the
 * field lists initialise the rest.
 */
#include "engine/devices/substation.h"

#include "engine/devices/device_errors.h"

namespace mivo {

// The irradiation initialiser checks nt before temperature and wind_speed cast it to size_t, so
// irradiation must stay ahead of them in the list.
Substation::Substation(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_SUBSTATION_FIELDS))
    : GenericAreaGroup(DeviceType::SubstationDevice, std::move(name_), idtag_, std::move(code_))
          MIVO_MEMBER_INITIALISERS(MIVO_SUBSTATION_FIELDS) {}

VoltageLevel::VoltageLevel(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_VOLTAGE_LEVEL_FIELDS))
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::VoltageLevelDevice, "",
                     BuildStatus::Commissioned) MIVO_MEMBER_INITIALISERS(MIVO_VOLTAGE_LEVEL_FIELDS) {}

// Only swaps the last two arguments and delegates, so both forms initialise alike.
VoltageLevel::VoltageLevel(std::string name, const std::string& idtag, std::string code,
                           std::shared_ptr<Substation> substation_, double Vnom_)
    : VoltageLevel(std::move(name), idtag, std::move(code), Vnom_, std::move(substation_)) {}

VoltageLevelTemplate::VoltageLevelTemplate(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_VOLTAGE_LEVEL_TEMPLATE_FIELDS))
    : EditableDevice(std::move(name_), idtag_, std::move(code_), device_type_)
          MIVO_MEMBER_INITIALISERS(MIVO_VOLTAGE_LEVEL_TEMPLATE_FIELDS) {}

}  // namespace mivo
