#pragma once
// The settings of an investments evaluation and the investment problem:
// one 0/1 decision per investment group (built when its value is >= 0.5),
// scored by AC power flows or by an optimal power flow of a private grid
// copy per worker (the candidate applied to the devices' active states),
// rows spread over worker threads.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/devices/investment.h"
#include "engine/simulations/clustering_results.h"
#include "engine/simulations/investments/investment_objectives.h"
#include "engine/simulations/investments/nsga3_records.h"
#include "engine/simulations/opf/optimal_power_flow_options.h"
#include "engine/simulations/power_flow/power_flow_options.h"
#include "utils/enumerations.h"
#include "utils/logger.h"
#include "utils/profile.h"

namespace mivo {

inline constexpr const char* kInvestmentNeedsContext = "Investment evaluation requires an explicit worker context";

class InvestmentsEvaluationOptions {
public:
    InvestmentsEvaluationOptions() = default;
    InvestmentsEvaluationOptions(uint64_t max_eval, InvestmentEvaluationMethod solver,
                                 InvestmentsEvaluationObjectives objective_type, const PowerFlowOptions& pf_options,
                                 const OptimalPowerFlowOptions& opf_options, const Nsga3Options& nsga3_options,
                                 std::vector<uint64_t> time_indices, int32_t n_threads, int32_t verbose,
                                 uint64_t seed)
        : max_eval(max_eval),
          solver(solver),
          objective_type(objective_type),
          pf_options(pf_options),
          opf_options(opf_options),
          nsga3_options(nsga3_options),
          time_indices(std::move(time_indices)),
          n_threads(n_threads),
          verbose(verbose),
          seed(seed) {}

    uint64_t max_eval = 100;
    InvestmentEvaluationMethod solver = InvestmentEvaluationMethod::NSGA3;
    InvestmentsEvaluationObjectives objective_type = InvestmentsEvaluationObjectives::PowerFlow;
    PowerFlowOptions pf_options;
    OptimalPowerFlowOptions opf_options;
    Nsga3Options nsga3_options;
    std::vector<uint64_t> time_indices;  // empty: every time index of the grid
    int32_t n_threads = 0;               // < 1: the hardware concurrency
    int32_t verbose = 0;
    uint64_t seed = 1;
};

using InvestmentsByGroup = std::vector<std::vector<std::shared_ptr<Investment>>>;

struct ActiveProfileState {
    std::string idtag;
    Profile<bool> active;
};
struct ActiveFlagState {
    std::string idtag;
    bool active;
};
struct TargetStates {
    std::vector<ActiveProfileState> bus_states;
    std::vector<ActiveProfileState> branch_states;
    std::vector<ActiveProfileState> injection_states;
    std::vector<ActiveFlagState> transformer3w_states;
};

// What one worker owns: its grid copy and the saved states of the targets.
struct InvestmentWorkerContext {
    MultiCircuit grid_copy;
    TargetStates target_states;
};

// The active states of every device of grid_copy that an investment targets.
TargetStates snapshot_investment_targets(const MultiCircuit& grid_copy, const InvestmentsByGroup& investments_by_group);
// Puts the saved states back (the first device of each idtag per category).
void restore_device_states(MultiCircuit& grid_copy, const TargetStates& target_states);
// Sets the targets of every built group to the investment's status over all time steps.
void apply_investment_candidate(MultiCircuit& grid_copy, const InvestmentsByGroup& investments_by_group,
                                const arma::rowvec& x);

class InvestmentProblem : public MultiObjectiveProblem {
public:
    // The grid is held by reference and never changed; logger may be null.
    InvestmentProblem(const MultiCircuit& grid, const InvestmentsEvaluationOptions& options,
                      InvestmentsByGroup investments_by_group, std::vector<std::string> group_names,
                      arma::vec group_capex, std::vector<uint64_t> time_indices,
                      const std::optional<ClusteringResults>& clustering_results, Logger* logger);

    // F := rows(X) x 6, G := rows(X) x 0. Rows run in contiguous batches on
    // up to n_threads workers; the log entries of the batches reach the
    // logger in row order after the join; the first worker error is
    // raised after every worker has finished.
    void evaluate(const arma::mat& X, arma::mat& F, arma::mat& G) const override;

    InvestmentObjectives evaluate_row(const arma::rowvec& x, InvestmentWorkerContext* context, Logger* log) const;
    InvestmentObjectives evaluate_candidate(const arma::rowvec& x, InvestmentWorkerContext& context, Logger* log) const;
    InvestmentObjectives evaluate_candidate_opf(const arma::rowvec& x, InvestmentWorkerContext& context,
                                                Logger* log) const;

    double candidate_capex(const arma::rowvec& x) const;

    const MultiCircuit& grid;
    InvestmentsEvaluationOptions options;
    InvestmentsByGroup investments_by_group;
    std::vector<std::string> group_names;
    arma::vec group_capex;
    std::vector<uint64_t> time_indices;
    std::optional<ClusteringResults> clustering_results;
    Logger* logger;

private:
    bool opf_family() const;
    std::unique_ptr<InvestmentWorkerContext> make_context() const;
    // Rows [b, e) of X into F, logging into log.
    void evaluate_chunk(const arma::mat& X, arma::mat& F, uint64_t b, uint64_t e, Logger* log) const;
};

}  // namespace mivo
