#pragma once
// Consumption at one bus by the ZIP model (constant impedance G/B, constant
// current Ir/Ii and constant power P/Q, each a time series), with per-phase
// series of the same quantities for the three-phase studies.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/injection_parent.h"

namespace mivo {

class Load : public LoadParent {
public:
    Load(uint64_t nt, std::shared_ptr<Bus> bus = nullptr, std::string name = "Load", const std::string& idtag = "",
         std::string code = "", double G = 0.0, double B = 0.0, double Ir = 0.0, double Ii = 0.0, double P = 0.0,
         double Q = 0.0, double Cost = 1200.0, bool active = true, double mttf = 0.0, double mttr = 0.0,
         double capex = 0.0, double opex = 0.0, BuildStatus build_status = BuildStatus::Commissioned,
         double p1 = 0.0, double p2 = 0.0, double p3 = 0.0, double q1 = 0.0, double q2 = 0.0, double q3 = 0.0,
         double ir1 = 0.0, double ir2 = 0.0, double ir3 = 0.0, double ii1 = 0.0, double ii2 = 0.0,
         double ii3 = 0.0, double g1 = 0.0, double g2 = 0.0, double g3 = 0.0, double b1 = 0.0, double b2 = 0.0,
         double b3 = 0.0, int32_t n_customers = 0, double contracted_power = 0.0);
    Load(const Load&) = default;
    Load& operator=(const Load&) = default;
    ~Load() override = default;

    Profile<double> G;   // MW at v = 1 p.u.
    Profile<double> B;   // MVAr at v = 1 p.u.
    Profile<double> Ir;  // constant-current real part
    Profile<double> Ii;  // constant-current imaginary part
    ShuntConnectionType conn = ShuntConnectionType::GroundedStar;
    // Per-phase series (phases 1 to 3), independent of the balanced ones.
    Profile<double> P1;
    Profile<double> P2;
    Profile<double> P3;
    Profile<double> Q1;
    Profile<double> Q2;
    Profile<double> Q3;
    Profile<double> Ir1;
    Profile<double> Ir2;
    Profile<double> Ir3;
    Profile<double> Ii1;
    Profile<double> Ii2;
    Profile<double> Ii3;
    Profile<double> G1;
    Profile<double> G2;
    Profile<double> G3;
    Profile<double> B1;
    Profile<double> B2;
    Profile<double> B3;
    int32_t n_customers;
    double contracted_power;

    Profile<double>& get_G() { return G; }
    void set_G(const Profile<double>& value) { G = value; }
    Profile<double>& get_B() { return B; }
    void set_B(const Profile<double>& value) { B = value; }
    Profile<double>& get_Ir() { return Ir; }
    void set_Ir(const Profile<double>& value) { Ir = value; }
    Profile<double>& get_Ii() { return Ii; }
    void set_Ii(const Profile<double>& value) { Ii = value; }
    ShuntConnectionType get_conn() const { return conn; }
    void set_conn(ShuntConnectionType value) { conn = value; }
    Profile<double>& get_P1() { return P1; }
    void set_P1(const Profile<double>& value) { P1 = value; }
    Profile<double>& get_P2() { return P2; }
    void set_P2(const Profile<double>& value) { P2 = value; }
    Profile<double>& get_P3() { return P3; }
    void set_P3(const Profile<double>& value) { P3 = value; }
    Profile<double>& get_Q1() { return Q1; }
    void set_Q1(const Profile<double>& value) { Q1 = value; }
    Profile<double>& get_Q2() { return Q2; }
    void set_Q2(const Profile<double>& value) { Q2 = value; }
    Profile<double>& get_Q3() { return Q3; }
    void set_Q3(const Profile<double>& value) { Q3 = value; }
    Profile<double>& get_Ir1() { return Ir1; }
    void set_Ir1(const Profile<double>& value) { Ir1 = value; }
    Profile<double>& get_Ir2() { return Ir2; }
    void set_Ir2(const Profile<double>& value) { Ir2 = value; }
    Profile<double>& get_Ir3() { return Ir3; }
    void set_Ir3(const Profile<double>& value) { Ir3 = value; }
    Profile<double>& get_Ii1() { return Ii1; }
    void set_Ii1(const Profile<double>& value) { Ii1 = value; }
    Profile<double>& get_Ii2() { return Ii2; }
    void set_Ii2(const Profile<double>& value) { Ii2 = value; }
    Profile<double>& get_Ii3() { return Ii3; }
    void set_Ii3(const Profile<double>& value) { Ii3 = value; }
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
    int32_t get_n_customers() const { return n_customers; }
    void set_n_customers(int32_t value) { n_customers = value; }
    double get_contracted_power() const { return contracted_power; }
    void set_contracted_power(double value) { contracted_power = value; }

    // Fills: the profile becomes the constant of the value over its length.
    void set_G_val(double value) { G.fill(value); }
    void set_B_val(double value) { B.fill(value); }
    void set_Ir_val(double value) { Ir.fill(value); }
    void set_Ii_val(double value) { Ii.fill(value); }
    void set_P1_val(double value) { P1.fill(value); }
    void set_P2_val(double value) { P2.fill(value); }
    void set_P3_val(double value) { P3.fill(value); }
    void set_Q1_val(double value) { Q1.fill(value); }
    void set_Q2_val(double value) { Q2.fill(value); }
    void set_Q3_val(double value) { Q3.fill(value); }
    void set_Ir1_val(double value) { Ir1.fill(value); }
    void set_Ir2_val(double value) { Ir2.fill(value); }
    void set_Ir3_val(double value) { Ir3.fill(value); }
    void set_Ii1_val(double value) { Ii1.fill(value); }
    void set_Ii2_val(double value) { Ii2.fill(value); }
    void set_Ii3_val(double value) { Ii3.fill(value); }
    void set_G1_val(double value) { G1.fill(value); }
    void set_G2_val(double value) { G2.fill(value); }
    void set_G3_val(double value) { G3.fill(value); }
    void set_B1_val(double value) { B1.fill(value); }
    void set_B2_val(double value) { B2.fill(value); }
    void set_B3_val(double value) { B3.fill(value); }
};

}  // namespace mivo
