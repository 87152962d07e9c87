#include "engine/simulations/power_flow/power_flow_3ph.h"

#include <stdexcept>

#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation_3ph.h"
#include "engine/simulations/power_flow/numerical_methods/levenberg_marquardt.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "engine/simulations/power_flow/numerical_methods/powell_dog_leg.h"
#include "engine/simulations/power_flow/pf_driver_messages.h"

namespace mivo {

namespace {

// A circuit compiled without fill_three_phase has no three-phase block
// written, although its AC branches, loads and shunts need one. The block
// sizes and bus positions are those the formulation has checked.
void require_three_phase_data(const NumericalCircuit& nc) {
    const PassiveBranchData& br = nc.passive_branch_data;
    const LoadData& ld = nc.load_data;
    const ShuntData& sh = nc.shunt_data;
    if (br.Yff_3ph.allocated() || ld.Y3.allocated() || sh.Y3.allocated()) return;
    bool needed = false;
    for (uint64_t k = 0; k < br.nelm && !needed; ++k)
        needed = br.active[k] != 0 && br.F[k] >= 0 && br.T[k] >= 0 && br.F[k] != br.T[k] &&
                 !(k < br.dc.n_elem && br.dc[k] != 0);
    for (uint64_t k = 0; k < ld.nelm && !needed; ++k) needed = ld.active[k] != 0 && ld.bus_idx[k] >= 0;
    for (uint64_t k = 0; k < sh.nelm && !needed; ++k) needed = sh.active[k] != 0 && sh.bus_idx[k] >= 0;
    if (needed) throw std::invalid_argument(pf_driver_messages::kNoThreePhaseData);
}

// Buses merged into another by closed switches read the voltages of the bus
// they joined, conductor by conductor (column b of the 4 x nbus view holds
// the entries 4·b + c).
void expand_reduced_buses(const NumericalCircuit& nc, NumericPowerFlowResults& results) {
    const arma::uword nbus = nc.bus_reduction_map.n_elem;
    if (!nc.is_reduced || results.V.n_elem != 4 * nbus) return;
    results.V = arma::vectorise(nc.results_matrix(arma::reshape(results.V, 4, nbus)));
}

NumericPowerFlowResults solve_3ph(PfBasicFormulation3Ph& formulation, const PowerFlowOptions& options) {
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

}  // namespace

NumericPowerFlowResults multi_island_pf_nc_3ph(const NumericalCircuit& nc, const PowerFlowOptions& options) {
    PfBasicFormulation3Ph formulation(nc, options);
    require_three_phase_data(nc);
    NumericPowerFlowResults results = solve_3ph(formulation, options);
    expand_reduced_buses(nc, results);
    return results;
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
