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
// the injections. The result holds iterations 1, norm_f the AC mismatch of
// the DC voltages against S (active part over no_slack, reactive over pq),
// flows Sf = −St in MVA, currents If = −It = conj(Pf / V[F]) per unit (0
// where the from bus is missing or dead) and loading Sf / (rate + 1e-20).
// A failed solve (singular matrix) gives the start voltages, not converged.
// An island without PQ and PV buses returns V0 with norm_f 0, not
// converged. verbose > 1 prints the reduced matrix and the injections.
NumericPowerFlowResults dc_power_flow(const NumericalCircuit& nc, const arma::sp_cx_mat& Ybus,
                                      const arma::sp_mat& Bpqpv, const arma::sp_mat& Bref, const arma::sp_mat& Bf,
                                      const arma::cx_vec& S, const arma::cx_vec& I, const arma::cx_vec& Y,
                                      const arma::cx_vec& V0, const arma::vec& tap_angle, const arma::uvec& vd,
                                      const arma::uvec& no_slack, const arma::uvec& pq, const arma::uvec& pv,
                                      int32_t verbose);

}  // namespace mivo
