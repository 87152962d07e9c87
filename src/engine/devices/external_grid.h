/*
 * Adds voltage set points, an operating mode and a substituted device's ID to what LoadParent
 * provides. The bus, P, Q, failure and expenditure arguments go to the base class, while Vm and Va
 * become sparse profiles of nt steps, each built from one scalar argument. The mode is only stored
 * here: changing it leaves P, Q, Vm and Va untouched.
 */
#pragma once
// Equivalent of a neighbouring network: a P/Q injection that can instead hold
// a voltage magnitude and angle, according to its mode.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/field_table.h"
#include "engine/devices/injection_parent.h"

// Constructor arguments and fields (engine/devices/field_table.h). Va is in
// degrees.
// clang-format off
#define MIVO_EXTERNAL_GRID_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus, nullptr, "Pointer to the connected AC bus (may be *None*).") \
    F(DOC, "name/idtag/code", "Readable name and identifiers.") \
    F(ARG, std::string, name, "External grid", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(ARG, bool, active, true, "Whether the external grid is energised in the base case.") \
    F(VAL, std::string, substituted_device_id, substituted_device_id, "", "ID of the device this grid substitutes (if any).", RW, "Substituted device ID.") \
    F(DOC, "Vm/Va", "Initial voltage magnitude (pu) and angle (deg).") \
    F(PROF, double, Vm, Vm, 1.0, "", VIEW, "Profile for voltage magnitude.") \
    F(PROF, double, Va, Va, 0.0, "", VIEW, "Profile for voltage angle.") \
    F(FILL, Vm, set_vm_val, "Set voltage magnitude value.") \
    F(FILL, Va, set_va_val, "Set voltage angle value.") \
    F(DOC, "P/Q", "Fixed active and reactive power in *PQ* mode, with a load's sign (MW / MVAr): P = 20 draws 20 MW from the bus; write generation as negative P.") \
    F(ARG, double, P, 0.0, "") \
    F(ARG, double, Q, 0.0, "") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(VAL, ExternalGridMode, mode, mode, ExternalGridMode::PQ, "Operating mode (e.g. *PQ*, *PV*, *Slack*).", RW, "External grid operation mode.") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure (currency units).") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.")
// clang-format on

namespace mivo {

// Only nt is required: ExternalGrid(24) is an active PQ-mode grid without a bus, with P = Q = 0,
// Vm = 1.0 and Va = 0.0 over 24 steps.
class ExternalGrid : public LoadParent {
public:
    // The cost is not an argument: external grids are built with 1200.
    ExternalGrid(MIVO_CONSTRUCTOR_DECLARATION(MIVO_EXTERNAL_GRID_FIELDS));
    ExternalGrid(const ExternalGrid&) = default;
    ExternalGrid& operator=(const ExternalGrid&) = default;
    ~ExternalGrid() override = default;

    // get_Vm and get_Va return mutable references, and the generated setters assign without
    // looking at the length. The override reports the base class's profiles, then Vm and Va, which
    // lets check_profile_lengths reject a 12-step Vm when nt is 24.
    MIVO_FIELD_MEMBERS(MIVO_EXTERNAL_GRID_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(LoadParent, MIVO_EXTERNAL_GRID_FIELDS)
};

}  // namespace mivo
