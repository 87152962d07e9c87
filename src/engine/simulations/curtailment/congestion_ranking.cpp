/*
 * Finds overloaded branches in the base case and after each contingency, and sorts them by
 * severity. A Newton-Raphson power flow gives the base flows, and the linear factors of each group
 * shift them to post-contingency flows. Every flow vector goes through one shared report, from
 * which rank_overloads takes the rows marked as not acceptable and turns them into Congestion
 * entries. The multi-contingency factors must have been computed beforehand, because with none of
 * them only the base case is studied.
 */
#include "engine/simulations/curtailment/congestion_ranking.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "engine/assets/all_devices.h"
#include "engine/simulations/contingencies/apply_contingency_group.h"
#include "engine/simulations/contingencies/contingency_errors.h"
#include "engine/simulations/curtailment/curtailment_messages.h"
#include "engine/simulations/power_flow/multi_island_pf.h"

namespace mivo {

namespace msg = curtailment_messages;

namespace {

// The fixed Newton-Raphson settings of the base case.
PowerFlowOptions base_case_options() {
    PowerFlowOptions o;
    o.solver_type = SolverType::NR;
    o.retry_with_other_methods = false;
    o.tolerance = 1e-8;
    o.controls_start_tolerance = 0.01;
    o.max_iter = 25;
    o.limit_i_vsc = false;
    o.control_Q = false;
    o.verbose = 0;
    o.initialize_with_existing_solution = false;
    o.control_taps_modules = true;
    o.control_taps_phase = true;
    o.control_remote_voltage = true;
    o.orthogonalize_controls = true;
    o.apply_temperature_correction = true;
    o.branch_impedance_tolerance_mode = BranchImpedanceMode::Specified;
    o.distributed_slack = false;
    o.ignore_single_node_islands = false;
    o.trust_radius = 1.0;
    o.backtracking_parameter = 0.05;
    o.use_stored_guess = false;
    o.initialize_angles = false;
    o.use_autodiff_jacobian = false;
    o.generate_report = false;
    return o;
}

}  // namespace

BaseCaseFlows base_case_power_flow(const NumericalCircuit& nc) {
    // Built once on the first call and only read afterwards, so concurrent calls can share it.
    static const PowerFlowOptions options = base_case_options();
    const NumericPowerFlowResults pf = multi_island_pf_nc(nc, options, std::nullopt, std::nullopt, false);
    // Only the real part of the flows is kept. They are returned even when the solver did not
    // converge, so the flag must be looked at before they are relied on.
    return {arma::real(pf.Sf), pf.converged};
}

// Drops the convergence flag; use base_case_power_flow where it matters.
arma::vec base_case_branch_flows(const NumericalCircuit& nc) { return base_case_power_flow(nc).flows; }

void check_rank_by(const std::string& rank_by) {
    if (rank_by != "absolute" && rank_by != "relative") throw std::invalid_argument(msg::kRankBy);
}

// Expects rank_by to be checked already: any text other than "relative" ranks by absolute
// overload.
std::vector<Congestion> order_congestions(std::vector<Congestion> congestions, const CurtailmentOptions& options) {
    const bool relative = options.rank_by == "relative";
    std::vector<double> key(congestions.size());
    for (size_t i = 0; i < congestions.size(); ++i) {
        const Congestion& c = congestions[i];
        // With overloads of 20 on a rating of 100 and 30 on a rating of 300, the relative keys are
        // 0.2 and 0.1, so the first leads; by absolute overload the second does. A rating of zero
        // or less cannot be divided by sensibly and keeps its absolute overload.
        key[i] = (relative && c.rating > 0.0) ? c.overload / c.rating : c.overload;
        // A NaN key (flows of a diverged power flow) ranks last, keeping the order strict.
        if (std::isnan(key[i])) key[i] = -std::numeric_limits<double>::infinity();
    }
    // Sorts positions instead of the entries so that key stays aligned with congestions. The sort
    // is stable: equal keys keep their incoming order.
    std::vector<size_t> order(congestions.size());
    std::iota(order.begin(), order.end(), size_t{0});
    const bool base_first = options.base_first;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // Base case entries (kind 0) precede all contingency entries whatever their keys; the key
        // decides only within each kind.
        if (base_first) {
            const bool base_a = congestions[a].kind == 0, base_b = congestions[b].kind == 0;
            if (base_a != base_b) return base_a;
        }
        return key[a] > key[b];
    });
    std::vector<Congestion> out;
    out.reserve(congestions.size());
    // The entries are moved only after sorting, since the comparison reads them; each position
    // occurs once in order, so none is moved twice.
    for (const size_t i : order) out.push_back(std::move(congestions[i]));
    return out;
}

