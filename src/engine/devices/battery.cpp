#include "engine/devices/battery.h"

#include <utility>

namespace mivo {

Battery::Battery(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_BATTERY_FIELDS))
    : Generator(nt_, std::move(bus_), std::move(name_), idtag_, std::move(code_), P_, Q_, vset_, is_controlled_, Qmin_,
                Qmax_, Snom_, active_, Pmin_, Pmax_, Cost_, /*Cost2=*/0.0, /*Cost0=*/0.0, Sbase_, enabled_dispatch_,
                mttf_, mttr_, /*q_points=*/{}, /*use_reactive_power_curve=*/false, r1_, x1_, r0_, x0_, r2_, x2_,
                capex_, opex_, srap_enabled_, build_status_, /*must_run=*/false, /*startup_cost=*/0.0,
                /*shutdown_cost=*/0.0, /*min_time_up=*/0.0, /*min_time_down=*/0.0, /*ramp_up=*/1e20,
                /*ramp_down=*/1e20, control_mode_, /*k_droop=*/1.0, /*dead_band=*/0.0, power_factor_, /*rs=*/0.0,
                /*xs=*/0.0, /*xm=*/0.0, /*rr=*/0.0, /*xr=*/0.0, /*freq=*/60.0, /*market_unit=*/nullptr,
                /*market_unit_share=*/1.0, /*tpe=*/"", /*is_static_generator=*/false)
          MIVO_MEMBER_INITIALISERS(MIVO_BATTERY_FIELDS) {}

}  // namespace mivo
