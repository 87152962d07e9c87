#pragma once
// The settings of every power flow: the method tried first and the fallback
// rule, tolerance and iteration limit, the controls, the initialisation and
// the amount of console output. Passed by constant reference through the
// power-flow calls; formulations keep a copy.

#include <cstdint>

#include "engine/simulations/options_template.h"
#include "utils/enumerations.h"

namespace mivo {

class PowerFlowOptions : public OptionsTemplate {
public:
    // Every field defaults to the value listed with it below. Arguments: the
    // integer, enumeration and flag values first, then the floats.
    // std::invalid_argument for a tolerance that is not a finite number
    // above 0.
    explicit PowerFlowOptions(SolverType solver_type = SolverType::NR, bool retry_with_other_methods = true,
                              int32_t verbose = 0, bool initialize_with_existing_solution = false,
                              int32_t max_iter = 25, bool control_Q = false, bool control_taps_modules = true,
                              bool control_taps_phase = true, bool control_remote_voltage = true,
                              bool orthogonalize_controls = true, bool apply_temperature_correction = true,
                              BranchImpedanceMode branch_impedance_tolerance_mode = BranchImpedanceMode::Specified,
                              bool distributed_slack = false, bool ignore_single_node_islands = false,
                              bool use_stored_guess = false, bool initialize_angles = false,
                              bool generate_report = false, bool limit_i_vsc = false,
                              bool use_autodiff_jacobian = false, double tolerance = 1e-6, double trust_radius = 1.0,
                              double backtracking_parameter = 0.05, double controls_start_tolerance = 0.01);
    PowerFlowOptions(const PowerFlowOptions&) = default;
    PowerFlowOptions& operator=(const PowerFlowOptions&) = default;
    ~PowerFlowOptions() override = default;

    SolverType solver_type;                // method tried first (NR)
    bool retry_with_other_methods;         // fall back to the other methods (true)
    double tolerance;                      // per-unit power mismatch (1e-6)
    double controls_start_tolerance;       // mismatch below which the controls act (0.01)
    int32_t max_iter;                      // iteration limit (25)
    bool limit_i_vsc;                      // limit the VSC current (false)
    bool control_Q;                        // enforce reactive power limits (false)
    int32_t verbose;                       // console output, 0 none (0)
    bool initialize_with_existing_solution;  // (false)
    bool control_taps_modules;             // tap-module controls (true)
    bool control_taps_phase;               // tap-phase controls (true)
    bool control_remote_voltage;           // remote voltage control (true)
    bool orthogonalize_controls;           // (true)
    bool apply_temperature_correction;     // (true)
    BranchImpedanceMode branch_impedance_tolerance_mode;  // (Specified)
    bool distributed_slack;                // spread the slack power by installed power (false)
    bool ignore_single_node_islands;       // do not solve single-bus islands (false)
    double trust_radius;                   // first step / radius of the damped methods (1.0)
    double backtracking_parameter;         // (0.05)
    bool use_stored_guess;                 // (false)
    bool initialize_angles;                // start the angles from a linear power flow (false)
    bool use_autodiff_jacobian;            // finite-difference Jacobian of the AC/DC formulation (false)
    bool generate_report;                  // (false)

    // tolerance, set through a check: std::invalid_argument (nothing
    // changed) unless the value is a finite number above 0.
    double get_tolerance() const { return tolerance; }
    void set_tolerance(double value);

    // control_Q under its lower-case alias (the constructor keyword of Python).
    bool get_control_q() const { return control_Q; }
    void set_control_q(bool value) { control_Q = value; }
};

}  // namespace mivo
