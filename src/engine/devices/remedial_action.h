/*
 * Defines two record types whose constructors and members both come from the row tables below. An
 * action names the device it changes by idtag text and its group by shared pointer, so the link
 * runs from action to group and the group's table holds no list of actions. Nothing here applies
 * an action or looks up its device.
 */
#pragma once
// Remedial actions: corrective changes to single devices (named by their
// idtags), gathered in remedial-action groups.

#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h).
// clang-format off
#define MIVO_REMEDIAL_ACTION_GROUP_FIELDS(F) \
    F(ARG, std::string, name, "", "Name of the remedial action group") \
    F(ARG, const std::string&, idtag, "", "ID tag for the group") \
    F(ARG, std::string, code, "", "Code for the group") \
    F(VAL, std::string, category, category, "", "Category of the remedial action group", RW, "Category of the remedial action group.\n\n:getter: Get the category.\n:setter: Set the category.")

// Takes its own idtag first, then the idtag of the changed device.
#define MIVO_REMEDIAL_ACTION_FIELDS(F) \
    F(ARG, const std::string&, idtag, "", "Remedial action ID tag") \
    F(VAL, std::string, device_idtag, device_idtag, "", "Device ID tag", RW, "Device ID tag associated with the remedial action.\n\n:getter: Get the device ID tag.\n:setter: Set the device ID tag.") \
    F(ARG, std::string, name, "", "Name of the remedial action") \
    F(ARG, std::string, code, "", "Code for the remedial action") \
    F(VAL, ContingencyOperationTypes, prop, prop, ContingencyOperationTypes::Active, "Contingency operation type", RW, "Property indicating the contingency operation type.\n\n:getter: Get the operation type.\n:setter: Set the operation type.") \
    F(VAL, double, value, value, 0.0, "Value associated with the remedial action", RW, "Value associated with the remedial action.\n\n:getter: Get the value.\n:setter: Set the value.") \
    F(VAL, std::shared_ptr<RemedialActionGroup>, group, group, nullptr, "Pointer to the associated remedial action group", RW, "Pointer to the associated remedial action group.\n\n:getter: Get the group pointer.\n:setter: Set the group pointer.")
// clang-format on

namespace mivo {

class RemedialActionGroup : public EditableDevice {
public:
    // Name, idtag and code go to the base class; category is the one argument kept here.
    RemedialActionGroup(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_REMEDIAL_ACTION_GROUP_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::RemedialActionGroupDevice)
              MIVO_MEMBER_INITIALISERS(MIVO_REMEDIAL_ACTION_GROUP_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_REMEDIAL_ACTION_GROUP_FIELDS)
};

// The group class has to be declared above this one, since the group row names its type. Each
// action shares ownership of its group, which therefore lives at least as long as an action points
// to it; null, the default, leaves the action without a group.
class RemedialAction : public EditableDevice {
public:
    // The action's own idtag and the device's are both text, so swapping the first two arguments
    // still compiles.
    RemedialAction(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_REMEDIAL_ACTION_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::RemedialActionDevice)
              MIVO_MEMBER_INITIALISERS(MIVO_REMEDIAL_ACTION_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_REMEDIAL_ACTION_FIELDS)
};

}  // namespace mivo
