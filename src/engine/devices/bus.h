#pragma once
// Electrical nodes of the grid and the physical bars of substations.

#include <complex>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "utils/profile.h"

namespace mivo {

class Bus : public PhysicalDevice {
public:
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

    void set_active_val(bool value) { active.fill(value); }
    void set_is_slack_val(bool value) { is_slack.fill(value); }
    void set_vm0_val(double value) { Vm0.fill(value); }
    void set_va0_val(double value) { Va0.fill(value); }

    // 1 + 0j, or the stored guess Vm0[t]·e^(j·Va0[t]) when asked for.
    std::complex<double> get_voltage_guess(bool use_stored_guess = false, int64_t t_idx = 0) const;
};

class BusBar : public PhysicalDevice {
public:
    BusBar(std::string name, const std::string& idtag, std::string code);
    BusBar(const BusBar&) = default;
    BusBar& operator=(const BusBar&) = default;
    ~BusBar() override = default;

    std::shared_ptr<VoltageLevel> voltage_level;
    std::shared_ptr<EditableDevice> cn;  // kept for stored models; nothing reads it
};

}  // namespace mivo
