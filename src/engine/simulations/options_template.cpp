/*
 * Constructs the options base by passing the name on to EditableDevice.
 */
#include "engine/simulations/options_template.h"

#include <utility>

namespace mivo {

OptionsTemplate::OptionsTemplate(std::string name)
    : EditableDevice(std::move(name), "", "", DeviceType::SimulationOptionsDevice, "") {}

}  // namespace mivo
