#pragma once
// Variation operators of NSGA-III: binary tournament, simulated binary
// crossover and polynomial mutation. The number and order of the random
// draws are fixed, so that a seeded run repeats exactly.

#include <cstdint>

#include <armadillo>

#include "engine/simulations/investments/nsga3_records.h"

namespace mivo {

// Two uniform_index draws; feasibility, then rank (both feasible) or CV (both
// infeasible) decide; a tie costs one more uniform_unit draw.
uint64_t binary_tournament(const Nsga3Population& population, Nsga3Random& rng);

// Gene by gene: one draw, three when the gene is crossed (probability 0.5,
// parents more than 1e-14 apart, box of positive width).
void sbx_crossover(arma::rowvec& child1, arma::rowvec& child2, const arma::vec& xl, const arma::vec& xu,
                   double eta, Nsga3Random& rng);

// Gene by gene: one draw, two when a gene of a box of positive width mutates.
void polynomial_mutation(arma::rowvec& child, const arma::vec& xl, const arma::vec& xu, Nsga3Random& rng,
                         double probability, double eta);

}  // namespace mivo
