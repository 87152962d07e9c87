/*
 * Joins two populations, sorts the result into fronts by constraint domination and cuts it back to
 * N members. select_survivors takes fronts in order and splits the first one that does not fit, by
 * niche counts when it is feasible and by constraint violation otherwise. The niche counts come
 * from associating members with directions in an objective space normalised between two bounds. F,
 * CV and feasible must be filled before sorting, and the sorting must belong to the same
 * population that is cut, because fronts hold row indices.
 */
#include "engine/simulations/investments/nsga3_survival.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace mivo {

namespace {

// Rows of the directions scaled to unit length; rows of length <= epsilon
// become the first unit vector.
arma::mat normalised_directions(const arma::mat& directions, double epsilon) {
    arma::mat W = directions;
    for (arma::uword j = 0; j < W.n_rows; ++j) {
        // associate_members projects onto these rows without dividing by their length, so they
        // must be unit vectors. A row of zeros has no direction and dividing by its length would
        // spread NaN.
        const double norm = arma::norm(W.row(j), 2);
        if (norm > epsilon) {
            W.row(j) /= norm;
        } else {
            W.row(j).zeros();
            if (W.n_cols > 0) W(j, 0) = 1.0;
        }
    }
    return W;
}

// Only the columns of the target are tested, so both populations need the same column counts, and
// row i must already be allocated.
void copy_member(Nsga3Population& to, uint64_t i, const Nsga3Population& from, uint64_t j) {
    // Rows of matrices without columns are not sliced: Armadillo reads through
    // a null pointer there (a problem without constraints has an empty G).
    if (to.X.n_cols > 0) to.X.row(i) = from.X.row(j);
    if (to.F.n_cols > 0) to.F.row(i) = from.F.row(j);
    if (to.G.n_cols > 0) to.G.row(i) = from.G.row(j);
    to.CV[i] = from.CV[j];
    to.rank[i] = from.rank[j];
    to.niche[i] = from.niche[j];
    to.niche_distance[i] = from.niche_distance[j];
    to.feasible[i] = from.feasible[j];
}

}  // namespace

// Feasibility decides first, then the smaller violation, and only two feasible members are
// compared by objectives. The relation is strict: (1, 2) dominates (1, 3), but (1, 3) and (2, 2)
// do not dominate each other, nor do equal points or equal violations.
bool constraint_dominates(const Nsga3Population& population, uint64_t a, uint64_t b) {
    const bool fa = population.feasible[a] != 0, fb = population.feasible[b] != 0;
    if (fa != fb) return fa;
    if (!fa) return population.CV[a] < population.CV[b];
    bool better = false, worse = false;
    const arma::mat& F = population.F;
    for (arma::uword k = 0; k < F.n_cols; ++k) {
        const double x = F(a, k), y = F(b, k);
        if (x > y) worse = true;
        if (x < y) better = true;
    }
    return better && !worse;
}

Nsga3Sorting non_dominated_sort(const Nsga3Population& population) {
    const uint64_t n = population.size();
    Nsga3Sorting out;
    out.rank.set_size(n);
    out.rank.fill(-1);
    // S[i] lists the members that i dominates and count[i] is the number of members dominating i
    // that have not been ranked yet.
    std::vector<std::vector<uint64_t>> S(n);
    std::vector<uint64_t> count(n, 0);
    std::vector<uint64_t> current;
    for (uint64_t i = 0; i < n; ++i) {
        for (uint64_t j = i + 1; j < n; ++j) {
            const bool ij = constraint_dominates(population, i, j);
            const bool ji = constraint_dominates(population, j, i);
            if (ij && !ji) {
                S[i].push_back(j);
                ++count[j];
            } else if (ji && !ij) {
                S[j].push_back(i);
                ++count[i];
            }
        }
        // Pairs with a smaller index were counted in earlier passes and the larger ones just now,
        // so count[i] is final here.
        if (count[i] == 0) current.push_back(i);
    }
    int64_t k = 0;
    while (!current.empty()) {
        out.fronts.emplace_back(current);
        std::vector<uint64_t> next;
        for (const uint64_t p : current) {
            out.rank[p] = k;
            // A member joins the next front when its last dominator is ranked. If a dominates b
            // and c, and b dominates c, the counts are 0, 1, 2: ranking a frees b and lowers c to
            // 1, then ranking b frees c, giving ranks 0, 1, 2.
            for (const uint64_t q : S[p])
                if (--count[q] == 0) next.push_back(q);
        }
        current = std::move(next);
        ++k;
    }
    return out;
}

// Rows of P keep their index in R and row j of Q becomes P.size() + j, in every array alike;
// column counts must agree.
Nsga3Population merge_populations(const Nsga3Population& P, const Nsga3Population& Q) {
    Nsga3Population R;
    R.X = arma::join_cols(P.X, Q.X);
    R.F = arma::join_cols(P.F, Q.F);
    R.G = arma::join_cols(P.G, Q.G);
    R.CV = arma::join_cols(P.CV, Q.CV);
    R.rank = arma::join_cols(P.rank, Q.rank);
    R.niche = arma::join_cols(P.niche, Q.niche);
    R.niche_distance = arma::join_cols(P.niche_distance, Q.niche_distance);
    R.feasible = arma::join_cols(P.feasible, Q.feasible);
    return R;
}

