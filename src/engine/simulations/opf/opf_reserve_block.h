#pragma once
// Spinning reserve of the linear OPF at one local time index: a reserve
// column per eligible generator, bounded by its headroom, and per area with a
// positive requirement a row that the area's reserves cover it.

#include <cstdint>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/generator_data.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"

namespace mivo {

// area_generators: per area the eligible generator positions; area_requirements
// in MW (a missing, zero or negative entry imposes nothing).
void add_generation_reserves(uint64_t i, const GeneratorData& gen_data, GenerationOpfVars& gen, LpModel& model,
                             const std::vector<std::vector<uint64_t>>& area_generators,
                             const arma::vec& area_requirements, double Sbase);

}  // namespace mivo
