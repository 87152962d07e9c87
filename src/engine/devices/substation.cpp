#include "engine/devices/substation.h"

#include "engine/devices/device_errors.h"

namespace mivo {

Substation::Substation(int64_t nt, std::string name, const std::string& idtag, std::string code)
    : GenericAreaGroup(DeviceType::SubstationDevice, std::move(name), idtag, std::move(code)),
      irradiation(device_errors::checked_time_steps(nt), 0.0),
      temperature(static_cast<size_t>(nt), 0.0),
      wind_speed(static_cast<size_t>(nt), 0.0) {}

VoltageLevel::VoltageLevel(std::string name, const std::string& idtag, std::string code, double Vnom_,
                           std::shared_ptr<Substation> substation_)
    : PhysicalDevice(std::move(name), idtag, std::move(code), DeviceType::VoltageLevelDevice, "",
                     BuildStatus::Commissioned),
      Vnom(Vnom_),
      substation(std::move(substation_)) {}

VoltageLevel::VoltageLevel(std::string name, const std::string& idtag, std::string code,
                           std::shared_ptr<Substation> substation_, double Vnom_)
    : VoltageLevel(std::move(name), idtag, std::move(code), Vnom_, std::move(substation_)) {}

VoltageLevelTemplate::VoltageLevelTemplate(std::string name, std::string code, const std::string& idtag,
                                           DeviceType device_type_, double voltage_, int32_t n_bays_)
    : EditableDevice(std::move(name), idtag, std::move(code), device_type_), voltage(voltage_), n_bays(n_bays_) {}

}  // namespace mivo
