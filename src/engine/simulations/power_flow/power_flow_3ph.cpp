#include "engine/simulations/power_flow/power_flow_3ph.h"

#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation_3ph.h"
#include "engine/simulations/power_flow/numerical_methods/levenberg_marquardt.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "engine/simulations/power_flow/numerical_methods/powell_dog_leg.h"

namespace mivo {

NumericPowerFlowResults multi_island_pf_nc_3ph(const NumericalCircuit& nc, const PowerFlowOptions& options) {
    PfBasicFormulation3Ph formulation(nc, options);
    if (formulation.size() == 0) {
        NumericPowerFlowResults results = formulation.get_solution(0);
        results.converged = true;
        results.method = SolverType::NoSolver;
        return results;
    }
    Logger logger;  // the solver's messages reach no caller
    switch (options.solver_type) {
        case SolverType::LM:
            return levenberg_marquardt(formulation, options.max_iter, logger);
        case SolverType::PowellDogLeg:
            return powell_dog_leg(formulation, options.max_iter, logger, options.trust_radius);
        default:
            return newton_raphson(formulation, options.max_iter, logger, options.tolerance, options.trust_radius);
    }
}

namespace {

NumericPowerFlowResults run_power_flow_3ph(const MultiCircuit& grid, const PowerFlowOptions& options, uint64_t t_idx,
                                           Logger& logger) {
    const NumericalCircuit nc =
        compile(grid, logger, t_idx, options.use_stored_guess, options.control_remote_voltage,
                options.apply_temperature_correction, options.branch_impedance_tolerance_mode,
                options.control_taps_modules, options.control_taps_phase, true);
    return multi_island_pf_nc_3ph(nc, options);
}

}  // namespace

NumericPowerFlowResults power_flow_3ph(const MultiCircuit& grid, const PowerFlowOptions& options, uint64_t t_idx,
                                       const std::optional<Logger>& logger) {
    Logger local = logger ? *logger : Logger();
    return run_power_flow_3ph(grid, options, t_idx, local);
}

NumericPowerFlowResults power_flow_3ph_logged(const MultiCircuit& grid, const PowerFlowOptions& options,
                                              uint64_t t_idx, Logger* logger) {
    Logger local;
    NumericPowerFlowResults results = run_power_flow_3ph(grid, options, t_idx, local);
    if (logger) logger->append_logger(local);
    return results;
}

}  // namespace mivo
