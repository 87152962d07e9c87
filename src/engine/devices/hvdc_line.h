#pragma once
// Point-to-point HVDC link between two AC buses, modelled by its set-points.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"

namespace mivo {

class HvdcLine : public BranchParent {
public:
    HvdcLine(uint64_t nt = 1, std::shared_ptr<Bus> bus_from = nullptr, std::shared_ptr<Bus> bus_to = nullptr,
             std::string name = "HVDC Line", const std::string& idtag = "", bool active = true, std::string code = "",
             double rate = 9999.0, double pset = 0.0, double r = 1e-20, double loss_factor = 0.0,
             double Vset_f = 1.0, double Vset_t = 1.0, double length = 1.0, double mttf = 0.0, double mttr = 0.0,
             double overload_cost = 1000.0, double min_firing_angle_f = -1.0, double max_firing_angle_f = 1.0,
             double min_firing_angle_t = -1.0, double max_firing_angle_t = 1.0, double contingency_factor = 1.0,
             double protection_rating_factor = 1.4, HvdcControlType control_mode = HvdcControlType::type_1_Pset,
             bool dispatchable = true, double angle_droop = 0.0, double capex = 0.0, double opex = 0.0,
             BuildStatus build_status = BuildStatus::Commissioned, double dc_link_voltage = 200.0,
             double design_rate = 0.0);
    HvdcLine(const HvdcLine&) = default;
    HvdcLine& operator=(const HvdcLine&) = default;
    ~HvdcLine() override = default;

    double length;  // km
    bool dispatchable;
    double r;                // ohm
    double dc_link_voltage;  // kV
    double loss_factor;
    // Own copies beside the branch base's fields of the same names: set
    // equal at construction, independent afterwards.
    double mttf;
    double mttr;
    double min_firing_angle_f;
    double max_firing_angle_f;
    double min_firing_angle_t;
    double max_firing_angle_t;
    double capex;
    double opex;
    BuildStatus build_status;
    HvdcControlType control_mode;
    Profile<double> Pset;         // MW, dense
    Profile<double> Vset_f;       // p.u.
    Profile<double> Vset_t;       // p.u.
    Profile<double> angle_droop;  // deg/MW

    void set_Pset_val(double value) { Pset.fill(value); }
    void set_Vset_f_val(double value) { Vset_f.fill(value); }
    void set_Vset_t_val(double value) { Vset_t.fill(value); }
    void set_angle_droop_val(double value) { angle_droop.fill(value); }
};

}  // namespace mivo
