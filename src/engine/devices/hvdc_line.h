/*
 * Defines an HVDC link through one table of rows that is expanded several times: for the
 * constructor's parameters, for the data members and, in the source file, for the member
 * initialisers. A row added, moved or removed therefore changes the constructor's signature
 * together with the stored data. ARG rows are parameters without a member here; they go on to
 * BranchParent, except design_rate, which the constructor body handles. VAL, PROF and DENSE rows
 * give both a parameter and a member, and a FILL row names a setter that writes one value over a
 * whole profile.
 */
#pragma once
// Point-to-point HVDC link between two AC buses, modelled by its set-points.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h). length is
// in km, r in ohm, Pset (dense) in MW, Vset_f and Vset_t in p.u., angle_droop
// in deg/MW. mttf, mttr, capex, opex and build_status are the link's own
// copies beside the branch base's fields of the same names: set equal at
// construction, independent afterwards (their properties hide the base's).
// clang-format off
#define MIVO_HVDC_LINE_FIELDS(F) \
    F(ARG, uint64_t, nt, 1, "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus_from, nullptr, "Pointer to the *from* AC bus.") \
    F(ARG, std::shared_ptr<Bus>, bus_to, nullptr, "Pointer to the *to* AC bus.") \
    F(ARG, std::string, name, "HVDC Line", "Human-readable line name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(ARG, bool, active, true, "Initial active state profile.") \
    F(ARG, std::string, code, "", "Engineering code or label.") \
    F(ARG, double, rate, 9999.0, "Continuous power rating **P<sub>max</sub>** (MW).") \
    F(DENSE, double, pset, Pset, 0.0, "Active-power set-point **P<sub>set</sub>** (MW).", PUB_VIEW, "Active-power set-point profile (MW).") \
    F(FILL, Pset, set_Pset_val, "Set *Pset* to a single value (MW) across all timesteps.") \
    F(VAL, double, r, r, 1e-20, "DC resistance of the link (Ω).", PUB, "DC resistance of the link (Ω).") \
    F(VAL, double, loss_factor, loss_factor, 0.0, "Fractional loss factor (0 – 1).", PUB, "Fractional loss factor (0 – 1).") \
    F(PROF, double, Vset_f, Vset_f, 1.0, "DC voltage set-point at the front converter (pu).", PUB_VIEW, "Front-converter voltage set-point profile (pu).") \
    F(FILL, Vset_f, set_Vset_f_val, "Set *Vset_f* to a single value (pu) across all timesteps.") \
    F(PROF, double, Vset_t, Vset_t, 1.0, "DC voltage set-point at the terminal converter (pu).", PUB_VIEW, "Terminal-converter voltage set-point profile (pu).") \
    F(FILL, Vset_t, set_Vset_t_val, "Set *Vset_t* to a single value (pu) across all timesteps.") \
    F(VAL, double, length, length, 1.0, "Physical line length (km).", PUB, "Physical line length (km).") \
    F(VAL, double, mttf, mttf, 0.0, "Mean time to failure (h).", PUB, "Mean time to failure (h).") \
    F(VAL, double, mttr, mttr, 0.0, "Mean time to repair (h).", PUB, "Mean time to repair (h).") \
    F(ARG, double, overload_cost, 1000.0, "Penalty cost for overloads (cost units/MW).") \
    F(VAL, double, min_firing_angle_f, min_firing_angle_f, -1.0, "Minimum firing angle at front converter (rad).", PUB, "Minimum firing angle at front converter (rad).") \
    F(VAL, double, max_firing_angle_f, max_firing_angle_f, 1.0, "Maximum firing angle at front converter (rad).", PUB, "Maximum firing angle at front converter (rad).") \
    F(VAL, double, min_firing_angle_t, min_firing_angle_t, -1.0, "Minimum firing angle at terminal converter (rad).", PUB, "Minimum firing angle at terminal converter (rad).") \
    F(VAL, double, max_firing_angle_t, max_firing_angle_t, 1.0, "Maximum firing angle at terminal converter (rad).", PUB, "Maximum firing angle at terminal converter (rad).") \
    F(ARG, double, contingency_factor, 1.0, "Multiplicative contingency rating factor.") \
    F(ARG, double, protection_rating_factor, 1.4, "Protection-based rating factor.") \
    F(VAL, HvdcControlType, control_mode, control_mode, HvdcControlType::type_1_Pset, "HVDC control strategy enumeration.", PUB, "HVDC control strategy enumeration.") \
    F(VAL, bool, dispatchable, dispatchable, true, "Whether the link can be redispatched by optimisation.", PUB, "Dispatchable status of the link.") \
    F(PROF, double, angle_droop, angle_droop, 0.0, "Angle-droop control coefficient (MW/deg).", PUB_VIEW, "Angle-droop control coefficient profile (MW/deg).") \
    F(FILL, angle_droop, set_angle_droop_val, "Set *angle_droop* to a single value (MW/deg) across all timesteps.") \
    F(VAL, double, capex, capex, 0.0, "Capital expenditure (currency units).", PUB, "Capital expenditure (currency units).") \
    F(VAL, double, opex, opex, 0.0, "Annual operating expenditure (currency units).", PUB, "Annual operating expenditure (currency units).") \
    F(VAL, BuildStatus, build_status, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.", PUB, "Construction / service status.") \
    F(VAL, double, dc_link_voltage, dc_link_voltage, 200.0, "Nominal DC link voltage (kV).", PUB, "DC link voltage (kV).") \
    F(ARG, double, design_rate, 0.0, "")
// clang-format on

namespace mivo {

// A few values live twice in each object, once here and once in the BranchParent part. A link
// built with capex 100 holds 100 in both; writing 150 to the capex of an HvdcLine leaves 100 in
// the base, and code that reads the base's field through a BranchParent reference still sees 100.
// A change meant for both has to be written to both.
class HvdcLine : public BranchParent {
public:
    // Parameters follow the order of the table's rows, and many neighbours are plain doubles.
    // Swapping the Vset_f and Vset_t rows, for example, would still compile while positional
    // callers set the wrong end.
    HvdcLine(MIVO_CONSTRUCTOR_DECLARATION(MIVO_HVDC_LINE_FIELDS));
    // Declaring the copy operations suppresses the implicit move operations, so std::move on a
    // link still copies it.
    HvdcLine(const HvdcLine&) = default;
    HvdcLine& operator=(const HvdcLine&) = default;
    ~HvdcLine() override = default;

    // Members are initialised in the order they are declared, which is the table's order here and
    // in the constructor's initialiser list, as both expand the same rows. The second macro is
    // also given the direct base class, so it has to change along with the class head if the base
    // ever changes.
    MIVO_FIELD_MEMBERS(MIVO_HVDC_LINE_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(BranchParent, MIVO_HVDC_LINE_FIELDS)
};

}  // namespace mivo
