/*
 * Runs a seeded evolutionary search and returns its final population. After the input checks,
 * nsga3_optimize evaluates and ranks a random start population; each generation then breeds
 * offspring, evaluates them, merges them with their parents and keeps N survivors, until the
 * budget is used up. One random source is threaded through initialisation, breeding and survival,
 * so the order of these steps is part of a reproducible run. Bad inputs and wrongly shaped
 * evaluations end the run with a message in the result.
 */
#include "engine/simulations/investments/nsga3_optimizer.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/simulations/investments/nsga3_operators.h"
#include "engine/simulations/investments/nsga3_survival.h"
#include "engine/simulations/investments/reference_directions.h"
#include "utils/cancellation.h"
#include "utils/console.h"

namespace mivo {

namespace {

// Uses the steady clock, so changes to the system time do not distort the elapsed time.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The message of the first failing input check, empty when all pass.
std::string check_inputs(const MultiObjectiveProblem& problem, const Nsga3Options& options,
                         const arma::mat& directions) {
    if (problem.n_var == 0) return "The problem must expose at least one decision variable.";
    if (problem.n_obj == 0) return "The problem must expose at least one objective.";
    if (problem.xl.n_elem != problem.n_var || problem.xu.n_elem != problem.n_var)
        return "The decision bounds do not match the number of decision variables.";
    if (directions.n_cols != problem.n_obj)
        return "The reference-direction dimensionality does not match the number of objectives.";
    // Written as a negated comparison so that NaN is rejected too; the same holds for the two
    // distribution indices.
    if (!(options.normalization_epsilon > 0.0)) return "The normalization epsilon must be positive.";
    if (options.crossover_probability < 0.0 || options.crossover_probability > 1.0)
        return "The crossover probability must be in [0, 1].";
    if (!(options.crossover_eta > 0.0)) return "The crossover distribution index must be positive.";
    // There is no lower limit here because zero or a negative value selects the default of 1 /
    // n_var in nsga3_optimize.
    if (options.mutation_probability > 1.0)
        return "The mutation probability must be in [0, 1] when it is set explicitly.";
    if (!(options.mutation_eta > 0.0)) return "The mutation distribution index must be positive.";
    return {};
}

void print_generation(uint64_t g, uint64_t e, const char* label, uint64_t value) {
    write_stdout("NSGA-III generation " + std::to_string(g) + ", evaluations " + std::to_string(e) + ", " + label +
                 " " + std::to_string(value) + "\n");
}

uint64_t first_front_size(const Nsga3Population& P) {
    uint64_t r = 0;
    for (arma::uword i = 0; i < P.rank.n_elem; ++i)
        if (P.rank[i] == 0) ++r;
    return r;
}

}  // namespace

// Entries of G at or below zero count as satisfied and cannot offset a violation: the row (-1,
// 0.3, 0.2) gives CV = 0.5 and is infeasible. Without constraint columns each CV is 0 and each row
// feasible.
void compute_constraint_violation(Nsga3Population& population) {
    const uint64_t n = population.size();
    population.CV.zeros(n);
    population.feasible.set_size(n);
    for (uint64_t i = 0; i < n; ++i) {
        double cv = 0.0;
        for (arma::uword k = 0; k < population.G.n_cols; ++k)
            if (population.G(i, k) > 0.0) cv += population.G(i, k);
        population.CV[i] = cv;
        population.feasible[i] = cv <= 1e-12 ? 1 : 0;
    }
}

Nsga3Status evaluate_population(const MultiObjectiveProblem& problem, Nsga3Population& population) {
    Nsga3Status status;
    arma::mat F, G;
    problem.evaluate(population.X, F, G);
    const arma::uword rows = population.X.n_rows;
    if (F.n_rows != rows || F.n_cols != problem.n_obj) {
        status.message = "The objective matrix returned by the problem has invalid dimensions.";
        return status;
    }
    // F is replaced before G is checked, so after a failed status the population can hold new
    // objectives beside old constraint data and should not be used further.
    population.F = std::move(F);
    if (problem.n_constr == 0) {
        population.G.set_size(rows, 0);
    } else if (G.n_rows != rows || G.n_cols != problem.n_constr) {
        status.message = "The constraint matrix returned by the problem has invalid dimensions.";
        return status;
    } else {
        population.G = std::move(G);
    }
    compute_constraint_violation(population);
    status.success = true;
    return status;
}

Nsga3Result nsga3_optimize(const MultiObjectiveProblem& problem, const Nsga3Options& options, uint64_t max_eval,
                           uint64_t seed, int32_t verbose) {
    const auto start = std::chrono::steady_clock::now();
    // The default size follows the number of variables with a floor of 4: 3 variables give 4
    // candidates, 30 give 30.
    const uint64_t N = options.population_size > 0 ? options.population_size : std::max<uint64_t>(4, problem.n_var);
    const uint64_t K = options.n_offsprings > 0 ? options.n_offsprings : N;

    std::string failure;
    // Zero sizes are caught before directions are generated from them. The empty matrix is
    // harmless, since check_inputs returns on the sizes before it looks at the directions.
    if (problem.n_var == 0 || problem.n_obj == 0) failure = check_inputs(problem, options, arma::mat());
    arma::mat directions;
    if (failure.empty()) {
        directions = options.reference_directions.n_rows > 0 ? options.reference_directions
                                                             : generate_reference_directions(problem.n_obj, N);
        failure = check_inputs(problem, options, directions);
    }
    if (!failure.empty()) return Nsga3Result(failure, seconds_since(start));

    Nsga3Random rng(seed);
    const uint64_t n_var = problem.n_var;
    Nsga3Population P;
    P.allocate(N, n_var, problem.n_obj, problem.n_constr);
    for (uint64_t j = 0; j < N; ++j)
        for (uint64_t k = 0; k < n_var; ++k) {
            const double l = problem.xl[k], h = problem.xu[k];
            // A variable whose bounds leave no width takes its lower bound and uses no random
            // draw.
            P.X(j, k) = h > l ? l + (h - l) * uniform_unit(rng) : l;
        }
    Nsga3Status status = evaluate_population(problem, P);
    if (!status.success) return Nsga3Result(status.message, seconds_since(start));
    // The tournaments of the first generation compare ranks, so the start population has to be
    // sorted before the loop.
    P.rank = non_dominated_sort(P).rank;
    P.associate(directions, options.normalization_epsilon);
    if (verbose > 1) print_generation(0, N, "population", N);

    // The start population is evaluated in any case, so the budget is at least N. Generations are
    // not cut short, so e can pass the budget: with N = K = 100 and max_eval = 250, the run stops
    // at 300.
    const uint64_t budget = std::max(N, max_eval);
    const double p_mut = options.mutation_probability > 0.0 ? options.mutation_probability
                                                            : 1.0 / static_cast<double>(n_var);
    uint64_t e = N, g = 0;
    arma::rowvec child1(n_var), child2(n_var);
    while (e < budget) {
        check_stop();
        Nsga3Population Q;
        Q.allocate(K, n_var, problem.n_obj, problem.n_constr);
        // Children are made in pairs. With an odd K the last child2 is still bred, using its
        // random draws, and then dropped: K = 5 fills rows 0 to 4 from three pairs.
        for (uint64_t c = 0; c < K; c += 2) {
            const uint64_t a = binary_tournament(P, rng);
            const uint64_t b = binary_tournament(P, rng);
            // Copies of the parent rows, so that variation leaves P unchanged for the later
            // tournaments of this generation.
            child1 = P.X.row(a);
            child2 = P.X.row(b);
            if (options.crossover_probability >= uniform_unit(rng))
                sbx_crossover(child1, child2, problem.xl, problem.xu, options.crossover_eta, rng);
            polynomial_mutation(child1, problem.xl, problem.xu, rng, p_mut, options.mutation_eta);
            polynomial_mutation(child2, problem.xl, problem.xu, rng, p_mut, options.mutation_eta);
            Q.X.row(c) = child1;
            if (c + 1 < K) Q.X.row(c + 1) = child2;
        }
        status = evaluate_population(problem, Q);
        if (!status.success) return Nsga3Result(status.message, seconds_since(start));
        // Parents compete with their offspring for the N places, so a good parent can survive for
        // many generations.
        Nsga3Population R = merge_populations(P, Q);
        const Nsga3Sorting sorting = non_dominated_sort(R);
        R.rank = sorting.rank;
        P = select_survivors(R, sorting, N, directions, rng, options.normalization_epsilon);
        // The ranks in R were relative to the merged set. Sorting the survivors again gives the
        // ranks within P that the next tournaments and the printed rank-0 size use.
        P.rank = non_dominated_sort(P).rank;
        P.associate(directions, options.normalization_epsilon);
        ++g;
        e += K;
        if (verbose > 1) print_generation(g, e, "rank-0 size", first_front_size(P));
    }

    Nsga3Result result;
    // Moves only the population part into the result through its base class; the run's own fields
    // are filled in below.
    static_cast<Nsga3Population&>(result) = std::move(P);
    result.n_gen = g;
    result.n_eval = e;
    result.elapsed_seconds = seconds_since(start);
    result.completed = true;
    result.message = "NSGA-III optimization completed.";
    return result;
}

}  // namespace mivo
