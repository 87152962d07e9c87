#pragma once
// Voltage-source converter between the DC and the AC part of a grid:
// bus_from is the DC bus, bus_to the AC bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"

namespace mivo {

class Vsc : public BranchParent {
public:
    // When both terminals are given, a DC from-bus with an AC to-bus is kept,
    // the opposite is swapped (with a line on standard output), and two buses
    // of the same kind throw std::invalid_argument.
    Vsc(uint64_t nt = 1, std::shared_ptr<Bus> bus_from = nullptr, std::shared_ptr<Bus> bus_to = nullptr,
        std::string name = "VSC", const std::string& idtag = "", std::string code = "", bool active = true,
        double rate = 9999.0, double kdp = -0.05, double alpha1 = 0.0001, double alpha2 = 0.015,
        double alpha3 = 0.2, double mttf = 0.0, double mttr = 0.0, double overload_cost = 100.0,
        double contingency_factor = 1.0, double protection_rating_factor = 1.4, bool contingency_enabled = true,
        double capex = 0.0, double opex = 0.0, BuildStatus build_status = BuildStatus::Commissioned,
        ConverterControlType control1 = ConverterControlType::Q_droop,
        ConverterControlType control2 = ConverterControlType::Vm_dc, double control1_val = 1.0,
        double control2_val = 0.0, std::shared_ptr<PhysicalDevice> control1_dev = nullptr,
        std::shared_ptr<PhysicalDevice> control2_dev = nullptr, std::shared_ptr<Bus> bus_dc_n = nullptr,
        double control1_val_min = -9999, double control1_val_max = 9999.0, double control1_val_droop = 0.1,
        double control1_droop_val = 1.0, double control1_droop_val_min = 0.9, double control1_droop_val_max = 1.1,
        double control2_val_min = -9999, double control2_val_max = 9999.0, double control2_val_droop = 0.1,
        double control2_droop_val = 1.0, double control2_droop_val_min = 0.9, double control2_droop_val_max = 1.1,
        double min_ac_voltage = 0.1, double ysvs = 0.0, double x = 0.0, double y = 0.0, bool fault_control = false,
        double cost = 100.0, double design_rate = 0.0);
    Vsc(const Vsc&) = default;
    Vsc& operator=(const Vsc&) = default;
    ~Vsc() override = default;

    double kdp;
    double alpha1, alpha2, alpha3;
    std::shared_ptr<Bus> bus_dc_n;  // negative-pole DC bus
    double control1_val_min, control1_val_max;
    Profile<double> control1_val_droop;
    Profile<double> control1_droop_val;
    double control1_droop_val_min, control1_droop_val_max;
    double control2_val_min, control2_val_max;
    Profile<double> control2_val_droop;
    Profile<double> control2_droop_val;
    double control2_droop_val_min, control2_droop_val_max;
    double min_ac_voltage;
    double ysvs;
    double x, y;
    bool fault_control;
    Profile<ConverterControlType> control1;
    Profile<ConverterControlType> control2;
    Profile<std::shared_ptr<PhysicalDevice>> control1_dev;
    Profile<std::shared_ptr<PhysicalDevice>> control2_dev;
    Profile<double> control1_val;
    Profile<double> control2_val;
};

}  // namespace mivo
