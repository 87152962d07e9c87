/*
 * Models a load whose power follows the voltage magnitude, by storing a real and an imaginary
 * current per time step. Both are written as the power they would carry at 1 p.u., so Ir = 20
 * draws 20 MW there and 19 MW at 0.95 p.u. The field table supplies the constructor arguments and
 * the two profiles, while the remaining device data goes to the base class.
 */
#pragma once
// Fixed complex current at one bus, with a load's sign: positive Ir draws
// active power from the bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/field_table.h"
#include "engine/devices/injection_parent.h"

// Constructor arguments and fields (engine/devices/field_table.h).
// clang-format off
#define MIVO_CURRENT_INJECTION_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus, nullptr, "Pointer to the connected AC bus (*None* for unassigned).") \
    F(DOC, "name/idtag/code", "Readable name and identifiers.") \
    F(ARG, std::string, name, "CurrentInjection", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(DOC, "Ir/Ii", "Real and imaginary current with a load's sign (MW / MVAr at v = 1 p.u.): Ir = 20 draws 20 MW from the bus and Ii = 20 gives it 20 MVAr at 1 p.u., both in proportion to |V| (as a load's Ir and Ii); write generation as negative Ir.") \
    F(DENSE, double, Ir, Ir, 0.0, "", VIEW, "Profile for real current injection (MW at v = 1 p.u.).") \
    F(DENSE, double, Ii, Ii, 0.0, "", VIEW, "Profile for imaginary current injection (MVAr at v = 1 p.u.).") \
    F(FILL, Ir, set_ir_val, "Set the real current injection value.") \
    F(FILL, Ii, set_ii_val, "Set the imaginary current injection value.") \
    F(ARG, double, Cost, 1200.0, "Linear cost coefficient for current injection.") \
    F(ARG, bool, active, true, "Whether the injection is enabled in the base case.") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure (currency units).") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.")
// clang-format on

namespace mivo {

// Cost, active, the failure and repair times and the expenditures are constructor arguments only
// in this table; their values are passed to InjectionParent, so look for their storage there.
class CurrentInjection : public InjectionParent {
public:
    // The nt row gives no default, so a caller must supply the time-step count, whereas the bus
    // may be left null.
    CurrentInjection(MIVO_CONSTRUCTOR_DECLARATION(MIVO_CURRENT_INJECTION_FIELDS));
    CurrentInjection(const CurrentInjection&) = default;
    CurrentInjection& operator=(const CurrentInjection&) = default;
    ~CurrentInjection() override = default;

    MIVO_FIELD_MEMBERS(MIVO_CURRENT_INJECTION_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(InjectionParent, MIVO_CURRENT_INJECTION_FIELDS)
};

}  // namespace mivo
