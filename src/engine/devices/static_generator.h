/*
 * Declares a device that is a load in all but its type and its constructor defaults. The
 * constructor is declared from the same field list that its definition uses, so an entry added or
 * moved there changes both signatures at once. The call to the LoadParent constructor is written
 * by hand and must be adapted separately.
 */
#pragma once
// Fixed P/Q at one bus, with a load's sign: positive P is drawn from the bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/field_table.h"
#include "engine/devices/injection_parent.h"

// Constructor arguments (engine/devices/field_table.h); all go to the load
// base.
// clang-format off
#define MIVO_STATIC_GENERATOR_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus, nullptr, "Pointer to the connected AC bus (*None* for unassigned).") \
    F(DOC, "name/idtag/code", "Readable name and identifiers.") \
    F(ARG, std::string, name, "Load", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(DOC, "P/Q", "Fixed active and reactive power with a load's sign (MW / MVAr): P = 20 draws 20 MW from the bus; write generation as negative P.") \
    F(ARG, double, P, 0.0, "") \
    F(ARG, double, Q, 0.0, "") \
    F(ARG, double, Cost, 1200.0, "Linear cost coefficient for generation.") \
    F(ARG, bool, active, true, "Whether the generator is energised in the base case.") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure (currency units).") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.")
// clang-format on

namespace mivo {

// Being a LoadParent, it can stand wherever a load is accepted, with the same sign: P = -20 feeds
// 20 MW into the bus.
class StaticGenerator : public LoadParent {
public:
    // The step count has no default and must be given. Cost defaults to 1200.0, not 0, so a
    // generator built without one still carries a cost.
    StaticGenerator(MIVO_CONSTRUCTOR_DECLARATION(MIVO_STATIC_GENERATOR_FIELDS));
    // The user-declared copy operations and destructor suppress the implicit moves, so a move
    // copies.
    StaticGenerator(const StaticGenerator&) = default;
    StaticGenerator& operator=(const StaticGenerator&) = default;
    ~StaticGenerator() override = default;
};

}  // namespace mivo
