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
#define MIVO_SHUNT_FIELDS(X) \
    X(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    X(ARG, std::shared_ptr<Bus>, bus, nullptr, "Pointer to the connected bus (may be *None*).") \
    X(DOC, "name/idtag/code", "Readable name and identifiers.") \
    X(ARG, std::string, name, "Load", "") \
    X(ARG, const std::string&, idtag, "", "") \
    X(ARG, std::string, code, "", "") \
    X(DOC, "G/B", "Positive-sequence shunt conductance and susceptance (MW / MVAr at rated voltage).") \
    X(ARG, double, G, 0.0, "") \
    X(ARG, double, B, 0.0, "") \
    X(ARG, bool, active, true, "Whether the shunt is energised in the base case.") \
    X(DOC, "mttf/mttr", "Mean time to failure / repair (h).") \
    X(ARG, double, mttf, 0.0, "") \
    X(ARG, double, mttr, 0.0, "") \
    X(DOC, "G0/B0", "Zero-sequence conductance and susceptance (MW / MVAr at v = 1 p.u.).") \
    X(ARG, double, G0, 0.0, "") \
    X(ARG, double, B0, 0.0, "") \
    X(DOC, "capex/opex", "Capital and annual operating expenditure.") \
    X(ARG, double, capex, 0.0, "") \
    X(ARG, double, opex, 0.0, "") \
    X(ARG, BuildStatus, build_status, BuildStatus::Commissioned, "Construction / service status enumeration.")
// clang-format on

namespace mivo {

class Shunt : public ShuntParent {
public:
    // Shunts carry no operating cost: the cost series is 0.
    Shunt(MIVO_CONSTRUCTOR_DECLARATION(MIVO_SHUNT_FIELDS));
    Shunt(const Shunt&) = default;
    Shunt& operator=(const Shunt&) = default;
    ~Shunt() override = default;
};

}  // namespace mivo
