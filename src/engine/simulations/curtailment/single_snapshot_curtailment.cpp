/*
 * Relieves the overloads of one time step by repeated redispatch. The entry points check their
 * input, build the options and compile the circuit; solve_curtailment_snapshot then shifts and
 * balances the outputs, prepares factors and generator tables, and loops. Each pass ranks the
 * congestions, picks the first that is not blocked, applies the generator changes to the circuit
 * and refreshes what depends on them, so the next ranking sees the new outputs. The loop ends when
 * no congestion is left, when none can be picked, when the base case does not converge or at
 * max_iter; only the first of these counts as solved.
 */
#include "engine/simulations/curtailment/single_snapshot_curtailment.h"

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include "engine/assets/all_devices.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/curtailment/congestion_ranking.h"
#include "engine/simulations/curtailment/curtailment_console.h"
#include "engine/simulations/curtailment/curtailment_messages.h"
#include "engine/simulations/curtailment/generator_tables.h"
#include "engine/simulations/curtailment/redispatch.h"
#include "engine/simulations/power_flow/pf_driver_messages.h"
#include "utils/cancellation.h"

namespace mivo {

namespace msg = curtailment_messages;

namespace {

// A congestion that a redispatch could not relieve: the branch, whether it
// is a contingency congestion and the branches its group takes out.
struct BlockedKey {
    uint64_t branch;
    bool contingency;
    arma::uvec outaged;

