#pragma once
// The settings of both optimal power flows (the linear one over groups of
// time steps and the nonlinear one), with the optional description of an
// exchange between two bus aggregations that the inter-area redispatch needs.
// A plain value: built once, read by constant reference during a study.

#include <complex>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include <armadillo>

#include "engine/devices/inter_aggregation_info.h"
#include "utils/enumerations.h"

namespace mivo {

class ContingencyGroup;

class OptimalPowerFlowOptions {
public:
    // The arguments in the order of the Python keywords (quadratic_costs last).
    explicit OptimalPowerFlowOptions(
        OpfDispatchMode dispatch_mode = OpfDispatchMode::Normal, MIPSolvers solver_type = MIPSolvers::HIGHS,
        ZonalGrouping zonal_grouping = ZonalGrouping::NoGrouping,
        TimeGrouping time_grouping = TimeGrouping::NoGrouping, bool skip_generation_limits = false,
        bool consider_contingencies = false,
        std::optional<std::deque<std::shared_ptr<ContingencyGroup>>> contingency_groups_used = std::nullopt,
        bool ramp_constraints = false, bool consider_time_up_down = false, bool area_spinning_reserve = false,
        double lodf_threshold = 0.01, std::optional<InterAggregationInfo> inter_aggregation_info = std::nullopt,
        double nodal_capacity_sign = 1.0, std::optional<arma::Col<uint64_t>> capacity_nodes_idx_in = std::nullopt,
        bool use_glsk_as_cost = false, bool add_losses_approximation = false, int32_t verbose = 0,
        bool robust = false, AcOpfMode acopf_mode = AcOpfMode::ACOPFstd, SolverType ips_method = SolverType::NR,
        double ips_tolerance = 1e-4, int32_t ips_iterations = 100, double ips_trust_radius = 1.0,
        bool ips_init_with_pf = false, bool ips_control_q_limits = false,
        std::optional<arma::cx_vec> acopf_v0 = std::nullopt, std::optional<arma::cx_vec> acopf_s0 = std::nullopt,
        bool acopf_pf_converged = true, bool quadratic_costs = false);
    OptimalPowerFlowOptions(const OptimalPowerFlowOptions&) = default;
    OptimalPowerFlowOptions& operator=(const OptimalPowerFlowOptions&) = default;
    OptimalPowerFlowOptions(OptimalPowerFlowOptions&&) = default;
    OptimalPowerFlowOptions& operator=(OptimalPowerFlowOptions&&) = default;

    OpfDispatchMode dispatch_mode;
    MIPSolvers solver_type;
    ZonalGrouping zonal_grouping;
    TimeGrouping time_grouping;
    bool skip_generation_limits;
    bool consider_contingencies;
    std::optional<std::deque<std::shared_ptr<ContingencyGroup>>> contingency_groups_used;
    bool ramp_constraints;
    bool consider_time_up_down;  // kept; the linear OPF does not read it
    bool area_spinning_reserve;
    double lodf_threshold;
    std::optional<InterAggregationInfo> inter_aggregation_info;
    double nodal_capacity_sign;  // the results hold the nodal capacities times this
    std::optional<arma::Col<uint64_t>> capacity_nodes_idx_in;
    bool use_glsk_as_cost;
    bool quadratic_costs;
    bool add_losses_approximation;
    int32_t verbose;
    bool robust;
    AcOpfMode acopf_mode;
    SolverType ips_method;
    double ips_tolerance;
    int32_t ips_iterations;
    double ips_trust_radius;
    bool ips_init_with_pf;
    bool ips_control_q_limits;
    std::optional<arma::cx_vec> acopf_v0;
    std::optional<arma::cx_vec> acopf_s0;
    bool acopf_pf_converged;

    // Setters behind the Python properties: an empty value empties the member.
    void set_acopf_v0(const std::optional<arma::cx_vec>& value);
    void set_acopf_s0(const std::optional<arma::cx_vec>& value);
    void set_inter_aggregation_info(std::optional<InterAggregationInfo> value);
};

}  // namespace mivo
