/*
 * Turns a grid model into the arrays of a numerical circuit for one time index. compile checks
 * that index and hands over to compile_at, which sizes the circuit from the grid's device counts,
 * gathers lookup maps and options in one Context, and runs the compile steps in order on the same
 * circuit object. The bus step comes first because its index map becomes part of the Context
 * passed to the device steps.
 */
#include "engine/numerical_circuit/compile.h"

#include <stdexcept>

#include "engine/numerical_circuit/compile_steps.h"
#include "utils/index_errors.h"

namespace mivo {

using namespace compile_steps;

namespace {

NumericalCircuit compile_at(const MultiCircuit& grid, Logger& logger, uint64_t t_idx, bool use_stored_guess,
                            bool control_remote_voltage, bool apply_temperature,
                            BranchImpedanceMode branch_tolerance_mode, bool control_taps_modules,
                            bool control_taps_phase, bool fill_three_phase, bool fill_names) {
    NumericalCircuit nc(grid.buses.size(), grid.count_branches(), grid.hvdc_lines.size(), grid.vscs.size(),
                        grid.count_load_injections(), grid.generators.size(), grid.batteries.size(),
                        grid.count_shunts(), grid.fluid_nodes.size(), grid.fluid_paths.size(),
                        grid.fluid_turbines.size(), grid.fluid_pumps.size(), grid.fluid_p2xs.size(), grid.Sbase, t_idx);

    // The maps go from object address to list position. Null entries are skipped but still use up
    // their position: with a null in slot 1, the object in slot 2 maps to 2.
    IndexMap<Substation> substation_index_map;
    for (size_t p = 0; p < grid.substations.size(); ++p)
        if (grid.substations[p]) substation_index_map.emplace(grid.substations[p].get(), static_cast<int64_t>(p));
    IndexMap<Area> area_index_map;
    for (size_t p = 0; p < grid.areas.size(); ++p)
        if (grid.areas[p]) area_index_map.emplace(grid.areas[p].get(), static_cast<int64_t>(p));

    // The bus index map starts empty here and is assigned from compile_buses below; the per-bus
    // vectors start as false or empty text, one entry per bus.
    Context ctx{grid, logger, Options{}, {}, std::vector<bool>(grid.buses.size(), false),
                std::vector<std::string>(grid.buses.size()), std::vector<bool>(grid.buses.size(), false)};
    ctx.options.t_idx = t_idx;
    ctx.options.use_stored_guess = use_stored_guess;
    ctx.options.control_remote_voltage = control_remote_voltage;
    ctx.options.apply_temperature = apply_temperature;
    ctx.options.branch_tolerance_mode = branch_tolerance_mode;
    ctx.options.control_taps_modules = control_taps_modules;
    ctx.options.control_taps_phase = control_taps_phase;
    ctx.options.fill_three_phase = fill_three_phase;
    ctx.options.fill_names = fill_names;

    // This assignment must stay ahead of the steps that take ctx, or they would receive an empty
    // bus map.
    ctx.bus_index_map =
        compile_buses(nc.bus_data, grid, area_index_map, substation_index_map, t_idx, use_stored_guess, fill_names);
    compile_loads(nc.load_data, nc.bus_data, ctx);
    compile_shunts(nc.shunt_data, nc.bus_data, ctx);
    // The returned map is kept for compile_fluid, so generators have to be compiled before the
    // fluid step.
    const GeneratorIndexMap generator_index_map = compile_generators(nc.generator_data, nc.bus_data, ctx);
    compile_batteries(nc.battery_data, nc.bus_data, ctx);
    compile_branches(nc.passive_branch_data, nc.active_branch_data, nc.bus_data, ctx);
    compile_vscs(nc.vsc_data, nc.bus_data, ctx);
    compile_hvdc_lines(nc.hvdc_data, nc.bus_data, ctx);
    start_slack_angles(nc.bus_data, ctx);
    if (!grid.fluid_nodes.empty()) compile_fluid(nc, grid, generator_index_map, t_idx, logger);

    // Converters need the generalized formulation too.
    if (!nc.active_branch_data.any_pf_control && nc.vsc_data.nelm > 0) nc.active_branch_data.any_pf_control = true;

    // Runs last, once the steps above have been through the blocks.
    nc.process_reducible_branches();
    return nc;
}

}  // namespace

NumericalCircuit compile(const MultiCircuit& grid, Logger& logger, uint64_t t_idx, bool use_stored_guess,
                         bool control_remote_voltage, bool apply_temperature, BranchImpedanceMode branch_tolerance_mode,
                         bool control_taps_modules, bool control_taps_phase, bool fill_three_phase,
                         bool fill_names) {
    // This stands outside the try block, so an error from the index check reaches the caller
    // without the profile lengths being examined.
    check_time_index(t_idx, grid.nt);
    try {
        return compile_at(grid, logger, t_idx, use_stored_guess, control_remote_voltage, apply_temperature,
                          branch_tolerance_mode, control_taps_modules, control_taps_phase, fill_three_phase,
                          fill_names);
    } catch (const std::out_of_range&) {
        // A profile shorter than the grid (changed in place after its device
        // was added) fails the read of a step: name it instead.
        grid.check_device_profile_lengths();
        // Reached when the profile check returns normally; the bare throw passes on the original
        // exception unchanged.
        throw;
    }
}

NumericalCircuit compile_basic(const MultiCircuit& grid, Logger& logger, uint64_t t_idx) {
    // The remaining options take the defaults declared for compile.
    return compile(grid, logger, t_idx);
}

}  // namespace mivo
