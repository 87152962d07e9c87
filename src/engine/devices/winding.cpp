#include "engine/devices/winding.h"

namespace mivo {

// Every argument goes to the two-winding parameter of the same name; the
// tap changer, template, design rate and contingency participation are left
// at the two-winding defaults.
Winding::Winding(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_WINDING_FIELDS))
    : Transformer2W(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), HV_,
                    LV_, nominal_power_, copper_losses_, iron_losses_, no_load_current_, short_circuit_voltage_,
                    active_, rate_, r_, x_, g_, b_, tap_module_, tap_module_max_, tap_module_min_, tap_phase_,
                    tap_phase_max_, tap_phase_min_, tolerance_, cost_, mttf_, mttr_, vset_, Pset_, Qset_, temp_base_,
                    temp_oper_, alpha_, tap_module_control_mode_, tap_phase_control_mode_, contingency_factor_,
                    protection_rating_factor_, monitor_loading_, r0_, x0_, g0_, b0_, r2_, x2_, g2_, b2_, conn_,
                    capex_, opex_, build_status_) {
    device_type = DeviceType::WindingDevice;
}

}  // namespace mivo
