/*
 * Defines a load as a table of rows and expands that table into a class that stores the data and
 * gives access to it. Rows that are arguments follow the constructor's order: ARG rows are passed
 * in without getting a member here, while PROF and VAL rows are passed in and kept. FILL rows name
 * the setter that writes one value over a whole profile, and FIELD rows are members with a fixed
 * start value that the constructor does not take. Nothing here evaluates the load at a voltage or
 * splits it over the phases; the class holds the numbers only.
 */
#pragma once
// Consumption at one bus by the ZIP model (constant impedance G/B, constant
// current Ir/Ii and constant power P/Q, each a time series), with per-phase
// series of the same quantities for the three-phase studies.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/field_table.h"
#include "engine/devices/injection_parent.h"

// Constructor arguments and fields (engine/devices/field_table.h). G and B
// are MW and MVAr at v = 1 p.u.; the per-phase series (phases 1 to 3) are
// independent of the balanced ones.
// clang-format off
#define MIVO_LOAD_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus, nullptr, "Pointer to the connected AC bus.") \
    F(ARG, std::string, name, "Load", "Human-readable load name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(ARG, std::string, code, "", "Engineering code or label.") \
    F(DOC, "G/B", "Conductance and susceptance profiles (MW / MVAr).") \
    F(PROF, double, G, G, 0.0, "", VIEW, "Profile for conductance in MW.") \
    F(FILL, G, set_G_val, "Set scalar value for conductance profile.") \
    F(PROF, double, B, B, 0.0, "", VIEW, "Profile for susceptance in MVAr.") \
    F(FILL, B, set_B_val, "Set scalar value for susceptance profile.") \
    F(DOC, "Ir/Ii", "Real and imaginary current profiles (MW / MVAr at v = 1 p.u.).") \
    F(PROF, double, Ir, Ir, 0.0, "", VIEW, "Profile for real current in MW.") \
    F(FILL, Ir, set_Ir_val, "Set scalar value for real current profile.") \
    F(PROF, double, Ii, Ii, 0.0, "", VIEW, "Profile for imaginary current in MVAr.") \
    F(FILL, Ii, set_Ii_val, "Set scalar value for imaginary current profile.") \
    F(DOC, "P/Q", "Constant-power components of the load (MW / MVAr).") \
    F(ARG, double, P, 0.0, "") \
    F(ARG, double, Q, 0.0, "") \
    F(ARG, double, Cost, 1200.0, "Operating cost per unit energy.") \
    F(ARG, bool, active, true, "Whether the load is energised in the base case.") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure.") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.") \
    F(FIELD, ShuntConnectionType, conn, (ShuntConnectionType::GroundedStar), RW, "Three-phase shunt connection type.") \
    F(DOC, "p1..b3", "Per-phase values (phases a, b, c) of P, Q (MW, MVAr), Ir, Ii and G, B (MW, MVAr at 1 p.u.) for the three-phase power flow; a step whose per-phase P and Q are all 0 takes a third of P and Q per phase, and likewise for Ir, Ii and G, B.") \
    F(PROF, double, p1, P1, 0.0, "", VIEW, "Phase-a active power profile (MW) of the three-phase power flow.") \
    F(FILL, P1, set_P1_val, "Set every step of P1 (MW).") \
    F(PROF, double, p2, P2, 0.0, "", VIEW, "Phase-b active power profile (MW) of the three-phase power flow.") \
    F(FILL, P2, set_P2_val, "Set every step of P2 (MW).") \
    F(PROF, double, p3, P3, 0.0, "", VIEW, "Phase-c active power profile (MW) of the three-phase power flow.") \
    F(FILL, P3, set_P3_val, "Set every step of P3 (MW).") \
    F(PROF, double, q1, Q1, 0.0, "", VIEW, "Phase-a reactive power profile (MVAr) of the three-phase power flow.") \
    F(FILL, Q1, set_Q1_val, "Set every step of Q1 (MVAr).") \
    F(PROF, double, q2, Q2, 0.0, "", VIEW, "Phase-b reactive power profile (MVAr) of the three-phase power flow.") \
    F(FILL, Q2, set_Q2_val, "Set every step of Q2 (MVAr).") \
    F(PROF, double, q3, Q3, 0.0, "", VIEW, "Phase-c reactive power profile (MVAr) of the three-phase power flow.") \
    F(FILL, Q3, set_Q3_val, "Set every step of Q3 (MVAr).") \
    F(PROF, double, ir1, Ir1, 0.0, "", VIEW, "Phase-a constant-current active part profile (MW at 1 p.u.) of the three-phase power flow.") \
    F(FILL, Ir1, set_Ir1_val, "Set every step of Ir1 (MW at 1 p.u.).") \
    F(PROF, double, ir2, Ir2, 0.0, "", VIEW, "Phase-b constant-current active part profile (MW at 1 p.u.) of the three-phase power flow.") \
    F(FILL, Ir2, set_Ir2_val, "Set every step of Ir2 (MW at 1 p.u.).") \
    F(PROF, double, ir3, Ir3, 0.0, "", VIEW, "Phase-c constant-current active part profile (MW at 1 p.u.) of the three-phase power flow.") \
    F(FILL, Ir3, set_Ir3_val, "Set every step of Ir3 (MW at 1 p.u.).") \
    F(PROF, double, ii1, Ii1, 0.0, "", VIEW, "Phase-a constant-current reactive part profile (MVAr at 1 p.u.) of the three-phase power flow.") \
    F(FILL, Ii1, set_Ii1_val, "Set every step of Ii1 (MVAr at 1 p.u.).") \
    F(PROF, double, ii2, Ii2, 0.0, "", VIEW, "Phase-b constant-current reactive part profile (MVAr at 1 p.u.) of the three-phase power flow.") \
    F(FILL, Ii2, set_Ii2_val, "Set every step of Ii2 (MVAr at 1 p.u.).") \
    F(PROF, double, ii3, Ii3, 0.0, "", VIEW, "Phase-c constant-current reactive part profile (MVAr at 1 p.u.) of the three-phase power flow.") \
    F(FILL, Ii3, set_Ii3_val, "Set every step of Ii3 (MVAr at 1 p.u.).") \
    F(PROF, double, g1, G1, 0.0, "", VIEW, "Phase-a constant-impedance conductance profile (MW at 1 p.u.) of the three-phase power flow.") \
    F(FILL, G1, set_G1_val, "Set every step of G1 (MW at 1 p.u.).") \
    F(PROF, double, g2, G2, 0.0, "", VIEW, "Phase-b constant-impedance conductance profile (MW at 1 p.u.) of the three-phase power flow.") \
    F(FILL, G2, set_G2_val, "Set every step of G2 (MW at 1 p.u.).") \
    F(PROF, double, g3, G3, 0.0, "", VIEW, "Phase-c constant-impedance conductance profile (MW at 1 p.u.) of the three-phase power flow.") \
    F(FILL, G3, set_G3_val, "Set every step of G3 (MW at 1 p.u.).") \
    F(PROF, double, b1, B1, 0.0, "", VIEW, "Phase-a constant-impedance susceptance profile (MVAr at 1 p.u.) of the three-phase power flow.") \
    F(FILL, B1, set_B1_val, "Set every step of B1 (MVAr at 1 p.u.).") \
    F(PROF, double, b2, B2, 0.0, "", VIEW, "Phase-b constant-impedance susceptance profile (MVAr at 1 p.u.) of the three-phase power flow.") \
    F(FILL, B2, set_B2_val, "Set every step of B2 (MVAr at 1 p.u.).") \
    F(PROF, double, b3, B3, 0.0, "", VIEW, "Phase-c constant-impedance susceptance profile (MVAr at 1 p.u.) of the three-phase power flow.") \
    F(FILL, B3, set_B3_val, "Set every step of B3 (MVAr at 1 p.u.).") \
    F(VAL, int32_t, n_customers, n_customers, 0, "Number of customers (kept with the model; no study reads it).", RW, "Number of customers the load serves (kept with the model; no study reads it).") \
    F(VAL, double, contracted_power, contracted_power, 0.0, "Contracted power (kept with the model; no study reads it).", RW, "Contracted power (kept with the model; no study reads it).")
