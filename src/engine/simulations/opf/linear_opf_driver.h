#pragma once
// The time-series linear OPF: the selected time indices are cut into calendar
// groups (UTC months, ISO weeks, days or hours), one LP is solved per group,
// sequentially or on worker threads, and every group is copied into one
// results object.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/simulations/clustering_results.h"
#include "engine/simulations/opf/optimal_power_flow_options.h"
#include "engine/simulations/opf/optimal_power_flow_results.h"
#include "utils/enumerations.h"
#include "utils/logger.h"

namespace mivo {

class MultiCircuit;

namespace opf_messages {
// The Information entry of a study whose generator costs have quadratic terms
// (value: the number of such generators in service).
inline constexpr const char* kQuadraticCostsLeftOut =
    "Quadratic cost terms left out: the generators are priced by their linear terms only";
inline constexpr const char* kQuadraticCostsApproximated =
    "Quadratic cost terms approximated by four linear blocks per generator: the dispatch and its cost are "
    "those of the blocks";
}  // namespace opf_messages

// The calendar key of a time value (seconds since the epoch, UTC): Monthly
// year*100+month, Weekly ISO year*100+ISO week, Daily year*1000+day of the
// year (from 0), Hourly the daily key*24+hour; 0 without grouping.
int64_t calendar_key(double seconds, TimeGrouping grouping);

// Maximal runs of equal keys over the positions of time_indices, as time indices.
std::vector<std::vector<uint64_t>> calendar_groups(const arma::vec& time_array,
                                                   const std::vector<uint64_t>& time_indices,
                                                   TimeGrouping grouping);

// The runs [begin, end) of the parallel path: chunk = round((n_groups + 1) /
// workers), at least 1; at most workers - 1 runs of chunk groups, then one
// run of whatever remains. So 2 groups on 2 workers are one run.
std::vector<std::pair<uint64_t, uint64_t>> group_runs(uint64_t n_groups, uint64_t workers);

// n_threads < 1: one worker per hardware thread. The parallel path draws a
// progress bar on standard output. The study's log entries do not reach
// logger_, which is only read. std::out_of_range naming time_indices and
// the range for a time index past the grid's steps; std::invalid_argument
// for an index selected twice when the groups run in parallel.
OptimalPowerFlowResults optimal_power_flow(const MultiCircuit& grid, const OptimalPowerFlowOptions& options,
                                           int n_threads = 1,
                                           const std::optional<std::vector<uint64_t>>& time_indices = std::nullopt,
                                           const std::optional<Logger>& logger_ = std::nullopt,
                                           const std::optional<ClusteringResults>& clustering_results = std::nullopt);

// The same study for a caller that wants its log: each group logs into an
// empty log of its own, whose entries are appended to `logger` in group
// order once the group (on the parallel path, every group) is done. A null
// `logger` drops them. When generators in service have quadratic cost terms
// (and shift keys are not the costs), one Information entry follows: the
// terms are approximated by the cost blocks (quadratic_costs in the normal,
// nodal-capacity and unit-commitment modes) or left out.
OptimalPowerFlowResults optimal_power_flow_logged(
    const MultiCircuit& grid, const OptimalPowerFlowOptions& options, int n_threads,
    const std::optional<std::vector<uint64_t>>& time_indices, Logger* logger,
    const std::optional<ClusteringResults>& clustering_results = std::nullopt);

}  // namespace mivo
