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

class Area;

// The spinning-reserve requirement of an area at grid time index t, in MW,
// as the area holds it when the study runs. The one-step profile an area is
// built with, storing no value of its own, only repeats the scalar as it was
// then: the scalar, which may have been set since, stands for it. Any other
// profile is read at t (the scalar past its end).
double area_reserve_requirement(const Area& area, uint64_t t);

// area_generators: per area the eligible generator positions; area_requirements
// in MW (a missing, zero or negative entry imposes nothing).
void add_generation_reserves(uint64_t i, const GeneratorData& gen_data, GenerationOpfVars& gen, LpModel& model,
                             const std::vector<std::vector<uint64_t>>& area_generators,
                             const arma::vec& area_requirements, double Sbase);

}  // namespace mivo
