/*
 * Adds spinning reserve at one time index: every listed generator gets a reserve variable limited
 * by its free headroom, and each area with a positive requirement gets a row on their sum. gen_p
 * and gen_producing must be filled beforehand, because the headroom rows read them.
 */
#include "engine/simulations/opf/opf_reserve_block.h"

#include <string>

#include "engine/devices/groupings.h"

namespace mivo {

double area_reserve_requirement(const Area& area, uint64_t t) {
    const Profile<double>& profile = area.spinning_reserve_requirement_prof;
    // An empty sparse profile carries no values over time, so the area's single value is used
    // instead.
    if (profile.size() <= 1 && profile.is_sparse() && profile.sparse_array().data().empty()) {
        return area.spinning_reserve_requirement;
    }
    return area.get_spinning_reserve_requirement_at(t);
}

void add_generation_reserves(uint64_t i, const GeneratorData& gen_data, GenerationOpfVars& gen, LpModel& model,
                             const std::vector<std::vector<uint64_t>>& area_generators,
                             const arma::vec& area_requirements, double Sbase) {
    for (uint64_t a = 0; a < area_generators.size(); ++a) {
        const std::string stem = std::to_string(i) + "_" + std::to_string(a) + "_";
        LpExp sum;
        for (const uint64_t g : area_generators[a]) {
            const double pmax = gen_data.pmax(g) / Sbase;
            const LpVarPtr reserve = add_nonneg_var(model, "gen_reserve_" + stem + std::to_string(g), pmax);
            gen.gen_reserve.at(i, g) = LpAtom(reserve);
            LpAtom u = gen.gen_producing.at(i, g);
            // The isNumber test must come first, as std::get throws when the atom holds something
            // else. A status variable is kept as it is.
            if (u.isNumber() && std::get<double>(u.value()) == 0.0) u = LpAtom(1.0);  // no status: on
            // reserve - (pmax * u - p) <= 0
            LpExp row(reserve->column(), 1.0, 0.0);
            // With pmax 1.0, p 0.7 and u 1 the reserve is at most 0.3.
            LpAtom::addAtomToExp(row, u, -pmax);
            LpAtom::addAtomToExp(row, gen.gen_p.at(i, g), 1.0);
            model.add_cst(std::move(row) <= 0.0, "gen_reserve_headroom_" + stem + std::to_string(g));
            sum.add_term(reserve->column(), 1.0);
        }
        // An area without a positive requirement gets no sum row, though its reserve variables and
        // headroom rows remain.
        if (a < area_requirements.n_elem && area_requirements(a) > 0.0) {
            model.add_cst(std::move(sum) >= area_requirements(a) / Sbase,
                          "area_spinning_reserve_" + std::to_string(i) + "_" + std::to_string(a));
        }
    }
}

}  // namespace mivo
