/*
 * Turns generator data into power columns, cost expressions and ramp rows of a linear OPF.
 * add_generator_rows walks the generators of one time index, sends each connected one down the
 * fixed set-point path or to a dispatch callback, and then adds the resulting power to its bus and
 * its cost to the total. add_generators supplies the callback for units without commitment
 * binaries and adds ramp rows that need the powers of the previous index, so indices must be built
 * in ascending order. Both paths leave their results in the atoms of gen, which is where the loop
 * picks them up.
 */
#include "engine/simulations/opf/opf_generator_block.h"

#include <string>

#include "engine/simulations/opf/opf_block_helpers.h"

namespace mivo {

LpExp add_generator_cost_blocks(uint64_t t, uint64_t i, const GeneratorData& generators, const LpMat& p,
                                LpModel& model, double Sbase, bool use_glsk_as_cost, bool quadratic_costs,
                                const LpAtom& producing, bool use_producing, const LpAtom& starting_up,
                                bool use_starting_up, const LpAtom& shutting_down, bool use_shutting_down) {
    const LpAtom& power = p.at(t, i);
    LpExp result;
    // The shift key replaces the whole cost: the fixed, start-up and shut-down terms below are
    // skipped too.
    if (use_glsk_as_cost) {
        LpAtom::addAtomToExp(result, power, generators.shift_key(i));
        return result;
    }
    const double c1 = generators.cost_1(i);
    const double c2 = generators.cost_2(i);
    const double pmax = generators.pmax(i);
    if (quadratic_costs && c2 != 0.0) {
        // The blocks cover only 0..pmax, so a unit that can go negative, or has no positive pmax,
        // gets one slope instead. For positive pmax it is the secant of the curve from 0 to pmax:
        // c1 = 10, c2 = 0.01 and pmax = 100 give 11.
        if (pmax <= 0.0 || generators.pmin(i) < 0.0) {
            LpAtom::addAtomToExp(result, power, c1 + c2 * pmax);
        } else {
            // H is a quarter of pmax in power units, while the block columns are per unit, hence H
            // / Sbase as their bound. For c2 > 0 the slopes rise from block to block, so
            // minimising the cost fills the cheaper blocks first without any binaries.
            const double H = 0.25 * pmax;
            const auto C = [c1, c2](double x) { return c2 * x * x + c1 * x; };
            const std::string stem = std::to_string(t) + "_" + std::to_string(i);
            LpExp blocks;
            for (int k = 0; k < 4; ++k) {
                const std::string name = stem + "_" + std::to_string(k);
                const LpVarPtr block = model.add_var("gen_quad_block_" + name, 0.0, H / Sbase);
                // Ties the block to the commitment status: with producing at 0 its cap is 0, with
                // 1 it is the full width.
                if (use_producing) {
                    LpExp cap(block);
                    LpAtom::addAtomToExp(cap, producing, -H / Sbase);
                    model.add_cst(std::move(cap) <= 0.0, "gen_quad_block_cap_" + name);
                }
                // With c1 = 10, c2 = 0.01 and pmax = 100, H is 25 and the four slopes are 10.25,
                // 10.75, 11.25 and 11.75.
                const double slope = (C((k + 1) * H) - C(k * H)) / H;
                result.add_term(block->column(), slope);
                blocks.add_term(block->column(), 1.0);
            }
            // The blocks must add up to the power. This row by itself keeps the power within
            // 0..pmax / Sbase, even when the caller leaves the power column unbounded.
            LpAtom::addAtomToExp(blocks, power, -1.0);
            model.add_cst(std::move(blocks) == 0.0, "gen_quad_balance_" + stem);
        }
    } else {
        LpAtom::addAtomToExp(result, power, c1);
    }
    const double c0 = generators.cost_0(i) / Sbase;
    // With a status atom the fixed cost is paid only while the unit produces; without one it is a
    // constant of the objective.
    if (use_producing) {
        LpAtom::addAtomToExp(result, producing, c0);
    } else {
        result.offset += c0;
    }
    if (use_starting_up && generators.startup_cost(i) != 0.0) {
        LpAtom::addAtomToExp(result, starting_up, generators.startup_cost(i) / Sbase);
    }
    if (use_shutting_down && generators.shutdown_cost(i) != 0.0) {
        LpAtom::addAtomToExp(result, shutting_down, generators.shutdown_cost(i) / Sbase);
    }
    return result;
}

void add_non_dispatchable_generator(uint64_t i, uint64_t k, const GeneratorData& gen_data, GenerationOpfVars& gen,
                                    double Sbase, LpModel& model, bool use_glsk_as_cost, Logger& logger) {
    const std::string suffix_i = std::to_string(i) + "_";
    const std::string& name = name_at(gen_data.names, k);
    const double c = use_glsk_as_cost ? gen_data.shift_key(k) : gen_data.cost_1(k);
    const double Pn = gen_data.p(k) / Sbase;
    LpExp cost;
    // Shedding moves the power from the set-point towards 0 and no further. A set-point of 50 on
    // Sbase 100 gives p = 0.5 - s with s in 0..0.5; one of -50 gives p = -0.5 + s. At a set-point
    // of 0 there is nothing to shed, and gen_p is not written here.
    if (Pn != 0.0) {
        const LpVarPtr s =
            add_nonneg_var(model, "gen_shedding_" + suffix_i + std::to_string(k), Pn > 0.0 ? Pn : -Pn);
        gen.gen_shedding.at(i, k) = LpAtom(s);
        gen.gen_p.at(i, k) = LpAtom(LpExp(s->column(), Pn > 0.0 ? -1.0 : 1.0, Pn));
        cost.add_term(s->column(), c);
    }
    gen.gen_producing.at(i, k) = LpAtom(1.0);
    gen.gen_starting_up.at(i, k) = LpAtom(0.0);
    gen.gen_shutting_down.at(i, k) = LpAtom(0.0);
    if (gen_data.must_run(k) != 0) {
        logger.add_warning("Ignoring must run, because it is not dispatchable", "Generator", name);
    }
    if (use_glsk_as_cost) {
        LpAtom::addAtomToExp(cost, gen.gen_p.at(i, k), gen_data.shift_key(k));
    } else {
        LpAtom::addAtomToExp(cost, gen.gen_p.at(i, k), gen_data.cost_1(k));
        cost.offset += gen_data.cost_0(k) / Sbase;
    }
    gen.gen_cost.at(i, k) = LpAtom(cost);
}

LpVarPtr add_free_dispatchable_generator(uint64_t i, uint64_t k, const GeneratorData& gen_data,
                                         GenerationOpfVars& gen, double Sbase, LpModel& model, bool quadratic_costs,
                                         bool skip_generation_limits, bool use_glsk_as_cost, Logger& logger) {
    // Starts unbounded so that skip_generation_limits needs no more than leaving out the bounds
    // set at the end.
    const LpVarPtr p = model.add_var("gen_p_" + std::to_string(i) + "_" + std::to_string(k), -kOpfUnbounded,
                                     kOpfUnbounded);
    gen.gen_p.at(i, k) = LpAtom(p);
    if (gen_data.must_run(k) != 0) {
        logger.add_warning("Must run has no further effects since unit commitment is deactivated", "Generator",
                           name_at(gen_data.names, k));
    }
    // The generator position k goes in as the callee's i, and the time index as its t. The zero
    // atoms only fill the status arguments, whose flags are false, so cost_0 enters as a constant.
    gen.gen_cost.at(i, k) = LpAtom(add_generator_cost_blocks(i, k, gen_data, gen.gen_p, model, Sbase,
                                                             use_glsk_as_cost, quadratic_costs, LpAtom(0.0), false,
                                                             LpAtom(0.0), false, LpAtom(0.0), false));
    if (!skip_generation_limits) model.set_var_bounds(p, gen_data.pmin(k) / Sbase, gen_data.pmax(k) / Sbase);
    return p;
}

void add_generator_rows(uint64_t i, BusOpfVars& bus, const GeneratorData& gen_data, GenerationOpfVars& gen,
                        double Sbase, LpModel& model, bool use_glsk_as_cost, Logger& logger, LpExp& costs,
                        const std::function<void(uint64_t k, uint64_t bu)>& dispatch) {
    const uint64_t ngen = gen_data.bus_idx.n_elem;
    for (uint64_t k = 0; k < ngen; ++k) {
        gen.gen_cost.at(i, k) = LpAtom(0.0);
        const int64_t b = gen_data.bus_idx(k);
        // Covers a negative bus index before the cast to unsigned. The power becomes the number 0,
        // so a ramp row of a later index can still refer to it.
        if (gen_data.active(k) == 0 || b < 0) {
            gen.gen_p.at(i, k) = LpAtom(0.0);
            continue;  // adds a cost of 0
        }
        const auto bu = static_cast<uint64_t>(b);
        if (gen_data.dispatchable(k) == 0) {
            add_non_dispatchable_generator(i, k, gen_data, gen, Sbase, model, use_glsk_as_cost, logger);
        } else {
            // The callback must have written gen_p and gen_cost at (i, k) when it returns, because
            // the two lines after this branch read them.
            dispatch(k, bu);
        }
        add_power_to_bus(bus, i, bu, gen.gen_p.at(i, k));
        LpAtom::addAtomToExp(costs, gen.gen_cost.at(i, k), 1.0);
    }
}

LpExp add_generators(uint64_t i, const arma::vec& time_stamps, BusOpfVars& bus, const GeneratorData& gen_data,
                     GenerationOpfVars& gen, double Sbase, LpModel& model, bool ramp_constraints,
                     bool quadratic_costs, bool skip_generation_limits, bool use_glsk_as_cost, Logger& logger) {
    const auto dispatch = [&](uint64_t k, uint64_t) {
        add_free_dispatchable_generator(i, k, gen_data, gen, Sbase, model, quadratic_costs, skip_generation_limits,
                                        use_glsk_as_cost, logger);
        // The first index of a group has no previous power to ramp from, so it gets no ramp row.
        if (skip_generation_limits || i == 0 || !ramp_constraints) return;
        const std::string& name = name_at(gen_data.names, k);
        // The stamps are in seconds and the ramp rates apply per hour. A ramp of 30 over 1800
        // seconds on Sbase 100 allows a change of 30 / 100 * 0.5 = 0.15 per unit.
        const double dt = (time_stamps(i) - time_stamps(i - 1)) / 3600.0;
        const double pmax = gen_data.pmax(k);
        const double up = gen_data.ramp_up(k);
        const double down = gen_data.ramp_down(k);
        // A rate above pmax is only reported, and the rise of this unit then stays without a row.
        if (up <= pmax) {
            model.add_cst(gen.gen_p.at(i, k) - gen.gen_p.at(i - 1, k) <= up / Sbase * dt, "");
        } else {
            logger.add_warning("Generator ramp up greater than Pmax", name, up, pmax);
        }
        // The row limits the fall from the previous index, so the operands are swapped compared
        // with the ramp-up row and down is given as a positive rate.
        if (down >= -pmax) {
            model.add_cst(gen.gen_p.at(i - 1, k) - gen.gen_p.at(i, k) <= down / Sbase * dt, "");
        } else {
            logger.add_error("Generator ramp down lower than -Pmax", name, down, -pmax);
        }
    };
    LpExp result;
    add_generator_rows(i, bus, gen_data, gen, Sbase, model, use_glsk_as_cost, logger, result, dispatch);
    return result;
}

}  // namespace mivo
