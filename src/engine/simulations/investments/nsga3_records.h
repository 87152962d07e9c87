#pragma once
// The records shared by the NSGA-III optimiser, the investment problem and
// the investments results: the problem interface, the optimiser settings,
// a population, the outcome of a run, and the seeded random source.

#include <cstdint>
#include <random>
#include <string>

#include <armadillo>

namespace mivo {

// A box-bounded multi-objective problem; every objective is minimised.
class MultiObjectiveProblem {
public:
    virtual ~MultiObjectiveProblem() = default;

    // F := rows(X) x n_obj objective values; when n_constr > 0,
    // G := rows(X) x n_constr constraint values (<= 0 satisfied).
    virtual void evaluate(const arma::mat& X, arma::mat& F, arma::mat& G) const = 0;

    uint64_t n_var = 0;
    uint64_t n_obj = 0;
    uint64_t n_constr = 0;
    arma::vec xl;
    arma::vec xu;
};

class Nsga3Options {
public:
    Nsga3Options() = default;
    Nsga3Options(uint64_t population_size, uint64_t n_offsprings, double normalization_epsilon,
                 double crossover_probability, double crossover_eta, double mutation_probability,
                 double mutation_eta, int32_t verbose, uint64_t seed)
        : population_size(population_size),
          n_offsprings(n_offsprings),
          normalization_epsilon(normalization_epsilon),
          crossover_probability(crossover_probability),
          crossover_eta(crossover_eta),
          mutation_probability(mutation_probability),
          mutation_eta(mutation_eta),
          verbose(verbose),
          seed(seed) {}

    uint64_t population_size = 92;  // 0: max(4, n_var)
    uint64_t n_offsprings = 92;     // 0: the population size
    arma::mat reference_directions;  // empty: the Das-Dennis lattice
    double normalization_epsilon = 1e-12;
    double crossover_probability = 1.0;
    double crossover_eta = 30.0;
    double mutation_probability = 0.0;  // <= 0: 1 / n_var
    double mutation_eta = 20.0;
    int32_t verbose = 0;  // carried, not read by the optimiser
    uint64_t seed = 1;    // carried, not read by the optimiser
};

struct Nsga3Population {
    arma::mat X;
    arma::mat F;
    arma::mat G;
    arma::vec CV;
    arma::Col<int64_t> rank;
    arma::Col<int64_t> niche;
    arma::vec niche_distance;
    arma::Col<int32_t> feasible;

    // Every member sized to N rows; zeros, niche -1.
    void allocate(uint64_t N, uint64_t n_var, uint64_t n_obj, uint64_t n_constr);
    uint64_t size() const { return X.n_rows; }

    // Sets niche and niche_distance of every member against the directions,
    // normalised between the ideal and worst points of the feasible members
    // (of all members when none is feasible).
    void associate(const arma::mat& directions, double epsilon);
};

struct Nsga3Result : Nsga3Population {
    Nsga3Result() = default;
    Nsga3Result(std::string message, double elapsed_seconds)
        : elapsed_seconds(elapsed_seconds), message(std::move(message)) {}

    uint64_t n_gen = 0;
    uint64_t n_eval = 0;
    double elapsed_seconds = 0.0;
    bool completed = false;
    std::string message;
};

// The optimiser's random source: MT19937-64, whose output sequence the C++
// standard fixes, with two draws of our own (no standard distribution, whose
// outputs differ between libraries).
using Nsga3Random = std::mt19937_64;

// An output u as the double nearest u times 2^-64, kept below 1: the
// largest outputs round to 1.0, which becomes 1 - 2^-53.
double unit_from_output(uint64_t u);

// One output through unit_from_output, in [0, 1).
double uniform_unit(Nsga3Random& rng);

// An index in [0, n) by rejection, n >= 1; draws at least one output.
uint64_t uniform_index(Nsga3Random& rng, uint64_t n);

}  // namespace mivo
