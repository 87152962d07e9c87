#include "engine/simulations/opf/linear_opf_group.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/opf/linear_opf_extraction.h"
#include "engine/simulations/opf/opf_branch_block.h"
#include "engine/simulations/opf/opf_contingency_block.h"
#include "engine/simulations/opf/opf_generator_block.h"
#include "engine/simulations/opf/opf_load_block.h"
#include "engine/simulations/opf/opf_nodal_balance.h"

namespace mivo {

namespace {

std::mutex& dump_mutex() {
    static std::mutex m;
    return m;
}

std::string dispatch_mode_name(OpfDispatchMode mode) {
    switch (mode) {
        case OpfDispatchMode::InterAreaRedispatch: return "InterAreaRedispatch";
        case OpfDispatchMode::UnitCommitment: return "UnitCommitment";
        case OpfDispatchMode::GenerationExpansionPlanning: return "GenerationExpansionPlanning";
        default: return "Unknown";
    }
}

// Refuses what the linear OPF does not model yet, before any LP is built.
void check_built(const MultiCircuit& grid, const OptimalPowerFlowOptions& options) {
    const OpfDispatchMode mode = options.dispatch_mode;
    if (mode == OpfDispatchMode::InterAreaRedispatch && !options.inter_aggregation_info) {
        throw std::runtime_error(opf_messages::kNoInterAggregationInfo);
    }
    if (mode == OpfDispatchMode::InterAreaRedispatch || mode == OpfDispatchMode::UnitCommitment ||
        mode == OpfDispatchMode::GenerationExpansionPlanning) {
        throw std::runtime_error(dispatch_mode_name(mode) + " dispatch is not built yet");
    }
    if (mode != OpfDispatchMode::Normal && mode != OpfDispatchMode::NodalCapacity) {
        throw std::runtime_error("Unsupported dispatch mode");
    }
    const auto refuse = [](const char* kind) {
        throw std::runtime_error(std::string(kind) + " are not built into the linear OPF yet");
    };
    if (!grid.batteries.empty()) refuse("Batteries");
    if (!grid.hvdc_lines.empty()) refuse("HVDC links");
    if (!grid.vscs.empty()) refuse("VSC converters");
    if (!grid.fluid_nodes.empty()) refuse("Fluid nodes");
    if (options.area_spinning_reserve) refuse("Area spinning reserves");
}

void dump_model(const LpModel& model) {
    const char* path = std::getenv("MIVO_DUMP_OPF_LP");
    if (path == nullptr) return;
    std::lock_guard<std::mutex> lock(dump_mutex());
    if (!model.writeLP(path)) {
        std::fprintf(stderr, "Error writing LP to %s\n", path);
        std::fflush(stderr);
    }
}

}  // namespace

LinearOpfGroupResults run_linear_opf_group(const MultiCircuit& grid, const std::vector<uint64_t>& time_indices,
                                           const OptimalPowerFlowOptions& options, Logger& logger) {
    check_built(grid, options);
    const uint64_t nt = time_indices.size();
    arma::vec T(nt);
    for (uint64_t i = 0; i < nt; ++i) {
        if (time_indices[i] >= grid.time_array.n_elem) {
            throw std::out_of_range("Mat::operator(): index out of bounds");
        }
        T(i) = grid.time_array(time_indices[i]);
    }
    const uint64_t nbus = grid.buses.size();
    const arma::Col<uint64_t> cap_nodes =
        options.capacity_nodes_idx_in ? *options.capacity_nodes_idx_in : arma::Col<uint64_t>();
    for (const uint64_t node : cap_nodes) {
        if (node >= nbus) throw std::out_of_range("capacity node " + std::to_string(node) + " is not a bus");
    }
    LinearOpfVars vars(nt, nbus, grid.generators.size(), grid.batteries.size(), grid.count_load_injections(),
                       grid.count_branches(), grid.hvdc_lines.size(), grid.vscs.size(), grid.fluid_nodes.size(),
                       grid.fluid_paths.size(),
                       grid.fluid_turbines.size() + grid.fluid_pumps.size() + grid.fluid_p2xs.size(),
                       cap_nodes.n_elem, grid.fuels.size(), grid.emission_gases.size(), grid.technologies.size());
    LpModel model("");
    LpExp objective;
    for (uint64_t i = 0; i < nt; ++i) {
        const NumericalCircuit nc = compile_basic(grid, logger, time_indices[i]);
        const SimulationIndices sim = nc.get_simulation_indices();
        const double Sbase = nc.Sbase;
        const BusData& bd = nc.bus_data;
        const std::string stem = std::to_string(i) + "_";
        for (uint64_t k = 0; k < nbus; ++k) {
            if (bd.is_dc(k) != 0) {
                vars.bus.Vm.at(i, k) = LpAtom(model.add_var("Vm_" + stem + std::to_string(k), bd.Vmin(k), bd.Vmax(k)));
                vars.bus.Va.at(i, k) = LpAtom(0.0);
            } else {
                vars.bus.Va.at(i, k) =
                    LpAtom(model.add_var("Va_" + stem + std::to_string(k), bd.angle_min(k), bd.angle_max(k)));
                vars.bus.Vm.at(i, k) = LpAtom(1.0);
            }
        }
        objective += add_load_shedding(i, vars.bus, nc.load_data, vars.load, model, Sbase);
        objective += add_generators(i, T, vars.bus, nc.generator_data, vars.gen, Sbase, model,
                                    options.ramp_constraints, options.quadratic_costs,
                                    options.skip_generation_limits, options.use_glsk_as_cost, logger);
        if (options.dispatch_mode == OpfDispatchMode::NodalCapacity) {
            LpExp part;
            for (uint64_t c = 0; c < cap_nodes.n_elem; ++c) {
                const LpVarPtr v = add_nonneg_var(model, "nodal_capacity_" + stem + std::to_string(c), 9999.9);
                vars.bus.nodal_capacity.at(i, c) = LpAtom(v);
                part.add_term(v->column(), -100.0);
            }
            objective += part;
            const double sign = options.nodal_capacity_sign >= 0.0 ? 1.0 : -1.0;
            for (uint64_t c = 0; c < cap_nodes.n_elem; ++c) {
                const LpAtom& cap = vars.bus.nodal_capacity.at(i, c);
                LpAtom::addAtomToExp(vars.bus.Pbalance.at(i, cap_nodes(c)).ensureMutableExp(), cap, sign);
                LpAtom::addAtomToExp(vars.bus.Pinj.at(i, cap_nodes(c)).ensureMutableExp(), cap, sign);
            }
        }
        if (options.zonal_grouping != ZonalGrouping::NoGrouping) {
            if (nbus > 0) {
                model.add_cst(vars.bus.Pbalance.rowSum(i) == 0.0, "copper_plate_" + stem + "0");
                vars.bus.kirchhoff.at(i, 0) = LpAtom(model.constraints().back());
            }
        } else {
            objective += add_branch_flows(i, bd, nc.passive_branch_data, nc.active_branch_data, vars.branch, Sbase,
                                          vars.bus, model, options.add_losses_approximation);
            add_nodal_balance(i, sim.vd, bd, vars.bus, model, logger);
            const auto& groups = options.contingency_groups_used ? *options.contingency_groups_used
                                                                 : grid.contingency_groups;
            if (options.consider_contingencies && !groups.empty()) {
                objective += add_contingency_flow_limits(i, nc, grid, groups, options.lodf_threshold, vars.branch,
                                                         vars.hvdc, vars.vsc, model);
            }
        }
    }
    model.minimize(objective);
    dump_model(model);
    const LpResult result = model.solve(options.solver_type, options.verbose >= 1);
    logger.add_info("Status", "", result.status_name);
    if (result.status == 0) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%f", result.objective);
        logger.add_info("Objective function", "", buffer);
        vars.solved = true;
    } else {
        logger.add_error("The problem does not have an optimal solution");
        vars.solved = false;
    }
    return extract_linear_opf_results(vars, result, arma::sp_mat(), arma::sp_mat(), arma::sp_mat(), grid.Sbase,
                                      arma::sp_mat());
}

}  // namespace mivo
