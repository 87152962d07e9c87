/*
 * Fills the settings of a power-flow run from the constructor's arguments and lets in only a
 * usable convergence tolerance. The constructor and the setter send that value through one shared
 * check, so both refuse the same values with the same exception. The other settings are stored as
 * given, without a range check here.
 */
#include "engine/simulations/power_flow/power_flow_options.h"

#include <cmath>
#include <stdexcept>

#include "engine/simulations/power_flow/pf_messages.h"

namespace mivo {

namespace {

// A tolerance at or below 0 can never be met, and it would let the
// line search of Newton-Raphson shrink its step for ever.
double checked_tolerance(double value) {
    // Infinity would pass the comparison alone, hence the finiteness test: 1e-6 goes through,
    // while 0, -1e-6, NaN and infinity throw.
    if (!(std::isfinite(value) && value > 0.0)) throw std::invalid_argument(pf_messages::kBadTolerance);
    return value;
}

}  // namespace

// Arguments are matched by position, and bool, int32_t and double convert into one another
// implicitly, so a parameter inserted or moved can shift a caller's values without a compile
// error. A refused tolerance throws during member initialisation, so no object comes into being.
PowerFlowOptions::PowerFlowOptions(SolverType solver_type_, bool retry_with_other_methods_, int32_t verbose_,
                                   bool initialize_with_existing_solution_, int32_t max_iter_, bool control_Q_,
                                   bool control_taps_modules_, bool control_taps_phase_, bool control_remote_voltage_,
                                   bool orthogonalize_controls_, bool apply_temperature_correction_,
                                   BranchImpedanceMode branch_impedance_tolerance_mode_, bool distributed_slack_,
                                   bool ignore_single_node_islands_, bool use_stored_guess_, bool initialize_angles_,
                                   bool generate_report_, bool limit_i_vsc_, bool use_autodiff_jacobian_,
                                   double tolerance_, double trust_radius_, double backtracking_parameter_,
                                   double controls_start_tolerance_)
    : OptionsTemplate("PowerFlowOptions"),
      solver_type(solver_type_),
      retry_with_other_methods(retry_with_other_methods_),
      tolerance(checked_tolerance(tolerance_)),
      controls_start_tolerance(controls_start_tolerance_),
      max_iter(max_iter_),
      limit_i_vsc(limit_i_vsc_),
      control_Q(control_Q_),
      verbose(verbose_),
      initialize_with_existing_solution(initialize_with_existing_solution_),
      control_taps_modules(control_taps_modules_),
      control_taps_phase(control_taps_phase_),
      control_remote_voltage(control_remote_voltage_),
      orthogonalize_controls(orthogonalize_controls_),
      apply_temperature_correction(apply_temperature_correction_),
      branch_impedance_tolerance_mode(branch_impedance_tolerance_mode_),
      distributed_slack(distributed_slack_),
      ignore_single_node_islands(ignore_single_node_islands_),
      trust_radius(trust_radius_),
      backtracking_parameter(backtracking_parameter_),
      use_stored_guess(use_stored_guess_),
      initialize_angles(initialize_angles_),
      use_autodiff_jacobian(use_autodiff_jacobian_),
      generate_report(generate_report_) {}

// The check runs before the assignment: after a refused value, say 0 over a stored 1e-6, the 1e-6
// stays in force.
void PowerFlowOptions::set_tolerance(double value) { tolerance = checked_tolerance(value); }

}  // namespace mivo
