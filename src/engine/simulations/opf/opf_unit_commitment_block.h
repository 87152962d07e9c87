#pragma once
// Generators of the linear OPF at one local time index in the unit-commitment
// dispatch mode: committable units get on, start-up and shut-down binaries,
// limits switched by the on binary and transition rows between consecutive
// indices (every unit counts as on before the group's first index).

#include <cstdint>

#include <armadillo>

#include "engine/numerical_circuit/generator_data.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "utils/logger.h"

namespace mivo {

// Same arguments and bus contributions as add_generators; returns the
// generators' costs at i (no-load cost times the on binary, start-up and
// shut-down costs per event, all divided by Sbase).
LpExp add_generators_unit_commitment(uint64_t i, const arma::vec& time_stamps, BusOpfVars& bus,
                                     const GeneratorData& gen_data, GenerationOpfVars& gen, double Sbase,
                                     LpModel& model, bool ramp_constraints, bool quadratic_costs,
                                     bool skip_generation_limits, bool use_glsk_as_cost, Logger& logger);

// The named ramp rows "ramp_up_<i>_<k>" and "ramp_dwn_<i>_<k>" between
// gen_p(i - 1, k) and gen_p(i, k); a rate beyond pmax skips its row with a
// warning (up) or an error (down) naming the unit as "<k>: <name>".
void add_named_ramp_rows(uint64_t i, uint64_t k, double dt, const GeneratorData& gen_data,
                         const GenerationOpfVars& gen, double Sbase, LpModel& model, Logger& logger);

}  // namespace mivo
