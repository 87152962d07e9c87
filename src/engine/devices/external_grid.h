#pragma once
// Equivalent of a neighbouring network: a P/Q injection that can instead hold
// a voltage magnitude and angle, according to its mode.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/injection_parent.h"

namespace mivo {

class ExternalGrid : public LoadParent {
public:
    // The cost is not an argument: external grids are built with 1200.
    ExternalGrid(uint64_t nt, std::shared_ptr<Bus> bus = nullptr, std::string name = "External grid",
                 const std::string& idtag = "", std::string code = "", bool active = true,
                 std::string substituted_device_id = "", double Vm = 1.0, double Va = 0.0, double P = 0.0,
                 double Q = 0.0, double mttf = 0.0, double mttr = 0.0, ExternalGridMode mode = ExternalGridMode::PQ,
                 double capex = 0.0, double opex = 0.0, BuildStatus build_status = BuildStatus::Commissioned);
    ExternalGrid(const ExternalGrid&) = default;
    ExternalGrid& operator=(const ExternalGrid&) = default;
    ~ExternalGrid() override = default;

    ExternalGridMode mode;
    std::string substituted_device_id;  // device this equivalent stands for, if any
    Profile<double> Vm;                 // p.u.
    Profile<double> Va;                 // degrees

    ExternalGridMode get_mode() const { return mode; }
    void set_mode(ExternalGridMode value) { mode = value; }
    const std::string& get_substituted_device_id() const { return substituted_device_id; }
    void set_substituted_device_id(const std::string& value) { substituted_device_id = value; }
    Profile<double>& get_Vm() { return Vm; }
    void set_Vm(const Profile<double>& value) { Vm = value; }
    Profile<double>& get_Va() { return Va; }
    void set_Va(const Profile<double>& value) { Va = value; }

    void set_vm_val(double value) { Vm.fill(value); }
    void set_va_val(double value) { Va.fill(value); }
};

}  // namespace mivo
