/*
 * Builds the generators' rows for the redispatch mode around the scheduled power. The lambda
 * decides how one unit is modelled, and add_generator_rows receives it as a callback together with
 * the cost expression to fill. A unit on a raise or lower bus gets a power variable tied to a
 * signed deviation, and other units passed to the lambda keep their schedule as a constant.
 */
#include "engine/simulations/opf/opf_redispatch_block.h"

#include <string>

#include "engine/simulations/opf/opf_block_helpers.h"
#include "engine/simulations/opf/opf_generator_block.h"

namespace mivo {

LpExp add_generators_redispatch(uint64_t i, BusOpfVars& bus, const GeneratorData& gen_data, GenerationOpfVars& gen,
                                LpModel& model, double Sbase, const InterAggregationInfo& info,
                                bool skip_generation_limits, bool use_glsk_as_cost, Logger& logger) {
    const std::string stem = std::to_string(i) + "_";
    const auto dispatch = [&](uint64_t k, uint64_t bu) {
        const double s = gen_data.p(k) / Sbase;
        const bool raise = info.raise_bus_indices.count(bu) != 0;
        // Raise wins when a bus is in both sets, so a unit never gets two deviations.
        const bool lower = !raise && info.lower_bus_indices.count(bu) != 0;
        if (raise || lower) {
            const std::string suffix = stem + std::to_string(k);
            const LpVarPtr p = add_free_dispatchable_generator(i, k, gen_data, gen, Sbase, model, false,
                                                               skip_generation_limits, use_glsk_as_cost, logger);
            const LpVarPtr dp = raise ? add_nonneg_var(model, "gen_dp_" + suffix, kOpfUnbounded)
                                      : model.add_var("gen_dp_" + suffix, -kOpfUnbounded, 0.0);
            gen.gen_dp.at(i, k) = LpAtom(dp);
            // The sign of dp alone sets the direction. With a schedule of 80 MW and Sbase 100, s
            // is 0.8, and a dp of 0.2 forces p to 1.0.
            LpExp row(p->column(), 1.0, -s);  // p - (dp + s)
            row.add_term(dp->column(), -1.0);
            model.add_cst(std::move(row) == 0.0, (raise ? "gen_p_up_" : "gen_p_down_") + suffix);
        } else {
            gen.gen_p.at(i, k) = LpAtom(s);
        }
        gen.Ig.at(i, k) = LpAtom(1.0);
    };
    LpExp result;
    add_generator_rows(i, bus, gen_data, gen, Sbase, model, use_glsk_as_cost, logger, result, dispatch);
    return result;
}

}  // namespace mivo
