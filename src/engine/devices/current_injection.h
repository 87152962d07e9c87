#pragma once
// Fixed complex current injected at one bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/injection_parent.h"

namespace mivo {

class CurrentInjection : public InjectionParent {
public:
    CurrentInjection(uint64_t nt, std::shared_ptr<Bus> bus = nullptr, std::string name = "CurrentInjection",
                     const std::string& idtag = "", std::string code = "", double Ir = 0.0, double Ii = 0.0,
                     double Cost = 1200.0, bool active = true, double mttf = 0.0, double mttr = 0.0,
                     double capex = 0.0, double opex = 0.0, BuildStatus build_status = BuildStatus::Commissioned);
    CurrentInjection(const CurrentInjection&) = default;
    CurrentInjection& operator=(const CurrentInjection&) = default;
    ~CurrentInjection() override = default;

    Profile<double> Ir;  // p.u., dense
    Profile<double> Ii;  // p.u., dense

    Profile<double>& get_Ir() { return Ir; }
    void set_Ir(const Profile<double>& value) { Ir = value; }
    Profile<double>& get_Ii() { return Ii; }
    void set_Ii(const Profile<double>& value) { Ii = value; }

    void set_ir_val(double value) { Ir.fill(value); }
    void set_ii_val(double value) { Ii.fill(value); }
};

}  // namespace mivo
