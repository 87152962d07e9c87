/*
 * Splits a study into calendar groups, runs the group solver on each and merges the records into
 * one results object sized beforehand. Control goes from calendar_key through calendar_groups to a
 * choice between two paths. The sequential path hands the final battery energies and fluid levels
 * of one group to the next, while the parallel path starts each group from the same initial state
 * and keeps per-group output in slots until the threads have joined. The two paths can therefore
 * give different dispatches for the same selection. Logs, contingency flows and quadratic-cost
 * marks are merged in group order on both.
 */
#include "engine/simulations/opf/linear_opf_driver.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/assets/multi_circuit.h"
#include "engine/devices/battery.h"
#include "engine/simulations/opf/linear_opf_group.h"
#include "utils/index_errors.h"
#include "utils/parallel.h"
#include "utils/progress_bar.h"

namespace mivo {

namespace {

// Adds a group's marks of generators with quadratic cost terms to the study's.
void add_quadratic_marks(arma::uvec& study, const arma::uvec& group) {
    // Marks are 0 or 1 and are joined with OR, so a generator marked in three groups still counts
    // once when the marks are summed. The double bound accepts a group vector that is shorter or
    // empty.
    for (uint64_t k = 0; k < study.n_elem && k < group.n_elem; ++k) study(k) |= group(k);
}

// One entry for the whole study, whatever the number of groups: how the LP
// treated the quadratic cost terms of the marked generators.
void log_quadratic_costs(const OptimalPowerFlowOptions& options, const arma::uvec& marks, Logger& logger) {
    const uint64_t n = arma::accu(marks);
    if (n == 0) return;
    const OpfDispatchMode mode = options.dispatch_mode;
    // The redispatch and expansion modes are absent because their generator blocks are not handed
    // the quadratic_costs option, so there the terms are left out even when it is set.
    const bool blocks = options.quadratic_costs && (mode == OpfDispatchMode::Normal ||
                                                    mode == OpfDispatchMode::NodalCapacity ||
                                                    mode == OpfDispatchMode::UnitCommitment);
    logger.add_info(blocks ? opf_messages::kQuadraticCostsApproximated : opf_messages::kQuadraticCostsLeftOut, "",
                    std::to_string(n), "", "Generator", "Cost2");
}

}  // namespace

int64_t calendar_key(double seconds, TimeGrouping grouping) {
    if (grouping == TimeGrouping::NoGrouping) return 0;
    // Rounding down rather than towards zero keeps times before 1970 in the right period: -0.5
    // becomes -1, the last second of 1969, where a plain cast would give 0 and move it into 1970.
    const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    const int64_t year = tm.tm_year + 1900;
    switch (grouping) {
        // tm_mon counts from 0, hence the + 1: March 2024 gives 202403.
        case TimeGrouping::Monthly: return year * 100 + tm.tm_mon + 1;
        case TimeGrouping::Weekly: {
            char buffer[16];
            // The ISO year has to go with the ISO week. 30 December 2024 lies in week 1 of 2025
            // and gives 202501, the same key as 1 January 2025; with the calendar year the week
            // would be split at New Year.
            std::strftime(buffer, sizeof buffer, "%G%V", &tm);
            return std::stoll(buffer);
        }
        case TimeGrouping::Daily: return year * 1000 + tm.tm_yday;
        case TimeGrouping::Hourly: return (year * 1000 + tm.tm_yday) * 24 + tm.tm_hour;
        default: return 0;
    }
}

std::vector<std::vector<uint64_t>> calendar_groups(const arma::vec& time_array,
                                                   const std::vector<uint64_t>& time_indices,
                                                   TimeGrouping grouping) {
    std::vector<std::vector<uint64_t>> groups;
    int64_t previous = 0;
    for (uint64_t j = 0; j < time_indices.size(); ++j) {
        const uint64_t t = time_indices[j];
        // Checked before time_array is read at t, so a bad index is reported under the name of the
        // argument.
        check_time_index(t, time_array.n_elem, "time_indices");
        const int64_t key = calendar_key(time_array(t), grouping);
        // Only neighbours are compared, so the order of the selection is kept and a period that
        // comes back opens a new group: steps from January, February and January again give three
        // groups. An empty selection gives no groups.
        if (j == 0 || key != previous) {
            if (j == 0 || grouping != TimeGrouping::NoGrouping) groups.emplace_back();
        }
        groups.back().push_back(t);
        previous = key;
    }
    return groups;
}

std::vector<std::pair<uint64_t, uint64_t>> group_runs(uint64_t n_groups, uint64_t workers) {
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    if (n_groups == 0) return runs;
    if (workers < 1) workers = 1;
    // For 10 groups on 4 workers this is round(11 / 4) = 3, and the runs are [0, 3), [3, 6), [6,
    // 9) and [9, 10).
    const double share = std::round(static_cast<double>(n_groups + 1) / static_cast<double>(workers));
    // More workers than groups can round the share down to 0, which would never advance begin; 3
    // groups on 10 workers give round(0.4) = 0 and so a chunk of 1.
    const uint64_t chunk = share < 1.0 ? 1 : static_cast<uint64_t>(share);
    uint64_t begin = 0;
    // The second condition ends the loop when the chunks use up the groups early: 5 groups on 4
    // workers have chunks of 2 and give only three runs.
    for (uint64_t w = 0; w + 1 < workers && begin < n_groups; ++w) {
        const uint64_t end = std::min(begin + chunk, n_groups);
        runs.emplace_back(begin, end);
        begin = end;
    }
    // The last run takes the whole remainder and can be longer than the others: 10 groups on 8
    // workers give seven runs of one group and a final run of three.
    if (begin < n_groups) runs.emplace_back(begin, n_groups);
    return runs;
}

OptimalPowerFlowResults optimal_power_flow_logged(const MultiCircuit& grid, const OptimalPowerFlowOptions& options,
                                                  int n_threads,
                                                  const std::optional<std::vector<uint64_t>>& time_indices,
                                                  Logger* logger,
                                                  const std::optional<ClusteringResults>& clustering_results) {
    const std::vector<uint64_t> selected = time_indices ? *time_indices : grid.all_time_indices();
    const std::vector<std::vector<uint64_t>> groups =
        calendar_groups(grid.time_array, selected, options.time_grouping);

    OptimalPowerFlowResults results(
        grid.buses.size(), grid.count_branches(), grid.generators.size(), grid.batteries.size(),
        grid.count_shunts(), grid.count_load_injections(), grid.hvdc_lines.size(), grid.vscs.size(),
        grid.fluid_nodes.size(), grid.fluid_paths.size(),
        grid.fluid_turbines.size() + grid.fluid_pumps.size() + grid.fluid_p2xs.size(), grid.fuels.size(),
        grid.emission_gases.size(), grid.technologies.size(), grid.time_array, clustering_results);
    // Sized before any group runs, so concurrent groups never resize it.
    const uint64_t ncap = options.capacity_nodes_idx_in ? options.capacity_nodes_idx_in->n_elem : 0;
    results.nodal_capacity.zeros(results.nt, ncap);
    results.tic();

    const unsigned hw = hardware_threads();
    uint64_t workers = n_threads >= 1 ? static_cast<uint64_t>(n_threads) : hw;
    // Without groups this sets workers to 0, which leads to the sequential path, whose loop then
    // does nothing.
    if (workers > groups.size()) workers = groups.size();

    // Enom * soc_0 per battery; absent without batteries.
    std::optional<arma::vec> initial_energy;
    if (!grid.batteries.empty()) {
        arma::vec e(grid.batteries.size());
        for (uint64_t k = 0; k < e.n_elem; ++k) e(k) = grid.batteries[k]->get_Enom() * grid.batteries[k]->get_soc_0();
        initial_energy = std::move(e);
    }
    arma::uvec quadratic_costs(grid.generators.size(), arma::fill::zeros);
    if (workers <= 1 || groups.size() == 1) {
        // Each group starts from the stored energies and levels the previous one ended with.
        std::optional<arma::vec> energy = initial_energy;
        std::optional<arma::vec> levels;
        for (const auto& group : groups) {
            Logger group_logger;
            const LinearOpfGroupResults record =
                run_linear_opf_group(grid, group, options, group_logger, energy, levels);
            results.set_group_results(record, group, options.nodal_capacity_sign);
            results.add_contingency_flows(record.branch.contingency_flows, group, grid.Sbase);
            add_quadratic_marks(quadratic_costs, record.quadratic_cost_units);
            const arma::mat& e = record.battery.batt_e;
            // The last row is the state at the end of the group. A group without batteries leaves
            // the earlier value in place, and the same holds for the fluid levels below.
            if (e.n_rows > 0 && e.n_cols > 0) energy = arma::vec(e.row(e.n_rows - 1).t());
            const arma::mat& l = record.fluid_node.level;
            if (l.n_rows > 0 && l.n_cols > 0) levels = arma::vec(l.row(l.n_rows - 1).t());
            if (logger != nullptr) logger->append_logger(group_logger);
        }
    } else {
        // The parallel groups write to the shared results by time index, so an index held by two
        // groups would have two threads writing the same entries. The check runs before a thread
        // is started.
        std::unordered_set<uint64_t> seen;
        for (const uint64_t t : selected) {
            if (!seen.insert(t).second) {
                throw std::invalid_argument("time index " + std::to_string(t) + " is selected more than once");
            }
        }
        // Each group's slacked contingency flows wait for the join, so the
        // lists come out in group order whatever thread finished first.
        std::vector<std::vector<ContingencyFlowEntry>> contingency_flows(groups.size());
        std::vector<Logger> group_loggers(groups.size());
        std::vector<arma::uvec> group_quadratic_costs(groups.size());
        ProgressBar bar(groups.size(), "");
        const auto run_group = [&](uint64_t g) {
            // The order of the groups in time is not known to be the order of solving, so no state
            // is carried over: the batteries start from initial_energy, and the missing levels
            // make the group fall back on the initial levels of the fluid nodes.
            LinearOpfGroupResults record =
                run_linear_opf_group(grid, groups[g], options, group_loggers[g], initial_energy, std::nullopt);
            results.set_group_results(record, groups[g], options.nodal_capacity_sign);
            // The record may be emptied only after set_group_results has read it. Each thread
            // writes slot g alone, and the vectors were sized before the threads began.
            contingency_flows[g] = std::move(record.branch.contingency_flows);
            group_quadratic_costs[g] = std::move(record.quadratic_cost_units);
            bar.tick();
        };
        const auto runs = group_runs(groups.size(), workers);
        ParallelFor<size_t>(
            0, runs.size(),
            [&](size_t r) {
                for (uint64_t g = runs[r].first; g < runs[r].second; ++g) run_group(g);
            },
            static_cast<unsigned>(runs.size()));
        // Runs after the join on the calling thread, so the shared lists, marks and log need no
        // lock.
        for (uint64_t g = 0; g < groups.size(); ++g) {
            results.add_contingency_flows(contingency_flows[g], groups[g], grid.Sbase);
            add_quadratic_marks(quadratic_costs, group_quadratic_costs[g]);
            if (logger != nullptr) logger->append_logger(group_loggers[g]);
        }
    }
    if (logger != nullptr) log_quadratic_costs(options, quadratic_costs, *logger);
    results.toc();
    return results;
}

OptimalPowerFlowResults optimal_power_flow(const MultiCircuit& grid, const OptimalPowerFlowOptions& options,
                                           int n_threads, const std::optional<std::vector<uint64_t>>& time_indices,
                                           const std::optional<Logger>&,
                                           const std::optional<ClusteringResults>& clustering_results) {
    return optimal_power_flow_logged(grid, options, n_threads, time_indices, nullptr, clustering_results);
}

}  // namespace mivo
