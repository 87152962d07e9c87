#pragma once
// Common base of every device connected to a single bus (generators,
// batteries, loads, static generators, external grids, current injections
// and shunts).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/association.h"
#include "engine/devices/editable_device.h"
#include "utils/profile.h"

namespace mivo {

class InjectionParent : public PhysicalDevice {
public:
    // The PhysicalDevice part is always Commissioned; the given status is
    // kept in the injection's own build_status.
    InjectionParent(uint64_t nt, std::string name, const std::string& idtag, std::string code,
                    std::shared_ptr<Bus> bus, bool active, double cost, double mttf, double mttr, double capex,
                    double opex, BuildStatus build_status, DeviceType device_type);
    InjectionParent(const InjectionParent&) = default;
    InjectionParent& operator=(const InjectionParent&) = default;
    ~InjectionParent() override = default;

    uint64_t nt;               // time steps the device was built for
    std::shared_ptr<Bus> bus;  // may be empty
    Profile<bool> active;
    double mttf;  // h
    double mttr;  // h
    Profile<double> cost;
    double capex;
    double opex;
    bool use_kw = false;               // set by the model-file reader only
    Profile<double> shift_key;         // set by the model-file reader only
    BuildStatus build_status;          // the injection's own status
    std::shared_ptr<Facility> facility;
    Associations technologies;

    uint64_t get_nt() const { return nt; }

    const std::shared_ptr<Bus>& get_bus() const { return bus; }
    void set_bus(const std::shared_ptr<Bus>& value) { bus = value; }
    const std::shared_ptr<Facility>& get_facility() const { return facility; }
    void set_facility(const std::shared_ptr<Facility>& value) { facility = value; }

    Profile<bool>& get_active() { return active; }
    void set_active(const Profile<bool>& value) { active = value; }
    Profile<double>& get_cost() { return cost; }
    void set_cost(const Profile<double>& value) { cost = value; }
    Profile<double>& get_shift_key() { return shift_key; }
    void set_shift_key(const Profile<double>& value) { shift_key = value; }

    double get_mttf() const { return mttf; }
    void set_mttf(double value) { mttf = value; }
    double get_mttr() const { return mttr; }
    void set_mttr(double value) { mttr = value; }
    double get_capex() const { return capex; }
    void set_capex(double value) { capex = value; }
    double get_opex() const { return opex; }
    void set_opex(double value) { opex = value; }
    bool get_use_kw() const { return use_kw; }
    void set_use_kw(bool value) { use_kw = value; }

    const BuildStatus& get_build_status() const { return build_status; }
    void set_build_status(const BuildStatus& value) { build_status = value; }

    Associations& get_technologies() { return technologies; }
    void set_technologies(const Associations& value) { technologies = value; }

    void set_active_val(const bool& value) { active.fill(value); }
    void set_cost_val(const double& value) { cost.fill(value); }
    void set_shift_key_val(const double& value) { shift_key.fill(value); }
};

// Load-like devices: an injection with active and reactive power series.
class LoadParent : public InjectionParent {
public:
    LoadParent(uint64_t nt, std::string name, const std::string& idtag, std::string code, std::shared_ptr<Bus> bus,
               bool active, double P, double Q, double cost, double mttf, double mttr, double capex, double opex,
               BuildStatus build_status, DeviceType device_type);
    LoadParent(const LoadParent&) = default;
    LoadParent& operator=(const LoadParent&) = default;
    ~LoadParent() override = default;

    Profile<double> P;  // MW, dense
    Profile<double> Q;  // MVAr, dense

    Profile<double>& get_P() { return P; }
    void set_P(const Profile<double>& value) { P = value; }
    Profile<double>& get_Q() { return Q; }
    void set_Q(const Profile<double>& value) { Q = value; }

    void set_P_val(const double& value) { P.fill(value); }
    void set_Q_val(const double& value) { Q.fill(value); }
};

}  // namespace mivo
