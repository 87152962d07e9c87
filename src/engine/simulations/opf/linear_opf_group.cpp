/*
 * Builds one LP covering all time steps of a group, solves it and returns the extracted numbers.
 * For each step the grid is compiled into a numerical snapshot, and device blocks then add
 * variables, constraints and objective terms to the shared model and to the bus expressions. The
 * order matters: voltages come first, then loads, generators and batteries, then the links and
 * branches, and the nodal balance only when the power terms of the buses are complete. Zonal
 * grouping replaces the network part by a single balance. The function keeps its state in local
 * variables, so several groups can be run on different threads, with the dump file guarded by a
 * mutex.
 */
#include "engine/simulations/opf/linear_opf_group.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/assets/association_matrices.h"
#include "engine/assets/multi_circuit.h"
#include "engine/devices/groupings.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/opf/linear_opf_extraction.h"
#include "engine/simulations/opf/opf_battery_block.h"
#include "engine/simulations/opf/opf_branch_block.h"
#include "engine/simulations/opf/opf_contingency_block.h"
#include "engine/simulations/opf/opf_expansion_block.h"
#include "engine/simulations/opf/opf_fluid_block.h"
#include "engine/simulations/opf/opf_generator_block.h"
#include "engine/simulations/opf/opf_hvdc_block.h"
#include "engine/simulations/opf/opf_input_checks.h"
#include "engine/simulations/opf/opf_load_block.h"
#include "engine/simulations/opf/opf_nodal_balance.h"
#include "engine/simulations/opf/opf_redispatch_block.h"
#include "engine/simulations/opf/opf_reserve_block.h"
#include "engine/simulations/opf/opf_unit_commitment_block.h"
#include "engine/simulations/opf/opf_vsc_block.h"
#include "utils/cancellation.h"
#include "utils/console.h"
#include "utils/index_errors.h"

