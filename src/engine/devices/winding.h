#pragma once
// One winding of a three- or N-winding transformer: a two-winding
// transformer branch from the winding's terminal bus to the star-point bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/transformer_2w.h"

namespace mivo {

class Winding : public Transformer2W {
public:
    // Note the order: buses right after nt, r ... rate before the taps and
    // active after them. The tap changer, template, design rate and
    // contingency participation take the two-winding defaults.
    Winding(uint64_t nt, std::shared_ptr<Bus> bus_from = nullptr, std::shared_ptr<Bus> bus_to = nullptr,
            std::string name = "Winding", const std::string& idtag = "", std::string code = "", double HV = 0.0,
            double LV = 0.0, double nominal_power = 0.001, double copper_losses = 0.0, double iron_losses = 0.0,
            double no_load_current = 0.0, double short_circuit_voltage = 0.0, double r = 1e-20, double x = 1e-20,
            double g = 1e-20, double b = 1e-20, double rate = 1.0, double tap_module = 1.0,
            double tap_module_max = 1.2, double tap_module_min = 0.5, double tap_phase = 0.0,
            double tap_phase_max = 6.28, double tap_phase_min = -6.28, bool active = true, double tolerance = 0.0,
            double cost = 100.0, double mttf = 0.0, double mttr = 0.0, double vset = 1.0, double Pset = 0.0,
            double Qset = 0.0, double temp_base = 20.0, double temp_oper = 20.0, double alpha = 0.0033,
            TapModuleControl tap_module_control_mode = TapModuleControl::fixed,
            TapPhaseControl tap_phase_control_mode = TapPhaseControl::fixed, double contingency_factor = 1.0,
            double protection_rating_factor = 1.4, bool monitor_loading = true, double r0 = 1e-20,
            double x0 = 1e-20, double g0 = 1e-20, double b0 = 1e-20, double r2 = 1e-20, double x2 = 1e-20,
            double g2 = 1e-20, double b2 = 1e-20, WindingsConnection conn = WindingsConnection::GG,
            double capex = 0.0, double opex = 0.0, BuildStatus build_status = BuildStatus::Commissioned);
    Winding(const Winding&) = default;
    Winding& operator=(const Winding&) = default;
    ~Winding() override = default;
};

}  // namespace mivo