// clang-format on

namespace mivo {

// The three parts of the model scale with different powers of the voltage magnitude v; the active
// side is P + Ir·v + G·v². With P = 10, Ir = 5 and G = 2 MW at v = 0.9 that is 10 + 4.5 + 1.62 =
// 16.12 MW. These quantities default to 0, so a load built from nt alone consumes nothing. P and Q
// have argument rows only, so unlike G, B, Ir and Ii they get no member from this table.
class Load : public LoadParent {
public:
    // nt has no default and therefore stands first; the arguments after it may be left out. Adding
    // a row in the middle shifts the later positional arguments, and since long runs of them are
    // doubles, a call would still compile with its values in the wrong quantities. conn is not an
    // argument and starts as GroundedStar, so another connection has to be set after construction.
    Load(MIVO_CONSTRUCTOR_DECLARATION(MIVO_LOAD_FIELDS));
    // Copies the base and the members one by one, so a new table row is copied without an edit
    // here. Because the copy operations and the destructor are declared, the compiler generates no
    // move operations, and moving a Load copies it.
    Load(const Load&) = default;
    Load& operator=(const Load&) = default;
    // The override compiles only while the base destructor is virtual, which is what lets a Load
    // be deleted through a base pointer.
    ~Load() override = default;

    // Members are initialised in the order they are declared here, whatever order a constructor
    // lists them in. The profile-length override below reads the same table, so a new per-step
    // quantity belongs there as a PROF row; a member written by hand would be missing from both
    // the constructor and that override.
    MIVO_FIELD_MEMBERS(MIVO_LOAD_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(LoadParent, MIVO_LOAD_FIELDS)
};

}  // namespace mivo
