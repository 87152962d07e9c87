#pragma once
// Contingencies: a ContingencyGroup is one contingency as a whole, each
// Contingency one change to one device (named by its idtag) within it.

#include <memory>
#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"

namespace mivo {

class ContingencyGroup : public EditableDevice {
public:
    ContingencyGroup(std::string name = "", const std::string& idtag = "", std::string code = "",
                     std::string category = "", bool active = true)
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::ContingencyGroupDevice),
          category(std::move(category)),
          active(active) {}

    std::string category;
    bool active;  // whether the group takes part in studies

    MIVO_REF_ACCESSORS(std::string, category)
    MIVO_VALUE_ACCESSORS(bool, active)
};

// Takes its own idtag first, then the idtag of the changed device.
class Contingency : public EditableDevice {
public:
    Contingency(const std::string& idtag = "", std::string device_idtag = "", std::string name = "",
                std::string code = "", ContingencyOperationTypes prop = ContingencyOperationTypes::Active,
                double value = 0.0, std::shared_ptr<ContingencyGroup> group = nullptr,
                DeviceType tpe = DeviceType::NoDevice)
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::ContingencyDevice),
          device_idtag(std::move(device_idtag)),
          prop(prop),
          value(value),
          group(std::move(group)),
          tpe(tpe) {}

    std::string device_idtag;
    ContingencyOperationTypes prop;  // in-service state, or power as a percentage
    double value;
    std::shared_ptr<ContingencyGroup> group;
    DeviceType tpe;  // kind of the changed device

    MIVO_REF_ACCESSORS(std::string, device_idtag)
    MIVO_MUTABLE_ACCESSORS(ContingencyOperationTypes, prop)
    MIVO_VALUE_ACCESSORS(double, value)
    MIVO_REF_ACCESSORS(std::shared_ptr<ContingencyGroup>, group)
    MIVO_VALUE_ACCESSORS(DeviceType, tpe)
};

}  // namespace mivo
