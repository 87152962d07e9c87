#pragma once
// Linear analysis over many time indices of one grid: the time indices are
// grouped by which branches are in service, and one LinearAnalysis (and, on
// request, one LinearMultiContingencies) is computed per group, at its first
// time index (its representative).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/contingencies/linear_multi_contingencies.h"

namespace mivo {

class LinearAnalysisTs {
public:
    // Empty time_indices: every time index of the grid; empty
    // contingency_groups_used: every group of the grid.
    LinearAnalysisTs(const MultiCircuit& grid, bool distributed_slack, bool correct_values,
                     const std::vector<uint64_t>& time_indices,
                     const std::deque<std::shared_ptr<ContingencyGroup>>& contingency_groups_used,
                     double ptdf_threshold, double lodf_threshold, bool compute_multi_contingencies,
                     bool converters_as_setpoint);

    const LinearAnalysis& get_linear_analysis_at(uint64_t t_idx) const;
    const LinearMultiContingencies& get_multiple_contingencies_at(uint64_t t_idx) const;
    arma::vec get_flows_at(uint64_t t_idx, const arma::cx_vec& P) const;
    arma::vec get_branch_flow_ts(uint64_t branch_idx, uint64_t bus_idx, const arma::vec& P) const;
    arma::mat get_flows_ts(const arma::cx_mat& P) const;
    arma::mat get_hvdc_flows_ts(const arma::mat& Pdc_hvdc_ts) const;
    arma::mat get_corrected_injections_ts(const arma::mat& P_ts) const;
    arma::mat get_reverse_injections_ts(const arma::mat& flows_ts) const;

    std::vector<uint64_t> time_indices;
    std::map<uint64_t, uint64_t> time_index_positions;  // the first position of each time index
    std::vector<uint64_t> mapping;                      // representative of each position
    std::vector<uint64_t> representative_time_indices;
    std::map<uint64_t, std::vector<uint64_t>> groups;  // representative -> its time indices
    std::map<uint64_t, LinearAnalysis> linear_analyses;
    std::map<uint64_t, LinearMultiContingencies> multi_contingency_sets;
    int64_t nbr = 0;
    int64_t nbus = 0;
    int64_t nt = 0;

private:
    // Every position of each group (a time index listed twice has both).
    std::map<uint64_t, arma::uvec> group_positions_;

    // Rows of each group through the group's analysis into the same rows of
    // an nt x n_cols result.
    template <typename M, typename F>
    arma::mat per_group(const M& input, arma::uword n_cols, F&& op) const;
};

}  // namespace mivo
