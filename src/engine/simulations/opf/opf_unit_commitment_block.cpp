/*
 * Builds the generator part of the linear OPF at one time index: a power variable per dispatched
 * unit and, for units that are not must-run, on, start-up and shut-down binaries linked by rows. A
 * dispatch lambda handles one generator, and add_generator_rows receives it together with the cost
 * expression that is returned. The variables are kept in gen at (i, k) and step i reads those of i
 * - 1, so the steps must be built in ascending order on the same gen and model.
 */
#include "engine/simulations/opf/opf_unit_commitment_block.h"

#include <string>

#include "engine/simulations/opf/opf_block_helpers.h"
#include "engine/simulations/opf/opf_generator_block.h"

namespace mivo {

// Powers are per unit, so a rate is divided by Sbase and scaled by the hours in dt: a rate of 50
// with Sbase 100 and dt 0.5 allows a rise of 0.25. Needs i >= 1, since i - 1 wraps around for an
// unsigned zero, and both power variables already stored in gen.
void add_named_ramp_rows(uint64_t i, uint64_t k, double dt, const GeneratorData& gen_data,
                         const GenerationOpfVars& gen, double Sbase, LpModel& model, Logger& logger) {
    const std::string suffix = std::to_string(i) + "_" + std::to_string(k);
    const std::string device = std::to_string(k) + ": " + name_at(gen_data.names, k);
    const double pmax = gen_data.pmax(k);
    const double up = gen_data.ramp_up(k);
    const double down = gen_data.ramp_down(k);
    if (up <= pmax) {
        model.add_cst(gen.gen_p.at(i, k) - gen.gen_p.at(i - 1, k) <= up / Sbase * dt, "ramp_up_" + suffix);
    } else {
        logger.add_warning("Generator ramp up greater then Pmax", device, up, pmax);
    }
    if (down >= -pmax) {
        model.add_cst(gen.gen_p.at(i - 1, k) - gen.gen_p.at(i, k) <= down / Sbase * dt, "ramp_dwn_" + suffix);
    } else {
        logger.add_error("Generator ramp down lower than -Pmax", device, down, -pmax);
    }
}

LpExp add_generators_unit_commitment(uint64_t i, const arma::vec& time_stamps, BusOpfVars& bus,
                                     const GeneratorData& gen_data, GenerationOpfVars& gen, double Sbase,
                                     LpModel& model, bool ramp_constraints, bool quadratic_costs,
                                     bool skip_generation_limits, bool use_glsk_as_cost, Logger& logger) {
    const std::string stem = std::to_string(i) + "_";
    // Dividing by 3600 turns seconds into hours, so stamps 1800 apart give 0.5. Index 0 has no
    // predecessor; its dt of 0 reaches no ramp row.
    const double dt = i > 0 ? (time_stamps(i) - time_stamps(i - 1)) / 3600.0 : 0.0;
    const auto dispatch = [&](uint64_t k, uint64_t) {
        const std::string suffix = stem + std::to_string(k);
        // Created without limits because a positive lower bound on the variable would rule out the
        // off state. The limits follow below, as rows or, for must-run units, as bounds.
        const LpVarPtr p = model.add_var("gen_p_" + suffix, -kOpfUnbounded, kOpfUnbounded);
        gen.gen_p.at(i, k) = LpAtom(p);
        if (gen_data.must_run(k) == 0) {
            const LpVarPtr v = model.add_bin("gen_starting_up_" + suffix);
            gen.gen_starting_up.at(i, k) = LpAtom(v);
            const LpVarPtr u = model.add_bin("gen_producing_" + suffix);
            gen.gen_producing.at(i, k) = LpAtom(u);
            const LpVarPtr w = model.add_bin("gen_shutting_down_" + suffix);
            gen.gen_shutting_down.at(i, k) = LpAtom(w);
            gen.gen_cost.at(i, k) = LpAtom(add_generator_cost_blocks(
                i, k, gen_data, gen.gen_p, model, Sbase, use_glsk_as_cost, quadratic_costs,
                gen.gen_producing.at(i, k), true, gen.gen_starting_up.at(i, k), true,
                gen.gen_shutting_down.at(i, k), true));
            // With the on binary at 0 the two rows force p to 0; at 1, a Pmin of 20 and a Pmax of
            // 100 with Sbase 100 give 0.2 <= p <= 1.
            if (!skip_generation_limits) {
                LpExp low(p->column(), 1.0, 0.0);
                low.add_term(u->column(), -gen_data.pmin(k) / Sbase);
                model.add_cst(std::move(low) >= 0.0, "gen_geq_Pmin_" + suffix);
                LpExp high(p->column(), 1.0, 0.0);
                high.add_term(u->column(), -gen_data.pmax(k) / Sbase);
                model.add_cst(std::move(high) <= 0.0, "gen_leq_Pmax_" + suffix);
            }
            // every unit counts as on before the group starts
            add_commitment_transition_rows(model, v, u, w, i == 0 ? LpAtom(1.0) : gen.gen_producing.at(i - 1, k),
                                           i == 0, "binary_", suffix);
            if (i > 0 && ramp_constraints && !skip_generation_limits) {
                add_named_ramp_rows(i, k, dt, gen_data, gen, Sbase, model, logger);
            }
        } else {
            logger.add_warning("Unit commitment overridden by must run", "Generator", name_at(gen_data.names, k));
            // A must-run unit has no on, start-up or shut-down variable, so constant zeros with
            // false flags take their places and plain variable bounds are enough for its limits.
            gen.gen_cost.at(i, k) = LpAtom(add_generator_cost_blocks(
                i, k, gen_data, gen.gen_p, model, Sbase, use_glsk_as_cost, quadratic_costs, LpAtom(0.0), false,
                LpAtom(0.0), false, LpAtom(0.0), false));
            if (!skip_generation_limits) {
                model.set_var_bounds(p, gen_data.pmin(k) / Sbase, gen_data.pmax(k) / Sbase);
                if (i > 0 && ramp_constraints) add_named_ramp_rows(i, k, dt, gen_data, gen, Sbase, model, logger);
            }
        }
    };
    LpExp result;
    add_generator_rows(i, bus, gen_data, gen, Sbase, model, use_glsk_as_cost, logger, result, dispatch);
    return result;
}

}  // namespace mivo