arma::vec contingency_flows_with_injections(const LinearMultiContingency& mc, const arma::vec& base_flows,
                                            const arma::vec& injection_change) {
    // Unlike get_contingency_flows2, this takes the change of injection itself, so
    // injections_factor is not applied again.
    arma::vec flows = mc.get_contingency_flows(base_flows);
    const arma::sp_mat& cptdf = mc.compensated_ptdf_factors;
    // injection_change has one total per bus, while bus_indices can name a bus more than once. If
    // two devices at bus 7 together change it by -50, the list may hold 7 twice; without this mark
    // the flows would move as if by -100.
    std::vector<char> done(injection_change.n_elem, 0);
    for (arma::uword j = 0; j < mc.bus_indices.n_elem && j < cptdf.n_cols; ++j) {
        const arma::uword b = mc.bus_indices[j];
        if (b >= injection_change.n_elem || done[b]) continue;
        done[b] = 1;
        const double dp = injection_change[b];
        if (dp == 0.0) continue;
        // Visits only the stored entries of column j, each adding factor times dp to its branch.
        // flows must have one element per row of the factor matrix.
        for (auto it = cptdf.begin_col(j); it != cptdf.end_col(j); ++it) flows.at(it.row()) += (*it) * dp;
    }
    return flows;
}

OverloadScan scan_overloads(const NumericalCircuit& nc, const LinearAnalysis& linear_analysis,
                            const LinearMultiContingencies& multi_contingencies, const BranchAreaInfo& topology,
                            uint64_t t_idx, const CurtailmentOptions& options) {
    OverloadScan scan;
    const BaseCaseFlows base = base_case_power_flow(nc);
    scan.base_flows = base.flows;
    scan.converged = base.converged;
    const auto& br = nc.passive_branch_data;
    // The small offset keeps a zero rating from dividing by zero: an unloaded branch then gives 0
    // rather than NaN. The post-contingency loadings use the same offset, so the two stay
    // comparable.
    const arma::vec base_loading = scan.base_flows / (br.rates + 1e-9);
    const arma::uvec monitored = arma::find(br.monitor_loading > 0);
    // One matrix for the whole scan, passed to every analyze call.
    arma::sp_mat srap_used(br.rates.n_elem, nc.bus_data.nbus);
    // The report takes signed bus indices, so both ends are converted once here and not for each
    // group.
    const arma::Col<int64_t> from = arma::conv_to<arma::Col<int64_t>>::from(br.F);
    const arma::Col<int64_t> to = arma::conv_to<arma::Col<int64_t>>::from(br.T);

    // Adds the findings of one flow vector to scan.report, next to the base flows for comparison.
    // mc is null when there is no contingency behind the flows.
    const auto analyze = [&](const arma::vec& flows, uint64_t g, const std::shared_ptr<ContingencyGroup>& group,
                             const LinearMultiContingency* mc) {
        const arma::vec loadings = flows / (br.rates + 1e-9);
        scan.report.analyze(t_idx, 1.0, monitored, nc, scan.base_flows, base_loading, flows, loadings, g, group, 0.05,
                            from, to, topology.bus_area_indices, topology.area_names, true, options.srap_top_n,
                            options.use_srap, br.protection_rates, 10.0, 1400.0, false, mc, &linear_analysis.PTDF,
                            nc.bus_data.srap_available_power, srap_used);
    };

    const auto& groups = multi_contingencies.multi_contingencies;
    if (groups.empty()) {
        // The base case alone: its own flows as the post-contingency flows add no contingency row.
        static const auto base_group = std::make_shared<ContingencyGroup>(contingency_texts::kBase);
        analyze(scan.base_flows, 0, base_group, nullptr);
        return scan;
    }

    std::optional<NumericalCircuit> scratch;  // made for the first group that changes injections
    scan.contingency_flows.reserve(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const LinearMultiContingency& mc = groups[g];
        // Factors and groups are matched by position; at() throws if there are fewer groups than
        // factors.
        const std::shared_ptr<ContingencyGroup>& group = multi_contingencies.contingency_groups_used.at(g);
        arma::vec flows;
        if (mc.has_injection_contingencies()) {
            if (!scratch) {
                // Applying a contingency alters the circuit and nc is const, so the work is done
                // on a copy. It is made at most once, and groups without injection changes never
                // need it.
                scratch.emplace(nc);
                scratch->build_branch_index();
            }
            const ContingencyList list = group ? multi_contingencies.query_group(*group) : ContingencyList{};
            // The change per bus has to be taken while the group is applied, before the next line
            // restores the circuit.
            const arma::vec change = apply_contingency_group(*scratch, list);
            scratch->set_contingencies_status(list, true);  // exact revert: the next group sees the same circuit
            flows = contingency_flows_with_injections(mc, scan.base_flows, change);
        } else {
            flows = mc.get_contingency_flows(scan.base_flows);
        }
        analyze(flows, g, group, &mc);
        // Runs after analyze, because the move empties flows. Every group appends exactly one
        // vector, which lets rank_overloads look them up by group position.
        scan.contingency_flows.push_back(std::move(flows));
    }
    return scan;
}

