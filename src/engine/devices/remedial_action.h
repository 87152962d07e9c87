#pragma once
// Remedial actions: corrective changes to single devices (named by their
// idtags), gathered in remedial-action groups.

#include <memory>
#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"

namespace mivo {

class RemedialActionGroup : public EditableDevice {
public:
    RemedialActionGroup(std::string name = "", const std::string& idtag = "", std::string code = "",
                        std::string category = "")
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::RemedialActionGroupDevice),
          category(std::move(category)) {}

    std::string category;

    MIVO_REF_ACCESSORS(std::string, category)
};

// Takes its own idtag first, then the idtag of the changed device.
class RemedialAction : public EditableDevice {
public:
    RemedialAction(const std::string& idtag = "", std::string device_idtag = "", std::string name = "",
                   std::string code = "", ContingencyOperationTypes prop = ContingencyOperationTypes::Active,
                   double value = 0.0, std::shared_ptr<RemedialActionGroup> group = nullptr)
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::RemedialActionDevice),
          device_idtag(std::move(device_idtag)),
          prop(prop),
          value(value),
          group(std::move(group)) {}

    std::string device_idtag;
    ContingencyOperationTypes prop;
    double value;
    std::shared_ptr<RemedialActionGroup> group;

    MIVO_REF_ACCESSORS(std::string, device_idtag)
    MIVO_MUTABLE_ACCESSORS(ContingencyOperationTypes, prop)
    MIVO_VALUE_ACCESSORS(double, value)
    MIVO_REF_ACCESSORS(std::shared_ptr<RemedialActionGroup>, group)
};

}  // namespace mivo
