#pragma once
// Switched shunt: a table of cumulative admittance steps, the step position
// per time step, a control mode and a regulated bus with its voltage band.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/shunt_parent.h"

namespace mivo {

class ControllableShunt : public ShuntParent {
public:
    // One step of zero admittance, step 1, continuous control; the form the
    // model readers start from before they fill the device.
    ControllableShunt(uint64_t nt, std::shared_ptr<Bus> bus, std::string name, const std::string& idtag,
                      std::string code, std::shared_ptr<Bus> control_bus);

    // Steps k = 0 .. number_of_steps - 1 reach (k + 1)·g_per_step and
    // (k + 1)·b_per_step. A negative number of steps throws std::length_error.
    ControllableShunt(uint64_t nt, std::shared_ptr<Bus> bus = nullptr, std::string name = "Controllable Shunt",
                      const std::string& idtag = "", std::string code = "", int number_of_steps = 1,
                      int64_t step = 1, double g_per_step = 0.0, double b_per_step = 0.0, double Cost = 1200.0,
                      bool active = true, double G = 1e-20, double B = 1e-20, double G0 = 1e-20, double B0 = 1e-20,
                      double vset = 1.0, double vmin = 0.9, double vmax = 1.1, double mttf = 0.0,
                      double mttr = 0.0, double capex = 0.0, double opex = 0.0,
                      std::shared_ptr<Bus> control_bus = nullptr,
                      ShuntControlMode control_mode = ShuntControlMode::Continuous,
                      BuildStatus build_status = BuildStatus::Commissioned, double g1 = 0.0, double g2 = 0.0,
                      double g3 = 0.0, double b1 = 0.0, double b2 = 0.0, double b3 = 0.0, double gmin = 0.0,
                      double gmax = 0.0, double bmin = 0.0, double bmax = 0.0);
    ControllableShunt(const ControllableShunt&) = default;
    ControllableShunt& operator=(const ControllableShunt&) = default;
    ~ControllableShunt() override = default;

    std::vector<double> g_steps;                // cumulative conductance; entry k is step k + 1
    std::vector<double> b_steps;                // cumulative susceptance
    Profile<int64_t> step;                      // step position per time step, from 1
    Profile<std::shared_ptr<Bus>> control_bus;  // regulated bus per step; may be empty
    ShuntControlMode control_mode;
    Profile<double> Vset;  // p.u.
    // Per-phase series, independent of the base's Ga ... Bc.
    Profile<double> G1;
    Profile<double> G2;
    Profile<double> G3;
    Profile<double> B1;
    Profile<double> B2;
    Profile<double> B3;
    double gmin;
    double gmax;
    double bmin;  // 0: taken from the step table
    double bmax;  // 0: taken from the step table
    double Vmin;  // p.u., discrete mode band
    double Vmax;  // p.u.

    // bmin when set (not 0), else the smallest step value, else -9999.
    double get_bmin() const;
    // bmax when set (not 0), else the largest step value, else 9999.
    double get_bmax() const;
    void set_bmin(double value) { bmin = value; }
    void set_bmax(double value) { bmax = value; }

    void set_step_val(int64_t value) { step.fill(value); }
    void set_control_bus_val(const std::shared_ptr<Bus>& value) { control_bus.fill(value); }
    void set_vset_val(double value) { Vset.fill(value); }

    const std::vector<double>& get_g_steps() const { return g_steps; }
    void set_g_steps(const std::vector<double>& value) { g_steps = value; }
    const std::vector<double>& get_b_steps() const { return b_steps; }
    void set_b_steps(const std::vector<double>& value) { b_steps = value; }
    Profile<int64_t>& get_step() { return step; }
    void set_step(const Profile<int64_t>& value) { step = value; }
    Profile<std::shared_ptr<Bus>>& get_control_bus() { return control_bus; }
    void set_control_bus(const Profile<std::shared_ptr<Bus>>& value) { control_bus = value; }
    ShuntControlMode get_control_mode() const { return control_mode; }
    void set_control_mode(ShuntControlMode value) { control_mode = value; }
    Profile<double>& get_Vset() { return Vset; }
    void set_Vset(const Profile<double>& value) { Vset = value; }
    Profile<double>& get_G1() { return G1; }
    void set_G1(const Profile<double>& value) { G1 = value; }
    Profile<double>& get_G2() { return G2; }
    void set_G2(const Profile<double>& value) { G2 = value; }
    Profile<double>& get_G3() { return G3; }
    void set_G3(const Profile<double>& value) { G3 = value; }
    Profile<double>& get_B1() { return B1; }
    void set_B1(const Profile<double>& value) { B1 = value; }
    Profile<double>& get_B2() { return B2; }
    void set_B2(const Profile<double>& value) { B2 = value; }
    Profile<double>& get_B3() { return B3; }
    void set_B3(const Profile<double>& value) { B3 = value; }
    double get_gmin() const { return gmin; }
    void set_gmin(double value) { gmin = value; }
    double get_gmax() const { return gmax; }
    void set_gmax(double value) { gmax = value; }
    double get_Vmin() const { return Vmin; }
    void set_Vmin(double value) { Vmin = value; }
    double get_Vmax() const { return Vmax; }
    void set_Vmax(double value) { Vmax = value; }
};

}  // namespace mivo