std::vector<Congestion> rank_overloads(const NumericalCircuit& nc, const LinearAnalysis& linear_analysis,
                                       const LinearMultiContingencies& multi_contingencies,
                                       const BranchAreaInfo& topology, uint64_t t_idx,
                                       const CurtailmentOptions& options, bool* converged) {
    // A bad option is rejected before the costly power flow starts.
    check_rank_by(options.rank_by);
    const OverloadScan scan = scan_overloads(nc, linear_analysis, multi_contingencies, topology, t_idx, options);
    // The caller may pass null when convergence is of no interest. The flag is written before the
    // rows are read, so it is set even if a row then throws.
    if (converged) *converged = scan.converged;

    std::vector<Congestion> congestions;
    for (const ContingencyTableEntry& row : scan.report.rows()) {
        if (row.msg_ov != contingency_texts::kOverloadNotAcceptable) continue;
        Congestion c;
        c.branch = row.mon_idx;
        c.group = row.con_group_idx;
        c.branch_name = row.base_name;
        c.contingency_name = row.contingency_name;
        // Base case rows are recognised by their contingency name, and their group index is not
        // used to look up flows. They take the base rating, the others the contingency rating.
        if (row.contingency_name == contingency_texts::kBase) {
            c.flow = scan.base_flows.at(c.branch);
            c.rating = row.base_rating;
            // The margin multiplies the rating: a flow of 120 on a rating of 100 with margin 1.1
            // is an overload of 10. A margin above 1 can therefore make the value negative for a
            // row that is still listed.
            c.overload = row.base_flow.real() - c.rating * options.security_margin;
            c.kind = 0;
        } else {
            c.flow = scan.contingency_flows.at(c.group).at(c.branch);
            c.rating = row.contingency_rating;
            c.overload = row.post_contingency_flow.real() - c.rating * options.security_margin;
            c.kind = 1;
            // Only groups with one or two branch outages can be ranked. One overload from any
            // other group, including one that changes only injections, ends the whole ranking with
            // an error; such a group without overloads does no harm.
            const arma::uword outaged =
                multi_contingencies.contingency_indices_list.at(c.group).branch_contingency_indices.n_elem;
            if (outaged != 1 && outaged != 2) throw std::runtime_error(msg::kOnlyN1N2);
        }
        congestions.push_back(std::move(c));
    }
    return order_congestions(std::move(congestions), options);
}

}  // namespace mivo
