#pragma once
// Which branches are congested in the current dispatch of a snapshot, base
// case and contingencies, and in which order the redispatch treats them.
// Powers in MW.

#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/contingencies/contingency_report.h"
#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/contingencies/linear_multi_contingencies.h"
#include "engine/simulations/curtailment/curtailment_options.h"

namespace mivo {

struct Congestion {
    uint64_t branch = 0;
    uint64_t group = 0;
    std::string branch_name;
    std::string contingency_name;  // "Base" in the base case
    double flow = 0.0;             // signed
    double overload = 0.0;         // |flow| - rating * security_margin
    double rating = 0.0;
    int32_t kind = 0;  // 0 base case, 1 contingency
};

// Branch flows (real part of Sf, MW) of a Newton-Raphson power flow of the
// circuit, and whether it converged.
struct BaseCaseFlows {
    arma::vec flows;
    bool converged = false;
};
BaseCaseFlows base_case_power_flow(const NumericalCircuit& nc);
arma::vec base_case_branch_flows(const NumericalCircuit& nc);

// std::invalid_argument unless rank_by is "absolute" or "relative".
void check_rank_by(const std::string& rank_by);

// Orders congestions by descending key (overload, or overload / rating
// with "relative" and a positive rating), stably; with base_first every
// base-case congestion first.
std::vector<Congestion> order_congestions(std::vector<Congestion> congestions, const CurtailmentOptions& options);

// One scan of the current dispatch: base flows, the post-contingency flows
// of every group (group order) and the classified report rows.
struct OverloadScan {
    arma::vec base_flows;
    std::vector<arma::vec> contingency_flows;
    ContingencyResultsReport report;
    bool converged = false;  // of the base-case power flow
};
// Without any group the base case is classified on its own, so base-case
// overloads are reported also then. Each group with injection changes is
// applied to a scratch copy and reverted exactly before the next one.
OverloadScan scan_overloads(const NumericalCircuit& nc, const LinearAnalysis& linear_analysis,
                            const LinearMultiContingencies& multi_contingencies, const BranchAreaInfo& topology,
                            uint64_t t_idx, const CurtailmentOptions& options);

// The post-contingency flows of one group: the outage flows plus, for each
// distinct bus of the group, its compensated PTDF column times the
// injection change at the bus.
arma::vec contingency_flows_with_injections(const LinearMultiContingency& mc, const arma::vec& base_flows,
                                            const arma::vec& injection_change);

// The ranked unacceptable overloads of the circuit's current dispatch.
// When converged is given it receives whether the base-case power flow
// converged.
std::vector<Congestion> rank_overloads(const NumericalCircuit& nc, const LinearAnalysis& linear_analysis,
                                       const LinearMultiContingencies& multi_contingencies,
                                       const BranchAreaInfo& topology, uint64_t t_idx,
                                       const CurtailmentOptions& options, bool* converged = nullptr);

}  // namespace mivo
