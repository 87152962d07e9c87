#pragma once
// Linear AC power flow of one island: the AC power balance linearised
// around unit voltage modules gives, in one sparse real solve, the angles of
// the PV and PQ buses and the module drops of the PQ buses.

#include <cstdint>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"

namespace mivo {

// Unknowns: the angles of pvpq = [pv; pqv; p; pq] (every non-slack bus)
// and the deviations d of the pq modules from 1 (|V| = 1 + d), the angles
// measured from the first slack bus's angle in V0; pv, pqv and p buses keep
// |V0| and the slack buses V0. The system is
// [−Im Yseries(pvpq, pvpq), Re Ybus(pvpq, pq); −Re Yseries(pq, pvpq),
// −Im Ybus(pq, pq)] against [Re S1(pvpq); Im S1(pq)], S1 the specified
// injection of Sbus, I and Y at 1 p.u. The result holds iterations 1,
// norm_f the AC mismatch of the linear voltages against the specified
// injections at their modules, and the power each bus gives to its branches
// at the linear voltages; it is converged only when the solve succeeds and
// norm_f is within tolerance. A failed solve leaves V0 and no branch
// results. An island of slack buses only returns V0 with norm_f 0.
// verbose > 1 prints the blocks, the system and the right-hand side.
NumericPowerFlowResults linear_ac_pf(const NumericalCircuit& nc, const arma::sp_cx_mat& Ybus,
                                     const arma::sp_cx_mat& Yf, const arma::sp_cx_mat& Yt,
                                     const arma::sp_cx_mat& Yseries, const arma::cx_vec& Yshunt_bus,
                                     const arma::cx_vec& Sbus, const arma::cx_vec& I, const arma::cx_vec& Y,
                                     const arma::cx_vec& V0, const arma::uvec& vd, const arma::uvec& pq,
                                     const arma::uvec& pv, const arma::uvec& pqv, const arma::uvec& p,
                                     int32_t verbose, double tolerance);

// The |rows| x |cols| matrix R(i, j) = M(rows[i], cols[j]); a row listed
// twice keeps its last position. An index outside M raises
// std::out_of_range.
arma::sp_cx_mat sp_cx_submatrix(const arma::sp_cx_mat& M, const arma::uvec& rows, const arma::uvec& cols);

}  // namespace mivo
