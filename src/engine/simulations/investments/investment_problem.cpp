/*
 * Scores investment portfolios by switching devices on or off in a private grid copy and
 * simulating the result. Evaluation splits the candidate rows into batches, and each non-empty
 * batch builds one context with its own grid copy and the saved states of the targeted devices.
 * For a row the saved states are put back first, then the candidate is applied, then the power
 * flow or optimal power flow runs. That order matters because the copy is reused from row to row
 * and would otherwise carry over the previous portfolio.
 */
#include "engine/simulations/investments/investment_problem.h"

#include <deque>
#include <stdexcept>
#include <unordered_set>

#include "engine/assets/all_devices.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/opf/linear_opf_driver.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "utils/cancellation.h"
#include "utils/parallel.h"

namespace mivo {

namespace {

// Calls f(list) for each list of a category, in table order.
template <typename F>
void for_bus_lists(MultiCircuit& g, F&& f) {
    f(g.buses);
}
template <typename F>
void for_branch_lists(MultiCircuit& g, F&& f) {
    f(g.dc_lines);
    f(g.lines);
    f(g.hvdc_lines);
    f(g.series_reactances);
    f(g.switches);
    f(g.transformers);
    f(g.upfcs);
    f(g.vscs);
    f(g.windings);
}
template <typename F>
void for_injection_lists(MultiCircuit& g, F&& f) {
    f(g.batteries);
    f(g.controllable_shunts);
    f(g.current_injections);
    f(g.external_grids);
    f(g.generators);
    f(g.loads);
    f(g.shunts);
    f(g.static_generators);
}

template <typename F>
void for_category(MultiCircuit& g, int category, F&& f) {
    // Category 0 means buses, 1 branches, and any other number injections; the loops over
    // categories below count from 0 to 2 in this order.
    if (category == 0) for_bus_lists(g, f);
    else if (category == 1) for_branch_lists(g, f);
    else for_injection_lists(g, f);
}

// The active profile of the first device with that idtag in a category.
Profile<bool>* find_active(MultiCircuit& g, int category, const std::string& idtag) {
    // The pointer leads into the device itself, so writing through it changes the grid. The
    // visitor cannot end the walk over the lists, so once a match is found the remaining lists
    // return at once.
    Profile<bool>* found = nullptr;
    for_category(g, category, [&](auto& list) {
        if (found) return;
        for (auto& d : list)
            if (d && d->idtag == idtag) {
                found = &d->active;
                return;
            }
    });
    return found;
}

// The failure value is a threshold here, so a genuine score of 1e12 or more also counts as failed.
bool any_failed(const InvestmentObjectives& f) {
    for (const double v : f)
        if (v >= kInvestmentFailureValue) return true;
    return false;
}

}  // namespace

TargetStates snapshot_investment_targets(const MultiCircuit& grid_copy, const InvestmentsByGroup& investments_by_group) {
    // Collecting the idtags in a set first means that a device targeted by several investments is
    // saved once, not once per investment.
    std::unordered_set<std::string> targets;
    for (const auto& group : investments_by_group)
        for (const auto& inv : group)
            if (inv) targets.insert(inv->device_idtag);
    TargetStates states;
    // The list visitors take a non-const grid because other callers write through them, hence the
    // cast.
    auto& g = const_cast<MultiCircuit&>(grid_copy);  // only read
    auto record = [&](std::vector<ActiveProfileState>& out) {
        return [&](auto& list) {
            for (const auto& d : list)
                if (d && targets.count(d->idtag)) out.push_back({d->idtag, d->active});
        };
    };
    for_bus_lists(g, record(states.bus_states));
    for_branch_lists(g, record(states.branch_states));
    for_injection_lists(g, record(states.injection_states));
    // Three-winding transformers are kept apart because their active state is a single flag here,
    // not a profile over time.
    for (const auto& d : grid_copy.transformer_3ws)
        if (d && targets.count(d->idtag)) states.transformer3w_states.push_back({d->idtag, d->active});
    return states;
}

void restore_device_states(MultiCircuit& grid_copy, const TargetStates& target_states) {
    // The order of the three lists must match the category numbers of find_active, or a state
    // would be looked up among the wrong kind of device.
    const std::vector<ActiveProfileState>* lists[3] = {&target_states.bus_states, &target_states.branch_states,
                                                        &target_states.injection_states};
    for (int category = 0; category < 3; ++category)
        for (const auto& s : *lists[category])
            if (Profile<bool>* p = find_active(grid_copy, category, s.idtag)) *p = s.active;
    for (const auto& s : target_states.transformer3w_states)
        for (auto& d : grid_copy.transformer_3ws)
            if (d && d->idtag == s.idtag) {
                d->active = s.active;
                break;
            }
}

void apply_investment_candidate(MultiCircuit& grid_copy, const InvestmentsByGroup& investments_by_group,
                                const arma::rowvec& x) {
    for (size_t i = 0; i < investments_by_group.size() && i < x.n_elem; ++i) {
        // A value of 0.5 already builds the group. The negated test also skips a NaN, which a
        // plain "less than" test would let through.
        if (!(x[i] >= 0.5)) continue;
        for (const auto& inv : investments_by_group[i]) {
            if (!inv) continue;
            Profile<bool>* p = nullptr;
            // Buses are searched first, then branches, then injections, and the first match ends
            // the search. When two built groups target the same device, the later group's status
            // stands.
            for (int category = 0; category < 3 && !p; ++category) p = find_active(grid_copy, category, inv->device_idtag);
            if (p) {
                p->fill(inv->status);
                continue;
            }
            // Reached when none of the three categories knows the idtag. If no three-winding
            // transformer matches either, the investment changes nothing in the grid, though its
            // cost still counts.
            for (auto& d : grid_copy.transformer_3ws)
                if (d && d->idtag == inv->device_idtag) {
                    d->active = inv->status;
                    break;
                }
        }
    }
}

InvestmentProblem::InvestmentProblem(const MultiCircuit& grid, const InvestmentsEvaluationOptions& options,
                                     InvestmentsByGroup investments_by_group, std::vector<std::string> group_names,
                                     arma::vec group_capex, std::vector<uint64_t> time_indices,
                                     const std::optional<ClusteringResults>& clustering_results, Logger* logger)
    : grid(grid),
      options(options),
      investments_by_group(std::move(investments_by_group)),
      group_names(std::move(group_names)),
      group_capex(std::move(group_capex)),
      time_indices(std::move(time_indices)),
      clustering_results(clustering_results),
      logger(logger) {
    // The member is read through this-> because the parameter of the same name has already been
    // moved from. Each group gives one variable, so group_names, investments_by_group and
    // group_capex must share one order and length.
    n_var = this->group_names.size();
    n_obj = 6;
    n_constr = 0;
    xl.zeros(n_var);
    xu.ones(n_var);
}

bool InvestmentProblem::opf_family() const {
    return options.objective_type == InvestmentsEvaluationObjectives::OptimalPowerFlow ||
           options.objective_type == InvestmentsEvaluationObjectives::TimeSeriesOptimalPowerFlow;
}

// Uses the same 0.5 threshold as apply_investment_candidate, so the cost matches the groups that
// are switched. With x = (0.2, 0.5, 1) and costs 10, 20 and 30 the result is 50.
double InvestmentProblem::candidate_capex(const arma::rowvec& x) const {
    double capex = 0.0;
    for (arma::uword i = 0; i < x.n_elem && i < group_capex.n_elem; ++i)
        if (x[i] >= 0.5) capex += group_capex[i];
    return capex;
}

std::unique_ptr<InvestmentWorkerContext> InvestmentProblem::make_context() const {
    auto context = std::make_unique<InvestmentWorkerContext>(InvestmentWorkerContext{grid.copy(), {}});
    // The states must be saved before any candidate touches the copy, since they are the baseline
    // for every later restore.
    context->target_states = snapshot_investment_targets(context->grid_copy, investments_by_group);
    return context;
}

InvestmentObjectives InvestmentProblem::evaluate_row(const arma::rowvec& x, InvestmentWorkerContext* context,
                                                     Logger* log) const {
    if (context == nullptr) throw std::runtime_error(kInvestmentNeedsContext);
    if (opf_family()) return evaluate_candidate_opf(x, *context, log);
    return evaluate_candidate(x, *context, log);
}

InvestmentObjectives InvestmentProblem::evaluate_candidate(const arma::rowvec& x, InvestmentWorkerContext& context,
                                                           Logger* log) const {
    const double capex = candidate_capex(x);
    if (time_indices.empty()) return failed_investment_objectives();
    // The candidate is applied to the worker's grid copy before compiling,
    // so that what compile derives from a device's state (the voltage
    // control of a generator's bus, for one) follows the investment.
    restore_device_states(context.grid_copy, context.target_states);
    apply_investment_candidate(context.grid_copy, investments_by_group, x);
    InvestmentObjectives acc{};
    for (const uint64_t t : time_indices) {
        // A log per time step keeps the compile messages apart, so they are passed on only when a
        // log was given and there is something to add.
        Logger local;
        const NumericalCircuit nc = compile_basic(context.grid_copy, local, t);
        if (log && local.has_logs()) log->append_logger(local);
        const NumericPowerFlowResults pf = multi_island_pf_nc(nc, options.pf_options);
        const InvestmentObjectives step = power_flow_step_objectives(nc, pf, capex);
        // One failed step fails the whole candidate, and the remaining time steps are not
        // simulated.
        if (any_failed(step)) return step;
        for (size_t k = 0; k < acc.size(); ++k) acc[k] += step[k];
        // The snapshot objective stops after the first time index, even when the list holds more.
        if (options.objective_type == InvestmentsEvaluationObjectives::PowerFlow) break;
    }
    // Every step vector already holds capex, so three steps with a capex of 5 would have summed to
    // 15. It is set back to a single 5, and the total is rebuilt from the four summed scores.
    acc[4] = capex;
    acc[5] = acc[0] + acc[1] + acc[2] + acc[3];
    return acc;
}

InvestmentObjectives InvestmentProblem::evaluate_candidate_opf(const arma::rowvec& x, InvestmentWorkerContext& context,
                                                               Logger* log) const {
    const double capex = candidate_capex(x);
    std::vector<uint64_t> times;
    // The snapshot objective takes the first listed time, or index 0 when the list is empty. Only
    // the time series objective can therefore reach the failure return below with no times.
    if (options.objective_type == InvestmentsEvaluationObjectives::OptimalPowerFlow)
        times.push_back(time_indices.empty() ? 0 : time_indices.front());
    else
        times = time_indices;
    if (times.empty()) return failed_investment_objectives();
    restore_device_states(context.grid_copy, context.target_states);
    apply_investment_candidate(context.grid_copy, investments_by_group, x);
    // One thread: the candidates themselves already run in parallel. The
    // OPF logs into copies of the log it is given, so nothing comes back.
    (void)log;
    const OptimalPowerFlowResults results =
        optimal_power_flow(context.grid_copy, options.opf_options, 1, times, Logger(), clustering_results);
    return opf_candidate_objectives(results, times, capex);
}

void InvestmentProblem::evaluate_chunk(const arma::mat& X, arma::mat& F, uint64_t b, uint64_t e, Logger* log) const {
    std::unique_ptr<InvestmentWorkerContext> context;
    // The context is built once per chunk, as it copies the whole grid; an empty range builds
    // none.
    if (b < e) context = make_context();
    for (uint64_t r = b; r < e; ++r) {
        check_stop();
        const InvestmentObjectives f = evaluate_row(X.row(r), context.get(), log);
        // Workers share F without a lock: its size is fixed beforehand and each chunk writes only
        // its own rows.
        for (size_t k = 0; k < f.size(); ++k) F(r, k) = f[k];
    }
}

void InvestmentProblem::evaluate(const arma::mat& X, arma::mat& F, arma::mat& G) const {
    const uint64_t rows = X.n_rows;
    F.zeros(rows, n_obj);
    G.zeros(rows, n_constr);
    if (X.n_cols != n_var)
        throw std::invalid_argument("Investment candidates must have one column per investment group");
    // A setting below 1 takes the hardware count, with 1 as the floor, and there are never more
    // workers than rows: 8 threads for 3 rows become 3.
    int64_t n = options.n_threads;
    if (n < 1) n = static_cast<int64_t>(hardware_threads());
    if (n < 1) n = 1;
    if (rows > 0 && static_cast<uint64_t>(n) > rows) n = static_cast<int64_t>(rows);

    // The serial path needs no separate logs, because rows already run in order and can write
    // straight to the shared logger.
    if (n == 1 || rows <= 1) {
        evaluate_chunk(X, F, 0, rows, logger);
        return;
    }
    std::vector<uint64_t> row_list(rows);
    for (uint64_t r = 0; r < rows; ++r) row_list[r] = r;
    const std::deque<Batch> batches = split_into_batches(row_list, static_cast<unsigned>(n));
    // Each batch logs into its own log; the logs join the working log in
    // batch (= row) order, so a seeded run logs alike on any thread count.
    std::vector<Logger> logs(batches.size());
    ParallelFor(
        size_t{0}, batches.size(),
        [&](size_t i) {
            const Batch& batch = batches[i];
            if (batch.indices.empty()) return;
            // The indices in a batch are consecutive, so its first and last give the half-open row
            // range: 4, 5, 6 become [4, 7).
            evaluate_chunk(X, F, batch.indices.front(), batch.indices.back() + 1, logger ? &logs[i] : nullptr);
        },
        static_cast<unsigned>(n));
    if (logger)
        for (const Logger& l : logs)
            if (l.has_logs()) logger->append_logger(l);
}

}  // namespace mivo
