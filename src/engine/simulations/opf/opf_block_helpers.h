#pragma once
// Small pieces the blocks of the linear OPF share: the bound that counts as
// none, the device names of their log entries, the sums of a device's power
// into the bus expressions and the commitment rows.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/optimization/lp_atom.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"

namespace mivo {

// A column bound that counts as no bound.
inline constexpr double kOpfUnbounded = 1e20;

// names[k], or an empty text past the end of the list.
const std::string& name_at(const std::vector<std::string>& names, uint64_t k);

// Adds power to bus.Pbalance, Pinj and Pgen of bus bu at local index i.
void add_power_to_bus(BusOpfVars& bus, uint64_t i, uint64_t bu, const LpAtom& power);

// The commitment rows of a unit with start-up v, on u and shut-down w binaries:
// (v - w) - (u - u_before) == 0 named prefix + "alg1_" (first index) or
// "alg3_", and v + w <= 1 named prefix + "alg2_" or "alg4_", then suffix.
void add_commitment_transition_rows(LpModel& model, const LpVarPtr& v, const LpVarPtr& u, const LpVarPtr& w,
                                    const LpAtom& u_before, bool first, const std::string& prefix,
                                    const std::string& suffix);

}  // namespace mivo
