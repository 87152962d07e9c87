#pragma once
// Contingencies: a ContingencyGroup is one contingency as a whole, each
// Contingency one change to one device (named by its idtag) within it.

#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h). A group's
// active says whether it takes part in studies; a contingency's prop is the
// in-service state or the power as a percentage, its tpe the kind of the
// changed device.
// clang-format off
#define MIVO_CONTINGENCY_GROUP_FIELDS(F) \
    F(ARG, std::string, name, "", "Name of the contingency group") \
    F(ARG, const std::string&, idtag, "", "ID tag for the group") \
    F(ARG, std::string, code, "", "Code for the group") \
    F(VAL, std::string, category, category, "", "Category of the contingency group", RW, "Category of the contingency group.\n\n:getter: Get the category.\n:setter: Set the category.") \
    F(VAL, bool, active, active, true, "Whether the contingency group participates in simulations", RW, "Whether the contingency group participates in simulations.")

// Takes its own idtag first, then the idtag of the changed device.
#define MIVO_CONTINGENCY_FIELDS(F) \
    F(ARG, const std::string&, idtag, "", "") \
    F(VAL, std::string, device_idtag, device_idtag, "", "", RW, "Device ID tag associated with the contingency.\n\n:getter: Get the device ID tag.\n:setter: Set the device ID tag.") \
    F(ARG, std::string, name, "", "") \
    F(ARG, std::string, code, "", "") \
    F(VAL, ContingencyOperationTypes, prop, prop, ContingencyOperationTypes::Active, "", RW, "Property indicating the contingency operation type.\n\n:getter: Get the operation type.\n:setter: Set the operation type.") \
    F(VAL, double, value, value, 0.0, "", RW, "Value associated with the contingency.\n\n:getter: Get the value.\n:setter: Set the value.") \
    F(VAL, std::shared_ptr<ContingencyGroup>, group, group, nullptr, "", RW, "Contingency group pointer.\n\n:getter: Get the group pointer.\n:setter: Set the group pointer.") \
    F(VAL, DeviceType, tpe, tpe, DeviceType::NoDevice, "DeviceType", RW, "DeviceType.\n\n:getter: Get the device DeviceType.\n:setter: Set the device DeviceType.")
// clang-format on

namespace mivo {

class ContingencyGroup : public EditableDevice {
public:
    ContingencyGroup(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_CONTINGENCY_GROUP_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::ContingencyGroupDevice)
              MIVO_MEMBER_INITIALISERS(MIVO_CONTINGENCY_GROUP_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_CONTINGENCY_GROUP_FIELDS)
};

class Contingency : public EditableDevice {
public:
    Contingency(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_CONTINGENCY_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::ContingencyDevice)
              MIVO_MEMBER_INITIALISERS(MIVO_CONTINGENCY_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_CONTINGENCY_FIELDS)
};

}  // namespace mivo
