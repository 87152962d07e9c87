/*
 * Gives the shunt base a concrete, constructible type. The class declares no fields of its own:
 * its list holds only constructor arguments and their documentation, and the sequence series and
 * the three-phase block live in ShuntParent. Anything that changes G, B, G0 or B0 therefore goes
 * through the setters of that base, which also renew the block.
 */
#pragma once
// Fixed shunt admittance at one bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/field_table.h"
#include "engine/devices/shunt_parent.h"

// Constructor arguments (engine/devices/field_table.h); all go to the shunt
// base.
// clang-format off
#define MIVO_SHUNT_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus, nullptr, "Pointer to the connected bus (may be *None*).") \
    F(DOC, "name/idtag/code", "Readable name and identifiers.") \
    F(ARG, std::string, name, "Load", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(DOC, "G/B", "Positive-sequence shunt conductance and susceptance (MW / MVAr at rated voltage).") \
    F(ARG, double, G, 0.0, "") \
    F(ARG, double, B, 0.0, "") \
    F(ARG, bool, active, true, "Whether the shunt is energised in the base case.") \
    F(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    F(ARG, double, mttf, 0.0, "") \
    F(ARG, double, mttr, 0.0, "") \
    F(DOC, "G0/B0", "Zero-sequence conductance and susceptance (MW / MVAr at v = 1 p.u.).") \
    F(ARG, double, G0, 0.0, "") \
    F(ARG, double, B0, 0.0, "") \
    F(DOC, "capex/opex", "Capital and annual operating expenditure.") \
    F(ARG, double, capex, 0.0, "") \
    F(ARG, double, opex, 0.0, "") \
    F(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.")
// clang-format on

namespace mivo {

class Shunt : public ShuntParent {
public:
    // Shunts carry no operating cost: the cost series is 0.
    Shunt(MIVO_CONSTRUCTOR_DECLARATION(MIVO_SHUNT_FIELDS));
    // Copying is just the base's copy, since no data is added here. Declaring the copy operations
    // and the destructor also keeps the language from generating move operations, so moving a
    // Shunt falls back to a copy.
    Shunt(const Shunt&) = default;
    Shunt& operator=(const Shunt&) = default;
    ~Shunt() override = default;
};

}  // namespace mivo
