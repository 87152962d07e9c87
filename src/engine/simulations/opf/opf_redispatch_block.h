#pragma once
// Generators of the linear OPF at one local time index in the inter-area
// redispatch mode: units keep their schedule; dispatchable units at buses of
// the raise set may only go up from it, those of the lower set only down.

#include <cstdint>

#include "engine/devices/inter_aggregation_info.h"
#include "engine/numerical_circuit/generator_data.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "utils/logger.h"

namespace mivo {

// Writes row i of gen, adds the powers to the bus expressions and returns
// the generators' costs at i (cost_0 divided by Sbase).
LpExp add_generators_redispatch(uint64_t i, BusOpfVars& bus, const GeneratorData& gen_data, GenerationOpfVars& gen,
                                LpModel& model, double Sbase, const InterAggregationInfo& info,
                                bool skip_generation_limits, bool use_glsk_as_cost, Logger& logger);

}  // namespace mivo
