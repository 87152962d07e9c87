#pragma once
// Investments: candidate devices (named by their idtags) with their costs,
// gathered in groups that are switched in or out as a unit.

#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h). An
// investment's status is the active state the candidate takes when the
// investment is made.
// clang-format off
#define MIVO_INVESTMENT_GROUP_FIELDS(F) \
    F(ARG, std::string, name, "", "Name of the investment group") \
    F(ARG, const std::string&, idtag, "", "ID tag for the group") \
    F(ARG, std::string, code, "", "Code for the group") \
    F(VAL, std::string, category, category, "", "Category of the investment group", RW, "Category of the investment group.\n\n:getter: Get the category.\n:setter: Set the category.")

// Takes its own idtag first, then the idtag of the candidate device.
#define MIVO_INVESTMENT_FIELDS(F) \
    F(ARG, const std::string&, idtag, "", "Investment ID tag") \
    F(VAL, std::string, device_idtag, device_idtag, "", "Device ID tag", RW, "Device ID tag associated with the investment.\n\n:getter: Get the device ID tag.\n:setter: Set the device ID tag.") \
    F(ARG, std::string, name, "", "Name of the investment") \
    F(ARG, std::string, code, "", "Code for the investment") \
    F(VAL, double, CAPEX, CAPEX, 0.0, "Capital expenditure", RW, "Capital expenditure of the investment.\n\n:getter: Get the CAPEX.\n:setter: Set the CAPEX.") \
    F(VAL, double, OPEX, OPEX, 0.0, "Operational expenditure", RW, "Operational expenditure of the investment.\n\n:getter: Get the OPEX.\n:setter: Set the OPEX.") \
    F(DOC, "status_", "Investment status (active or not)") \
    F(VAL, bool, status, status, true, "", RW, "Status of the investment (active or inactive).\n\n:getter: Check if the investment is active.\n:setter: Set the investment status.") \
    F(VAL, std::shared_ptr<InvestmentGroup>, group, group, nullptr, "Pointer to the associated InvestmentGroup", RW, "Pointer to the associated InvestmentGroup.\n\n:getter: Get the investment group pointer.\n:setter: Set the investment group pointer.")
// clang-format on

namespace mivo {

class InvestmentGroup : public EditableDevice {
public:
    InvestmentGroup(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_INVESTMENT_GROUP_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::InvestmentsGroupDevice)
              MIVO_MEMBER_INITIALISERS(MIVO_INVESTMENT_GROUP_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_INVESTMENT_GROUP_FIELDS)
};

class Investment : public EditableDevice {
public:
    Investment(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_INVESTMENT_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::InvestmentDevice)
              MIVO_MEMBER_INITIALISERS(MIVO_INVESTMENT_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_INVESTMENT_FIELDS)
};

}  // namespace mivo