namespace mivo {

namespace {

// A local static is created once even when threads arrive together, and all groups share it.
std::mutex& dump_mutex() {
    static std::mutex m;
    return m;
}

// Refuses options the linear OPF cannot model, before any LP is built.
void check_options(const OptimalPowerFlowOptions& options) {
    const OpfDispatchMode mode = options.dispatch_mode;
    // add_generation_blocks dereferences this option without asking again, so a missing value has
    // to be refused here.
    if (mode == OpfDispatchMode::InterAreaRedispatch && !options.inter_aggregation_info) {
        throw std::runtime_error(opf_messages::kNoInterAggregationInfo);
    }
    // A mode outside 1 to 5 would otherwise fall into the default branch of add_generation_blocks
    // and be solved as a normal dispatch.
    if (static_cast<int>(mode) < 1 || static_cast<int>(mode) > 5) {
        throw std::runtime_error("Unsupported dispatch mode");
    }
}

// The generator block of the dispatch mode at local index i.
LpExp add_generation_blocks(uint64_t i, const arma::vec& T, LinearOpfVars& vars, const NumericalCircuit& nc,
                            const OptimalPowerFlowOptions& options, LpModel& model, Logger& logger) {
    const double Sbase = nc.Sbase;
    // Each branch returns the block's share of the objective. The default serves the normal and
    // the nodal-capacity modes; the capacity variables of the latter are added later by the
    // caller.
    switch (options.dispatch_mode) {
        case OpfDispatchMode::InterAreaRedispatch:
            return add_generators_redispatch(i, vars.bus, nc.generator_data, vars.gen, model, Sbase,
                                             *options.inter_aggregation_info, options.skip_generation_limits,
                                             options.use_glsk_as_cost, logger);
        case OpfDispatchMode::UnitCommitment:
            return add_generators_unit_commitment(i, T, vars.bus, nc.generator_data, vars.gen, Sbase, model,
                                                  options.ramp_constraints, options.quadratic_costs,
                                                  options.skip_generation_limits, options.use_glsk_as_cost,
                                                  logger);
        case OpfDispatchMode::GenerationExpansionPlanning:
            return add_generators_expansion(i, T, vars.bus, nc.generator_data, vars.gen, Sbase, model,
                                            options.ramp_constraints, options.skip_generation_limits,
                                            options.use_glsk_as_cost, logger);
        default:
            return add_generators(i, T, vars.bus, nc.generator_data, vars.gen, Sbase, model,
                                  options.ramp_constraints, options.quadratic_costs, options.skip_generation_limits,
                                  options.use_glsk_as_cost, logger);
    }
}

// Spinning reserves per area at local index i (grid time index t): the
// active dispatchable generators of each area and its requirement.
void add_area_reserves(uint64_t i, uint64_t t, const MultiCircuit& grid, const NumericalCircuit& nc,
                       GenerationOpfVars& gen, LpModel& model) {
    const uint64_t nareas = grid.areas.size();
    arma::vec requirements(nareas);
    for (uint64_t a = 0; a < nareas; ++a) {
        // An empty area slot gets a requirement of 0 but keeps its position, because the buses
        // refer to areas by position.
        requirements(a) = grid.areas[a] ? area_reserve_requirement(*grid.areas[a], t) : 0.0;
    }
    std::vector<std::vector<uint64_t>> lists(nareas);
    const GeneratorData& gd = nc.generator_data;
    const arma::ivec& areas = nc.bus_data.areas;
    for (uint64_t k = 0; k < gd.bus_idx.n_elem; ++k) {
        // Status is tested at this step, so the same generator can count towards the reserve at
        // one step and not at the next.
        if (gd.active(k) == 0 || gd.dispatchable(k) == 0) continue;
        const int64_t b = gd.bus_idx(k);
        // The sign is tested before the cast, since -1 cast to an unsigned type becomes a huge
        // index. A generator without a valid bus, or on a bus without a valid area, belongs to no
        // list.
        if (b < 0 || static_cast<uint64_t>(b) >= areas.n_elem) continue;
        const int64_t a = areas(static_cast<uint64_t>(b));
        if (a < 0 || static_cast<uint64_t>(a) >= nareas) continue;
        lists[static_cast<uint64_t>(a)].push_back(k);
    }
    // lists and requirements run in parallel: entry a of both belongs to area a.
    add_generation_reserves(i, gd, gen, model, lists, requirements, nc.Sbase);
}

// Marks the generators in service whose cost has a quadratic term.
void mark_quadratic_costs(const GeneratorData& gd, arma::uvec& marks) {
    // Marks are set and never cleared, so calling this at each step marks a generator that was in
    // service with a quadratic term at one step or more.
    for (uint64_t k = 0; k < gd.cost_2.n_elem && k < marks.n_elem; ++k) {
        if (gd.active(k) != 0 && gd.bus_idx(k) >= 0 && gd.cost_2(k) != 0.0) marks(k) = 1;
    }
}

void dump_model(const LpModel& model) {
    // The variable holds the path of the file; when it is not set, nothing is written.
    const char* path = std::getenv("MIVO_DUMP_OPF_LP");
    if (path == nullptr) return;
    // Groups on different threads write to the same path, and the lock keeps one from writing into
    // the middle of another. A failed write is only reported on the error stream and the solve
    // goes on.
    std::lock_guard<std::mutex> lock(dump_mutex());
    if (!model.writeLP(path)) {
        std::fprintf(stderr, "Error writing LP to %s\n", path);
        std::fflush(stderr);
    }
}

using Clock = std::chrono::steady_clock;

// The clock is a steady one, so a change of the system time during a run does not distort the
// durations.
double seconds_since(Clock::time_point start) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           1e9;
}

// One "[opf] ..." timing line on standard output when verbose, flushed.
class OpfTimer {
public:
    explicit OpfTimer(bool on) : on_(on) {}
    bool on() const { return on_; }
    template <typename... Parts>
    void line(const Parts&... parts) const {
        // This saves building the text, but the caller has already evaluated the arguments; costly
        // ones need a test of on() before the call.
        if (!on_) return;
        std::ostringstream os;
        os << "[opf] ";
        (os << ... << parts);
        // The line is put together in full before it is written, so its parts are not sent one by
        // one while other groups print.
        os << '\n';
        write_stdout(os.str());
    }

private:
    bool on_;
};

}  // namespace

