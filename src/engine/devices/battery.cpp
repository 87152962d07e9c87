#include "engine/devices/battery.h"

#include <utility>

namespace mivo {

Battery::Battery(uint64_t nt_, std::shared_ptr<Bus> bus_, std::string name_, const std::string& idtag_,
                 std::string code_, double P_, double power_factor_, double vset_, bool is_controlled_, double Qmin_,
                 double Qmax_, double Snom_, double Enom_, double Pmin_, double Pmax_, double Cost_, bool active_,
                 double Sbase_, bool enabled_dispatch_, double mttf_, double mttr_, double charge_efficiency_,
                 double discharge_efficiency_, double max_soc_, double min_soc_, double soc_,
                 double charge_per_cycle_, double discharge_per_cycle_, double r1_, double x1_, double r0_,
                 double x0_, double r2_, double x2_, double capex_, double opex_, bool srap_enabled_,
                 BuildStatus build_status_, double Q_, GeneratorControlMode control_mode_)
    : Generator(nt_, std::move(bus_), std::move(name_), idtag_, std::move(code_), P_, Q_, vset_, is_controlled_, Qmin_,
                Qmax_, Snom_, active_, Pmin_, Pmax_, Cost_, /*Cost2=*/0.0, /*Cost0=*/0.0, Sbase_, enabled_dispatch_,
                mttf_, mttr_, /*q_points=*/{}, /*use_reactive_power_curve=*/false, r1_, x1_, r0_, x0_, r2_, x2_,
                capex_, opex_, srap_enabled_, build_status_, /*must_run=*/false, /*startup_cost=*/0.0,
                /*shutdown_cost=*/0.0, /*min_time_up=*/0.0, /*min_time_down=*/0.0, /*ramp_up=*/1e20,
                /*ramp_down=*/1e20, control_mode_, /*k_droop=*/1.0, /*dead_band=*/0.0, power_factor_, /*rs=*/0.0,
                /*xs=*/0.0, /*xm=*/0.0, /*rr=*/0.0, /*xr=*/0.0, /*freq=*/60.0, /*market_unit=*/nullptr,
                /*market_unit_share=*/1.0, /*tpe=*/"", /*is_static_generator=*/false),
      charge_efficiency(charge_efficiency_),
      discharge_efficiency(discharge_efficiency_),
      max_soc(max_soc_),
      min_soc(min_soc_),
      min_soc_charge((max_soc_ + min_soc_) / 2.0),
      charge_per_cycle(charge_per_cycle_),
      discharge_per_cycle(discharge_per_cycle_),
      Enom(Enom_),
      soc_0(soc_),
      soc(soc_),
      min_energy(min_soc_ * Enom_),
      energy(Enom_ * soc_) {}

}  // namespace mivo
