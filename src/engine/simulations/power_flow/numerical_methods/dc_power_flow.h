#pragma once
// Linear (DC) power flow of one island: the voltage modules stay at the
// start point, one sparse solve gives the angles of the non-slack buses and
// the branch flows follow from the angle differences, the reactances and
// the phase-shifter angles.

#include <cstdint>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"

namespace mivo {

// Bpqpv = Bbus(no_slack, no_slack), Bref = Bbus(no_slack, vd) and Bf come
// from the island's linear admittances; tap_angle gives the phase shifts of
// the injections. Every non-slack bus (PQ, PV, P or PQV) balances its
// active power: S with the current and admittance injections I and Y and
// the shunts' conductance counted at 1 p.u. The result holds iterations 1,
// norm_f the residual of that balance (per unit, the largest over the
// non-slack buses of the flows leaving the bus less what it gives), flows
// Sf = −St in MVA, currents If = −It = conj(Pf / V[F]) per unit (0 where
// the from bus is missing or dead), loading Sf / (rate + 1e-20) and the bus
// powers of linear_bus_power. A failed solve (singular matrix) gives the
// start voltages and their AC power, the residual of the balance at the
// start angles, not converged. An island of slack buses only keeps the
// start angles, norm_f 0, not converged. verbose > 1 prints the reduced
// matrix and the injections. pq and pv are not read.
NumericPowerFlowResults dc_power_flow(const NumericalCircuit& nc, const arma::sp_cx_mat& Ybus,
                                      const arma::sp_mat& Bpqpv, const arma::sp_mat& Bref, const arma::sp_mat& Bf,
                                      const arma::cx_vec& S, const arma::cx_vec& I, const arma::cx_vec& Y,
                                      const arma::cx_vec& V0, const arma::vec& tap_angle, const arma::uvec& vd,
                                      const arma::uvec& no_slack, const arma::uvec& pq, const arma::uvec& pv,
                                      int32_t verbose);

// The bus powers of a linear (DC) flow, per unit, as the other methods
// report them (what each bus gives to its branches), with the voltage
// modules at 1 p.u. as the linear model has them: the active part is the
// sum of the flows Pf (per unit, one per branch) leaving each bus; the
// reactive part, which the linear model does not solve, is the specified
// injection S, I, Y less the shunts' draw.
arma::cx_vec linear_bus_power(const NumericalCircuit& nc, const arma::vec& Pf, const arma::cx_vec& S,
                              const arma::cx_vec& I, const arma::cx_vec& Y);

}  // namespace mivo
