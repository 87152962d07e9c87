#pragma once
// The six objective values of one candidate portfolio: scores of a solved
// power flow (losses, overloads, voltage module and angle violations,
// investment cost, their technical sum) or figures of an optimal power flow
// (average nodal price, CAPEX, OPEX, load and generation shedding, fuel).

#include <array>
#include <cstdint>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/opf/optimal_power_flow_results.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"

namespace mivo {

// A failed simulation gets this value in every position.
inline constexpr double kInvestmentFailureValue = 1e12;

using InvestmentObjectives = std::array<double, 6>;

inline InvestmentObjectives failed_investment_objectives() {
    InvestmentObjectives f;
    f.fill(kInvestmentFailureValue);
    return f;
}

// Losses, overload, voltage module and voltage angle scores of a converged
// power flow.
std::array<double, 4> power_flow_scores(const NumericalCircuit& circuit, const NumericPowerFlowResults& results);

// The four scores, capex and their sum; the failure vector when the power
// flow did not converge.
InvestmentObjectives power_flow_step_objectives(const NumericalCircuit& circuit,
                                                const NumericPowerFlowResults& results, double capex);

// The optimal-power-flow vector of an OPF run over time_indices; the failure
// vector when a listed index is missing or did not converge.
InvestmentObjectives opf_candidate_objectives(const OptimalPowerFlowResults& results,
                                              const std::vector<uint64_t>& time_indices, double capex);

}  // namespace mivo
