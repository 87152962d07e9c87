#include "engine/simulations/curtailment/congestion_ranking.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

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
    static const PowerFlowOptions options = base_case_options();
    const NumericPowerFlowResults pf = multi_island_pf_nc(nc, options, std::nullopt, std::nullopt, false);
    return {arma::real(pf.Sf), pf.converged};
}

arma::vec base_case_branch_flows(const NumericalCircuit& nc) { return base_case_power_flow(nc).flows; }

void check_rank_by(const std::string& rank_by) {
    if (rank_by != "absolute" && rank_by != "relative") throw std::invalid_argument(msg::kRankBy);
}

std::vector<Congestion> order_congestions(std::vector<Congestion> congestions, const CurtailmentOptions& options) {
    const bool relative = options.rank_by == "relative";
    std::vector<double> key(congestions.size());
    for (size_t i = 0; i < congestions.size(); ++i) {
        const Congestion& c = congestions[i];
        key[i] = (relative && c.rating > 0.0) ? c.overload / c.rating : c.overload;
        // A NaN key (flows of a diverged power flow) ranks last, keeping the order strict.
        if (std::isnan(key[i])) key[i] = -std::numeric_limits<double>::infinity();
    }
    std::vector<size_t> order(congestions.size());
    std::iota(order.begin(), order.end(), size_t{0});
    const bool base_first = options.base_first;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (base_first) {
            const bool base_a = congestions[a].kind == 0, base_b = congestions[b].kind == 0;
            if (base_a != base_b) return base_a;
        }
        return key[a] > key[b];
    });
    std::vector<Congestion> out;
    out.reserve(congestions.size());
    for (const size_t i : order) out.push_back(std::move(congestions[i]));
    return out;
}

}  // namespace mivo
