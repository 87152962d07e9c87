/*
 * Groups the requested times by the in-service pattern of the branches and runs one linear
 * analysis per group, at the first time seen with that pattern. Queries for a single time go from
 * the time to its position in the list, from there to the representative time, and then to the
 * stored analysis. Queries over the series split the input rows by group, apply the group's
 * analysis and put the results back in the original order. Input row i therefore belongs to
 * time_indices[i], not to grid time i. Whatever else the analysis takes from the snapshot, such as
 * phase-shifter offsets, is that of the representative time.
 */
#include "engine/simulations/contingencies/linear_analysis_ts.h"

#include <stdexcept>

#include "engine/assets/all_devices.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "utils/cancellation.h"

namespace mivo {

namespace {

constexpr const char* kTimeIndexNotFound = "LinearAnalysisTs time index not found";

// In-service flags of every branch device at t, in the branch order.
std::vector<bool> branch_signature(const MultiCircuit& grid, uint64_t t) {
    std::vector<bool> s;
    auto add = [&](const auto& list) {
        // A null device counts as out of service but keeps its place, so a given position means
        // the same device at each time and signatures can be compared directly.
        for (const auto& d : list) s.push_back(d ? bool(d->active[t]) : false);
    };
    add(grid.lines);
    add(grid.dc_lines);
    add(grid.transformers);
    add(grid.windings);
    add(grid.upfcs);
    add(grid.series_reactances);
    add(grid.switches);
    return s;
}

}  // namespace

LinearAnalysisTs::LinearAnalysisTs(const MultiCircuit& grid, bool distributed_slack, bool correct_values,
                                   const std::vector<uint64_t>& time_indices_,
                                   const std::deque<std::shared_ptr<ContingencyGroup>>& contingency_groups_used,
                                   double ptdf_threshold, double lodf_threshold, bool compute_multi_contingencies,
                                   bool converters_as_setpoint)
    : time_indices(time_indices_.empty() ? grid.all_time_indices() : time_indices_) {
    nbr = static_cast<int64_t>(grid.count_branches());
    nbus = static_cast<int64_t>(grid.buses.size());
    nt = static_cast<int64_t>(time_indices.size());
    // An empty argument was already replaced by the grid's own times, so this throws only if the
    // grid has none either.
    if (time_indices.empty()) throw std::runtime_error("No time indices found for LinearAnalysisTs");

    mapping.assign(time_indices.size(), 0);
    std::vector<std::vector<bool>> signatures;
    std::map<uint64_t, std::vector<arma::uword>> positions;
    for (size_t i = 0; i < time_indices.size(); ++i) {
        const uint64_t t = time_indices[i];
        const std::vector<bool> s = branch_signature(grid, t);
        // Linear search over the patterns found so far; if none matches, g ends at the index the
        // new pattern is about to get.
        size_t g = 0;
        while (g < signatures.size() && signatures[g] != s) ++g;
        if (g == signatures.size()) {
            signatures.push_back(s);
            representative_time_indices.push_back(t);
            // Creates the group under its representative; t itself is added by the push_back
            // below, as for the other members.
            groups[t];
        }
        // For times 5, 6 and 7 with one line out only at 6, the representatives are 5 and 6,
        // mapping is {5, 6, 5}, and the group of 5 holds the times 5 and 7 at positions 0 and 2.
        const uint64_t r = representative_time_indices[g];
        mapping[i] = r;
        // A time given twice keeps its first position here. Both positions map to the same
        // representative, so lookups are unaffected, and the position lists still cover both rows.
        time_index_positions.emplace(t, i);
        groups[r].push_back(t);
        positions[r].push_back(i);
    }
    // Converted to index vectors so that whole groups of rows can be selected from the input
    // matrices.
    for (auto& [r, p] : positions) group_positions_[r] = arma::uvec(p);

    const std::deque<std::shared_ptr<ContingencyGroup>> used =
        contingency_groups_used.empty()
            ? std::deque<std::shared_ptr<ContingencyGroup>>(grid.contingency_groups.begin(),
                                                            grid.contingency_groups.end())
            : contingency_groups_used;
    for (uint64_t r : representative_time_indices) {
        check_stop();
        // Messages from compiling are dropped with this local log at the end of the iteration; the
        // problems of the islands stay in the logger of the stored analysis.
        Logger log;
        const NumericalCircuit nc = compile_basic(grid, log, r);
        auto it = linear_analyses.emplace(r, LinearAnalysis(nc, distributed_slack, correct_values,
                                                            converters_as_setpoint)).first;
        if (compute_multi_contingencies) {
            LinearMultiContingencies mc(grid, used);
            // Reads the factors from the analysis stored just above, so it has to follow the
            // emplace.
            mc.compute(it->second, ptdf_threshold, lodf_threshold, false);
            multi_contingency_sets.emplace(r, std::move(mc));
        }
    }
}

// Takes a grid time, not a row position: in the example of times 5, 6 and 7, t_idx = 7 is found at
// position 2 and yields the analysis made for time 5.
const LinearAnalysis& LinearAnalysisTs::get_linear_analysis_at(uint64_t t_idx) const {
    const auto it = time_index_positions.find(t_idx);
    if (it == time_index_positions.end()) throw std::out_of_range(kTimeIndexNotFound);
    return linear_analyses.at(mapping[it->second]);
}

const LinearMultiContingencies& LinearAnalysisTs::get_multiple_contingencies_at(uint64_t t_idx) const {
    const auto it = time_index_positions.find(t_idx);
    if (it == time_index_positions.end()) throw std::out_of_range(kTimeIndexNotFound);
    // Unlike an unknown time, which throws std::out_of_range, a missing set gives a runtime_error:
    // it means the object was built without compute_multi_contingencies.
    const auto mc = multi_contingency_sets.find(mapping[it->second]);
    if (mc == multi_contingency_sets.end())
        throw std::runtime_error("LinearAnalysisTs multi-contingencies were not computed");
    return mc->second;
}

arma::vec LinearAnalysisTs::get_flows_at(uint64_t t_idx, const arma::cx_vec& P) const {
    // No converter powers are passed on, so the flows cover the bus injections and phase shifters
    // only.
    return get_linear_analysis_at(t_idx).get_flows(P);
}

arma::vec LinearAnalysisTs::get_branch_flow_ts(uint64_t branch_idx, uint64_t bus_idx, const arma::vec& P) const {
    if (static_cast<int64_t>(P.n_elem) != nt)
        throw std::invalid_argument("LinearAnalysisTs branch flow input has wrong time size");
    arma::vec out(nt, arma::fill::zeros);
    for (const auto& [r, pos] : group_positions_) {
        const arma::mat& ptdf = linear_analyses.at(r).PTDF;
        matrix_checks::index_below(branch_idx, ptdf.n_rows);
        matrix_checks::index_below(bus_idx, ptdf.n_cols);
        // Gives only the part of the branch flow caused by this one bus, without phase-shifter
        // offsets. P is indexed by position in time_indices, like the result.
        for (arma::uword p : pos) out[p] = ptdf(branch_idx, bus_idx) * P[p];
    }
    return out;
}

// Calls op once per group with the group's rows packed together; op must return as many rows as it
// receives and n_cols columns. For positions {0, 2}, input rows 0 and 2 arrive as rows 0 and 1,
// and the results go back to rows 0 and 2. The groups split the positions without overlap, so each
// output row is written once.
template <typename M, typename F>
arma::mat LinearAnalysisTs::per_group(const M& input, arma::uword n_cols, F&& op) const {
    arma::mat out(nt, n_cols, arma::fill::zeros);
    for (const auto& [r, pos] : group_positions_) {
        const arma::mat rows = op(linear_analyses.at(r), M(input.rows(pos)));
        out.rows(pos) = rows;
    }
    return out;
}

arma::mat LinearAnalysisTs::get_flows_ts(const arma::cx_mat& P) const {
    if (static_cast<int64_t>(P.n_rows) != nt || static_cast<int64_t>(P.n_cols) != nbus)
        throw std::invalid_argument("LinearAnalysisTs flows input has wrong shape");
    return per_group(P, nbr, [](const LinearAnalysis& la, const arma::cx_mat& rows) { return la.get_flows2d(rows); });
}

arma::mat LinearAnalysisTs::get_hvdc_flows_ts(const arma::mat& Pdc_hvdc_ts) const {
    if (static_cast<int64_t>(Pdc_hvdc_ts.n_rows) != nt)
        throw std::invalid_argument("LinearAnalysisTs HVDC flows input has wrong time size");
    // The explicit return type forces evaluation; a deduced one could be a lazy expression
    // referring to temporaries that are gone once the lambda returns.
    return per_group(Pdc_hvdc_ts, nbr, [](const LinearAnalysis& la, const arma::mat& rows) -> arma::mat {
        if (rows.n_cols != la.HvdcDF.n_cols)
            matrix_checks::throw_incompatible("matrix multiplication", la.HvdcDF.n_rows, la.HvdcDF.n_cols, rows.n_cols,
                                              rows.n_rows);
        return (la.HvdcDF * rows.t()).t();
    });
}

arma::mat LinearAnalysisTs::get_corrected_injections_ts(const arma::mat& P_ts) const {
    if (static_cast<int64_t>(P_ts.n_rows) != nt || static_cast<int64_t>(P_ts.n_cols) != nbus)
        throw std::invalid_argument("LinearAnalysisTs corrected injections input has wrong shape");
    return per_group(P_ts, nbus, [](const LinearAnalysis& la, const arma::mat& rows) {
        return la.get_corrected_injections2d(rows);
    });
}

arma::mat LinearAnalysisTs::get_reverse_injections_ts(const arma::mat& flows_ts) const {
    if (static_cast<int64_t>(flows_ts.n_rows) != nt || static_cast<int64_t>(flows_ts.n_cols) != nbr)
        throw std::invalid_argument("LinearAnalysisTs reverse injections input has wrong shape");
    // The width changes from one column per branch to one per bus, hence nbus as the output size.
    return per_group(flows_ts, nbus, [](const LinearAnalysis& la, const arma::mat& rows) {
        return la.get_reverse_injections_2d(rows);
    });
}

}  // namespace mivo
