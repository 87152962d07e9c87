#pragma once
// Near-ideal branch with a small series impedance (breaker, disconnector).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"

namespace mivo {

class Switch : public BranchParent {
public:
    Switch(uint64_t nt, std::shared_ptr<Bus> bus_from = nullptr, std::shared_ptr<Bus> bus_to = nullptr,
           std::string name = "Switch", const std::string& idtag = "", std::string code = "", double r = 1e-20,
           double x = 1e-20, double rate = 1.0, bool active = true, double contingency_factor = 1.0,
           double protection_rating_factor = 1.4, bool retained = true, bool normal_open = false,
           double rated_current = 0.0);
    Switch(const Switch&) = default;
    Switch& operator=(const Switch&) = default;
    ~Switch() override = default;

    double R;  // p.u.
    double X;  // p.u.
    bool retained;
    bool normal_open;
    double rated_current;  // p.u.
};

}  // namespace mivo
