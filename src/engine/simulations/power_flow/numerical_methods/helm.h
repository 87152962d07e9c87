#pragma once
// Holomorphic embedding power flow of one island: short series expansions
// restarted from the best voltage of the previous one, and, when those make
// no progress on an island of PQ and PV buses only, one long expansion whose
// voltage is the plain sum of the series.

#include <cstdint>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"

namespace mivo {

// Outcome of the restart loop: the coefficients of the last expansion (1 x n
// zeros when none ran), the voltage reached, the series orders used and
// whether the error reached the tolerance.
struct HelmRestartResults {
    arma::cx_mat U;
    arma::cx_mat X;
    arma::cx_mat Q;
    arma::cx_vec V;
    uint64_t iterations = 0;
    bool converged = false;
};

// Voltage and order count of the fallback expansion.
struct HelmFallbackResults {
    arma::cx_vec V;
    uint64_t iterations = 0;
};

// One long expansion of c_max orders (c_max of 2 or more) for islands of PQ
// and PV buses only, with the reactive powers of the PV buses as unknowns:
// the slack voltages enter as 1 + s·(V0[vd] − 1), the PV module targets are
// |V0|, order 0 is the series network with unit slack voltages. Every order
// up to c_max − 1 is computed (a failed solve ends the series) and the
// voltage is the plain sum of the computed orders.
HelmFallbackResults helm_fallback_expansion(const arma::sp_cx_mat& Yseries, const arma::cx_vec& Yshunt,
                                            const arma::cx_vec& V0, const arma::cx_vec& Sbus, const arma::uvec& vd,
                                            const arma::uvec& no_slack, const arma::uvec& pq_pos,
                                            const arma::uvec& pv_pos, uint64_t c_max);

// Solves the island. Yseries and Yshunt split the network into its series
// part and its shunt admittances per bus; Yshunt_bus and Yf, Yt serve the
// branch results. With use_germ the series start from the voltage of the
// series network with unit slack voltages, otherwise from V0; either way
// the island is solved with its first slack bus at angle 0 and the voltage
// turned to that bus's angle in the circuit's Vbus. max_iter
// (negative counts as 0) bounds the series orders in total. The verdict is
// the final error (helm_error) strictly below tolerance; the result carries
// the method tag HELM. I0 and Y0 (empty: none) are the current and admittance
// parts of the injections: the expansions then run with them held at their
// power at the last voltage, again while the full mismatch
// S0 + conj(I0 + Y0·|V|)·|V| − V·conj(Ybus·V) falls, which is the error
// judged; max_iter bounds the orders of each such run. A one-bus island
// returns V0 with Scalc = its specified power less its shunts' draw.
NumericPowerFlowResults helm_power_flow(const NumericalCircuit& nc, const arma::sp_cx_mat& Ybus,
                                        const arma::sp_cx_mat& Yf, const arma::sp_cx_mat& Yt,
                                        const arma::sp_cx_mat& Yseries, double tolerance,
                                        const arma::cx_vec& Yshunt_bus, const arma::cx_vec& Yshunt,
                                        const arma::cx_vec& V0, const arma::cx_vec& Sbus, const arma::uvec& pq,
                                        const arma::uvec& pv, const arma::uvec& pqv, const arma::uvec& p,
                                        const arma::uvec& vd, const arma::uvec& no_slack, int64_t max_iter,
                                        bool use_germ, const arma::cx_vec& I0 = arma::cx_vec(),
                                        const arma::cx_vec& Y0 = arma::cx_vec());

// Expansions of at most six orders each, each from the best voltage of the
// previous one, while they improve: at most 21 expansions and max_iter
// orders in total. Vbus gives the slack voltages and the module set points.
HelmRestartResults helm_restart_loop(const arma::sp_cx_mat& Ybus, const arma::sp_cx_mat& Yseries,
                                     const arma::cx_vec& V0, const arma::cx_vec& Vbus, const arma::cx_vec& Sbus,
                                     double tolerance, const arma::cx_vec& Yshunt, const arma::uvec& pq,
                                     const arma::uvec& pv, const arma::uvec& pqv, const arma::uvec& p,
                                     const arma::uvec& vd, const arma::uvec& no_slack, uint64_t max_iter,
                                     bool use_germ);

// Error of a whole-island voltage: the largest of the active-power mismatch
// at no_slack, the reactive-power mismatch at pq and pqv and the module
// deviation |V| − |Vbus| at pv and pqv; +infinity when an entry of V is not
// finite or has a modulus of 1e6 or more.
double helm_error(const arma::sp_cx_mat& Ybus, const arma::cx_vec& V, const arma::cx_vec& Sbus,
                  const arma::uvec& no_slack, const arma::uvec& pq, const arma::uvec& pv, const arma::uvec& pqv,
                  const arma::cx_vec& Vbus);

// System matrix of the fallback expansion, of order 2n + n_pv: the real and
// imaginary bus equations in Re U, Im U and the pv reactive powers, then the
// pv module equations (from row 0 of U and X).
arma::sp_mat helm_pv_system_matrix(const arma::cx_mat& U, const arma::cx_mat& X, const arma::sp_mat& G,
                                   const arma::sp_mat& B, const arma::uvec& pv_pos, arma::uword n_pv, arma::uword n);

// A copy of v in which the entries at idx of modulus below 1e-10 are 1.
// An index outside v raises std::out_of_range.
arma::cx_vec replace_tiny_with_one(const arma::cx_vec& v, const arma::uvec& idx);

// Per row of M, the sum of its stored entries.
arma::cx_vec sp_row_sums(const arma::sp_cx_mat& M);

// v[idx[i]] for every i; an index outside v raises std::out_of_range.
arma::uvec gather_elems(const arma::uvec& v, const arma::uvec& idx);
arma::vec gather_elems(const arma::vec& v, const arma::uvec& idx);

}  // namespace mivo
