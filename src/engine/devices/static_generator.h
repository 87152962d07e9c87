#pragma once
// Fixed P/Q injection at one bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/injection_parent.h"

namespace mivo {

class StaticGenerator : public LoadParent {
public:
    StaticGenerator(uint64_t nt, std::shared_ptr<Bus> bus = nullptr, std::string name = "Load",
                    const std::string& idtag = "", std::string code = "", double P = 0.0, double Q = 0.0,
                    double Cost = 1200.0, bool active = true, double mttf = 0.0, double mttr = 0.0,
                    double capex = 0.0, double opex = 0.0, BuildStatus build_status = BuildStatus::Commissioned);
    StaticGenerator(const StaticGenerator&) = default;
    StaticGenerator& operator=(const StaticGenerator&) = default;
    ~StaticGenerator() override = default;
};

}  // namespace mivo
