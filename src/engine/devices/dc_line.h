#pragma once
// Resistive line between two DC buses.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"

namespace mivo {

class DcLine : public BranchParent {
public:
    DcLine(uint64_t nt, std::string name = "Dc Line", const std::string& idtag = "", std::string code = "",
           std::shared_ptr<Bus> bus_from = nullptr, std::shared_ptr<Bus> bus_to = nullptr, double r = 1e-20,
           double rate = 1.0, bool active = true, double tolerance = 0.0, double cost = 0.0, double mttf = 0.0,
           double mttr = 0.0, double r_fault = 0.0, double fault_pos = 0.5, double length = 1.0,
           double temp_base = 20.0, double temp_oper = 20.0, double alpha = 0.0033, double contingency_factor = 1.0,
           double protection_rating_factor = 1.4, bool monitor_loading = true, double capex = 0.0,
           double opex = 0.0, BuildStatus build_status = BuildStatus::Commissioned);
    DcLine(const DcLine&) = default;
    DcLine& operator=(const DcLine&) = default;
    ~DcLine() override = default;

    double length;  // km
    double tolerance;
    double r_fault;    // ohm
    double fault_pos;  // fraction of the length
    double R;
    double temp_base;           // °C
    Profile<double> temp_oper;  // °C
    double alpha;               // 1/°C

    // A copy of the operating-temperature profile.
    Profile<double> get_temp_oper() const { return temp_oper; }

    // R · (1 + alpha · (temp_oper[t] − temp_base)); a dense profile throws
    // std::out_of_range at or past its end.
    double get_r_corrected(uint64_t t_idx) const;
};

}  // namespace mivo
