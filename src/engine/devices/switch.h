/*
 * Declares a two-terminal branch whose constructor arguments go two ways. The buses, identity,
 * active state and rating values are passed to BranchParent, while the impedance, the retained and
 * normally-open flags and the rated current stay here as fields. The arguments r and x are stored
 * under the names R and X.
 */
#pragma once
// Near-ideal branch with a small series impedance (breaker, disconnector).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h).
// clang-format off
#define MIVO_SWITCH_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of simulation timesteps.") \
    F(ARG, std::shared_ptr<Bus>, bus_from, nullptr, "Pointer to the *from* bus (may be *None*).") \
    F(ARG, std::shared_ptr<Bus>, bus_to, nullptr, "Pointer to the *to* bus (may be *None*).") \
    F(ARG, std::string, name, "Switch", "Human-readable switch name.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier tag.") \
    F(ARG, std::string, code, "", "Engineering code or label.") \
    F(VAL, double, r, R, 1e-20, "Series resistance **R** in per-unit.", PUB, "Series resistance **R** (pu).") \
    F(VAL, double, x, X, 1e-20, "Series reactance **X** in per-unit.", PUB, "Series reactance **X** (pu).") \
    F(ARG, double, rate, 1.0, "Continuous thermal rating **S<sub>max</sub>** (MVA).") \
    F(ARG, bool, active, true, "Initial active state profile.") \
    F(ARG, double, contingency_factor, 1.0, "Multiplicative contingency rating factor.") \
    F(ARG, double, protection_rating_factor, 1.4, "Protection-based rating factor.") \
    F(VAL, bool, retained, retained, true, "Whether the switch remains in reduced equivalent networks.", PUB, "Whether the switch is retained in reduced equivalents.") \
    F(VAL, bool, normal_open, normal_open, false, "Whether the switch is normally open in the base case.", PUB, "Whether the switch is normally open in the base case.") \
    F(VAL, double, rated_current, rated_current, 0.0, "Manufacturer’s rated current (pu).", PUB, "Manufacturer’s rated current (pu).")
// clang-format on

namespace mivo {

class Switch : public BranchParent {
public:
    // The default impedance is tiny but not zero, which keeps the series admittance finite: 1 /
    // (1e-20 + j1e-20) has a magnitude of about 7.1e19, whereas zero would divide by zero. The
    // constructor does not combine normal_open with active: a switch built with normal_open = true
    // still passes active = true to the base unless told otherwise.
    Switch(MIVO_CONSTRUCTOR_DECLARATION(MIVO_SWITCH_FIELDS));
    Switch(const Switch&) = default;
    Switch& operator=(const Switch&) = default;
    ~Switch() override = default;

    // Expands the same list as the constructor, so an argument and the field it fills stay
    // matched.
    MIVO_FIELD_MEMBERS(MIVO_SWITCH_FIELDS)
};

}  // namespace mivo
