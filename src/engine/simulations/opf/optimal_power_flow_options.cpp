/*
 * Stores the settings handed to the constructor and replaces the optional ones later through
 * setters. The constructor checks no value and no combination of values, so whoever reads the
 * options must cope with what was passed. The setters for the two complex vectors share
 * assign_column, and the one for the aggregation exchange follows the same three cases with a
 * move.
 */
#include "engine/simulations/opf/optimal_power_flow_options.h"

#include <utility>

namespace mivo {

// Members are initialised in the order of their declaration, not of the arguments:
// quadratic_costs_ is the last argument but is stored right after use_glsk_as_cost. A new option
// needs the same place in the class and in this list. The optional containers are taken by value
// and moved, so a caller passing a temporary pays for no deep copy.
OptimalPowerFlowOptions::OptimalPowerFlowOptions(
    OpfDispatchMode dispatch_mode_, MIPSolvers solver_type_, ZonalGrouping zonal_grouping_,
    TimeGrouping time_grouping_, bool skip_generation_limits_, bool consider_contingencies_,
    std::optional<std::deque<std::shared_ptr<ContingencyGroup>>> contingency_groups_used_, bool ramp_constraints_,
    bool consider_time_up_down_, bool area_spinning_reserve_, double lodf_threshold_,
    std::optional<InterAggregationInfo> inter_aggregation_info_, double nodal_capacity_sign_,
    std::optional<arma::Col<uint64_t>> capacity_nodes_idx_in_, bool use_glsk_as_cost_,
    bool add_losses_approximation_, int32_t verbose_, bool robust_, AcOpfMode acopf_mode_, SolverType ips_method_,
    double ips_tolerance_, int32_t ips_iterations_, double ips_trust_radius_, bool ips_init_with_pf_,
    bool ips_control_q_limits_, std::optional<arma::cx_vec> acopf_v0_, std::optional<arma::cx_vec> acopf_s0_,
    bool acopf_pf_converged_, bool quadratic_costs_)
    : dispatch_mode(dispatch_mode_),
      solver_type(solver_type_),
      zonal_grouping(zonal_grouping_),
      time_grouping(time_grouping_),
      skip_generation_limits(skip_generation_limits_),
      consider_contingencies(consider_contingencies_),
      contingency_groups_used(std::move(contingency_groups_used_)),
      ramp_constraints(ramp_constraints_),
      consider_time_up_down(consider_time_up_down_),
      area_spinning_reserve(area_spinning_reserve_),
      lodf_threshold(lodf_threshold_),
      inter_aggregation_info(std::move(inter_aggregation_info_)),
      nodal_capacity_sign(nodal_capacity_sign_),
      capacity_nodes_idx_in(std::move(capacity_nodes_idx_in_)),
      use_glsk_as_cost(use_glsk_as_cost_),
      quadratic_costs(quadratic_costs_),
      add_losses_approximation(add_losses_approximation_),
      verbose(verbose_),
      robust(robust_),
      acopf_mode(acopf_mode_),
      ips_method(ips_method_),
      ips_tolerance(ips_tolerance_),
      ips_iterations(ips_iterations_),
      ips_trust_radius(ips_trust_radius_),
      ips_init_with_pf(ips_init_with_pf_),
      ips_control_q_limits(ips_control_q_limits_),
      acopf_v0(std::move(acopf_v0_)),
      acopf_s0(std::move(acopf_s0_)),
      acopf_pf_converged(acopf_pf_converged_) {}

namespace {

// An empty value empties the member. A full member is assigned in place, so the vector object
// inside the optional survives and only its contents change; an empty member gets a new copy.
// Passing the member itself as value is harmless, as it ends in a reset of an empty optional or a
// self-assignment.
void assign_column(std::optional<arma::cx_vec>& member, const std::optional<arma::cx_vec>& value) {
    if (!value) {
        member.reset();
    } else if (member) {
        *member = *value;
    } else {
        member.emplace(*value);
    }
}

}  // namespace

void OptimalPowerFlowOptions::set_acopf_v0(const std::optional<arma::cx_vec>& value) {
    assign_column(acopf_v0, value);
}

void OptimalPowerFlowOptions::set_acopf_s0(const std::optional<arma::cx_vec>& value) {
    assign_column(acopf_s0, value);
}

// Takes its argument by value, so the contents can be moved into the member while the caller's own
// object stays as it was unless the caller moved it in.
void OptimalPowerFlowOptions::set_inter_aggregation_info(std::optional<InterAggregationInfo> value) {
    if (!value) {
        inter_aggregation_info.reset();
    } else if (inter_aggregation_info) {
        *inter_aggregation_info = std::move(*value);
    } else {
        inter_aggregation_info.emplace(std::move(*value));
    }
}

}  // namespace mivo
