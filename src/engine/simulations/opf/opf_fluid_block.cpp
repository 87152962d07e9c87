#include "engine/simulations/opf/opf_fluid_block.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace mivo {

namespace {

constexpr double kUnbounded = 1e20;

std::string printf_f(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", x);
    return buffer;
}

const std::string& name_at(const std::vector<std::string>& names, uint64_t k) {
    static const std::string empty;
    return k < names.size() ? names[k] : empty;
}

}  // namespace

double hydro_flow_coefficient(const std::string& kind, double flow, double b, double power, double Sbase,
                              Logger& logger) {
    const auto fail = [&](const std::string& msg, double value) {
        logger.add_error(msg, "", printf_f(value), "0.000000");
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
    LpExp result;
    const std::string stem = std::to_string(i) + "_";
    const uint64_t nn = nodes.max_level.n_elem;
    const uint64_t ngen = gen_data.pmax.n_elem;
    for (uint64_t k = 0; k < nn; ++k) {
        const LpVarPtr spill = add_nonneg_var(model, "NodeSpillage_" + stem + std::to_string(k), kUnbounded);
        fluid_node.NodeSpillage.at(i, k) = LpAtom(spill);
        result.add_term(spill->column(), nodes.spillage_cost(k));
        const double lo = nodes.min_soc(k) * nodes.max_level(k);
        const double hi = nodes.max_level(k) * nodes.max_soc(k);
        fluid_node.level.at(i, k) = LpAtom(model.add_var("level_" + stem + std::to_string(k), lo, hi));
        if (nodes.min_level(k) > lo) {
            logger.add_error("Node SOC is below the allowed minimum level", name_at(nodes.names, k), printf_f(lo),
                             printf_f(nodes.min_level(k)), "FluidNode");
        }
    }
    const uint64_t np = paths.source.n_elem;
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
        const double A = hydro_flow_coefficient("turbine", turbines.max_flow_rate(k), turbines.efficiency(k),
                                                gen_data.pmax(g), Sbase, logger);
        LpExp water;
        LpAtom::addAtomToExp(water, gen.gen_p.at(i, g), A);
        fluid_injection.flow.at(i, k) = LpAtom(water);
        LpExp row = fluid_node.flow_out.at(i, plant).toExp();
        row -= water;
        model.add_cst(std::move(row) == 0.0, "turbine_river_" + stem + std::to_string(k));
        if (gen_data.pmin(g) < 0.0) {
            logger.add_error("Turbine generator pmin < 0 is not possible", name_at(gen_data.names, g),
                             printf_f(gen_data.pmin(g)), printf_f(0.0));
        }
    }
    for (uint64_t k = 0; k < npump; ++k) {
        if (!resolved(pumps, k)) {
            logger.add_error("Skipping pump with unresolved plant or generator", name_at(pumps.names, k));
            continue;
        }
        const auto reservoir = static_cast<uint64_t>(pumps.plant(k));
        const auto g = static_cast<uint64_t>(pumps.generator(k));
        const double A = hydro_flow_coefficient("pump", pumps.max_flow_rate(k), 1.0 / pumps.efficiency(k),
                                                std::abs(gen_data.pmin(g)), Sbase, logger);
        LpExp water;
        LpAtom::addAtomToExp(water, gen.gen_p.at(i, g), -A);  // positive while pumping
        fluid_injection.flow.at(i, nturb + k) = LpAtom(water);
        LpExp row = fluid_node.flow_in.at(i, reservoir).toExp();
        row -= water;  // flow_in + A * p
        model.add_cst(std::move(row) == 0.0, "pump_river_" + stem + std::to_string(k));
        if (gen_data.pmax(g) > 0.0) {
            logger.add_error("Pump generator pmax > 0 is not possible", name_at(gen_data.names, g),
                             printf_f(gen_data.pmax(g)), printf_f(0.0));
        }
    }
    for (uint64_t k = 0; k < p2xs.plant.n_elem; ++k) {
        if (!resolved(p2xs, k)) {
            logger.add_error("Skipping p2x with unresolved plant or generator", name_at(p2xs.names, k));
            continue;
        }
        const auto node = static_cast<uint64_t>(p2xs.plant(k));
        const auto g = static_cast<uint64_t>(p2xs.generator(k));
        const double A = hydro_flow_coefficient("p2x", p2xs.max_flow_rate(k), 1.0 / p2xs.efficiency(k),
                                                std::abs(gen_data.pmin(g)), Sbase, logger);
        LpAtom::addAtomToExp(fluid_node.p2x_flow.at(i, node).ensureMutableExp(), gen.gen_p.at(i, g), -A);
        LpExp water;
        LpAtom::addAtomToExp(water, gen.gen_p.at(i, g), -A);
        fluid_injection.flow.at(i, nturb + npump + k) = LpAtom(water);
        if (gen_data.pmax(g) > 0.0) {
            logger.add_error("P2X generator pmax > 0 is not possible", name_at(gen_data.names, g),
                             printf_f(gen_data.pmax(g)), printf_f(0.0));
        }
    }
    double ds = 3600.0;
    if (times.n_elem >= 2) {
        if (t >= times.n_elem) throw std::out_of_range("Mat::operator(): index out of bounds");
        ds = t == 0 ? times(1) - times(0) : times(t) - times(t - 1);
    }
    for (uint64_t k = 0; k < nn; ++k) {
        // level - (L_prev + ds * (inflow + flow_in + p2x - spillage - flow_out)) == 0
        LpExp row = fluid_node.level.at(i, k).toExp();
        if (i == 0) {
            if (k >= initial_levels.n_elem) throw std::out_of_range("Mat::operator(): index out of bounds");
            row.offset -= initial_levels(k);
        } else {
            LpAtom::addAtomToExp(row, fluid_node.level.at(i - 1, k), -1.0);
        }
        row.offset -= ds * nodes.inflow(k);
        LpAtom::addAtomToExp(row, fluid_node.flow_in.at(i, k), -ds);
        LpAtom::addAtomToExp(row, fluid_node.p2x_flow.at(i, k), -ds);
        LpAtom::addAtomToExp(row, fluid_node.NodeSpillage.at(i, k), ds);
        LpAtom::addAtomToExp(row, fluid_node.flow_out.at(i, k), ds);
        model.add_cst(std::move(row) == 0.0, "nodal_balance_" + stem + std::to_string(k));
        fluid_node.nodal_balance.at(i, k) = LpAtom(model.constraints().back());
    }
    return result;
}

}  // namespace mivo