    // Compares the outaged branches and not the group, so two groups that take out the same
    // branches in the same order share one block. The length is tested first because the
    // elementwise comparison needs equal sizes.
    bool matches(const BlockedKey& other) const {
        if (branch != other.branch || contingency != other.contingency) return false;
        if (!contingency) return true;
        return outaged.n_elem == other.outaged.n_elem && arma::all(outaged == other.outaged);
    }
};

void print_congestions(const std::vector<Congestion>& congestions) {
    for (const Congestion& c : congestions)
        console_line(c.branch_name, " ", c.contingency_name, " ", c.branch, " ", c.group, " ", c.overload);
}

// Overwrites the contingency rating of branches whose idtag belongs to a line of the grid; other
// branches keep theirs. With a factor of 1.2 a line rated 500 MW gets 600 MW after an outage,
// while its base rating stays 500.
void apply_line_contingency_factor(const MultiCircuit& grid, NumericalCircuit& circuit, double factor) {
    std::set<std::string> line_idtags;
    for (const auto& line : grid.lines)
        if (line) line_idtags.insert(line->idtag);
    auto& br = circuit.passive_branch_data;
    const size_t n = std::min({br.idtag.size(), static_cast<size_t>(br.rates.n_elem),
                               static_cast<size_t>(br.contingency_rates.n_elem)});
    for (size_t i = 0; i < n; ++i)
        if (line_idtags.count(br.idtag[i])) br.contingency_rates[i] = factor * br.rates[i];
}

// Every way out of the solver that returns a result passes through here, so the final outputs and
// displacements are filled for unsolved runs too.
void finish(CurtailmentResults& result, const NumericalCircuit& circuit, const CurtailmentOptions& options,
            uint64_t refusals) {
    result.redispatched_p = circuit.generator_data.p;
    result.displacements = result.redispatched_p - result.initial_dispatched_p;
    if (options.balance_dispatch && refusals != 0 && options.verbose >= 1)
        console_line("BALANCE_REFUSED count=", refusals);
    result.print_totals(options.verbose);
}

}  // namespace

// Adds the settings that the entry points do not expose: the country and three fixed numbers. The
// constructor takes its arguments by position and in another order than this function, with
// verbose near the end, and swapped neighbours of the same type would compile without a warning.
CurtailmentOptions make_entry_curtailment_options(
    double ptdf_threshold, uint64_t max_iter, bool bag_buses, double bag_pct,
    std::vector<std::string> non_curtailed_techs, std::vector<std::string> renewable_techs,
    std::vector<std::string> solar_thermal_techs, std::vector<std::string> last_resort_techs,
    std::vector<std::string> assisting_techs, int32_t verbose, bool limit_subir, bool base_first, std::string rank_by,
    bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap, double security_margin,
    int32_t srap_top_n, std::optional<double> line_contingency_factor) {
    return CurtailmentOptions(ptdf_threshold, max_iter, bag_buses, bag_pct, std::move(non_curtailed_techs),
                              std::move(renewable_techs), std::move(solar_thermal_techs),
                              std::move(last_resort_techs), std::move(assisting_techs), msg::kRedispatchCountry,
                              100.0, limit_subir, base_first, std::move(rank_by), balance_dispatch,
                              std::move(within_band), revert_blocked, use_srap, security_margin, verbose, 0.001,
                              0.001, srap_top_n, line_contingency_factor);
}

void check_curtailment_time_index(const MultiCircuit& grid, uint64_t t) {
    // A grid with an empty time_array is refused for every index, 0 included.
    if (t >= grid.time_array.n_elem) throw std::out_of_range(pf_driver_messages::kTimeIndexOutOfRange);
}

// Keeps the grid's order and skips null entries. The groups are shared with the grid, not copied.
std::deque<std::shared_ptr<ContingencyGroup>> active_contingency_groups(const MultiCircuit& grid) {
    std::deque<std::shared_ptr<ContingencyGroup>> groups;
    for (const auto& g : grid.contingency_groups)
        if (g && g->active) groups.push_back(g);
    return groups;
}

CurtailmentResults single_snapshot_curtailment(
    const MultiCircuit& grid, std::optional<uint64_t> t_idx, double ptdf_threshold, uint64_t max_iter,
    bool distributed_slack, bool bag_buses, double bag_pct, std::vector<std::string> non_curtailed_techs,
    std::vector<std::string> renewable_techs, std::vector<std::string> solar_thermal_techs,
    std::vector<std::string> last_resort_techs, std::vector<std::string> assisting_techs, int32_t verbose,
    bool limit_subir, bool base_first, std::string rank_by, bool balance_dispatch, std::string within_band,
    bool revert_blocked, bool use_srap, double security_margin, const std::optional<arma::vec>& subir,
    const std::optional<Logger>& logger, int32_t srap_top_n, std::optional<double> line_contingency_factor) {
    if (distributed_slack) throw std::invalid_argument(msg::kSnapshotDistributedSlack);
    // Without an index the snapshot falls back to 0, which is only unambiguous when there are
    // fewer than two time steps.
    if (!t_idx && grid.time_array.n_elem >= 2) throw std::invalid_argument(msg::kSnapshotNoTimeIndex);
    const CurtailmentOptions options = make_entry_curtailment_options(
        ptdf_threshold, max_iter, bag_buses, bag_pct, std::move(non_curtailed_techs), std::move(renewable_techs),
        std::move(solar_thermal_techs), std::move(last_resort_techs), std::move(assisting_techs), verbose,
        limit_subir, base_first, std::move(rank_by), balance_dispatch, std::move(within_band), revert_blocked,
        use_srap, security_margin, srap_top_n, line_contingency_factor);
    return run_single_snapshot_curtailment(grid, options, t_idx.value_or(0), subir, logger);
}

CurtailmentResults run_single_snapshot_curtailment(const MultiCircuit& grid, const CurtailmentOptions& options,
                                                   uint64_t t, const std::optional<arma::vec>& subir,
                                                   const std::optional<Logger>& logger) {
    check_curtailment_time_index(grid, t);
    Logger private_logger = logger ? *logger : Logger();
    // The circuit is compiled afresh for each call, because the solver changes its outputs and
    // ratings in place.
    NumericalCircuit circuit = compile_basic(grid, private_logger, t);
    return solve_curtailment_snapshot(grid, circuit, options, t, subir, private_logger, nullptr, nullptr, nullptr);
}

// Changes circuit in place: contingency ratings, p and pmin. A caller that solves several
// snapshots must hand in a circuit in its starting state each time. The three pointers are
// optional and not owned; linear_analysis and multi_contingencies belong together, since the
// contingency groups count as precomputed only when both are given.
CurtailmentResults solve_curtailment_snapshot(const MultiCircuit& grid, NumericalCircuit& circuit,
                                              const CurtailmentOptions& options, uint64_t t,
                                              const std::optional<arma::vec>& subir,
                                              const std::optional<Logger>& logger,
                                              const LinearAnalysis* linear_analysis,
                                              const LinearMultiContingencies* multi_contingencies,
                                              const BranchAreaInfo* topology) {
    // 1. Private log and branch lookup.
    Logger private_logger = logger ? *logger : Logger();
    circuit.build_branch_index();
    auto& gd = circuit.generator_data;
    const int32_t verbose = options.verbose;

    // 2. Contingency rating of the AC lines.
    if (options.line_contingency_factor) apply_line_contingency_factor(grid, circuit, *options.line_contingency_factor);

    // 3. Output shift of every generator.
    if (subir) {
        // p and pmin move together, so the room for lowering stays the same: p 100 and pmin 40
        // shifted by 20 become 120 and 60, still 60 MW. pmax is not shifted. A vector of the wrong
        // length is logged and the run goes on without the shift.
        if (subir->n_elem == gd.p.n_elem) {
            gd.p += *subir;
            gd.pmin += *subir;
            refresh_active_generators(circuit);
        } else {
            private_logger.add_error(msg::kSubirSize, msg::kSubirDevice, std::to_string(subir->n_elem),
                                     std::to_string(gd.p.n_elem), "", "");
        }
    }

    // 4. Result fields known now.
    CurtailmentResults result;
    result.time_index = t;
    // The index is tested again because this function can be called without
    // check_curtailment_time_index.
    result.time_value = t < grid.time_array.n_elem ? grid.time_array[t] : 0.0;
    result.generator_codes = generator_codes(grid);
    // Taken after the shift and before the balance, so the displacements leave out the shift but
    // include whatever the balance changes in p.
    result.initial_dispatched_p = gd.p;
    result.redispatched_p = gd.p;
    result.displacements.zeros(gd.p.n_elem);
    result.generator_p_profiles.zeros(result.generator_codes.size(), 0);
    result.solved = false;
    result.iterations_performed = 0;

    // 5. Initial balance.
    uint64_t refusals = 0;
    if (options.balance_dispatch) {
        // A refused balance does not stop the run; it is only counted and reported at the end.
        const auto [accepted, imbalance] = check_curtailment_balance(circuit, verbose);
        if (accepted) {
            if (verbose >= 1) console_line("Initial imbalance ", imbalance, " MW corrected");
        } else {
            refusals = 1;
        }
    }

    // 6. Contingency groups of the own path.
    const bool precomputed = linear_analysis != nullptr && multi_contingencies != nullptr;
    std::deque<std::shared_ptr<ContingencyGroup>> groups;
    if (!precomputed) groups = active_contingency_groups(grid);

    // 7 and 8. Without contingencies an unloaded snapshot finishes at once
    // (not when its power flow failed: then the loop reports it).
    const bool has_groups = precomputed ? !multi_contingencies->multi_contingencies.empty() : !groups.empty();
    // With max_iter 0 both this shortcut and the loop are skipped, and the result comes back
    // unsolved with 0 iterations.
    if (options.max_iter != 0 && !has_groups) {
        const BaseCaseFlows base = base_case_power_flow(circuit);
        const auto& br = circuit.passive_branch_data;
        bool overloaded = !base.converged;
        // Looks at monitored branches only, in both flow directions. A flow exactly at its rating
        // is no overload: -100 MW on a rating of 100 passes.
        for (arma::uword i = 0; i < br.monitor_loading.n_elem && !overloaded; ++i)
            if (br.monitor_loading[i] > 0 && i < base.flows.n_elem && i < br.rates.n_elem &&
                std::fabs(base.flows[i]) > br.rates[i])
                overloaded = true;
        if (!overloaded) {
            if (verbose >= 1) {
                console_line("Iteration 0. 0 congestions remaining.");
                console_line("No more congestions to be resolved!");
            }
            // Same messages, flag and iteration count as a first loop pass that finds no
            // congestion, but without computing factors and tables.
            result.solved = true;
            result.iterations_performed = 1;
            finish(result, circuit, options, refusals);
            return result;
        }
    }

    // 9. Factors and topology.
    std::unique_ptr<LinearAnalysis> own_analysis;
    if (!linear_analysis) {
        own_analysis = std::make_unique<LinearAnalysis>(circuit, false, true, false);
        linear_analysis = own_analysis.get();
    }
    std::unique_ptr<BranchAreaInfo> own_topology;
    if (!topology) {
        own_topology = std::make_unique<BranchAreaInfo>(grid.build_topology());
        topology = own_topology.get();
    }

    // 10. Generator tables.
    GeneratorTables tables = build_generator_tables(grid, circuit, t, options);
    // Depends on the current outputs, so it is repeated after each change of p. srap_eligible must
    // therefore stay in tables, while the other tables are moved into the context below.
    update_srap_available_power(circuit, tables.srap_eligible);

    // 11. Contingency factors.
    std::unique_ptr<LinearMultiContingencies> own_contingencies;
    if (!multi_contingencies) {
        own_contingencies = std::make_unique<LinearMultiContingencies>(grid, groups);
        own_contingencies->compute(*linear_analysis, options.linear_factor_ptdf_threshold,
                                   options.linear_factor_lodf_threshold, false);
        multi_contingencies = own_contingencies.get();
    }

    // 12. The congestion loop.
    RedispatchContext context(gd.p, gd.pmax, gd.pmin, std::move(tables.bus_generators), std::move(tables.technology),
                              std::move(tables.country), options, std::move(tables.aggregator));
    std::vector<BlockedKey> blocked;
    // max_iter is tested at the end of the body, so the condition here only keeps a limit of 0
    // from entering.
    for (uint64_t it = 0; options.max_iter != 0; ++it) {
        check_stop();
        result.iterations_performed = it + 1;
        bool converged = true;
        const std::vector<Congestion> congestions =
            rank_overloads(circuit, *linear_analysis, *multi_contingencies, *topology, t, options, &converged);
        if (!converged) {
            if (verbose >= 1) console_line(msg::kBaseNotConverged);
            result.solved = false;
            break;
        }
        if (verbose >= 1) {
            console_line("Iteration ", it, ". ", congestions.size(), " congestions remaining.");
            print_congestions(congestions);
        }
        if (congestions.empty()) {
            if (verbose >= 1) console_line("No more congestions to be resolved!");
            result.solved = true;
            break;
        }

        const Congestion* chosen = nullptr;
        BlockedKey key{0, false, {}};
        for (const Congestion& c : congestions) {
            // Written as a negation so that a NaN overload is skipped as well. A congestion of 1.0
            // or less is not worked on but still keeps the list non-empty, so a list with nothing
            // else ends unsolved.
            if (!(c.overload > 1.0)) continue;
            BlockedKey k{c.branch, c.kind == 1, {}};
            // A base case congestion leaves outaged empty, which the sensitivity lookup takes as
            // no outage.
            if (k.contingency)
                k.outaged = multi_contingencies->contingency_indices_list.at(c.group).branch_contingency_indices;
            bool is_blocked = false;
            for (const BlockedKey& b : blocked)
                if (b.matches(k)) {
                    is_blocked = true;
                    break;
                }
            if (is_blocked) continue;
            // Points into congestions, which lives until the end of this pass. The first match
            // wins, so the ranking order decides what is relieved first.
            chosen = &c;
            key = std::move(k);
            break;
        }
        if (!chosen) {
            if (verbose >= 1) {
                console_line("All lines blocked!");
                print_congestions(congestions);
            }
            result.solved = false;
            break;
        }

        RedispatchRequest request;
        request.branch = chosen->branch;
        request.kind = chosen->kind;
        request.overload = chosen->overload;
        // Turns the sensitivities so that a positive product means more injection worsens the
        // overload, whichever way the flow runs: a flow of -120 MW gives -1.
        request.direction = chosen->flow > 0.0 ? 1.0 : (chosen->flow < 0.0 ? -1.0 : 0.0);
        request.outaged_branches = key.outaged;
        // Headroom and raise targets are computed from context.p, so without this copy the
        // redispatch would start from the outputs of an earlier pass.
        context.p = gd.p;
        RedispatchResult redispatch =
            curtailment_reduce_overloads(request, context, linear_analysis->PTDF, linear_analysis->LODF);

        if (redispatch.blocked) {
            // Later passes skip this key, which keeps the loop from picking the same unrelievable
            // congestion until max_iter. Unless revert_blocked is set, the partial relief is kept
            // and applied below.
            blocked.push_back(key);
            if (options.revert_blocked) redispatch.delta.zeros();
        }
        gd.p = gd.p + redispatch.delta;  // the library's size check
        // The active generators and the available power must follow the new p before the next
        // ranking.
        refresh_active_generators(circuit);
        update_srap_available_power(circuit, tables.srap_eligible);
        if (options.balance_dispatch && !check_curtailment_balance(circuit, 0).first) ++refusals;
        if (verbose >= 1) {
            for (arma::uword g = 0; g < redispatch.delta.n_elem; ++g)
                if (redispatch.delta[g] != 0.0)
                    console_line(g < gd.names.size() ? gd.names[g] : std::string(), " ", redispatch.delta[g]);
        }
        // Stops after a redispatch without ranking again, so the run is reported unsolved even if
        // that last step cleared everything. With max_iter 3 the third pass still redispatches;
        // confirming success would take a fourth.
        if (it + 1 >= options.max_iter) {
            result.solved = false;
            break;
        }
    }

    // 13. Finish.
    finish(result, circuit, options, refusals);
    return result;
}

}  // namespace mivo
