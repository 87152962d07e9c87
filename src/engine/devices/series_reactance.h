#pragma once
// Series impedance element: the sequence impedances, fault data and
// temperature correction of a line, without shunt part or length.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"

namespace mivo {

class SeriesReactance : public BranchParent {
public:
    SeriesReactance(uint64_t nt, std::string name = "Reactance", const std::string& idtag = "",
                    std::string code = "", std::shared_ptr<Bus> bus_from = nullptr,
                    std::shared_ptr<Bus> bus_to = nullptr, double r = 1e-20, double x = 1e-05, double rate = 1.0,
                    bool active = true, double tolerance = 0.0, double cost = 100.0, double mttf = 0.0,
                    double mttr = 0.0, double r_fault = 0.0, double x_fault = 0.0, double fault_pos = 0.5,
                    double temp_base = 20.0, double temp_oper = 20.0, double alpha = 0.0033,
                    double contingency_factor = 1.0, double protection_rating_factor = 1.4,
                    bool monitor_loading = true, double r0 = 1e-20, double x0 = 1e-20, double r2 = 1e-20,
                    double x2 = 1e-20, double capex = 0.0, double opex = 0.0,
                    BuildStatus build_status = BuildStatus::Commissioned);
    SeriesReactance(const SeriesReactance&) = default;
    SeriesReactance& operator=(const SeriesReactance&) = default;
    ~SeriesReactance() override = default;

    double tolerance;
    double r_fault;    // ohm
    double x_fault;    // ohm
    double fault_pos;  // fraction
    double R, X;
    double R0, X0;
    double R2, X2;
    double temp_base;           // °C
    Profile<double> temp_oper;  // °C
    double alpha;               // 1/°C

    void set_temp_oper_val(double value) { temp_oper.fill(value); }

    // R · (1 + alpha · (temp_oper[t] − temp_base)); a dense profile throws
    // std::out_of_range at or past its end.
    double get_r_corrected(uint64_t t_idx) const;
};

}  // namespace mivo
