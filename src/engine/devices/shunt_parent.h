#pragma once
// Common base of the shunt admittances: positive- and zero-sequence series,
// per-phase series and the derived three-phase admittance block.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/field_table.h"
#include "engine/devices/injection_parent.h"
#include "engine/devices/phase_admittance.h"

// Constructor arguments and fields (engine/devices/field_table.h). The
// sequence series G, B, G0, B0 are written by hand-made setters that rebuild
// the phase block; the per-phase series Ga ... Bc do not enter it.
// clang-format off
#define MIVO_SHUNT_PARENT_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of timesteps") \
    F(ARG, std::string, name, , "Name of the shunt") \
    F(ARG, const std::string&, idtag, , "ID tag for the shunt") \
    F(ARG, std::string, code, , "Code for the shunt") \
    F(ARG, std::shared_ptr<Bus>, bus, , "Associated bus") \
    F(ARG, bool, active, , "Active state") \
    F(PROF, double, G, G, , "Positive conductance (MW @ v=1 p.u.)", VIEW_GET, "Positive conductance profile (MW @ v=1 p.u.).\n\n:getter: Get the positive conductance profile.\n:setter: Set the positive conductance profile.") \
    F(FILL_BY_HAND, set_G_val, "Set the positive conductance value.\n\n:param val: Positive conductance value (MW @ v=1 p.u.).") \
    F(PROF, double, B, B, , "Positive susceptance (MVAr @ v=1 p.u.)", VIEW_GET, "Positive susceptance profile (MVAr @ v=1 p.u.).\n\n:getter: Get the positive susceptance profile.\n:setter: Set the positive susceptance profile.") \
    F(FILL_BY_HAND, set_B_val, "Set the positive susceptance value.\n\n:param val: Positive susceptance value (MVAr @ v=1 p.u.).") \
    F(PROF, double, G0, G0, , "Zero-sequence conductance (MW @ v=1 p.u.)", VIEW_GET, "Zero-sequence conductance profile (MW @ v=1 p.u.).\n\n:getter: Get the zero-sequence conductance profile.\n:setter: Set the zero-sequence conductance profile.") \
    F(FILL_BY_HAND, set_G0_val, "Set the zero-sequence conductance value.\n\n:param val: Zero-sequence conductance value (MW @ v=1 p.u.).") \
    F(PROF, double, B0, B0, , "Zero-sequence susceptance (MVAr @ v=1 p.u.)", VIEW_GET, "Zero-sequence susceptance profile (MVAr @ v=1 p.u.).\n\n:getter: Get the zero-sequence susceptance profile.\n:setter: Set the zero-sequence susceptance profile.") \
    F(FILL_BY_HAND, set_B0_val, "Set the zero-sequence susceptance value.\n\n:param val: Zero-sequence susceptance value (MVAr @ v=1 p.u.).") \
    F(ARG, double, cost, , "Cost profile") \
    F(ARG, double, mttf, , "Mean time to failure") \
    F(ARG, double, mttr, , "Mean time to repair") \
    F(ARG, double, capex, , "Capital expenditure") \
    F(ARG, double, opex, , "Operational expenditure") \
    F(ARG, BuildStatus, build_status, , "Build status") \
    F(ARG, DeviceType, device_type, , "Device type") \
    F(FIELD, ShuntConnectionType, conn, (ShuntConnectionType::GroundedStar), RW, "") \
    F(FIELD, Profile<double>, Ga, (nt_, 0.0), RO_VIEW, "") \
    F(FIELD, Profile<double>, Gb, (nt_, 0.0), RO_VIEW, "") \
    F(FIELD, Profile<double>, Gc, (nt_, 0.0), RO_VIEW, "") \
    F(FIELD, Profile<double>, Ba, (nt_, 0.0), RO_VIEW, "") \
    F(FIELD, Profile<double>, Bb, (nt_, 0.0), RO_VIEW, "") \
    F(FIELD, Profile<double>, Bc, (nt_, 0.0), RO_VIEW, "") \
    F(FILL, Ga, set_Ga_val, "") \
    F(FILL, Gb, set_Gb_val, "") \
    F(FILL, Gc, set_Gc_val, "") \
    F(FILL, Ba, set_Ba_val, "") \
    F(FILL, Bb, set_Bb_val, "") \
    F(FILL, Bc, set_Bc_val, "") \
    F(FIELD, PhaseAdmittance, ysh_abc, (), CPP_GET, "")
// clang-format on

namespace mivo {

class ShuntParent : public InjectionParent {
public:
    ShuntParent(MIVO_CONSTRUCTOR_DECLARATION(MIVO_SHUNT_PARENT_FIELDS));
    ShuntParent(const ShuntParent&) = default;
    ShuntParent& operator=(const ShuntParent&) = default;
    ~ShuntParent() override = default;

    // ysh_abc is derived from G, B, G0, B0 at step 0.
    MIVO_FIELD_MEMBERS(MIVO_SHUNT_PARENT_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(InjectionParent, MIVO_SHUNT_PARENT_FIELDS)

    // Rebuilds ysh_abc from the first step of G, B, G0 and B0.
    void update_phase_admittance();

    // Each write of a sequence series rebuilds the phase block; the block is
    // worked out before anything is stored, so a series whose first step
    // cannot be read (an empty dense one) leaves the shunt unchanged.
    void set_G(const Profile<double>& value);
    void set_B(const Profile<double>& value);
    void set_G0(const Profile<double>& value);
    void set_B0(const Profile<double>& value);
    void set_G_val(double value);
    void set_B_val(double value);
    void set_G0_val(double value);
    void set_B0_val(double value);

private:
    // The block of the given first-step values (the profiles' own units).
    static PhaseAdmittance phase_block(double g, double b, double g0, double b0);
};

}  // namespace mivo
