#pragma once
// Dispatchable machine at one bus: set points and limits per time step,
// reactive limits as constant series or a capability curve, voltage control,
// production costs, unit-commitment data and machine parameters.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/generator_q_curve.h"
#include "engine/devices/injection_parent.h"

namespace mivo {

class Generator : public InjectionParent {
public:
    Generator(uint64_t nt, std::shared_ptr<Bus> bus = nullptr, std::string name = "gen", const std::string& idtag = "",
              std::string code = "", double P = 0.0, double Q = 0.0, double vset = 1.0, bool is_controlled = true,
              double Qmin = -9999.0, double Qmax = 9999.0, double Snom = 9999.0, bool active = true,
              double Pmin = 0.0, double Pmax = 9999.0, double Cost = 1.0, double Cost2 = 0.0, double Cost0 = 0.0,
              double Sbase = 100.0, bool enabled_dispatch = true, double mttf = 0.0, double mttr = 0.0,
              std::vector<GeneratorQCurve::Point> q_points = {}, bool use_reactive_power_curve = false,
              double r1 = 1e-20, double x1 = 1e-20, double r0 = 1e-20, double x0 = 1e-20, double r2 = 1e-20,
              double x2 = 1e-20, double capex = 0.0, double opex = 0.0, bool srap_enabled = true,
              BuildStatus build_status = BuildStatus::Commissioned, bool must_run = false, double startup_cost = 0.0,
              double shutdown_cost = 0.0, double min_time_up = 0.0, double min_time_down = 0.0,
              double ramp_up = 1e20, double ramp_down = 1e20,
              GeneratorControlMode control_mode = GeneratorControlMode::V, double k_droop = 1.0,
              double dead_band = 0.0, double power_factor = 0.8, double rs = 0.0, double xs = 0.0, double xm = 0.0,
              double rr = 0.0, double xr = 0.0, double freq = 60.0, std::shared_ptr<MarketUnit> market_unit = nullptr,
              double market_unit_share = 1.0, std::string tpe = "", bool is_static_generator = false);
    Generator(const Generator&) = default;
    Generator& operator=(const Generator&) = default;
    ~Generator() override = default;

    Profile<std::shared_ptr<Bus>> control_bus;  // regulated bus per step; may be empty
    Profile<double> P;                          // MW, dense
    Profile<double> Pmin;                       // MW
    Profile<double> Pmax;                       // MW
    Profile<double> Q;                          // MVAr, dense
    Profile<double> power_factor;
    Profile<double> qmin_set;  // MVAr
    Profile<double> qmax_set;  // MVAr
    Profile<bool> srap_enabled;
    Profile<double> Vset;  // p.u.
    Profile<double> Cost2;
    Profile<double> Cost0;
    Profile<bool> enabled_dispatch;
    Profile<bool> must_run;
    double R1;
    double X1;
    double R0;
    double X0;
    double R2;
    double X2;
    double rs;
    double xs;
    double xm;
    double rr;
    double xr;
    double freq;  // Hz
    std::string tpe;
    bool is_static_generator;
    std::shared_ptr<MarketUnit> market_unit;
    Profile<double> market_unit_share;
    GeneratorControlMode control_mode;
    double k_droop;
    double dead_band;
    bool internal_flag = true;  // always true; copied into the compiled data
    double Snom;                // MVA
    bool use_reactive_power_curve;
    GeneratorQCurve q_curve;
    bool custom_q_points;  // the curve was given to the constructor
    double startup_cost;
    double shutdown_cost;
    double min_time_up;
    double min_time_down;
    double ramp_up;
    double ramp_down;
    Associations emissions;
    Associations fuels;
    double Sbase;  // MVA

    // Legacy view of control_mode: V is controlled; writing false gives Q.
    bool get_is_controlled() const { return control_mode == GeneratorControlMode::V; }
    void set_is_controlled(bool value) { control_mode = value ? GeneratorControlMode::V : GeneratorControlMode::Q; }

    // Fills power_factor with pf and rebuilds Q from P: Q = ±P·sqrt(1/pf² - 1)
    // for |pf| <= 1 and ±P otherwise, the sign of pf. Q is worked out in full
    // before either series is written.
    void apply_power_factor(double pf);

    // Profiles handed out for editing in place.
    Profile<std::shared_ptr<Bus>>& get_control_bus() { return control_bus; }
    Profile<double>& get_P() { return P; }
    Profile<double>& get_Q() { return Q; }
    Profile<double>& get_power_factor() { return power_factor; }
    Profile<double>& get_Vset() { return Vset; }
    Profile<double>& get_Cost2() { return Cost2; }
    Profile<double>& get_Cost0() { return Cost0; }
    Profile<bool>& get_srap_enabled() { return srap_enabled; }
    Profile<bool>& get_must_run() { return must_run; }
    Profile<double>& get_market_unit_share() { return market_unit_share; }
    // Profiles handed out as copies.
    Profile<double> get_Pmin() const { return Pmin; }
    Profile<double> get_Pmax() const { return Pmax; }
    Profile<double> get_qmin_set() const { return qmin_set; }
    Profile<double> get_qmax_set() const { return qmax_set; }
    Profile<bool> get_enabled_dispatch() const { return enabled_dispatch; }

