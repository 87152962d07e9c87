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
#define MIVO_LOAD_FIELDS(X) \
    X(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    X(ARG, std::shared_ptr<Bus>, bus, nullptr, "Pointer to the connected AC bus.") \
    X(ARG, std::string, name, "Load", "Human-readable load name.") \
    X(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    X(ARG, std::string, code, "", "Engineering code or label.") \
    X(DOC, "G/B", "Conductance and susceptance profiles (MW / MVAr).") \
    X(PROF, double, G, G, 0.0, "", VIEW, "Profile for conductance in MW.") \
    X(FILL, G, set_G_val, "Set scalar value for conductance profile.") \
    X(PROF, double, B, B, 0.0, "", VIEW, "Profile for susceptance in MVAr.") \
    X(FILL, B, set_B_val, "Set scalar value for susceptance profile.") \
    X(DOC, "Ir/Ii", "Real and imaginary current profiles (MW / MVAr at v = 1 p.u.).") \
    X(PROF, double, Ir, Ir, 0.0, "", VIEW, "Profile for real current in MW.") \
    X(FILL, Ir, set_Ir_val, "Set scalar value for real current profile.") \
    X(PROF, double, Ii, Ii, 0.0, "", VIEW, "Profile for imaginary current in MVAr.") \
    X(FILL, Ii, set_Ii_val, "Set scalar value for imaginary current profile.") \
    X(DOC, "P/Q", "Constant-power components of the load (MW / MVAr).") \
    X(ARG, double, P, 0.0, "") \
    X(ARG, double, Q, 0.0, "") \
    X(ARG, double, Cost, 1200.0, "Operating cost per unit energy.") \
    X(ARG, bool, active, true, "Whether the load is energised in the base case.") \
    X(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    X(ARG, double, mttf, 0.0, "") \
    X(ARG, double, mttr, 0.0, "") \
    X(DOC, "capex/opex", "Capital and annual operating expenditure.") \
    X(ARG, double, capex, 0.0, "") \
    X(ARG, double, opex, 0.0, "") \
    X(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.") \
    X(FIELD, ShuntConnectionType, conn, (ShuntConnectionType::GroundedStar), RW, "Three-phase shunt connection type.") \
    X(PROF, double, p1, P1, 0.0, "", VIEW, "") \
    X(FILL, P1, set_P1_val, "") \
    X(PROF, double, p2, P2, 0.0, "", VIEW, "") \
    X(FILL, P2, set_P2_val, "") \
    X(PROF, double, p3, P3, 0.0, "", VIEW, "") \
    X(FILL, P3, set_P3_val, "") \
    X(PROF, double, q1, Q1, 0.0, "", VIEW, "") \
    X(FILL, Q1, set_Q1_val, "") \
    X(PROF, double, q2, Q2, 0.0, "", VIEW, "") \
    X(FILL, Q2, set_Q2_val, "") \
    X(PROF, double, q3, Q3, 0.0, "", VIEW, "") \
    X(FILL, Q3, set_Q3_val, "") \
    X(PROF, double, ir1, Ir1, 0.0, "", VIEW, "") \
    X(FILL, Ir1, set_Ir1_val, "") \
    X(PROF, double, ir2, Ir2, 0.0, "", VIEW, "") \
    X(FILL, Ir2, set_Ir2_val, "") \
    X(PROF, double, ir3, Ir3, 0.0, "", VIEW, "") \
    X(FILL, Ir3, set_Ir3_val, "") \
    X(PROF, double, ii1, Ii1, 0.0, "", VIEW, "") \
    X(FILL, Ii1, set_Ii1_val, "") \
    X(PROF, double, ii2, Ii2, 0.0, "", VIEW, "") \
    X(FILL, Ii2, set_Ii2_val, "") \
    X(PROF, double, ii3, Ii3, 0.0, "", VIEW, "") \
    X(FILL, Ii3, set_Ii3_val, "") \
    X(PROF, double, g1, G1, 0.0, "", VIEW, "") \
    X(FILL, G1, set_G1_val, "") \
    X(PROF, double, g2, G2, 0.0, "", VIEW, "") \
    X(FILL, G2, set_G2_val, "") \
    X(PROF, double, g3, G3, 0.0, "", VIEW, "") \
    X(FILL, G3, set_G3_val, "") \
    X(PROF, double, b1, B1, 0.0, "", VIEW, "") \
    X(FILL, B1, set_B1_val, "") \
    X(PROF, double, b2, B2, 0.0, "", VIEW, "") \
    X(FILL, B2, set_B2_val, "") \
    X(PROF, double, b3, B3, 0.0, "", VIEW, "") \
    X(FILL, B3, set_B3_val, "") \
    X(VAL, int32_t, n_customers, n_customers, 0, "", RW, "") \
    X(VAL, double, contracted_power, contracted_power, 0.0, "", RW, "")
// clang-format on

namespace mivo {

class Load : public LoadParent {
public:
    Load(MIVO_CONSTRUCTOR_DECLARATION(MIVO_LOAD_FIELDS));
    Load(const Load&) = default;
    Load& operator=(const Load&) = default;
    ~Load() override = default;

    MIVO_FIELD_MEMBERS(MIVO_LOAD_FIELDS)
};

}  // namespace mivo
