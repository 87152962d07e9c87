#pragma once
// Newton-Raphson power flow with a backtracking line search, driving any
// formulation through PfFormulationTemplate.

#include <cstdint>

#include "engine/simulations/power_flow/formulations/pf_formulation_template.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "utils/logger.h"

namespace mivo {

// Solves the formulation in place and returns its get_solution. max_iter
// below 0 counts as 0. tolerance is the smallest step factor of the line
// search, trust_radius its first factor (capped at 1). Failures are logged
// as errors (device "Newton-Raphson") and give the formulation's last state.
NumericPowerFlowResults newton_raphson(PfFormulationTemplate& formulation, int64_t max_iter, Logger& logger,
                                       double tolerance, double trust_radius);

}  // namespace mivo
