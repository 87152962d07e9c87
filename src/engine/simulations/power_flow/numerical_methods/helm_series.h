#pragma once
// One series expansion of the holomorphic embedding power flow: the bus
// voltages of an island as power series in an embedding parameter s, exact
// at s = 0 for a start voltage and equal to the power-flow equations at
// s = 1. Each order costs one solve with a real sparse matrix factorised
// once per expansion; after each order the truncated sums at several values
// of s and the Padé approximants at s = 1 are measured and the best voltage
// is kept.

#include <complex>
#include <cstdint>

#include <armadillo>

namespace mivo {

// Outcome of one expansion. Rows of U, X and Q are series orders, columns
// the positions in no_slack; rows after the last computed order stay zero.
struct HelmResults {
    arma::cx_mat U;  // voltage coefficients
    arma::cx_mat X;  // coefficients of 1 / conj(voltage)
    arma::cx_mat Q;  // row k: coefficient of s^(k+1) of the free reactive power (pv and p positions)
    arma::cx_vec V;  // best voltage found, whole island
    uint64_t order = 0;  // order at which V was found; 0 when nothing beat the initial error
    double error = 0.0;  // error of V
    bool converged = false;
    bool improved = false;
};

// The order bookkeeping of an expansion: after each order, whether its best
// candidate becomes the kept voltage and whether the expansion stops.
struct HelmOrderStep {
    bool keep = false;  // the order's best candidate is the best so far
    bool stop = false;
};

class HelmOrderTracker {
public:
    HelmOrderTracker(double tolerance, double initial_error, uint64_t n_orders);

    // The order being computed (starts at 1).
    uint64_t order() const { return c_; }

    // Records the current order: accepted when some candidate was
    // admissible, error the best candidate's error (+infinity when none).
    // Moves to the next order unless the expansion stops.
    HelmOrderStep record(bool accepted, double error);

    bool converged = false;
    bool improved = false;
    double best_error;
    uint64_t best_order = 0;

private:
    double tolerance_;
    double initial_error_;
    uint64_t n_orders_;
    uint64_t c_ = 1;
    double r_ref_;
    double e_prev_;
    double e_1_;
};

// Expands from V0 (whose error initial_error the caller measured with
// helm_error) up to n_orders orders. Bus sets are global bus positions; the
// _pos sets are the positions of their members in no_slack. The system is
// square only with as many pqv as p buses; otherwise, or when the system
// matrix cannot be factorised, V0 comes back unimproved and not converged.
// The expansion stops on convergence (error within tolerance), on
// stagnation (the relative gain of an order falls to the gain measured at
// order 2 or below, or turns negative, once an order has beaten the initial
// error), after a failed solve or at n_orders. The returned voltage is the
// best over all orders.
HelmResults helm_expansion(const arma::sp_cx_mat& Ybus, const arma::sp_cx_mat& Yseries, const arma::cx_vec& V0,
                           const arma::cx_vec& Vbus, const arma::cx_vec& Sbus, double tolerance,
                           double initial_error, const arma::cx_vec& Yshunt, const arma::uvec& pq,
                           const arma::uvec& pv, const arma::uvec& pqv, const arma::uvec& p, const arma::uvec& vd,
                           const arma::uvec& no_slack, const arma::uvec& pq_pos, const arma::uvec& pv_pos,
                           const arma::uvec& pqv_pos, const arma::uvec& p_pos, uint64_t n_orders);

// The real system matrix of an expansion, of 2n + |pv| + |pqv| rows and
// 2n + |pv| + |p| columns (n = |U0|): the real and imaginary parts of the
// bus equations in Re U, Im U and the free reactive powers of the pv and p
// positions, then the module equations of the pv and pqv positions. Y_nn is
// Yseries(no_slack, no_slack), conj_scalc_n the conjugate computed power of
// the start voltage at no_slack.
arma::sp_mat helm_system_matrix(const arma::sp_cx_mat& Y_nn, const arma::cx_vec& yshunt_n, const arma::cx_vec& U0,
                                const arma::cx_vec& conj_scalc_n, const arma::uvec& pv_pos,
                                const arma::uvec& pqv_pos, const arma::uvec& p_pos);

// Square real sparse matrix with v on the diagonal; zeros are not stored.
arma::sp_mat sparse_diagonal(const arma::vec& v);

// −(Σ_{k=1..c−1} conj(U[k]) ⊙ X[c−k]) ⊘ conj(U[0]): the part of X[c] that
// does not depend on U[c] (zero for c ≤ 1).
arma::cx_vec helm_inverse_partial(const arma::cx_mat& U, const arma::cx_mat& X, uint64_t c);

// Σ_{k=1..c} conj(U[k]) ⊙ X[c−k].
arma::cx_vec helm_conv_ux(const arma::cx_mat& U, const arma::cx_mat& X, uint64_t c);

// Per listed position i: Σ_{m=1..c−1} X[m]_i · Q[c−1−m]_i (zero for c ≤ 1).
arma::cx_vec helm_conv_xq(const arma::cx_mat& X, const arma::cx_mat& Q, uint64_t c, const arma::uvec& positions);

// Per listed position i: Σ_{m=1..c−1} U[m]_i · conj(U[c−m]_i) (zero for c ≤ 1).
arma::cx_vec helm_conv_uu(const arma::cx_mat& U, uint64_t c, const arma::uvec& positions);

// The [L/L] Padé approximant (L = c / 2) of every column of coefficients
// (rows 0..c) evaluated at s, into out (one value per column). False when a
// column's denominator system is singular or its denominator at s is 1e-30
// or less in modulus; that column's value is then 0 and the others are
// still computed.
bool pade_approximation(uint64_t c, const arma::cx_mat& coefficients, arma::cx_vec& out, double s);

}  // namespace mivo