std::vector<uint64_t> feasible_members(const Nsga3Population& population) {
    std::vector<uint64_t> out;
    for (uint64_t i = 0; i < population.size(); ++i)
        if (population.feasible[i] != 0) out.push_back(i);
    return out;
}

arma::vec ideal_point(const Nsga3Population& population, const std::vector<uint64_t>& members) {
    const arma::uword m = population.F.n_cols;
    if (members.empty()) return arma::vec(m, arma::fill::zeros);
    arma::vec out(m);
    // Starting at infinity lets the first member set each bound. A NaN objective fails the
    // comparison and is passed over.
    out.fill(std::numeric_limits<double>::infinity());
    for (const uint64_t i : members)
        for (arma::uword k = 0; k < m; ++k)
            if (population.F(i, k) < out[k]) out[k] = population.F(i, k);
    return out;
}

arma::vec worst_point(const Nsga3Population& population, const std::vector<uint64_t>& members) {
    const arma::uword m = population.F.n_cols;
    if (members.empty()) return arma::vec(m, arma::fill::zeros);
    arma::vec out(m);
    out.fill(-std::numeric_limits<double>::infinity());
    for (const uint64_t i : members)
        for (arma::uword k = 0; k < m; ++k)
            if (population.F(i, k) > out[k]) out[k] = population.F(i, k);
    return out;
}

Nsga3Association associate_members(const Nsga3Population& population, const std::vector<uint64_t>& members,
                                   const arma::vec& ideal, const arma::vec& worst, const arma::mat& directions,
                                   double epsilon) {
    // Results are indexed by position in members, not by population row; callers must map them
    // back.
    Nsga3Association out;
    out.niche.set_size(members.size());
    out.niche.fill(-1);
    out.niche_distance.zeros(members.size());
    const arma::mat W = normalised_directions(directions, epsilon);
    const arma::uword m = population.F.n_cols;
    std::vector<double> v(m), scale(m);
    for (arma::uword k = 0; k < m; ++k) {
        // An objective that hardly varies over the bounds is only shifted, not scaled, which
        // avoids a division by zero.
        const double s = worst[k] - ideal[k];
        scale[k] = s > epsilon ? s : 1.0;
    }
    for (size_t pos = 0; pos < members.size(); ++pos) {
        const uint64_t i = members[pos];
        for (arma::uword k = 0; k < m; ++k) {
            // With ideal 2 and worst 6, an objective of 5 becomes 0.75. Members outside the set
            // that gave the bounds can fall below the ideal and are clamped to 0, while values
            // above 1 are kept.
            const double value = (population.F(i, k) - ideal[k]) / scale[k];
            v[k] = value < 0.0 ? 0.0 : value;
        }
        int64_t best = -1;
        double best_distance = std::numeric_limits<double>::infinity();
        for (arma::uword j = 0; j < W.n_rows; ++j) {
            // d is the projection of v on the direction, and what remains after removing it is the
            // perpendicular offset. For v = (1, 0) and direction (0.6, 0.8), d is 0.6, the offset
            // is (0.64, -0.48) and the distance 0.8.
            double d = 0.0;
            for (arma::uword k = 0; k < m; ++k) d += v[k] * W(j, k);
            double sq = 0.0;
            for (arma::uword k = 0; k < m; ++k) {
                const double e = v[k] - d * W(j, k);
                sq += e * e;
            }
            const double distance = std::sqrt(sq);
            // The strict comparison gives ties to the lowest direction index. A NaN distance is
            // not accepted, so such a member keeps niche -1 and an infinite distance.
            if (distance < best_distance) {
                best_distance = distance;
                best = static_cast<int64_t>(j);
            }
        }
        out.niche[pos] = best;
        out.niche_distance[pos] = best_distance;
    }
    return out;
}

void Nsga3Population::associate(const arma::mat& directions, double epsilon) {
    const uint64_t n = size();
    // Returning here leaves the distances at zero; associate_members would set them to infinity
    // without directions.
    if (directions.n_rows == 0) {
        niche.set_size(n);
        niche.fill(-1);
        niche_distance.zeros(n);
        return;
    }
    std::vector<uint64_t> bounds = feasible_members(*this);
    if (bounds.empty()) {
        bounds.resize(n);
        std::iota(bounds.begin(), bounds.end(), uint64_t{0});
    }
    // Listing the members in row order makes positions equal row indices, so the result arrays can
    // be moved in unchanged.
    std::vector<uint64_t> all(n);
    std::iota(all.begin(), all.end(), uint64_t{0});
    Nsga3Association a = associate_members(*this, all, ideal_point(*this, bounds), worst_point(*this, bounds),
                                           directions, epsilon);
    niche = std::move(a.niche);
    niche_distance = std::move(a.niche_distance);
}

