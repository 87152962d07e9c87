#pragma once
// The investments evaluation: builds the per-group tables of a grid, the
// results and the investment problem, generates or optimises candidate
// portfolios with the chosen method, and ranks the evaluated rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/simulations/clustering_results.h"
#include "engine/simulations/investments/investment_problem.h"
#include "engine/simulations/investments/investments_evaluation_results.h"
#include "utils/enumerations.h"
#include "utils/logger.h"

namespace mivo {

inline constexpr const char* kUnsupportedInvestmentObjective = "Unsupported investment objective type";
inline constexpr const char* kUnsupportedInvestmentMethod = "Unsupported investment evaluation method";

// The six objective names of a family (std::runtime_error for FromPlugin).
std::vector<std::string> investment_objective_names(InvestmentsEvaluationObjectives objective_type);

// Rows: none, all, each group alone, all but each group, and with
// cumulative rows groups 0..i.
arma::mat build_one_at_a_time_candidates(uint64_t n_groups, bool cumulative);

// max(max_eval, 1) rows: the first all zeros, the others 0/1 from raw
// MT19937-64 outputs seeded with seed.
arma::mat build_random_candidates(uint64_t n_groups, uint64_t max_eval, uint64_t seed);

// Evaluates X and records its rows.
void evaluate_and_record(const MultiObjectiveProblem& problem, InvestmentsEvaluationResults& results,
                         const arma::mat& X);

// Runs NSGA-III with the study's budget, seed and verbosity, stores the
// outcome in results.moo and records its final decisions rounded to 0/1.
// A budget below the population evaluates and records max(max_eval, 1)
// random candidates and runs no generation.
void run_nsga3(const MultiObjectiveProblem& problem, const InvestmentsEvaluationOptions& options,
               InvestmentsEvaluationResults& results);

// The caller's logger is copied, never written.
InvestmentsEvaluationResults investments_evaluation(
    const MultiCircuit& grid, const InvestmentsEvaluationOptions& options,
    const std::optional<Logger>& logger = std::nullopt,
    const std::optional<ClusteringResults>& clustering_results = std::nullopt);

}  // namespace mivo
