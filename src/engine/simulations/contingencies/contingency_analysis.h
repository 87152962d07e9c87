#pragma once
// Contingency analysis of a grid: every active contingency group solved by
// one AC power flow (ContingencyMethod::PowerFlow) or by the linear
// multi-contingency factors (ContingencyMethod::PTDF), over a list of time
// indices (worst loading per time index and branch) or at one time index
// (every group's flows).
//
// Results do not depend on the thread count: the groups of a time index are
// solved on workers, and their results are folded, classified and added up
// in group order; the report rows of several time indices follow the list
// order.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/assets/multi_circuit.h"
#include "engine/simulations/clustering_results.h"
#include "engine/simulations/contingencies/contingency_analysis_options.h"
#include "engine/simulations/contingencies/contingency_analysis_results.h"
#include "engine/simulations/contingencies/linear_multi_contingencies.h"
#include "utils/logger.h"

namespace mivo {

// The study over time_indices (every time step when absent; a list is used
// in its order, repetitions included). n_threads below 1: the hardware
// count. Indices past the grid's time array raise std::out_of_range and the
// unsupported methods std::runtime_error, before any analysis. The caller's
// logger is copied and never changed.
ContingencyAnalysisResults run_contingencies(const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
                                             int32_t n_threads = 0,
                                             const std::optional<std::vector<uint64_t>>& time_indices = std::nullopt,
                                             const std::optional<Logger>& logger = std::nullopt,
                                             const std::optional<ClusteringResults>& clustering_results = std::nullopt);

// The study at one time index.
ContingencySnapshotResults run_contingencies_at(const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
                                                int32_t n_threads = 0, uint64_t t_idx = 0,
                                                const std::optional<Logger>& logger = std::nullopt);

// One time index into row t_idx of results (and its report); with parallel
// the groups are spread over n_threads workers.
void nonlinear_contingency_analysis(const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
                                    const LinearMultiContingencies& multi_contingencies,
                                    const BranchAreaInfo& area_info, Logger& logger, uint64_t t_idx,
                                    ContingencyAnalysisResults& results, bool parallel, int32_t n_threads);
ContingencySnapshotResults nonlinear_contingency_analysis_snapshot(
    const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
    const LinearMultiContingencies& multi_contingencies, const BranchAreaInfo& area_info, Logger& logger,
    uint64_t t_idx, bool parallel, int32_t n_threads);
void linear_contingency_analysis(const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
                                 const LinearMultiContingencies& multi_contingencies, const BranchAreaInfo& area_info,
                                 Logger& logger, uint64_t t_idx, ContingencyAnalysisResults& results, bool parallel,
                                 int32_t n_threads);
ContingencySnapshotResults linear_contingency_analysis_snapshot(
    const MultiCircuit& grid, const ContingencyAnalysisOptions& options,
    const LinearMultiContingencies& multi_contingencies, const BranchAreaInfo& area_info, Logger& logger,
    uint64_t t_idx, bool parallel, int32_t n_threads);

}  // namespace mivo
