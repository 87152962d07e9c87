#include "engine/devices/branch_parent.h"

#include <stdexcept>

#include "engine/devices/branch_errors.h"

namespace mivo {

namespace {

// True when some step of the profile reads 0 or less: any dense value, or
// for a sparse profile a stored value, or its default unless every step has
// an entry of its own (an empty profile reads only its default).
bool has_non_positive(const Profile<double>& p) {
    if (p.is_sparse()) {
        const auto& sparse = p.sparse_array();
        size_t covered = 0;
        for (const auto& [index, value] : sparse.data()) {
            if (value <= 0.0) return true;
            if (index < sparse.size()) ++covered;
        }
        const bool every_step_stored = sparse.size() > 0 && covered == sparse.size();
        return !every_step_stored && sparse.default_value() <= 0.0;
    }
    for (double v : p.dense_array())
        if (v <= 0.0) return true;
    return false;
}

}  // namespace

BranchParent::BranchParent(uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_,
                           std::shared_ptr<Bus> bus_from_, std::shared_ptr<Bus> bus_to_, bool active_,
                           bool reducible_, double rate_, double contingency_factor_,
                           double protection_rating_factor_, bool monitor_loading_, double mttf_, double mttr_,
                           BuildStatus build_status_, double capex_, double opex_, double cost_,
                           DeviceType device_type_)
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), device_type_, "", BuildStatus::Commissioned),
      nt(nt_),
      bus_from(std::move(bus_from_)),
      bus_to(std::move(bus_to_)),
      mttf(mttf_),
      mttr(mttr_),
      capex(capex_),
      opex(opex_),
      build_status(build_status_),
      reducible(reducible_),
      active(nt_, active_),
      contingency_factor(nt_, contingency_factor_),
      protection_rating_factor(nt_, protection_rating_factor_),
      monitor_loading(nt_, monitor_loading_),
      contingency_enabled(nt_, true),
      cost(nt_, cost_),
      rate(nt_, rate_),
      design_rate(nt_, rate_) {
    if (rate_ <= 0.0) throw std::invalid_argument(branch_errors::kRateNotPositive + name);
    if (contingency_factor_ <= 0.0) throw std::invalid_argument(branch_errors::kContingencyFactorNotPositive + name);
    if (protection_rating_factor_ <= 0.0)
        throw std::invalid_argument(branch_errors::kProtectionFactorNotPositive + name);
}

std::pair<double, double> BranchParent::get_virtual_taps() const {
    if (bus_from && bus_to) {
        const double vf = bus_from->Vnom;
        const double vt = bus_to->Vnom;
        if (vf != vt && vf > 0.0 && vt > 0.0) return {1.0, vf / vt};
    }
    return {1.0, 1.0};
}

void BranchParent::set_rate(const Profile<double>& value) {
    if (has_non_positive(value))
        rate.fill(kUnlimitedRate);
    else
        rate = value;
}

void BranchParent::set_rate_or_unlimited(double value) { rate.fill(value <= 0.0 ? kUnlimitedRate : value); }

void BranchParent::set_contingency_factor_val(double value) {
    if (value <= 0.0) throw std::invalid_argument(branch_errors::kContingencyFactorNotPositive + name);
    contingency_factor.fill(value);
}

ControllableBranchParent::ControllableBranchParent(
    uint64_t nt_, std::string name_, const std::string& idtag_, std::string code_, std::shared_ptr<Bus> bus_from_,
    std::shared_ptr<Bus> bus_to_, bool active_, bool reducible_, double rate_, double r, double x, double g, double b,
    double tap_module_, double tap_module_max_, double tap_module_min_, double tap_phase_, double tap_phase_max_,
    double tap_phase_min_, double tolerance_, double vset_, double Pset_, double Qset_,
    std::shared_ptr<BranchParent> regulation_branch_, std::shared_ptr<Bus> regulation_bus_, double temp_base_,
    double temp_oper_, double alpha_, TapModuleControl tap_module_control_mode_,
    TapPhaseControl tap_phase_control_mode_, double contingency_factor_, double protection_rating_factor_,
    bool monitor_loading_, double r0, double x0, double g0, double b0, double r2, double x2, double g2, double b2,
    double Cost, double mttf_, double mttr_, double capex_, double opex_, BuildStatus build_status_,
    DeviceType device_type_, int32_t tc_total_positions, int32_t tc_neutral_position, int32_t tc_normal_position,
    double tc_dV, double tc_asymmetry_angle, TapChangerTypes tc_type)
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   reducible_, rate_, contingency_factor_, protection_rating_factor_, monitor_loading_, mttf_, mttr_,
                   build_status_, capex_, opex_, Cost, device_type_),
      tolerance(tolerance_),
      R(r),
      X(x),
      G(g),
      B(b),
      R0(r0),
      X0(x0),
      G0(g0),
      B0(b0),
      R2(r2),
      X2(x2),
      G2(g2),
      B2(b2),
      temp_base(temp_base_),
      alpha(alpha_),
      tap_module_max(tap_module_max_),
      tap_module_min(tap_module_min_),
      tap_phase_max(tap_phase_max_),
      tap_phase_min(tap_phase_min_),
      temp_oper(nt_, temp_oper_),
      tap_module(nt_, tap_module_),
      tap_phase_control_mode(nt_, tap_phase_control_mode_),
      Pset(nt_, Pset_),
      Qset(nt_, Qset_),
      tap_phase(nt_, tap_phase_),
      tap_module_control_mode(nt_, tap_module_control_mode_),
      vset(nt_, vset_),
      regulation_branch(std::move(regulation_branch_)),
      regulation_bus(std::move(regulation_bus_)),
      tap_changer(5, 2, 2, TapChangerTypes::NoRegulation, 0.01, 90.0) {
    tap_changer.initialize(tc_total_positions, tc_neutral_position, tc_normal_position, tc_type, tc_dV,
                           tc_asymmetry_angle);
}

}  // namespace mivo
