#pragma once
// Powell's dog leg power flow (trust region blending the Gauss-Newton and
// steepest-descent steps), driving any formulation through
// PfFormulationTemplate.

#include <cstdint>

#include "engine/simulations/power_flow/formulations/pf_formulation_template.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "utils/logger.h"

namespace mivo {

// Solves the formulation in place and returns its get_solution. max_iter
// below 0 counts as 0; trust_radius is the initial radius. A trial step is
// kept when the cost ½·f·f falls; otherwise the state goes back to the last
// accepted point and the radius is halved. Failures are logged as errors
// (device "Powell's dog leg"); a gain ratio that is not a number throws
// std::runtime_error "Powell: Unhandled rho value".
NumericPowerFlowResults powell_dog_leg(PfFormulationTemplate& formulation, int64_t max_iter, Logger& logger,
                                       double trust_radius);

}  // namespace mivo
