#pragma once
// Storage unit: a generator that can also absorb power, with an energy
// rating, a state-of-charge window and charge/discharge efficiencies.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/generator.h"

namespace mivo {

class Battery : public Generator {
public:
    Battery(uint64_t nt, std::shared_ptr<Bus> bus = nullptr, std::string name = "batt", const std::string& idtag = "",
            std::string code = "", double P = 0.0, double power_factor = 0.8, double vset = 1.0,
            bool is_controlled = true, double Qmin = -9999.0, double Qmax = 9999.0, double Snom = 9999.0,
            double Enom = 9999.0, double Pmin = -9999.0, double Pmax = 9999.0, double Cost = 1.0,
            bool active = true, double Sbase = 100.0, bool enabled_dispatch = true, double mttf = 0.0,
            double mttr = 0.0, double charge_efficiency = 0.9, double discharge_efficiency = 0.9,
            double max_soc = 0.99, double min_soc = 0.3, double soc = 0.8, double charge_per_cycle = 0.1,
            double discharge_per_cycle = 0.1, double r1 = 1e-20, double x1 = 1e-20, double r0 = 1e-20,
            double x0 = 1e-20, double r2 = 1e-20, double x2 = 1e-20, double capex = 0.0, double opex = 0.0,
            bool srap_enabled = true, BuildStatus build_status = BuildStatus::Commissioned, double Q = 0.0,
            GeneratorControlMode control_mode = GeneratorControlMode::V);
    Battery(const Battery&) = default;
    Battery& operator=(const Battery&) = default;
    ~Battery() override = default;

    // The battery's own kind; the EditableDevice part keeps GeneratorDevice.
    DeviceType device_type = DeviceType::BatteryDevice;
    double charge_efficiency;     // 0 to 1
    double discharge_efficiency;  // 0 to 1
    double max_soc;               // 0 to 1
    double min_soc;               // 0 to 1
    double min_soc_charge;        // 0 to 1
    double charge_per_cycle;      // p.u. of Enom
    double discharge_per_cycle;   // p.u. of Enom
    double Enom;                  // MWh
    double soc_0;                 // 0 to 1
    double soc;                   // 0 to 1
    double min_energy;            // MWh
    double energy;                // MWh

    // The derived values above are set once by the constructor; only this
    // one follows the fields it comes from.
    double get_avg_efficiency() const { return (charge_efficiency + discharge_efficiency) * 0.5; }

    const DeviceType& get_device_type() const { return device_type; }
    void set_device_type(DeviceType value) { device_type = value; }
    double get_charge_efficiency() const { return charge_efficiency; }
    void set_charge_efficiency(double value) { charge_efficiency = value; }
    double get_discharge_efficiency() const { return discharge_efficiency; }
    void set_discharge_efficiency(double value) { discharge_efficiency = value; }
    double get_max_soc() const { return max_soc; }
    void set_max_soc(double value) { max_soc = value; }
    double get_min_soc() const { return min_soc; }
    void set_min_soc(double value) { min_soc = value; }
    double get_min_soc_charge() const { return min_soc_charge; }
    void set_min_soc_charge(double value) { min_soc_charge = value; }
    double get_charge_per_cycle() const { return charge_per_cycle; }
    void set_charge_per_cycle(double value) { charge_per_cycle = value; }
    double get_discharge_per_cycle() const { return discharge_per_cycle; }
    void set_discharge_per_cycle(double value) { discharge_per_cycle = value; }
    double get_Enom() const { return Enom; }
    void set_Enom(double value) { Enom = value; }
    double get_soc_0() const { return soc_0; }
    void set_soc_0(double value) { soc_0 = value; }
    double get_soc() const { return soc; }
    void set_soc(double value) { soc = value; }
    double get_min_energy() const { return min_energy; }
    void set_min_energy(double value) { min_energy = value; }
    double get_energy() const { return energy; }
    void set_energy(double value) { energy = value; }
};

}  // namespace mivo
