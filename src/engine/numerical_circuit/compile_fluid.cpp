// Fluid stage of compile: nodes, turbines, pumps, power-to-X units and
// paths. Unresolved references are logged and keep -1; inverted limits are
// logged and repaired by raising the maximum to the minimum.

#include "engine/numerical_circuit/compile_messages.h"
#include "engine/numerical_circuit/compile_steps.h"

namespace mivo::compile_steps {

namespace {

// Compiles the water side of the grid and ties it to the electrical side through generator rows.
// Nodes come first, because their compilation returns the map with which injections and paths
// resolve the nodes they refer to. Turbines, pumps and power-to-X units share one template, as
// their blocks have the same columns. A problem in the data is logged and the device keeps its
// row, so one bad reference does not stop the rest.
constexpr double kLevelScale = 1e6;  // the node holds millions of units

// Fills a block row for row from the device list; the block must be sized to that list beforehand.
// Plant and generator are resolved independently, so a device lacking both produces two log
// entries.
template <typename Device>
void compile_fluid_injections(FluidInjectionData& block, const Assets::List<Device>& devices,
                              const FluidNodeIndexMap& fluid_node_index_map,
                              const GeneratorIndexMap& generator_index_map, Logger& logger) {
    for (size_t i = 0; i < devices.size(); ++i) {
        const Device* d = devices[i].get();
        if (!d) continue;
        block.names[i] = d->name;
        block.idtag[i] = d->idtag;
        block.efficiency[i] = d->efficiency;
        block.max_flow_rate[i] = d->max_flow_rate;
        const int64_t plant = position(fluid_node_index_map, d->plant);
        if (plant >= 0)
            block.plant[i] = plant;
        else
            logger.add_error(compile_messages::kFluidPlantNotFound, d->name);
        // The value stored is the row of the generator block, which lets later users find the
        // electrical unit behind the device.
        const int64_t generator = position(generator_index_map, d->generator);
        if (generator >= 0)
            block.generator[i] = generator;
        else
            logger.add_error(compile_messages::kFluidGeneratorNotFound, d->name);
    }
}

}  // namespace

FluidNodeIndexMap compile_fluid_nodes(FluidNodeData& nd, const MultiCircuit& grid, uint64_t t_idx, Logger& logger) {
    FluidNodeIndexMap map;
    map.reserve(grid.fluid_nodes.size());
    for (size_t i = 0; i < grid.fluid_nodes.size(); ++i) {
        const FluidNode* node = grid.fluid_nodes[i].get();
        if (!node) continue;
        // Registered under its list index, so null nodes leave gaps and the map agrees with the
        // rows of the block.
        map.emplace(node, static_cast<int64_t>(i));
        nd.names[i] = node->name;
        nd.idtag[i] = node->idtag;
        // Levels are scaled before they are compared, so the log shows the same unit as the block:
        // a min_level of 0.5 becomes 500000.
        const double lo = kLevelScale * node->min_level;
        double hi = kLevelScale * node->max_level;
        if (lo > hi) {
            // Logged before the repair, so the message still holds the original maximum. A minimum
            // of 3 and a maximum of 2 are reported as 2e6 against 3e6, and both limits end at 3e6.
            logger.add_warning(compile_messages::kFluidNodeLevels, node->name, hi, lo);
            hi = lo;
        }
        const double smin = node->min_soc.get(t_idx);
        double smax = node->max_soc.get(t_idx);
        // These limits are profiles, so they may be inverted at one time index and fine at
        // another; only the values at t_idx are checked.
        if (smin > smax) {
            logger.add_warning(compile_messages::kFluidNodeSoc, node->name, smax, smin);
            smax = smin;
        }
        nd.min_level[i] = lo;
        nd.max_level[i] = hi;
        nd.initial_level[i] = kLevelScale * node->initial_level;
        nd.min_soc[i] = smin;
        nd.max_soc[i] = smax;
        nd.inflow[i] = node->inflow.get(t_idx);
        nd.spillage_cost[i] = node->spillage_cost.get(t_idx);
    }
    return map;
}

void compile_fluid_paths(FluidPathData& pd, const MultiCircuit& grid, const FluidNodeIndexMap& fluid_node_index_map,
                         Logger& logger) {
    for (size_t i = 0; i < grid.fluid_paths.size(); ++i) {
        const FluidPath* path = grid.fluid_paths[i].get();
        if (!path) continue;
        pd.names[i] = path->name;
        pd.idtag[i] = path->idtag;
        // A missing source does not stop the row: the target and the flow limits are still
        // compiled.
        const int64_t source = position(fluid_node_index_map, path->source);
        if (source >= 0)
            pd.source[i] = source;
        else
            logger.add_error(compile_messages::kFluidPathSourceNotFound, path->name);
        const int64_t target = position(fluid_node_index_map, path->target);
        if (target >= 0)
            pd.target[i] = target;
        else
            logger.add_error(compile_messages::kFluidPathTargetNotFound, path->name);
        const double lo = path->min_flow;
        double hi = path->max_flow;
        // Only the order of the limits matters here. A negative minimum, such as -5 with a maximum
        // of 10, passes unchanged.
        if (lo > hi) {
            logger.add_warning(compile_messages::kFluidPathFlows, path->name, hi, lo);
            hi = lo;
        }
        pd.min_flow[i] = lo;
        pd.max_flow[i] = hi;
    }
}

// The generators must be compiled before this call, since their map supplies the row numbers
// stored in the injection blocks.
void compile_fluid(NumericalCircuit& nc, const MultiCircuit& grid, const GeneratorIndexMap& generator_index_map,
                   uint64_t t_idx, Logger& logger) {
    const FluidNodeIndexMap nodes = compile_fluid_nodes(nc.fluid_node_data, grid, t_idx, logger);
    compile_fluid_injections(nc.fluid_turbine_data, grid.fluid_turbines, nodes, generator_index_map, logger);
    compile_fluid_injections(nc.fluid_pump_data, grid.fluid_pumps, nodes, generator_index_map, logger);
    compile_fluid_injections(nc.fluid_p2x_data, grid.fluid_p2xs, nodes, generator_index_map, logger);
    compile_fluid_paths(nc.fluid_path_data, grid, nodes, logger);
}

}  // namespace mivo::compile_steps
