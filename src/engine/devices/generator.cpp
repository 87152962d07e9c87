#include "engine/devices/generator.h"

#include <cmath>
#include <utility>

namespace mivo {

Generator::Generator(uint64_t nt_, std::shared_ptr<Bus> bus_, std::string name_, const std::string& idtag_,
                     std::string code_, double P_, double Q_, double vset_, bool is_controlled_, double Qmin_,
                     double Qmax_, double Snom_, bool active_, double Pmin_, double Pmax_, double Cost_,
                     double Cost2_, double Cost0_, double Sbase_, bool enabled_dispatch_, double mttf_, double mttr_,
                     std::vector<GeneratorQCurve::Point> q_points_, bool use_reactive_power_curve_, double r1_,
                     double x1_, double r0_, double x0_, double r2_, double x2_, double capex_, double opex_,
                     bool srap_enabled_, BuildStatus build_status_, bool must_run_, double startup_cost_,
                     double shutdown_cost_, double min_time_up_, double min_time_down_, double ramp_up_,
                     double ramp_down_, GeneratorControlMode control_mode_, double k_droop_, double dead_band_,
                     double power_factor_, double rs_, double xs_, double xm_, double rr_, double xr_, double freq_,
                     std::shared_ptr<MarketUnit> market_unit_, double market_unit_share_, std::string tpe_,
                     bool is_static_generator_)
    : InjectionParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, Cost_, mttf_, mttr_,
                      capex_, opex_, build_status_, DeviceType::GeneratorDevice),
      control_bus(nt_, nullptr),
      P(nt_, P_, false),
      Pmin(nt_, Pmin_),
      Pmax(nt_, Pmax_),
      Q(nt_, Q_, false),
      power_factor(nt_, power_factor_),
      qmin_set(nt_, Qmin_),
      qmax_set(nt_, Qmax_),
      srap_enabled(nt_, srap_enabled_),
      Vset(nt_, vset_),
      Cost2(nt_, Cost2_),
      Cost0(nt_, Cost0_),
      enabled_dispatch(nt_, enabled_dispatch_),
      must_run(nt_, must_run_),
      R1(r1_),
      X1(x1_),
      R0(r0_),
      X0(x0_),
      R2(r2_),
      X2(x2_),
      rs(rs_),
      xs(xs_),
      xm(xm_),
      rr(rr_),
      xr(xr_),
      freq(freq_),
      tpe(std::move(tpe_)),
      is_static_generator(is_static_generator_),
      market_unit(std::move(market_unit_)),
      market_unit_share(nt_, market_unit_share_),
      control_mode(control_mode_),
      k_droop(k_droop_),
      dead_band(dead_band_),
      Snom(Snom_),
      use_reactive_power_curve(use_reactive_power_curve_),
      custom_q_points(!q_points_.empty()),
      startup_cost(startup_cost_),
      shutdown_cost(shutdown_cost_),
      min_time_up(min_time_up_),
      min_time_down(min_time_down_),
      ramp_up(ramp_up_),
      ramp_down(ramp_down_),
      emissions(DeviceType::EmissionGasDevice),
      fuels(DeviceType::FuelDevice),
      Sbase(Sbase_) {
    if (custom_q_points)
        q_curve.points = std::move(q_points_);
    else
        q_curve.make_default_q_curve(Snom_, Qmin_, Qmax_, 1);

    // A unit declared uncontrolled cannot keep voltage control; droop control
    // is left as given.
    if (!is_controlled_ && control_mode == GeneratorControlMode::V) control_mode = GeneratorControlMode::Q;
}

void Generator::apply_power_factor(double pf) {
    const double sign = (pf >= 0.0) ? 1.0 : -1.0;  // -0.0 counts as positive, NaN as negative
    const bool bounded = (pf >= -1.0 && pf <= 1.0);
    const double ratio = bounded ? std::sqrt(1.0 / (pf * pf) - 1.0) : 1.0;

    // Sized by Q and read from P step by step, so nothing is written past the
    // end of either series; a dense P shorter than Q throws here, before any
    // change.
    std::vector<double> values(Q.size());
    for (size_t t = 0; t < values.size(); ++t) values[t] = sign * P.get(t) * ratio;
    Profile<double> new_Q(values);

    power_factor.fill(pf);
    Q = std::move(new_Q);
}

}  // namespace mivo
