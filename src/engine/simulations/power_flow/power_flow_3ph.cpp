#include "engine/simulations/power_flow/power_flow_3ph.h"

#include <complex>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation_3ph.h"
#include "engine/simulations/power_flow/numerical_methods/levenberg_marquardt.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "engine/simulations/power_flow/numerical_methods/powell_dog_leg.h"
#include "engine/simulations/power_flow/pf_driver_messages.h"
#include "engine/simulations/power_flow/pf_run_log.h"

namespace mivo {

namespace {

// The name of row k of a block, or its position when names were not kept.
std::string row_name(const std::vector<std::string>& names, uint64_t k) {
    return k < names.size() && !names[k].empty() ? names[k] : "row " + std::to_string(k);
}

// An AC branch row that joins two buses (a merged switch joins one).
bool joins_buses(const PassiveBranchData& br, uint64_t k) {
    return br.active[k] != 0 && br.F[k] >= 0 && br.T[k] >= 0 && br.F[k] != br.T[k] &&
           !(k < br.dc.n_elem && br.dc[k] != 0);
}

// A circuit compiled without fill_three_phase has no three-phase block
// written, although its AC branches, loads and shunts need one: refused,
// naming the first device without one. The block sizes and bus positions
// are those the formulation has checked.
void require_three_phase_data(const NumericalCircuit& nc) {
    const PassiveBranchData& br = nc.passive_branch_data;
    const LoadData& ld = nc.load_data;
    const ShuntData& sh = nc.shunt_data;
    if (br.Yff_3ph.allocated() || ld.Y3.allocated() || sh.Y3.allocated()) return;
    auto refuse = [](const char* kind, const std::vector<std::string>& names, uint64_t k) {
        throw std::invalid_argument(std::string(pf_driver_messages::kNoThreePhaseData) + kind + " '" +
                                    row_name(names, k) + "'");
    };
    for (uint64_t k = 0; k < br.nelm; ++k)
        if (joins_buses(br, k)) refuse("branch", br.names, k);
    for (uint64_t k = 0; k < ld.nelm; ++k)
        if (ld.active[k] != 0 && ld.bus_idx[k] >= 0) refuse("load", ld.names, k);
    for (uint64_t k = 0; k < sh.nelm; ++k)
        if (sh.active[k] != 0 && sh.bus_idx[k] >= 0) refuse("shunt", sh.names, k);
}

// Warns of the in-service devices the three-phase flow leaves out: VSC
// converters and the branches without three-phase blocks (DC lines, whose
// buses are DC, and UPFCs).
void warn_left_out(const NumericalCircuit& nc, Logger& logger) {
    const PassiveBranchData& br = nc.passive_branch_data;
    const arma::ivec& is_dc = nc.bus_data.is_dc;
    auto dc_bus = [&](int64_t b) { return static_cast<uint64_t>(b) < is_dc.n_elem && is_dc[b] != 0; };
    auto zero = [](const arma::cx_mat44& Y) { return arma::all(arma::vectorise(Y) == std::complex<double>(0.0)); };
    for (uint64_t k = 0; k < br.nelm; ++k) {
        if (br.active[k] == 0 || br.F[k] < 0 || br.T[k] < 0 || br.F[k] == br.T[k]) continue;
        if (!(zero(br.Yff_3ph[k]) && zero(br.Yft_3ph[k]) && zero(br.Ytf_3ph[k]) && zero(br.Ytt_3ph[k]))) continue;
        const bool dc = (k < br.dc.n_elem && br.dc[k] != 0) || dc_bus(br.F[k]) || dc_bus(br.T[k]);
        logger.add_warning(pf_driver_messages::kNotInThreePhase, row_name(br.names, k), "", "",
                           dc ? "DC line" : "Branch");
    }
    const VscData& vsc = nc.vsc_data;
    for (uint64_t k = 0; k < vsc.nelm; ++k)
        if (k < vsc.active.n_elem && vsc.active[k] != 0)
            logger.add_warning(pf_driver_messages::kNotInThreePhase, row_name(vsc.names, k), "", "", "VSC");
}

// Buses merged into another by closed switches read the voltages of the bus
// they joined, conductor by conductor (column b of the 4 x nbus view holds
// the entries 4·b + c).
void expand_reduced_buses(const NumericalCircuit& nc, NumericPowerFlowResults& results) {
    const arma::uword nbus = nc.bus_reduction_map.n_elem;
    if (!nc.is_reduced || results.V.n_elem != 4 * nbus) return;
    results.V = arma::vectorise(nc.results_matrix(arma::reshape(results.V, 4, nbus)));
}

// The buses that several devices regulate, remote ones among them: the
// phases of each hold one module, with one unknown per regulator, which
// leaves the system an equation short per extra regulator (or a unit at the
// bus itself frozen at its set reactive power). Each is named in an error.
bool refuse_shared_regulation(const NumericalCircuit& nc, Logger& logger) {
    SimulationIndices idx = nc.get_simulation_indices();
    idx.link_remote_controls(nc);
    const std::vector<arma::uword> shared = idx.shared_regulated_buses();
    const DeviceNames names;
    for (const arma::uword b : shared)
        logger.add_error(pf_driver_messages::kThreePhaseSharedRegulation, names.bus(nc, b), "", "", "Bus");
    return !shared.empty();
}

NumericPowerFlowResults solve_3ph(PfBasicFormulation3Ph& formulation, const PowerFlowOptions& options,
                                  Logger& logger) {
    if (formulation.size() == 0) {
        NumericPowerFlowResults results = formulation.get_solution(0);
        results.converged = true;
        results.method = SolverType::NoSolver;
        return results;
    }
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

NumericPowerFlowResults multi_island_pf_nc_3ph(const NumericalCircuit& nc, const PowerFlowOptions& options,
                                               Logger* logger) {
    PfBasicFormulation3Ph formulation(nc, options);
    require_three_phase_data(nc);
    Logger scratch;  // for a caller without a logger
    Logger& log = logger ? *logger : scratch;
    warn_left_out(nc, log);
    NumericPowerFlowResults results;
    if (refuse_shared_regulation(nc, log)) {
        results = formulation.get_solution(0);
        results.converged = false;
        results.norm_f = std::numeric_limits<double>::infinity();
    } else {
        results = solve_3ph(formulation, options, log);
        // The formulation holds no branch set point.
        if (results.method != SolverType::NoSolver)
            warn_branch_controls_not_applied(nc, pf_driver_messages::kThreePhaseMethod, DeviceNames(), log);
    }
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
    return multi_island_pf_nc_3ph(nc, options, &logger);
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
