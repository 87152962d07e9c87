#pragma once
// The NSGA-III optimiser (reference-direction non-dominated sorting genetic
// algorithm) over a box-bounded problem, with constraint domination. Runs on
// the calling thread; only the problem's evaluate may use workers.

#include <cstdint>
#include <string>

#include "engine/simulations/investments/nsga3_records.h"

namespace mivo {

struct Nsga3Status {
    bool success = false;
    std::string message;
};

// CV = sum of the positive G entries; feasible when CV <= 1e-12.
void compute_constraint_violation(Nsga3Population& population);

// Evaluates population.X and fills F, G, CV and feasible; a failed status
// when the problem returns matrices of the wrong shape.
Nsga3Status evaluate_population(const MultiObjectiveProblem& problem, Nsga3Population& population);

// A whole run with its own random source seeded with seed: generations run
// while fewer than max(N, max_eval) candidates were evaluated. Failed input
// checks and failed evaluations give a failure result; exceptions of the
// problem pass through. verbose > 1 prints one line per generation.
Nsga3Result nsga3_optimize(const MultiObjectiveProblem& problem, const Nsga3Options& options, uint64_t max_eval,
                           uint64_t seed, int32_t verbose);

}  // namespace mivo
