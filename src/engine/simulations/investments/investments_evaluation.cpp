/*
 * Runs an investment study from the grid's investment groups to the finished results table. The
 * groups become the columns of a candidate matrix, and the chosen method fills that matrix with a
 * fixed pattern, random draws or the NSGA-III search. The investment problem scores the rows, and
 * the scores are recorded next to the 0/1 portfolios. Results are finalised after the last
 * recording, and the messages gathered on the way are then copied into them.
 */
#include "engine/simulations/investments/investments_evaluation.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/simulations/investments/nsga3_optimizer.h"

namespace mivo {

namespace {

using Method = InvestmentEvaluationMethod;

bool power_flow_family(InvestmentsEvaluationObjectives t) {
    return t == InvestmentsEvaluationObjectives::PowerFlow || t == InvestmentsEvaluationObjectives::TimeSeriesPowerFlow;
}

// The NSGA-III population of the study: the configured one (max(4, n) when
// 0), but never more than max(max_eval, 1) members, so that a budget below
// the population evaluates and records that many candidates and stops.
uint64_t population_of(const InvestmentsEvaluationOptions& options, uint64_t n) {
    const uint64_t p = options.nsga3_options.population_size;
    const uint64_t configured = p > 0 ? p : std::max<uint64_t>(4, n);
    // With no configured size, 10 groups and a budget of 3, the size is min(max(4, 10), 3) = 3.
    return std::min(configured, std::max<uint64_t>(options.max_eval, 1));
}

}  // namespace

// The order of the names must match the positions in the objective vectors, because scores are
// matched to names by column.
std::vector<std::string> investment_objective_names(InvestmentsEvaluationObjectives objective_type) {
    switch (objective_type) {
        case InvestmentsEvaluationObjectives::PowerFlow:
        case InvestmentsEvaluationObjectives::TimeSeriesPowerFlow:
            return {"losses score",   "overload score",  "voltage module_score",
                    "voltage angle score", "financial score", "Technical score"};
        case InvestmentsEvaluationObjectives::OptimalPowerFlow:
        case InvestmentsEvaluationObjectives::TimeSeriesOptimalPowerFlow:
            return {"Average nodal price", "CAPEX", "OPEX", "Load shedding", "Generation shedding", "Fuel usage"};
        default: throw std::runtime_error(kUnsupportedInvestmentObjective);
    }
}

arma::mat build_one_at_a_time_candidates(uint64_t n, bool cumulative) {
    // Row 0 builds nothing and row 1 everything. Then come n rows with one group alone, n rows
    // with one group left out and, if cumulative, n rows that add the groups one by one. For n = 3
    // that makes 11 rows, the last three being 100, 110 and 111.
    arma::mat X((cumulative ? 3 : 2) * n + 2, n, arma::fill::zeros);
    X.row(1).ones();
    for (uint64_t i = 0; i < n; ++i) {
        X(2 + i, i) = 1.0;
        X.row(n + 2 + i).ones();
        X(n + 2 + i, i) = 0.0;
        if (cumulative)
            for (uint64_t k = 0; k <= i; ++k) X(2 * n + 2 + i, k) = 1.0;
    }
    return X;
}

arma::mat build_random_candidates(uint64_t n, uint64_t max_eval, uint64_t seed) {
    const uint64_t V = max_eval > 0 ? max_eval : 1;
    arma::mat X(V, n, arma::fill::zeros);
    Nsga3Random rng(seed);
    // Row 0 stays at zero, so the portfolio without investments is in the sample; a budget of 0 or
    // 1 yields just that row.
    for (uint64_t r = 1; r < V; ++r)
        for (uint64_t k = 0; k < n; ++k) {
            // The factor 2^-64 scales a 64-bit draw to the unit interval. Draws go row by row, so
            // a larger budget with the same seed keeps the earlier rows and appends new ones.
            const double d = static_cast<double>(rng()) * 0x1p-64;
            X(r, k) = d < 0.5 ? 1.0 : 0.0;
        }
    return X;
}

void evaluate_and_record(const MultiObjectiveProblem& problem, InvestmentsEvaluationResults& results,
                         const arma::mat& X) {
    arma::mat F, G;
    problem.evaluate(X, F, G);
    add_evaluation(results, X, F);
}

void run_nsga3(const MultiObjectiveProblem& problem, const InvestmentsEvaluationOptions& options,
               InvestmentsEvaluationResults& results) {
    Nsga3Options nsga3 = options.nsga3_options;
    nsga3.population_size = population_of(options, problem.n_var);
    Nsga3Result outcome = nsga3_optimize(problem, nsga3, options.max_eval, options.seed, options.verbose);
    arma::mat B(outcome.X.n_rows, outcome.X.n_cols);
    // The optimiser works on continuous values, while the problem builds a group from 0.5 up.
    // Rounding at the same threshold records the portfolio that was really scored.
    for (arma::uword i = 0; i < B.n_elem; ++i) B[i] = outcome.X[i] >= 0.5 ? 1.0 : 0.0;
    // F is copied before outcome is moved into the results, since it must not be read from there
    // afterwards.
    const arma::mat F = outcome.F;
    results.moo = std::move(outcome);
    add_evaluation(results, B, F);
}

InvestmentsEvaluationResults investments_evaluation(const MultiCircuit& grid,
                                                    const InvestmentsEvaluationOptions& options,
                                                    const std::optional<Logger>& logger,
                                                    const std::optional<ClusteringResults>& clustering_results) {
    // group tables
    std::vector<std::string> group_names;
    std::map<std::string, size_t> group_index;
    for (const auto& g : grid.investment_groups) {
        if (!g) continue;
        // The index is the group's column, counted without null entries, so it can differ from its
        // place in the grid's list.
        group_index[g->idtag] = group_names.size();
        group_names.push_back(g->name);
    }
    const uint64_t n = group_names.size();
    InvestmentsByGroup investments_by_group(n);
    arma::vec group_capex(n, arma::fill::zeros);
    for (const auto& inv : grid.investments) {
        // Investments without a group, or whose group is not in the table, enter neither the
        // portfolios nor the cost.
        if (!inv || !inv->group) continue;
        const auto it = group_index.find(inv->group->idtag);
        if (it == group_index.end()) continue;
        investments_by_group[it->second].push_back(inv);
        group_capex[it->second] += inv->CAPEX;
    }

    std::vector<std::string> names = investment_objective_names(options.objective_type);
    Logger working = logger ? *logger : Logger();

    // Leaves room for the budget plus the one-at-a-time rows, of which there are at most 3n + 2.
    // With 5 groups and a budget of 100 the capacity is 119.
    uint64_t capacity = options.max_eval + 3 * n + 4;
    if (capacity == 0) capacity = 1;
    const bool pf = power_flow_family(options.objective_type);
    // The column numbers follow the objective vectors: capex and technical total are 4 and 5 for
    // power flow, capex and average price are 1 and 0 for optimal power flow.
    InvestmentsEvaluationResults results(capacity, group_names, std::move(names), pf ? 4 : 1, pf ? 5 : 0);

    std::vector<uint64_t> time_indices = options.time_indices.empty() ? grid.all_time_indices() : options.time_indices;
    // The problem keeps a reference to the grid and a pointer to the working log, so both must
    // outlive it.
    InvestmentProblem problem(grid, options, investments_by_group, group_names, group_capex, std::move(time_indices),
                              clustering_results, &working);

    // Without groups there is nothing to decide, so the study ends here, before the method is even
    // checked.
    if (n == 0) {
        finalize(results);
        return results;
    }
    // Rejects an unsupported method before any simulation is run. It also leaves just Independent
    // and CBA_PINT_TOOT for the default branch of the next switch.
    switch (options.solver) {
        case Method::NSGA3:
        case Method::MixedVariableGA:
        case Method::PINT_TOOT_NSGA3:
        case Method::Hyperopt:
        case Method::MVRSM:
        case Method::Random:
        case Method::Independent:
        case Method::CBA_PINT_TOOT: break;
        default: throw std::runtime_error(kUnsupportedInvestmentMethod);
    }
    switch (options.solver) {
        case Method::NSGA3:
        case Method::MixedVariableGA: run_nsga3(problem, options, results); break;
        case Method::Hyperopt:
        case Method::MVRSM:
        case Method::Random:
            evaluate_and_record(problem, results, build_random_candidates(n, options.max_eval, options.seed));
            break;
        case Method::PINT_TOOT_NSGA3:
            // The fixed patterns are recorded first and the search then adds its own rows to the
            // same results; the patterns are not handed to the search as a starting population.
            evaluate_and_record(problem, results, build_one_at_a_time_candidates(n, false));
            run_nsga3(problem, options, results);
            break;
        default: evaluate_and_record(problem, results, build_one_at_a_time_candidates(n, true)); break;
    }
    finalize(results);
    results.logger.entries = working.entries_snapshot();
    results.logger.debug_entries = working.debug_entries_snapshot();
    return results;
}

}  // namespace mivo
