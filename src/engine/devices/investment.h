#pragma once
// Investments: candidate devices (named by their idtags) with their costs,
// gathered in groups that are switched in or out as a unit.

#include <memory>
#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"

namespace mivo {

class InvestmentGroup : public EditableDevice {
public:
    InvestmentGroup(std::string name = "", const std::string& idtag = "", std::string code = "",
                    std::string category = "")
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::InvestmentsGroupDevice),
          category(std::move(category)) {}

    std::string category;

    MIVO_REF_ACCESSORS(std::string, category)
};

// Takes its own idtag first, then the idtag of the candidate device.
class Investment : public EditableDevice {
public:
    Investment(const std::string& idtag = "", std::string device_idtag = "", std::string name = "",
               std::string code = "", double CAPEX = 0.0, double OPEX = 0.0, bool status = true,
               std::shared_ptr<InvestmentGroup> group = nullptr)
        : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::InvestmentDevice),
          device_idtag(std::move(device_idtag)),
          CAPEX(CAPEX),
          OPEX(OPEX),
          group(std::move(group)),
          status(status) {}

    std::string device_idtag;
    double CAPEX;
    double OPEX;
    std::shared_ptr<InvestmentGroup> group;
    bool status;  // the active state the candidate takes when the investment is made

    MIVO_REF_ACCESSORS(std::string, device_idtag)
    MIVO_VALUE_ACCESSORS(double, CAPEX)
    MIVO_VALUE_ACCESSORS(double, OPEX)
    MIVO_REF_ACCESSORS(std::shared_ptr<InvestmentGroup>, group)
    MIVO_VALUE_ACCESSORS(bool, status)
};

}  // namespace mivo
