#pragma once
// The contingency groups a linear study uses, their positions in the factor
// arrays and, after compute, their multi-contingency factors.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/devices/contingency.h"
#include "engine/simulations/contingencies/contingency_indices.h"
#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/contingencies/linear_multi_contingency.h"

namespace mivo {

using ContingencyList = std::deque<std::shared_ptr<Contingency>>;

class LinearMultiContingencies {
public:
    // Keeps the active, non-empty groups in the given order.
    LinearMultiContingencies(const MultiCircuit& grid,
                             const std::deque<std::shared_ptr<ContingencyGroup>>& contingency_groups_used);

    // Replaces multi_contingencies with one entry per group. When a group
    // fails, the groups before it stay and its error is thrown. The groups
    // are computed on n_threads threads (0: the hardware count; one inside a
    // worker of a parallel loop).
    void compute(const LinearAnalysis& lin, double ptdf_threshold, double lodf_threshold,
                 bool with_corrective_converter_df = false, unsigned n_threads = 0);

    // A copy of the contingencies filed under the group's idtag (empty when
    // there are none).
    ContingencyList query_group(const ContingencyGroup& cg) const;
    std::vector<std::string> get_contingency_group_names() const;
    // (branch position, group position) of every group with exactly one
    // branch outage.
    std::pair<arma::uvec, arma::uvec> get_single_con_branch_idx() const;

    std::deque<std::shared_ptr<ContingencyGroup>> contingency_groups_used;
    std::deque<ContingencyIndices> contingency_indices_list;
    std::deque<LinearMultiContingency> multi_contingencies;
    std::map<std::string, ContingencyList> contingency_group_dict;
};

// The factors of one group.
LinearMultiContingency compute_multi_contingency(const ContingencyIndices& ci, const LinearAnalysis& lin,
                                                 double ptdf_threshold, double lodf_threshold,
                                                 bool with_corrective_converter_df);

}  // namespace mivo