LinearOpfGroupResults run_linear_opf_group(const MultiCircuit& grid, const std::vector<uint64_t>& time_indices,
                                           const OptimalPowerFlowOptions& options, Logger& logger,
                                           const std::optional<arma::vec>& initial_battery_energy,
                                           const std::optional<arma::vec>& initial_fluid_levels) {
    check_options(options);
    const uint64_t nt = time_indices.size();
    // T holds the times of this group by local index i, whereas time_indices[i] is the position in
    // the grid's own profile. The blocks use i for the rows of vars and T for the times between
    // steps.
    arma::vec T(nt);
    for (uint64_t i = 0; i < nt; ++i) {
        check_time_index(time_indices[i], grid.time_array.n_elem, "time_indices");
        T(i) = grid.time_array(time_indices[i]);
    }
    const OpfTimer timer(options.verbose >= 1);
    const Clock::time_point t_group = Clock::now();
    const uint64_t nbus = grid.buses.size();
    const arma::Col<uint64_t> cap_nodes =
        options.capacity_nodes_idx_in ? *options.capacity_nodes_idx_in : arma::Col<uint64_t>();
    // Checked before the model is built, because these numbers are used further down as bus
    // columns of the balance expressions.
    for (const uint64_t node : cap_nodes) {
        if (node >= nbus) throw std::out_of_range("capacity node " + std::to_string(node) + " is not a bus");
    }
    LinearOpfVars vars(nt, nbus, grid.generators.size(), grid.batteries.size(), grid.count_load_injections(),
                       grid.count_branches(), grid.hvdc_lines.size(), grid.vscs.size(), grid.fluid_nodes.size(),
                       grid.fluid_paths.size(),
                       grid.fluid_turbines.size() + grid.fluid_pumps.size() + grid.fluid_p2xs.size(),
                       cap_nodes.n_elem, grid.fuels.size(), grid.emission_gases.size(), grid.technologies.size());
    // Tells the input check which parts of the model will be built, so it follows the same options
    // as the blocks below. The network counts only when there is no zonal grouping.
    OpfInputScope scope;
    scope.generation_limits = !options.skip_generation_limits;
    scope.network = options.zonal_grouping == ZonalGrouping::NoGrouping;
    scope.ramps = options.ramp_constraints;
    scope.unit_commitment = options.dispatch_mode == OpfDispatchMode::UnitCommitment;
    scope.glsk_costs = options.use_glsk_as_cost;
    scope.expansion = options.dispatch_mode == OpfDispatchMode::GenerationExpansionPlanning;
    // One model receives the rows of every step, which is what lets ramps and stored energy link a
    // step to the one before.
    LpModel model("");
    LpExp objective;
    arma::vec E0;
    arma::vec L0;
    // The first step has no earlier entry in T to measure its length from, so the length is taken
    // from the grid's full time array. An empty group has no first index to look up and gets 1.0.
    const double first_hours = nt > 0 ? first_step_hours(grid.time_array, time_indices[0]) : 1.0;
    arma::uvec quadratic_costs(grid.generators.size(), arma::fill::zeros);
    for (uint64_t i = 0; i < nt; ++i) {
        check_stop();
        const Clock::time_point t_index = Clock::now();
        // Compiled anew for each step, since profiles and device status may change with time. The
        // checks on the next line run before a block reads the data.
        NumericalCircuit nc = compile_basic(grid, logger, time_indices[i]);
        check_opf_inputs(nc, grid, scope, logger);
        timer.line("t=", i, " compile_s=", seconds_since(t_index));
        // One step of a large grid takes a while to formulate: the stop is
        // asked between the blocks and inside the long loops.
        check_stop();
        // With shift keys used as costs the quadratic terms do not price the generators, so there
        // is nothing to mark.
        if (!options.use_glsk_as_cost) mark_quadratic_costs(nc.generator_data, quadratic_costs);
        const SimulationIndices sim = nc.get_simulation_indices();
        const double Sbase = nc.Sbase;
        const BusData& bd = nc.bus_data;
        // Step and position make the names distinct: bus 12 at step 3 has the angle Va_3_12.
        const std::string stem = std::to_string(i) + "_";
        for (uint64_t k = 0; k < nbus; ++k) {
            check_stop_every(k);
            // A DC bus is described by its voltage magnitude and an AC bus by its angle; the other
            // quantity is a constant, so later blocks can read both for every bus. This has to
            // come before the blocks that refer to the voltages.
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
        add_shunt_conductance(i, vars.bus, nc, sim.vd);
        timer.line("t=", i, " loads_s=", seconds_since(t_index));
        check_stop();
        // The starting state is fixed once, at the first step, because its default comes from the
        // compiled data. A state of charge of 0.5 on a battery of 100 gives 50, as % is the
        // element-wise product. Values passed in by the driver take precedence.
        if (i == 0) {
            E0 = initial_battery_energy ? *initial_battery_energy
                                        : arma::vec(nc.battery_data.soc_0 % nc.battery_data.enom);
            // A battery left out for data that is not a number holds nothing.
            E0.transform([](double e) { return std::isfinite(e) ? e : 0.0; });
            L0 = initial_fluid_levels ? *initial_fluid_levels : nc.fluid_node_data.initial_level;
        }
        objective += add_generation_blocks(i, T, vars, nc, options, model, logger);
        timer.line("t=", i, " gen_s=", seconds_since(t_index));
        check_stop();
        objective += add_batteries(i, T, vars.bus, nc.battery_data, vars.battery, Sbase, model,
                                   options.dispatch_mode == OpfDispatchMode::UnitCommitment,
                                   options.ramp_constraints, options.skip_generation_limits, E0, first_hours,
                                   logger);
        // Follows the generator block because the reserves work on the generator variables of this
        // step.
        if (options.area_spinning_reserve) add_area_reserves(i, time_indices[i], grid, nc, vars.gen, model);
        check_stop();
        if (options.dispatch_mode == OpfDispatchMode::NodalCapacity) {
            LpExp part;
            for (uint64_t c = 0; c < cap_nodes.n_elem; ++c) {
                const LpVarPtr v = add_nonneg_var(model, "nodal_capacity_" + stem + std::to_string(c), 9999.9);
                vars.bus.nodal_capacity.at(i, c) = LpAtom(v);
                // The model is minimised, so the negative coefficient rewards capacity: each unit
                // lowers the objective by 100 and the solver raises it until another limit or cost
                // stops it.
                part.add_term(v->column(), -100.0);
            }
            objective += part;
            // Only the direction of the option is used: 0 and 0.5 give 1, and -2 gives -1.
            const double sign = options.nodal_capacity_sign >= 0.0 ? 1.0 : -1.0;
            for (uint64_t c = 0; c < cap_nodes.n_elem; ++c) {
                const LpAtom& cap = vars.bus.nodal_capacity.at(i, c);
                // The capacity has to enter the bus expressions before the balance constraints are
                // built from them further down. It goes into both, so that the reported injection
                // agrees with the balance.
                LpAtom::addAtomToExp(vars.bus.Pbalance.at(i, cap_nodes(c)).ensureMutableExp(), cap, sign);
                LpAtom::addAtomToExp(vars.bus.Pinj.at(i, cap_nodes(c)).ensureMutableExp(), cap, sign);
            }
        }
        // With zonal grouping the buses are joined without limits between them: one constraint
        // says that their balances sum to zero, and HVDC, converter, branch, contingency and fluid
        // blocks are not built.
        if (options.zonal_grouping != ZonalGrouping::NoGrouping) {
            if (nbus > 0) {
                model.add_cst(vars.bus.Pbalance.rowSum(i) == 0.0, "copper_plate_" + stem + "0");
                // The constraint just added is the last in the model, so it must be fetched before
                // another one is added. It is stored under bus 0, where the extraction finds its
                // dual.
                vars.bus.kirchhoff.at(i, 0) = LpAtom(model.constraints().back());
            }
        } else {
            // HVDC lines, converters and branches come before the nodal balance because they add
            // their flows to the bus expressions.
            objective += add_hvdc_flows(i, nc.hvdc_data, vars.hvdc, vars.bus, model, Sbase, logger);
            objective += add_vsc_flows(i, nc.vsc_data, vars.vsc, vars.bus, model, Sbase, logger);
            check_stop();
            objective += add_branch_flows(i, bd, nc.passive_branch_data, nc.active_branch_data, vars.branch, Sbase,
                                          vars.bus, model, options.add_losses_approximation);
            // Closes the balance of each bus for this step; a power term added to the bus
            // expressions after this point would not be part of it.
            add_nodal_balance(i, sim.vd, bd, vars.bus, model, logger);
            check_stop();
            // The groups chosen in the options replace those of the grid entirely; an empty choice
            // switches the contingency limits off for the run.
            const auto& groups = options.contingency_groups_used ? *options.contingency_groups_used
                                                                 : grid.contingency_groups;
            if (options.consider_contingencies && !groups.empty()) {
                // Comes after the flows because the limits are written in terms of the branch,
                // HVDC and converter variables of this step.
                objective += add_contingency_flow_limits(i, nc, grid, groups, options.lodf_threshold, vars.branch,
                                                         vars.hvdc, vars.vsc, model, logger);
                check_stop();
            }
            // Fluid devices are tied to generators, so this needs the generator variables of the
            // step. L0 gives the levels before the first one.
            if (vars.nfluid_nodes > 0) {
                objective += add_fluid_network(
                    i, time_indices[i], grid.time_array, vars.fluid_node, vars.fluid_path, Sbase,
                    vars.fluid_injection, nc.fluid_node_data, nc.fluid_path_data, nc.fluid_turbine_data,
                    nc.fluid_pump_data, nc.fluid_p2x_data, nc.generator_data, vars.gen, L0, model, logger);
            }
        }
        // Counting the non-zeros walks every row: only for a line that is written.
        if (timer.on())
            timer.line("t=", i, " physics_s=", seconds_since(t_index), " rows=", model.n_rows(), " cols=",
                       model.n_cols(), " nnz=", model.n_nonzeros());
    }
    if (timer.on())
        timer.line("formulation_total_s=", seconds_since(t_group), " rows=", model.n_rows(), " cols=",
                   model.n_cols(), " nnz=", model.n_nonzeros());
    // Set once, after the loop, because the objective is the sum over all steps and blocks.
    model.minimize(objective);
    // Written before the solve, so the file is there even when the solver finds no solution.
    dump_model(model);
    check_stop();
    const Clock::time_point t_solve = Clock::now();
    const LpResult result = model.solve(options.solver_type, options.verbose >= 1);
    timer.line("solve_s=", seconds_since(t_solve), " status=", result.status_name);
    logger.add_info("Status", "", result.status_name);
    // Status 0 is the only one taken as solved; other outcomes end in the error entry below.
    if (result.status == 0) {
        char buffer[64];
        // snprintf cuts a very long number at the size of the buffer instead of writing past it.
        std::snprintf(buffer, sizeof buffer, "%f", result.objective);
        logger.add_info("Objective function", "", buffer);
        vars.solved = true;
    } else {
        logger.add_error("The problem does not have an optimal solution");
        // No exception is thrown, so the driver carries on with the remaining groups. The matrices
        // are still extracted, and converged is the sign that they are not an optimal dispatch.
        vars.solved = false;
    }
    const Clock::time_point t_extract = Clock::now();
    // The association matrices are built from the grid and not from a step's snapshot, so one set
    // serves the whole group.
    const arma::sp_mat batt_tech = build_battery_technology_matrix(grid);
    const arma::sp_mat gen_tech = build_generator_technology_matrix(grid);
    const arma::sp_mat gen_fuel = build_generator_fuel_matrix(grid);
    const arma::sp_mat gen_emission = build_generator_emission_matrix(grid);
    // vars.solved must be set by now, since it is copied into the record here.
    LinearOpfGroupResults out =
        extract_linear_opf_results(vars, result, gen_emission, gen_fuel, gen_tech, grid.Sbase, batt_tech);
    out.quadratic_cost_units = std::move(quadratic_costs);
    timer.line("extract_s=", seconds_since(t_extract), " total_s=", seconds_since(t_group));
    return out;
}

}  // namespace mivo
