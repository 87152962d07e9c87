#pragma once
// Bases of every two-terminal element: BranchParent (terminals, ratings,
// reliability and cost figures, per-step state) and ControllableBranchParent
// (sequence impedances, thermal data, tap set-points, limits, control modes
// and the embedded tap changer) for transformers and windings.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/devices/bus.h"
#include "engine/devices/editable_device.h"
#include "engine/devices/tap_changer.h"
#include "utils/profile.h"

namespace mivo {

// The rating that stands for "no limit".
inline constexpr double kUnlimitedRate = 9999.0;

class BranchParent : public PhysicalDevice {
public:
    // Throws std::invalid_argument when rate, contingency_factor or
    // protection_rating_factor is not positive (a NaN passes).
    BranchParent(uint64_t nt, std::string name, const std::string& idtag, std::string code,
                 std::shared_ptr<Bus> bus_from, std::shared_ptr<Bus> bus_to, bool active, bool reducible, double rate,
                 double contingency_factor, double protection_rating_factor, bool monitor_loading, double mttf,
                 double mttr, BuildStatus build_status, double capex, double opex, double cost,
                 DeviceType device_type);
    BranchParent(const BranchParent&) = default;
    BranchParent& operator=(const BranchParent&) = default;
    ~BranchParent() override = default;

    uint64_t nt;
    std::shared_ptr<Bus> bus_from;
    std::shared_ptr<Bus> bus_to;
    double mttf;  // h
    double mttr;  // h
    double capex;
    double opex;
    BuildStatus build_status;  // the branch's own status (the physical part says Commissioned)
    std::shared_ptr<BranchGroup> group;
    bool reducible;
    Profile<bool> active;
    Profile<double> contingency_factor;
    Profile<double> protection_rating_factor;
    Profile<bool> monitor_loading;
    Profile<bool> contingency_enabled;
    Profile<double> cost;
    Profile<double> rate;         // MVA
    Profile<double> design_rate;  // MVA

    bool has_bus_from() const { return static_cast<bool>(bus_from); }
    bool has_bus_to() const { return static_cast<bool>(bus_to); }

    // (tap at the from side, tap at the to side): (1, Vf / Vt) when both
    // buses are set with different positive nominal voltages, else (1, 1).
    virtual std::pair<double, double> get_virtual_taps() const;

    // Takes the profile, unless a step of it reads 0 or less (for a sparse
    // profile: a stored value or its default), in which case the rating
    // becomes the constant 9999 over its current length.
    void set_rate(const Profile<double>& value);
    // The constant value, or 9999 when it is 0 or below.
    void set_rate_or_unlimited(double value);
    void set_rate_val(double value) { set_rate_or_unlimited(value); }

    // Whole-profile fills (lengths kept).
    void set_active_val(bool value) { active.fill(value); }
    void set_cost_val(double value) { cost.fill(value); }
    void set_protection_rating_factor_val(double value) { protection_rating_factor.fill(value); }
    void set_monitor_loading_val(bool value) { monitor_loading.fill(value); }
    void set_contingency_enabled_val(bool value) { contingency_enabled.fill(value); }
    void set_design_rate_val(double value) { design_rate.fill(value); }
    // Throws std::invalid_argument "Contingency factor must be positive at "
    // + name for a value of 0 or below.
    void set_contingency_factor_val(double value);
};

class ControllableBranchParent : public BranchParent {
public:
    ControllableBranchParent(
        uint64_t nt, std::string name, const std::string& idtag, std::string code, std::shared_ptr<Bus> bus_from,
        std::shared_ptr<Bus> bus_to, bool active, bool reducible, double rate, double r, double x, double g, double b,
        double tap_module, double tap_module_max, double tap_module_min, double tap_phase, double tap_phase_max,
        double tap_phase_min, double tolerance, double vset, double Pset, double Qset,
        std::shared_ptr<BranchParent> regulation_branch, std::shared_ptr<Bus> regulation_bus, double temp_base,
        double temp_oper, double alpha, TapModuleControl tap_module_control_mode,
        TapPhaseControl tap_phase_control_mode, double contingency_factor, double protection_rating_factor,
        bool monitor_loading, double r0, double x0, double g0, double b0, double r2, double x2, double g2, double b2,
        double Cost, double mttf, double mttr, double capex, double opex, BuildStatus build_status,
        DeviceType device_type, int32_t tc_total_positions = 5, int32_t tc_neutral_position = 2,
        int32_t tc_normal_position = 2, double tc_dV = 0.01, double tc_asymmetry_angle = 90.0,
        TapChangerTypes tc_type = TapChangerTypes::NoRegulation);
    ControllableBranchParent(const ControllableBranchParent&) = default;
    ControllableBranchParent& operator=(const ControllableBranchParent&) = default;
    ~ControllableBranchParent() override = default;

    double tolerance;
    double R, X, G, B;
    double R0, X0, G0, B0;
    double R2, X2, G2, B2;
    double temp_base;
    double alpha;  // 1/°C
    double tap_module_max;
    double tap_module_min;
    double tap_phase_max;
    double tap_phase_min;
    Profile<double> temp_oper;
    Profile<double> tap_module;
    Profile<TapPhaseControl> tap_phase_control_mode;
    Profile<double> Pset;  // MW
    Profile<double> Qset;  // MVAr
    Profile<double> tap_phase;
    Profile<TapModuleControl> tap_module_control_mode;
    Profile<double> vset;
    std::shared_ptr<BranchParent> regulation_branch;
    std::shared_ptr<Bus> regulation_bus;
    TapChanger tap_changer;
};

}  // namespace mivo
