#pragma once
// Generators of the linear OPF at one local time index in the generation
// expansion planning mode: investment candidates get a build binary per index
// that caps their production, is never undone later in the group and costs
// its capital cost, escalated by the yearly rate per calendar year elapsed
// since the group's first index.

#include <cstdint>

#include <armadillo>

#include "engine/numerical_circuit/generator_data.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "utils/logger.h"

namespace mivo {

// Writes row i of gen, adds the powers to the bus expressions and returns
// the generators' costs plus the capital-cost terms at i.
LpExp add_generators_expansion(uint64_t i, const arma::vec& time_stamps, BusOpfVars& bus,
                               const GeneratorData& gen_data, GenerationOpfVars& gen, double Sbase, LpModel& model,
                               bool ramp_constraints, bool skip_generation_limits, bool use_glsk_as_cost,
                               Logger& logger);

}  // namespace mivo
