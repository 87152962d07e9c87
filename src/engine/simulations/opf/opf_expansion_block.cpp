/*
 * Generator rows for expansion planning are built by handing a per-generator callback to
 * add_generator_rows, which also receives the cost expression that the callback extends. Each
 * candidate's build decision refers to that of the index before, so indices have to be added in
 * ascending order.
 */
#include "engine/simulations/opf/opf_expansion_block.h"

#include <cmath>
#include <ctime>
#include <string>

#include "engine/simulations/opf/opf_generator_block.h"
#include "engine/simulations/opf/opf_unit_commitment_block.h"

namespace mivo {

namespace {

// Rounding down keeps fractional seconds before 1970 in the right year, and UTC makes the result
// independent of the local time zone.
int64_t utc_year(double seconds) {
    const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    return static_cast<int64_t>(tm.tm_year) + 1900;
}

}  // namespace

LpExp add_generators_expansion(uint64_t i, const arma::vec& time_stamps, BusOpfVars& bus,
                               const GeneratorData& gen_data, GenerationOpfVars& gen, double Sbase, LpModel& model,
                               bool ramp_constraints, bool skip_generation_limits, bool use_glsk_as_cost,
                               Logger& logger) {
    LpExp result;
    // Calendar years are subtracted, not elapsed time: from 31 December to 1 January counts as
    // one.
    const double years = static_cast<double>(utc_year(time_stamps(i)) - utc_year(time_stamps(0)));
    const double dt = i > 0 ? (time_stamps(i) - time_stamps(i - 1)) / 3600.0 : 0.0;
    const std::string stem = std::to_string(i) + "_";
    const auto dispatch = [&](uint64_t k, uint64_t) {
        const std::string suffix = stem + std::to_string(k);
        const LpVarPtr p = add_free_dispatchable_generator(i, k, gen_data, gen, Sbase, model, false,
                                                           skip_generation_limits, use_glsk_as_cost, logger);
        if (!skip_generation_limits && ramp_constraints && i > 0) {
            add_named_ramp_rows(i, k, dt, gen_data, gen, Sbase, model, logger);
        }
        if (gen_data.expansion_candidate(k) != 0) {
            const LpVarPtr Ig = model.add_bin("Ig_" + suffix);
            gen.Ig.at(i, k) = LpAtom(Ig);
            const double pmax = gen_data.pmax(k) / Sbase;
            // A rate of 5 over two years gives 1.05^2 = 1.1025.
            const double escalation = std::pow(1.0 + gen_data.expansion_rate(k) / 100.0, years);
            result.add_term(Ig->column(), gen_data.capex(k) * pmax * escalation);
            if (i > 0) {
                // The row reads Ig(i - 1) <= Ig(i): once built, a candidate stays built.
                LpExp persist;
                LpAtom::addAtomToExp(persist, gen.Ig.at(i - 1, k), 1.0);
                persist.add_term(Ig->column(), -1.0);
                model.add_cst(std::move(persist) <= 0.0, "persist_" + suffix);
            }
            // An unbuilt candidate is held to p <= 0, and this row applies even when the
            // generation limits are skipped.
            LpExp cap(p->column(), 1.0, 0.0);
            cap.add_term(Ig->column(), -pmax);
            model.add_cst(std::move(cap) <= 0.0, "max_prod_" + suffix);
        } else {
            // A generator that is no candidate counts as built, recorded as a constant without a
            // binary.
            gen.Ig.at(i, k) = LpAtom(1.0);
        }
    };
    add_generator_rows(i, bus, gen_data, gen, Sbase, model, use_glsk_as_cost, logger, result, dispatch);
    return result;
}

}  // namespace mivo
