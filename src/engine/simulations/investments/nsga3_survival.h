#pragma once
// Selection half of NSGA-III: non-dominated sorting under constraint
// domination, normalisation between the ideal and worst points, association
// with the reference directions and the niching survival.

#include <cstdint>
#include <vector>

#include <armadillo>

#include "engine/simulations/investments/nsga3_records.h"

namespace mivo {

struct Nsga3Sorting {
    arma::Col<int64_t> rank;               // per member; -1 when in no front
    std::vector<arma::Col<uint64_t>> fronts;  // member indices in joining order
};

struct Nsga3Association {
    arma::Col<int64_t> niche;
    arma::vec niche_distance;
};

bool constraint_dominates(const Nsga3Population& population, uint64_t a, uint64_t b);
Nsga3Sorting non_dominated_sort(const Nsga3Population& population);
Nsga3Population merge_populations(const Nsga3Population& P, const Nsga3Population& Q);
std::vector<uint64_t> feasible_members(const Nsga3Population& population);
// Per objective min / max of F over the members; zeros without members.
arma::vec ideal_point(const Nsga3Population& population, const std::vector<uint64_t>& members);
arma::vec worst_point(const Nsga3Population& population, const std::vector<uint64_t>& members);
Nsga3Association associate_members(const Nsga3Population& population, const std::vector<uint64_t>& members,
                                   const arma::vec& ideal, const arma::vec& worst, const arma::mat& directions,
                                   double epsilon);
// N survivors of R: whole fronts, then the last front by niche counts
// (feasible) or by constraint violation (infeasible).
Nsga3Population select_survivors(const Nsga3Population& R, const Nsga3Sorting& sorting, uint64_t N,
                                 const arma::mat& directions, Nsga3Random& rng, double epsilon);

}  // namespace mivo