Nsga3Population select_survivors(const Nsga3Population& R, const Nsga3Sorting& sorting, uint64_t N,
                                 const arma::mat& directions, Nsga3Random& rng, double epsilon) {
    std::vector<uint64_t> chosen;
    const arma::Col<uint64_t>* last = nullptr;
    for (const auto& front : sorting.fronts) {
        // A front that fits exactly is taken whole. If the fronts hold fewer than N members in
        // total, the result is smaller than N.
        if (chosen.size() + front.n_elem > N) {
            last = &front;
            break;
        }
        chosen.insert(chosen.end(), front.begin(), front.end());
    }
    if (last != nullptr) {
        const std::vector<uint64_t> L(last->begin(), last->end());
        // K can be 0: with N = 10 and fronts of 6, 4 and 5, the third front is the last one but
        // supplies nobody.
        const uint64_t K = N - chosen.size();
        std::vector<uint64_t> picked;
        // One member speaks for the whole front, since a feasible member dominates the infeasible
        // ones and a sorted front therefore does not mix them.
        if (R.feasible[L.front()] != 0) {
            // The bounds of the normalisation come from the first front (all
            // feasible here): offspring far behind the front would otherwise
            // stretch single objectives and crowd the niches on the edges.
            const std::vector<uint64_t> subset(sorting.fronts.front().begin(), sorting.fronts.front().end());
            // Both associations must use the same bounds, otherwise the counts of the chosen
            // members and the candidates would refer to different niches.
            const arma::vec ideal = ideal_point(R, subset), worst = worst_point(R, subset);
            const Nsga3Association A = associate_members(R, chosen, ideal, worst, directions, epsilon);
            const Nsga3Association B = associate_members(R, L, ideal, worst, directions, epsilon);
            const uint64_t H = directions.n_rows;
            std::vector<uint64_t> rho(H, 0);
            for (arma::uword i = 0; i < A.niche.n_elem; ++i)
                if (A.niche[i] >= 0) ++rho[static_cast<uint64_t>(A.niche[i])];
            // Candidates are stored as positions t in L, because B is indexed that way; L[t] gives
            // the row in R.
            std::vector<std::vector<uint64_t>> candidates(H);
            for (uint64_t t = 0; t < L.size(); ++t)
                if (B.niche[t] >= 0) candidates[static_cast<uint64_t>(B.niche[t])].push_back(t);
            std::vector<bool> taken(L.size(), false);
            std::vector<uint64_t> J;
            while (picked.size() < K) {
                // The least crowded niches that still have candidates are searched; exhausted ones
                // are passed over. If m keeps its starting value no candidate is left.
                uint64_t m = std::numeric_limits<uint64_t>::max();
                for (uint64_t j = 0; j < H; ++j)
                    if (!candidates[j].empty() && rho[j] < m) m = rho[j];
                if (m == std::numeric_limits<uint64_t>::max()) break;
                J.clear();
                for (uint64_t j = 0; j < H; ++j)
                    if (!candidates[j].empty() && rho[j] == m) J.push_back(j);
                // This draws from rng even when J has one entry, so changing the draws or their
                // order changes the outcome for a given seed.
                const uint64_t jstar = J[uniform_index(rng, J.size())];
                auto& list = candidates[jstar];
                size_t at = 0;
                // An empty niche takes its closest candidate, a populated one takes any at random.
                // With counts {0, 2} and two candidates in niche 0, the closest goes first; the
                // count becomes 1, still the minimum, so the second comes from a random draw.
                if (rho[jstar] == 0) {
                    for (size_t q = 1; q < list.size(); ++q)
                        if (B.niche_distance[list[q]] < B.niche_distance[list[at]]) at = q;
                } else {
                    at = uniform_index(rng, list.size());
                }
                const uint64_t tstar = list[at];
                picked.push_back(L[tstar]);
                taken[tstar] = true;
                ++rho[jstar];
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            }
            // Members without a niche cannot be candidates, so any places still open are filled in
            // front order.
            for (uint64_t t = 0; t < L.size() && picked.size() < K; ++t)
                if (!taken[t]) picked.push_back(L[t]);
        } else {
            std::vector<uint64_t> order = L;
            // Equal violations keep front order. Infeasible members with different violations
            // dominate one another, so within a sorted front that order normally decides.
            std::stable_sort(order.begin(), order.end(),
                             [&R](uint64_t a, uint64_t b) { return R.CV[a] < R.CV[b]; });
            picked.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(K));
        }
        chosen.insert(chosen.end(), picked.begin(), picked.end());
    }
    Nsga3Population S;
    // Survivors are stored front by front with the picks last; rank and niche values are copied as
    // they stand in R, not taken from sorting.
    S.allocate(chosen.size(), R.X.n_cols, R.F.n_cols, R.G.n_cols);
    for (uint64_t i = 0; i < chosen.size(); ++i) copy_member(S, i, R, chosen[i]);
    return S;
}

}  // namespace mivo
