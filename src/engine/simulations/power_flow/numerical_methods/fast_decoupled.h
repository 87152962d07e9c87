#pragma once
// Fast-decoupled power flow of one island: alternating half iterations that
// correct the voltage angles with B' and the voltage modules with B'', both
// reduced and factorised once and reused; reactive limits and the
// distributed slack act between the iterations.

#include <cstdint>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/device_names.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "utils/logger.h"

namespace mivo {

// Solves the island nc from the start voltage V0 (per unit). S (specified
// power, per unit) is changed in place by the reactive limits and the
// distributed slack, which installed_power weighs per bus (as
// slack_participation gives it). B1 and B2 are B' and B'' of the island (all
// buses).
// The angle unknowns are the buses [pv; pq; p; pqv], the module unknowns
// [pq; p], the reactive equations [pq; pqv]. With control_Q the reactive
// limits switch PV buses, and P buses with the PQV buses they regulate
// (found from nc's devices), to PQ; a PQV bus without a regulating P bus is
// PQ from the start. An island where several devices regulate one PQV bus
// (remote ones among them) is not solved: an Error entry per such bus, named
// by names, and a non-converged result. A max_iter below 0
// counts as 0.
// Numerical failures (a factorisation or solve that fails, B'' not square)
// are logged and give a non-converged result; size disagreements between
// the vectors and matrices raise the linear-algebra errors.
NumericPowerFlowResults fast_decoupled_power_flow(
    const NumericalCircuit& nc, const arma::cx_vec& V0, arma::cx_vec& S, const arma::cx_vec& I,
    const arma::cx_vec& Y, double tolerance, const arma::sp_cx_mat& Ybus, const arma::sp_cx_mat& Yf,
    const arma::sp_cx_mat& Yt, const arma::cx_vec& Yshunt_bus, const arma::sp_mat& B1, const arma::sp_mat& B2,
    const arma::uvec& pv, const arma::uvec& pq, const arma::uvec& pqv, const arma::uvec& p, const arma::uvec& vd,
    const arma::vec& Qmin, const arma::vec& Qmax, const arma::vec& installed_power, int64_t max_iter,
    bool control_Q, bool distributed_slack, Logger& logger, const DeviceNames& names = DeviceNames());

// Marks results as unsolved at the voltage V: results.V = V, results.Scalc =
// S·Sbase (the specified injections), not converged, norm_f 1e20 and the
// given iteration count.
void set_unsolved_results(const NumericalCircuit& nc, const arma::cx_vec& V, const arma::cx_vec& S,
                          int64_t iterations, NumericPowerFlowResults& results);

// The vectors one after the other, in list order.
arma::vec join_vectors(const std::vector<arma::vec>& parts);

}  // namespace mivo
