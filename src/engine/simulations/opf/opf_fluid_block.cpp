/*
 * Adds the water side of hydro units to a linear OPF model, one time index per call. Each call
 * creates the spillage, level and path columns, gathers the path flows into inflow and outflow
 * expressions per node, and then ties the power of turbines, pumps and P2X units to water through
 * a fixed coefficient. The volume balance of the nodes comes last because it reads the expressions
 * filled by the earlier steps. The generator powers of the same index must already stand in gen,
 * and indices must be added in ascending order, since a balance refers to the level at i - 1.
 */
#include "engine/simulations/opf/opf_fluid_block.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "engine/simulations/opf/opf_block_helpers.h"

namespace mivo {

// Bad input is logged and gives 0 instead of stopping the model build. With flow 50, b 0.8, power
// 100 and Sbase 100 the result is 50 / (0.8 * 1) = 62.5 per unit of power.
double hydro_flow_coefficient(const std::string& kind, double flow, double b, double power, double Sbase,
                              Logger& logger) {
    const auto fail = [&](const std::string& msg, double value) {
        logger.add_error(msg, "", value, 0.0);
        return 0.0;
    };
    if (!std::isfinite(flow) || flow < 0.0) {
        return fail("Invalid " + kind + " flow rate for hydro OPF coefficient", flow);
    }
    if (!std::isfinite(b) || b <= 0.0) return fail("Invalid " + kind + " efficiency for hydro OPF coefficient", b);
    if (!std::isfinite(power) || power <= 0.0) {
        return fail("Invalid " + kind + " generator power bound for hydro OPF coefficient", power);
    }
    if (!std::isfinite(Sbase) || Sbase <= 0.0) {
        return fail("Invalid system base power for hydro OPF coefficient", Sbase);
    }
    return flow / (b * (power / Sbase));
}

LpExp add_fluid_network(uint64_t i, uint64_t t, const arma::vec& times, FluidNodeOpfVars& fluid_node,
                        FluidPathOpfVars& fluid_path, double Sbase, FluidInjectionOpfVars& fluid_injection,
                        const FluidNodeData& nodes, const FluidPathData& paths, const FluidTurbineData& turbines,
                        const FluidPumpData& pumps, const FluidP2xData& p2xs, const GeneratorData& gen_data,
                        const GenerationOpfVars& gen, const arma::vec& initial_levels, LpModel& model,
                        Logger& logger) {
    // Collects spillage costs only; the power of the hydro units is priced with the other
    // generators.
    LpExp result;
    const std::string stem = std::to_string(i) + "_";
    const uint64_t nn = nodes.max_level.n_elem;
    const uint64_t ngen = gen_data.pmax.n_elem;
    for (uint64_t k = 0; k < nn; ++k) {
        const LpVarPtr spill = add_nonneg_var(model, "NodeSpillage_" + stem + std::to_string(k), kOpfUnbounded);
        fluid_node.NodeSpillage.at(i, k) = LpAtom(spill);
        result.add_term(spill->column(), nodes.spillage_cost(k));
        // The SOC limits are shares of max_level: 0.1 and 0.9 of 1000 give bounds of 100 and 900.
        // The min_level test below only logs, and the column keeps lo as its lower bound.
        const double lo = nodes.min_soc(k) * nodes.max_level(k);
        const double hi = nodes.max_level(k) * nodes.max_soc(k);
        fluid_node.level.at(i, k) = LpAtom(model.add_var("level_" + stem + std::to_string(k), lo, hi));
        if (nodes.min_level(k) > lo) {
            logger.add_error("Node SOC is below the allowed minimum level", name_at(nodes.names, k), lo,
                             nodes.min_level(k), "FluidNode");
        }
    }
    const uint64_t np = paths.source.n_elem;
    // The path columns are created before any endpoint is checked, so a path skipped in the next
    // loop still has its column but enters no node expression.
    for (uint64_t j = 0; j < np; ++j) {
        fluid_path.hflow.at(i, j) =
            LpAtom(model.add_var("hflow_" + stem + std::to_string(j), paths.min_flow(j), paths.max_flow(j)));
    }
    for (uint64_t j = 0; j < np; ++j) {
        const int64_t s = paths.source(j);
        const int64_t d = paths.target(j);
        if (s < 0 || d < 0 || static_cast<uint64_t>(s) >= nn || static_cast<uint64_t>(d) >= nn) {
            logger.add_error("Skipping fluid path with unresolved endpoint", name_at(paths.names, j));
            continue;
        }
        // The same column is inflow at the target and outflow at the source, so water leaving one
        // node reaches the other within the same time index.
        LpAtom::addAtomToExp(fluid_node.flow_in.at(i, static_cast<uint64_t>(d)).ensureMutableExp(),
                             fluid_path.hflow.at(i, j), 1.0);
        LpAtom::addAtomToExp(fluid_node.flow_out.at(i, static_cast<uint64_t>(s)).ensureMutableExp(),
                             fluid_path.hflow.at(i, j), 1.0);
    }
    // A device position is usable when both its node and its generator exist.
    const auto resolved = [&](const FluidInjectionData& d, uint64_t k) {
        return d.plant(k) >= 0 && static_cast<uint64_t>(d.plant(k)) < nn && d.generator(k) >= 0 &&
               static_cast<uint64_t>(d.generator(k)) < ngen;
    };
    const uint64_t nturb = turbines.plant.n_elem;
    const uint64_t npump = pumps.plant.n_elem;
    for (uint64_t k = 0; k < nturb; ++k) {
        if (!resolved(turbines, k)) {
            logger.add_error("Skipping turbine with unresolved plant or generator", name_at(turbines.names, k));
            continue;
        }
        const auto plant = static_cast<uint64_t>(turbines.plant(k));
        const auto g = static_cast<uint64_t>(turbines.generator(k));
        // The efficiency sits in the divisor, so a less efficient turbine needs more water for the
        // same power.
        const double A = hydro_flow_coefficient("turbine", turbines.max_flow_rate(k), turbines.efficiency(k),
                                                gen_data.pmax(g), Sbase, logger);
        LpExp water;
        LpAtom::addAtomToExp(water, gen.gen_p.at(i, g), A);
        fluid_injection.flow.at(i, k) = LpAtom(water);
        // This copies flow_out, so the path flows must be complete by now. The row makes the paths
        // leaving the plant node carry the turbine's water; that water is not added to flow_out as
        // well, or the balance would count it twice.
        LpExp row = fluid_node.flow_out.at(i, plant).toExp();
        row -= water;
        model.add_cst(std::move(row) == 0.0, "turbine_river_" + stem + std::to_string(k));
        if (gen_data.pmin(g) < 0.0) {
            logger.add_error("Turbine generator pmin < 0 is not possible", name_at(gen_data.names, g),
                             gen_data.pmin(g), 0.0);
        }
    }
    // Pumps and P2X units draw power (p <= 0) to move fluid: their flow
    // -A * p, positive while they run, is stored at the given injection
    // position and returned; nothing for a unit that is not resolved.
    const auto drawn_flow = [&](const FluidInjectionData& d, uint64_t k, uint64_t position, const std::string& kind,
                                const std::string& label) -> std::optional<LpExp> {
        if (!resolved(d, k)) {
            logger.add_error("Skipping " + kind + " with unresolved plant or generator", name_at(d.names, k));
            return std::nullopt;
        }
        const auto g = static_cast<uint64_t>(d.generator(k));
        // The reciprocal turns the division by b into a multiplication by the efficiency. With
        // flow 40, efficiency 0.8, pmin -50 and Sbase 100, A is 40 / (1.25 * 0.5) = 64, and full
        // draw p = -0.5 moves 32.
        const double A = hydro_flow_coefficient(kind, d.max_flow_rate(k), 1.0 / d.efficiency(k),
                                                std::abs(gen_data.pmin(g)), Sbase, logger);
        LpExp water;
        LpAtom::addAtomToExp(water, gen.gen_p.at(i, g), -A);
        fluid_injection.flow.at(i, position) = LpAtom(water);
        if (gen_data.pmax(g) > 0.0) {
            logger.add_error(label + " generator pmax > 0 is not possible", name_at(gen_data.names, g),
                             gen_data.pmax(g), 0.0);
        }
        return water;
    };
    for (uint64_t k = 0; k < npump; ++k) {
        // Injection positions run through turbines, pumps and then P2X units. With 2 turbines and
        // 3 pumps the first P2X unit is at position 5, and a skipped device still keeps its place.
        const std::optional<LpExp> water = drawn_flow(pumps, k, nturb + k, "pump", "Pump");
        if (!water) continue;
        LpExp row = fluid_node.flow_in.at(i, static_cast<uint64_t>(pumps.plant(k))).toExp();
        row -= *water;  // flow_in + A * p
        model.add_cst(std::move(row) == 0.0, "pump_river_" + stem + std::to_string(k));
    }
    for (uint64_t k = 0; k < p2xs.plant.n_elem; ++k) {
        const std::optional<LpExp> water = drawn_flow(p2xs, k, nturb + npump + k, "p2x", "P2X");
        if (!water) continue;
        // P2X water gets no river row. It reaches the node through its own term in the balance,
        // and several units at one node add up.
        fluid_node.p2x_flow.at(i, static_cast<uint64_t>(p2xs.plant(k))).ensureMutableExp() += *water;
    }
    // One hour is the step when the grid has fewer than two times. The first index has no
    // predecessor and borrows the following interval: times 0, 3600, 5400 give steps of 3600, 3600
    // and 1800.
    double ds = 3600.0;
    if (times.n_elem >= 2) {
        if (t >= times.n_elem) throw std::out_of_range("Mat::operator(): index out of bounds");
        ds = t == 0 ? times(1) - times(0) : times(t) - times(t - 1);
    }
    for (uint64_t k = 0; k < nn; ++k) {
        // level - (L_prev + ds * (inflow + flow_in + p2x - spillage - flow_out)) == 0
        LpExp row = fluid_node.level.at(i, k).toExp();
        // The first index of a group has no earlier level column, so the known starting level
        // enters as a constant.
        if (i == 0) {
            if (k >= initial_levels.n_elem) throw std::out_of_range("Mat::operator(): index out of bounds");
            row.offset -= initial_levels(k);
        } else {
            LpAtom::addAtomToExp(row, fluid_node.level.at(i - 1, k), -1.0);
        }
        // Terms that raise the level are negative here because they are moved to the left side.
        // From 10000 with inflow 2, outflow 3 and a step of 3600, the row gives a level of 6400.
        row.offset -= ds * nodes.inflow(k);
        LpAtom::addAtomToExp(row, fluid_node.flow_in.at(i, k), -ds);
        LpAtom::addAtomToExp(row, fluid_node.p2x_flow.at(i, k), -ds);
        LpAtom::addAtomToExp(row, fluid_node.NodeSpillage.at(i, k), ds);
        LpAtom::addAtomToExp(row, fluid_node.flow_out.at(i, k), ds);
        model.add_cst(std::move(row) == 0.0, "nodal_balance_" + stem + std::to_string(k));
        // Must directly follow add_cst, since back() is the balance row only until another row is
        // added.
        fluid_node.nodal_balance.at(i, k) = LpAtom(model.constraints().back());
    }
    return result;
}

}  // namespace mivo
