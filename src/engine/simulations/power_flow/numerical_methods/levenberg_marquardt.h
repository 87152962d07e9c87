#pragma once
// Levenberg-Marquardt power flow (damped Gauss-Newton), driving any
// formulation through PfFormulationTemplate.

#include <cstdint>

#include "engine/simulations/power_flow/formulations/pf_formulation_template.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "utils/logger.h"

namespace mivo {

// Solves the formulation in place and returns its get_solution. max_iter
// below 0 counts as 0. A trial step is kept when the cost ½·f·f actually
// falls (gain ratio above 0); otherwise the state goes back to the last
// accepted point and the damping grows. Failures are logged as errors
// (device "Levenberg-Marquardt").
NumericPowerFlowResults levenberg_marquardt(PfFormulationTemplate& formulation, int64_t max_iter, Logger& logger);

}  // namespace mivo
