#pragma once
// The common base of the settings objects of the studies: a named
// EditableDevice, so that options carry a name and an idtag like every other
// object of the model.

#include <string>

#include "engine/devices/editable_device.h"

namespace mivo {

class OptionsTemplate : public EditableDevice {
public:
    // Empty idtag (a new one is generated), empty code and comment, device
    // type SimulationOptionsDevice.
    explicit OptionsTemplate(std::string name);
    OptionsTemplate(const OptionsTemplate&) = default;
    OptionsTemplate& operator=(const OptionsTemplate&) = default;
    ~OptionsTemplate() override = default;
};

}  // namespace mivo
