/*
 * Sizes the population arrays and maps raw 64-bit generator outputs to doubles in [0, 1) and to
 * unbiased indices.
 */
#include "engine/simulations/investments/nsga3_records.h"

#include <limits>

namespace mivo {

void Nsga3Population::allocate(uint64_t N, uint64_t n_var, uint64_t n_obj, uint64_t n_constr) {
    X.zeros(N, n_var);
    F.zeros(N, n_obj);
    G.zeros(N, n_constr);
    CV.zeros(N);
    rank.zeros(N);
    niche.set_size(N);
    niche.fill(-1);
    niche_distance.zeros(N);
    feasible.zeros(N);
}

double unit_from_output(uint64_t u) {
    const double d = static_cast<double>(u) * 0x1p-64;
    return d < 1.0 ? d : 0x1.fffffffffffffp-1;
}

double uniform_unit(Nsga3Random& rng) { return unit_from_output(rng()); }

uint64_t uniform_index(Nsga3Random& rng, uint64_t n) {
    const uint64_t scaling = std::numeric_limits<uint64_t>::max() / n;
    // Outputs at or above this multiple of n are redrawn, so each index covers exactly scaling
    // outputs; n = 10 rejects the top six values.
    const uint64_t limit = n * scaling;
    uint64_t u;
    do {
        u = rng();
    } while (u >= limit);
    return u / scaling;
}

}  // namespace mivo
