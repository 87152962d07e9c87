#include "engine/simulations/opf/opf_redispatch_block.h"

#include <string>

#include "engine/simulations/opf/opf_generator_block.h"

namespace mivo {

namespace {

constexpr double kUnbounded = 1e20;

}  // namespace

LpExp add_generators_redispatch(uint64_t i, BusOpfVars& bus, const GeneratorData& gen_data, GenerationOpfVars& gen,
                                LpModel& model, double Sbase, const InterAggregationInfo& info,
                                bool skip_generation_limits, bool use_glsk_as_cost, Logger& logger) {
    LpExp result;
    const uint64_t ngen = gen_data.bus_idx.n_elem;
    const std::string stem = std::to_string(i) + "_";
    for (uint64_t k = 0; k < ngen; ++k) {
        const std::string suffix = stem + std::to_string(k);
        gen.gen_cost.at(i, k) = LpAtom(0.0);
        const int64_t b = gen_data.bus_idx(k);
        if (gen_data.active(k) == 0 || b < 0) {
            gen.gen_p.at(i, k) = LpAtom(0.0);
            continue;
        }
        const auto bu = static_cast<uint64_t>(b);
        if (gen_data.dispatchable(k) != 0) {
            const double s = gen_data.p(k) / Sbase;
            const bool raise = info.raise_bus_indices.count(bu) != 0;
            const bool lower = !raise && info.lower_bus_indices.count(bu) != 0;
            if (raise || lower) {
                const LpVarPtr p = model.add_var("gen_p_" + suffix, -kUnbounded, kUnbounded);
                gen.gen_p.at(i, k) = LpAtom(p);
                const LpVarPtr dp = raise ? add_nonneg_var(model, "gen_dp_" + suffix, kUnbounded)
                                          : model.add_var("gen_dp_" + suffix, -kUnbounded, 0.0);
                gen.gen_dp.at(i, k) = LpAtom(dp);
                LpExp row(p->column(), 1.0, -s);  // p - (dp + s)
                row.add_term(dp->column(), -1.0);
                model.add_cst(std::move(row) == 0.0, (raise ? "gen_p_up_" : "gen_p_down_") + suffix);
                if (gen_data.must_run(k) != 0) {
                    const std::string& name = k < gen_data.names.size() ? gen_data.names[k] : std::string();
                    logger.add_warning("Must run has no further effects since unit commitment is deactivated",
                                       "Generator", name);
                }
                LpExp cost;
                if (use_glsk_as_cost) {
                    cost.add_term(p->column(), gen_data.shift_key(k));
                } else {
                    cost.add_term(p->column(), gen_data.cost_1(k));
                    cost.offset += gen_data.cost_0(k) / Sbase;
                }
                gen.gen_cost.at(i, k) = LpAtom(cost);
                if (!skip_generation_limits) {
                    model.set_var_bounds(p, gen_data.pmin(k) / Sbase, gen_data.pmax(k) / Sbase);
                }
            } else {
                gen.gen_p.at(i, k) = LpAtom(s);
            }
            gen.Ig.at(i, k) = LpAtom(1.0);
        } else {
            add_non_dispatchable_generator(i, k, gen_data, gen, Sbase, model, use_glsk_as_cost, logger);
        }
        const LpAtom& power = gen.gen_p.at(i, k);
        LpAtom::addAtomToExp(bus.Pbalance.at(i, bu).ensureMutableExp(), power, 1.0);
        LpAtom::addAtomToExp(bus.Pinj.at(i, bu).ensureMutableExp(), power, 1.0);
        LpAtom::addAtomToExp(bus.Pgen.at(i, bu).ensureMutableExp(), power, 1.0);
        LpAtom::addAtomToExp(result, gen.gen_cost.at(i, k), 1.0);
    }
    return result;
}

}  // namespace mivo
