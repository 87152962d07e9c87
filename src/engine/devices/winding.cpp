#include "engine/devices/winding.h"

namespace mivo {

Winding::Winding(uint64_t nt_, std::shared_ptr<Bus> bus_from_, std::shared_ptr<Bus> bus_to_, std::string name_,
                 const std::string& idtag_, std::string code_, double HV_, double LV_, double nominal_power_,
                 double copper_losses_, double iron_losses_, double no_load_current_, double short_circuit_voltage_,
                 double r, double x, double g, double b, double rate_, double tap_module_, double tap_module_max_,
                 double tap_module_min_, double tap_phase_, double tap_phase_max_, double tap_phase_min_,
                 bool active_, double tolerance_, double cost_, double mttf_, double mttr_, double vset_,
                 double Pset_, double Qset_, double temp_base_, double temp_oper_, double alpha_,
                 TapModuleControl tap_module_control_mode_, TapPhaseControl tap_phase_control_mode_,
                 double contingency_factor_, double protection_rating_factor_, bool monitor_loading_, double r0,
                 double x0, double g0, double b0, double r2, double x2, double g2, double b2,
                 WindingsConnection conn_, double capex_, double opex_, BuildStatus build_status_)
    : Transformer2W(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), HV_,
                    LV_, nominal_power_, copper_losses_, iron_losses_, no_load_current_, short_circuit_voltage_,
                    active_, rate_, r, x, g, b, tap_module_, tap_module_max_, tap_module_min_, tap_phase_,
                    tap_phase_max_, tap_phase_min_, tolerance_, cost_, mttf_, mttr_, vset_, Pset_, Qset_, temp_base_,
                    temp_oper_, alpha_, tap_module_control_mode_, tap_phase_control_mode_, contingency_factor_,
                    protection_rating_factor_, monitor_loading_, r0, x0, g0, b0, r2, x2, g2, b2, conn_, capex_,
                    opex_, build_status_, 5, 2, 2, 0.01, 90.0, TapChangerTypes::NoRegulation, nullptr, 0.0, true) {
    device_type = DeviceType::WindingDevice;
}

}  // namespace mivo
