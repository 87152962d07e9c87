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
#define MIVO_SHUNT_PARENT_FIELDS(X) \
    X(ARG, uint64_t, nt, , "Number of timesteps") \
    X(ARG, std::string, name, , "Name of the shunt") \
    X(ARG, const std::string&, idtag, , "ID tag for the shunt") \
    X(ARG, std::string, code, , "Code for the shunt") \
    X(ARG, std::shared_ptr<Bus>, bus, , "Associated bus") \
    X(ARG, bool, active, , "Active state") \
    X(PROF, double, G, G, , "Positive conductance (MW @ v=1 p.u.)", VIEW_GET, "Positive conductance profile (MW @ v=1 p.u.).\n\n:getter: Get the positive conductance profile.\n:setter: Set the positive conductance profile.") \
    X(FILL_BY_HAND, set_G_val, "Set the positive conductance value.\n\n:param val: Positive conductance value (MW @ v=1 p.u.).") \
    X(PROF, double, B, B, , "Positive susceptance (MVAr @ v=1 p.u.)", VIEW_GET, "Positive susceptance profile (MVAr @ v=1 p.u.).\n\n:getter: Get the positive susceptance profile.\n:setter: Set the positive susceptance profile.") \
    X(FILL_BY_HAND, set_B_val, "Set the positive susceptance value.\n\n:param val: Positive susceptance value (MVAr @ v=1 p.u.).") \
    X(PROF, double, G0, G0, , "Zero-sequence conductance (MW @ v=1 p.u.)", VIEW_GET, "Zero-sequence conductance profile (MW @ v=1 p.u.).\n\n:getter: Get the zero-sequence conductance profile.\n:setter: Set the zero-sequence conductance profile.") \
    X(FILL_BY_HAND, set_G0_val, "Set the zero-sequence conductance value.\n\n:param val: Zero-sequence conductance value (MW @ v=1 p.u.).") \
    X(PROF, double, B0, B0, , "Zero-sequence susceptance (MVAr @ v=1 p.u.)", VIEW_GET, "Zero-sequence susceptance profile (MVAr @ v=1 p.u.).\n\n:getter: Get the zero-sequence susceptance profile.\n:setter: Set the zero-sequence susceptance profile.") \
    X(FILL_BY_HAND, set_B0_val, "Set the zero-sequence susceptance value.\n\n:param val: Zero-sequence susceptance value (MVAr @ v=1 p.u.).") \
    X(ARG, double, cost, , "Cost profile") \
    X(ARG, double, mttf, , "Mean time to failure") \
    X(ARG, double, mttr, , "Mean time to repair") \
    X(ARG, double, capex, , "Capital expenditure") \
    X(ARG, double, opex, , "Operational expenditure") \
    X(ARG, BuildStatus, build_status, , "Build status") \
    X(ARG, DeviceType, device_type, , "Device type") \
    X(FIELD, ShuntConnectionType, conn, (ShuntConnectionType::GroundedStar), RW, "") \
    X(FIELD, Profile<double>, Ga, (nt_, 0.0), RO_VIEW, "") \
    X(FIELD, Profile<double>, Gb, (nt_, 0.0), RO_VIEW, "") \
    X(FIELD, Profile<double>, Gc, (nt_, 0.0), RO_VIEW, "") \
    X(FIELD, Profile<double>, Ba, (nt_, 0.0), RO_VIEW, "") \
    X(FIELD, Profile<double>, Bb, (nt_, 0.0), RO_VIEW, "") \
    X(FIELD, Profile<double>, Bc, (nt_, 0.0), RO_VIEW, "") \
    X(FILL, Ga, set_Ga_val, "") \
    X(FILL, Gb, set_Gb_val, "") \
    X(FILL, Gc, set_Gc_val, "") \
    X(FILL, Ba, set_Ba_val, "") \
    X(FILL, Bb, set_Bb_val, "") \
    X(FILL, Bc, set_Bc_val, "") \
    X(FIELD, PhaseAdmittance, ysh_abc, (), CPP_GET, "")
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
