#pragma once
// Electrical nodes of the grid and the physical bars of substations.

#include <complex>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"
#include "utils/profile.h"

namespace mivo {

class Bus : public PhysicalDevice {
public:
    // A negative nt is refused (std::invalid_argument); nothing else is checked.
    Bus(int64_t nt = 1, std::string name = "Bus", const std::string& idtag = "", std::string code = "",
        double Vnom = 10.0, double vmin = 0.9, double vmax = 1.1, double angle_min = -6.28,
        double angle_max = 6.28, double r_fault = 0.0, double x_fault = 0.0, double xpos = 0.0,
        double ypos = 0.0, double height = 0.0, double width = 0.0, bool active_default = true,
        bool is_slack = false, bool is_dc = false, bool is_internal = false, std::shared_ptr<Area> area = nullptr,
        std::shared_ptr<Zone> zone = nullptr, std::shared_ptr<Substation> substation = nullptr,
        std::shared_ptr<VoltageLevel> voltage_level = nullptr, std::shared_ptr<Country> country = nullptr,
        double longitude = 0.0, double latitude = 0.0, double Vm0 = 1.0, double Va0 = 0.0);
    Bus(const Bus&) = default;
    Bus& operator=(const Bus&) = default;
    ~Bus() override = default;

    int64_t nt;
    Profile<bool> active;
    double Vnom;    // kV
    double vmin;    // p.u.
    double Vm_cost = 1.0;
    double vmax;    // p.u.
    Profile<double> Vm0;  // p.u.
    Profile<double> Va0;  // rad
    double angle_min;     // rad
    double angle_max;     // rad
    double angle_cost = 0.0;
    double Qmin_sum = 0.0;
    double Qmax_sum = 0.0;
    double r_fault;
    double x_fault;
    std::shared_ptr<Country> country;
    std::shared_ptr<Area> area;
    std::shared_ptr<Zone> zone;
    std::shared_ptr<Substation> substation;
    std::shared_ptr<VoltageLevel> voltage_level;
    BusMode type = BusMode::PQ;
    Profile<bool> is_slack;
    bool is_dc;
    bool is_internal;
    double x;
    double y;
    double h;
    double w;
    double longitude;
    double latitude;

    MIVO_VALUE_ACCESSORS(int64_t, nt)
    MIVO_VALUE_ACCESSORS(double, Vnom)
    MIVO_VALUE_ACCESSORS(double, vmin)
    MIVO_VALUE_ACCESSORS(double, vmax)
    MIVO_VALUE_ACCESSORS(double, Vm_cost)
    MIVO_VALUE_ACCESSORS(double, angle_min)
    MIVO_VALUE_ACCESSORS(double, angle_max)
    MIVO_VALUE_ACCESSORS(double, angle_cost)
    MIVO_VALUE_ACCESSORS(double, Qmin_sum)
    MIVO_VALUE_ACCESSORS(double, Qmax_sum)
    MIVO_VALUE_ACCESSORS(double, r_fault)
    MIVO_VALUE_ACCESSORS(double, x_fault)
    MIVO_VALUE_ACCESSORS(double, longitude)
    MIVO_VALUE_ACCESSORS(double, latitude)
    MIVO_VALUE_ACCESSORS(double, x)
    MIVO_VALUE_ACCESSORS(double, y)
    MIVO_VALUE_ACCESSORS(double, h)
    MIVO_VALUE_ACCESSORS(double, w)
    MIVO_VALUE_ACCESSORS(bool, is_dc)
    MIVO_VALUE_ACCESSORS(bool, is_internal)
    MIVO_MUTABLE_ACCESSORS(BusMode, type)

    // Profiles: the getters hand out the bus's own object, the setters
    // replace it by a copy of the given one (its length included).
    MIVO_MUTABLE_ACCESSORS(Profile<bool>, active)
    MIVO_MUTABLE_ACCESSORS(Profile<double>, Vm0)
    MIVO_MUTABLE_ACCESSORS(Profile<double>, Va0)
    MIVO_MUTABLE_ACCESSORS(Profile<bool>, is_slack)

    // Links: an empty pointer clears the link.
    MIVO_REF_ACCESSORS(std::shared_ptr<Country>, country)
    MIVO_REF_ACCESSORS(std::shared_ptr<Area>, area)
    MIVO_REF_ACCESSORS(std::shared_ptr<Zone>, zone)
    MIVO_REF_ACCESSORS(std::shared_ptr<Substation>, substation)
    MIVO_REF_ACCESSORS(std::shared_ptr<VoltageLevel>, voltage_level)

    void set_active_val(bool value) { active.fill(value); }
    void set_is_slack_val(bool value) { is_slack.fill(value); }
    void set_vm0_val(double value) { Vm0.fill(value); }
    void set_va0_val(double value) { Va0.fill(value); }

    // 1 + 0j, or the stored guess Vm0[t]·e^(j·Va0[t]) when asked for (the
    // profiles' get rules apply to t_idx).
    std::complex<double> get_voltage_guess(bool use_stored_guess = false, int64_t t_idx = 0) const;
};

class BusBar : public PhysicalDevice {
public:
    BusBar(std::string name, const std::string& idtag, std::string code);
    BusBar(const BusBar&) = default;
    BusBar& operator=(const BusBar&) = default;
    ~BusBar() override = default;

    std::shared_ptr<VoltageLevel> voltage_level;
    std::shared_ptr<Bus> bus;  // carried with the bar (and shared by its copies); nothing reads it

    MIVO_REF_ACCESSORS(std::shared_ptr<VoltageLevel>, voltage_level)
    MIVO_REF_ACCESSORS(std::shared_ptr<Bus>, bus)
};

}  // namespace mivo
