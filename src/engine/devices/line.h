#pragma once
// AC overhead line or cable between two buses, with its sequence data, the
// temperature correction of its resistance, links to catalogue types, its
// route and the three-phase admittance blocks derived from its sequence data.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/association.h"
#include "engine/devices/branch_parent.h"
#include "engine/devices/line_locations.h"
#include "engine/devices/phase_admittance.h"

namespace mivo {

class Line : public BranchParent {
public:
    Line(uint64_t nt, std::string name = "Line", const std::string& idtag = "", std::string code = "",
         std::shared_ptr<Bus> bus_from = nullptr, std::shared_ptr<Bus> bus_to = nullptr, double r = 1e-20,
         double x = 1e-05, double b = 1e-20, double rate = 9999.0, bool active = true, double tolerance = 0.0,
         double cost = 100.0, double mttf = 0.0, double mttr = 0.0, double r_fault = 0.0, double x_fault = 0.0,
         double fault_pos = 0.5, double length = 1.0, double temp_base = 20.0, double temp_oper = 20.0,
         double alpha = 0.0033, std::shared_ptr<OverheadLineType> overhead_template = nullptr,
         std::shared_ptr<UndergroundLineType> underground_template = nullptr,
         std::shared_ptr<SequenceLineType> sequence_template = nullptr, double contingency_factor = 1.0,
         double protection_rating_factor = 1.4, bool monitor_loading = true, double r0 = 1e-20, double x0 = 1e-20,
         double b0 = 1e-20, double r2 = 1e-20, double x2 = 1e-20, double b2 = 1e-20, double capex = 0.0,
         double opex = 0.0, BuildStatus build_status = BuildStatus::Commissioned,
         std::shared_ptr<EditableDevice> template_ = nullptr, int32_t circuit_idx = 0, double design_rate = 0.0,
         bool contingency_enabled = true);
    Line(const Line&) = default;
    Line& operator=(const Line&) = default;
    ~Line() override = default;

    double length;  // km
    double tolerance;
    double r_fault;
    double x_fault;
    double fault_pos;
    double R, X, B;
    double R0, X0, B0;
    double R2, X2, B2;
    double temp_base;  // °C
    double alpha;      // 1/°C
    PhaseAdmittance ys_abc;
    PhaseAdmittance ysh_abc;
    Profile<double> temp_oper;  // °C
    std::shared_ptr<OverheadLineType> overhead_template;
    std::shared_ptr<UndergroundLineType> underground_template;
    std::shared_ptr<SequenceLineType> sequence_template;
    std::shared_ptr<EditableDevice> template_;  // "template" in the Python API
    std::shared_ptr<LineLocations> locations;
    int32_t circuit_idx;
    Associations possible_tower_types;
    Associations possible_underground_line_types;
    Associations possible_sequence_line_types;

    // Setters of the sequence values that enter the phase blocks.
    void set_R(double value);
    void set_X(double value);
    void set_B(double value);
    void set_R0(double value);
    void set_X0(double value);
    void set_B0(double value);

    // Rebuilds ys_abc and ysh_abc from R, X, B, R0, X0, B0.
    void update_phase_impedance();
};

}  // namespace mivo