    void set_control_bus(const Profile<std::shared_ptr<Bus>>& value) { control_bus = value; }
    void set_P(const Profile<double>& value) { P = value; }
    void set_Pmin(const Profile<double>& value) { Pmin = value; }
    void set_Pmax(const Profile<double>& value) { Pmax = value; }
    void set_Q(const Profile<double>& value) { Q = value; }
    void set_power_factor(const Profile<double>& value) { power_factor = value; }
    void set_qmin_set(const Profile<double>& value) { qmin_set = value; }
    void set_qmax_set(const Profile<double>& value) { qmax_set = value; }
    void set_srap_enabled(const Profile<bool>& value) { srap_enabled = value; }
    void set_Vset(const Profile<double>& value) { Vset = value; }
    void set_Cost2(const Profile<double>& value) { Cost2 = value; }
    void set_Cost0(const Profile<double>& value) { Cost0 = value; }
    void set_enabled_dispatch(const Profile<bool>& value) { enabled_dispatch = value; }
    void set_must_run(const Profile<bool>& value) { must_run = value; }
    void set_market_unit_share(const Profile<double>& value) { market_unit_share = value; }

    // Fills: the profile becomes the constant of the value over its length.
    void set_P_val(double value) { P.fill(value); }
    void set_Pmin_val(double value) { Pmin.fill(value); }
    void set_Pmax_val(double value) { Pmax.fill(value); }
    void set_Q_val(double value) { Q.fill(value); }
    void set_power_factor_val(double value) { power_factor.fill(value); }  // Q is left as it is
    void set_vset_val(double value) { Vset.fill(value); }
    void set_cost2_val(double value) { Cost2.fill(value); }
    void set_cost0_val(double value) { Cost0.fill(value); }
    void set_qmin_set_val(double value) { qmin_set.fill(value); }
    void set_qmax_set_val(double value) { qmax_set.fill(value); }
    void set_market_unit_share_val(double value) { market_unit_share.fill(value); }
    void set_srap_enabled_val(bool value) { srap_enabled.fill(value); }
    void set_control_bus_val(const std::shared_ptr<Bus>& value) { control_bus.fill(value); }

    // Step reads (a dense profile throws std::out_of_range past its end).
    double get_P_at(size_t t) const { return P.get(t); }
    double get_Pmin_at(size_t t) const { return Pmin.get(t); }
    double get_Pmax_at(size_t t) const { return Pmax.get(t); }

    double get_R1() const { return R1; }
    void set_R1(double value) { R1 = value; }
    double get_X1() const { return X1; }
    void set_X1(double value) { X1 = value; }
    double get_R0() const { return R0; }
    void set_R0(double value) { R0 = value; }
    double get_X0() const { return X0; }
    void set_X0(double value) { X0 = value; }
    double get_R2() const { return R2; }
    void set_R2(double value) { R2 = value; }
    double get_X2() const { return X2; }
    void set_X2(double value) { X2 = value; }
    double get_rs() const { return rs; }
    void set_rs(double value) { rs = value; }
    double get_xs() const { return xs; }
    void set_xs(double value) { xs = value; }
    double get_xm() const { return xm; }
    void set_xm(double value) { xm = value; }
    double get_rr() const { return rr; }
    void set_rr(double value) { rr = value; }
    double get_xr() const { return xr; }
    void set_xr(double value) { xr = value; }
    double get_freq() const { return freq; }
    void set_freq(double value) { freq = value; }
    const std::string& get_tpe() const { return tpe; }
    void set_tpe(const std::string& value) { tpe = value; }
    bool get_is_static_generator() const { return is_static_generator; }
    void set_is_static_generator(bool value) { is_static_generator = value; }
    const std::shared_ptr<MarketUnit>& get_market_unit() const { return market_unit; }
    void set_market_unit(const std::shared_ptr<MarketUnit>& value) { market_unit = value; }
    GeneratorControlMode get_control_mode() const { return control_mode; }
    void set_control_mode(GeneratorControlMode value) { control_mode = value; }
    double get_k_droop() const { return k_droop; }
    void set_k_droop(double value) { k_droop = value; }
    double get_dead_band() const { return dead_band; }
    void set_dead_band(double value) { dead_band = value; }
    double get_Snom() const { return Snom; }
    void set_Snom(double value) { Snom = value; }
    bool get_use_reactive_power_curve() const { return use_reactive_power_curve; }
    void set_use_reactive_power_curve(bool value) { use_reactive_power_curve = value; }
    GeneratorQCurve& get_q_curve() { return q_curve; }
    void set_q_curve(const GeneratorQCurve& value) { q_curve = value; }
    bool get_custom_q_points() const { return custom_q_points; }
    void set_custom_q_points(bool value) { custom_q_points = value; }
    double get_startup_cost() const { return startup_cost; }
    void set_startup_cost(double value) { startup_cost = value; }
    double get_shutdown_cost() const { return shutdown_cost; }
    void set_shutdown_cost(double value) { shutdown_cost = value; }
    double get_min_time_up() const { return min_time_up; }
    void set_min_time_up(double value) { min_time_up = value; }
    double get_min_time_down() const { return min_time_down; }
    void set_min_time_down(double value) { min_time_down = value; }
    double get_ramp_up() const { return ramp_up; }
    void set_ramp_up(double value) { ramp_up = value; }
    double get_ramp_down() const { return ramp_down; }
    void set_ramp_down(double value) { ramp_down = value; }
    Associations& get_emissions() { return emissions; }
    void set_emissions(const Associations& value) { emissions = value; }
    Associations& get_fuels() { return fuels; }
    void set_fuels(const Associations& value) { fuels = value; }
    double get_Sbase() const { return Sbase; }
    void set_Sbase(double value) { Sbase = value; }
};

}  // namespace mivo
