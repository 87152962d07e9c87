#pragma once
// Fixed shunt admittance at one bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/shunt_parent.h"

namespace mivo {

class Shunt : public ShuntParent {
public:
    // Shunts carry no operating cost: the cost series is 0.
    Shunt(uint64_t nt, std::shared_ptr<Bus> bus = nullptr, std::string name = "Load", const std::string& idtag = "",
          std::string code = "", double G = 0.0, double B = 0.0, bool active = true, double mttf = 0.0,
          double mttr = 0.0, double G0 = 0.0, double B0 = 0.0, double capex = 0.0, double opex = 0.0,
          BuildStatus build_status = BuildStatus::Commissioned);
    Shunt(const Shunt&) = default;
    Shunt& operator=(const Shunt&) = default;
    ~Shunt() override = default;
};

}  // namespace mivo
