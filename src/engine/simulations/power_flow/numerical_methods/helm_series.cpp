/*
 * Expands an island's bus voltages as power series in s from a starting voltage V0, with s = 0
 * giving the power computed at V0 and s = 1 the specified one. helm_expansion factorizes one real
 * system matrix, then for each order builds a right-hand side from the lower orders with the
 * convolution helpers, solves, and stores the new rows of U, Q and X. Truncated sums and a Padé
 * approximant are then judged by helm_error on the whole island, and HelmOrderTracker decides
 * which voltage to keep and when to stop. Orders must run upwards, because each one reads the rows
 * of those before it.
 */
#include "engine/simulations/power_flow/numerical_methods/helm_series.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/numerical_circuit/csc_build.h"
#include "engine/numerical_circuit/sparse_helpers.h"
#include "engine/simulations/power_flow/numerical_methods/helm.h"
#include "engine/simulations/power_flow/numerical_methods/linear_ac.h"
#include "engine/simulations/power_flow/numerical_methods/method_support.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "utils/cancellation.h"
#include "utils/sparse_lu.h"
#include "utils/math_extra.h"
#include "utils/index_errors.h"

namespace mivo {

namespace {

using method_support::join_indices;

using cx = std::complex<double>;

// Comparing with <= against this bound turns away both infinity and NaN in one test.
constexpr double kLargestFinite = 1.7976931348623157e308;
constexpr double kPi = 3.141592653589793;
// Values of s at which the truncated series are tried, in order of preference.
constexpr double kStepLengths[] = {1.0, 0.5, 0.25, 0.1, 0.05, 0.01, 0.001};

void check_position(arma::uword i, arma::uword n) {
    if (i >= n) throw_index_error();
}

// Every bus of no_slack strictly within 90 degrees of the first slack bus
// (of angle 0 when there is none).
bool angles_admissible(const arma::cx_vec& V, const arma::uvec& vd, const arma::uvec& no_slack) {
    auto degrees = [](const cx& z) { return std::atan2(z.imag(), z.real()) * 180.0 / kPi; };
    const double reference = vd.is_empty() ? 0.0 : degrees(V(vd[0]));
    for (arma::uword b : no_slack) {
        // The difference is wrapped into [-180, 180) so that buses on either side of the ±180 cut
        // compare correctly. With the slack at 170 and a bus at -170, -340 + 180 = -160, fmod
        // keeps -160, adding 360 gives 200, and subtracting 180 leaves 20 degrees.
        double d = std::fmod(degrees(V(b)) - reference + 180.0, 360.0);
        if (d < 0.0) d += 360.0;
        d -= 180.0;
        // Written as a negated range so that a NaN angle is rejected too.
        if (!(d > -90.0 && d < 90.0)) return false;
    }
    return true;
}

}  // namespace

arma::sp_mat sparse_diagonal(const arma::vec& v) { return sp_diag(v); }

// Builds the matrix shared by all orders c >= 1. The unknowns are Re U[c], Im U[c], then the
// reactive powers of pv and of p; the rows are the real and imaginary current balances, then the
// module equations. It depends on order 0 alone, which is why a single factorization serves the
// whole expansion. It is square only when pqv_pos and p_pos have equal length, which the caller
// checks.
arma::sp_mat helm_system_matrix(const arma::sp_cx_mat& Y_nn, const arma::cx_vec& yshunt_n, const arma::cx_vec& U0,
                                const arma::cx_vec& conj_scalc_n, const arma::uvec& pv_pos,
                                const arma::uvec& pqv_pos, const arma::uvec& p_pos) {
    const arma::uword n = U0.n_elem;
    if (Y_nn.n_rows != n || Y_nn.n_cols != n || yshunt_n.n_elem != n || conj_scalc_n.n_elem != n)
        throw std::logic_error("helm_system_matrix: incompatible matrix dimensions");
    const arma::uword n_pv = pv_pos.n_elem;
    const arma::uword n_rows = 2 * n + n_pv + pqv_pos.n_elem;
    const arma::uword n_cols = 2 * n + n_pv + p_pos.n_elem;

    std::vector<arma::uword> rows, cols;
    std::vector<double> vals;
    auto add = [&](arma::uword r, arma::uword c, double v) {
        rows.push_back(r);
        cols.push_back(c);
        vals.push_back(v);
    };

    // A = Y_nn + diag(yshunt_n) = G + jB.
    Y_nn.sync();
    // The raw column arrays are read here, so pending element writes must have been synced first.
    // Each entry g + jb becomes a 2 x 2 real block, since (g + jb)(x + jy) = (gx - by) + j(bx +
    // gy).
    for (arma::uword c = 0; c < n; ++c) {
        for (arma::uword e = Y_nn.col_ptrs[c]; e < Y_nn.col_ptrs[c + 1]; ++e) {
            const arma::uword r = Y_nn.row_indices[e];
            const double g = Y_nn.values[e].real();
            const double b = Y_nn.values[e].imag();
            add(r, c, g);
            add(r, n + c, -b);
            add(n + r, c, b);
            add(n + r, n + c, g);
        }
    }
    // Shunts and D = conj(Scalc) / conj(U0)², the term D·conj(U[c]).
    for (arma::uword i = 0; i < n; ++i) {
        // X[c] contains -conj(U[c]) / conj(U0)², and conj(Scalc) times that moves to the left side
        // as D·conj(U[c]). The conjugate flips the sign of the Im U column: D·(x - jy) = (Dr·x +
        // Di·y) + j(Di·x - Dr·y). These triplets can fall on positions already filled from Y_nn
        // and have to add to them.
        const cx cu = std::conj(U0[i]);
        const cx D = conj_scalc_n[i] / (cu * cu);
        add(i, i, yshunt_n[i].real() + D.real());
        add(i, n + i, -yshunt_n[i].imag() + D.imag());
        add(n + i, i, yshunt_n[i].imag() + D.imag());
        add(n + i, n + i, yshunt_n[i].real() - D.real());
    }
    // Free reactive powers of the pv then the p positions: j·X0·Q.
    const arma::uvec q_positions = join_indices(pv_pos, p_pos);
    // The column order, pv first and then p, is the one in which helm_expansion unpacks the
    // solution into Q.
    for (arma::uword k = 0; k < q_positions.n_elem; ++k) {
        const arma::uword q = q_positions[k];
        check_position(q, n);
        const cx x0 = 1.0 / std::conj(U0[q]);
        add(q, 2 * n + k, -x0.imag());
        add(n + q, 2 * n + k, x0.real());
    }
    // Module equations of the pv then the pqv positions.
    const arma::uvec m_positions = join_indices(pv_pos, pqv_pos);
    for (arma::uword k = 0; k < m_positions.n_elem; ++k) {
        const arma::uword q = m_positions[k];
        check_position(q, n);
        // Linear part of |U|² at order c: 2·Re(conj(U0)·U[c]) = 2(Re U0·Re U[c] + Im U0·Im U[c]).
        // The products of lower orders go to the right-hand side.
        add(2 * n + k, q, 2.0 * U0[q].real());
        add(2 * n + k, n + q, 2.0 * U0[q].imag());
    }
    return csc_from_triplets<double>(n_rows, n_cols, rows, cols, vals);
}

// Part of X[c] known before U[c] is solved. It follows from conj(U)·X = 1, whose coefficient at
// order c is zero, by leaving out the k = c term, which the system matrix carries through D. For c
// = 1 the sum is empty and the result is zero.
arma::cx_vec helm_inverse_partial(const arma::cx_mat& U, const arma::cx_mat& X, uint64_t c) {
    arma::cx_vec acc(U.n_cols, arma::fill::zeros);
    for (uint64_t k = 1; k < c; ++k) acc += arma::conj(U.row(k)).st() % X.row(c - k).st();
    return -acc / arma::conj(U.row(0)).st();
}

// Unlike helm_inverse_partial this includes k = c, so row c of U must already be stored. The
// caller still has to negate the sum and divide it by conj(U0) to get X[c].
arma::cx_vec helm_conv_ux(const arma::cx_mat& U, const arma::cx_mat& X, uint64_t c) {
    arma::cx_vec acc(U.n_cols, arma::fill::zeros);
    for (uint64_t k = 1; k <= c; ++k) acc += arma::conj(U.row(k)).st() % X.row(c - k).st();
    return acc;
}

// Row r of Q holds the reactive power of order r + 1, hence the index c - 1 - m. For c = 3 the sum
// is X[1]·Q(1) + X[2]·Q(0), whose orders each total 3. The product of X[0] with the newest Q is
// left out because it is an unknown of the system.
arma::cx_vec helm_conv_xq(const arma::cx_mat& X, const arma::cx_mat& Q, uint64_t c, const arma::uvec& positions) {
    arma::cx_vec out(positions.n_elem, arma::fill::zeros);
    for (arma::uword k = 0; k < positions.n_elem; ++k) {
        const arma::uword i = positions[k];
        cx s(0.0, 0.0);
        for (uint64_t m = 1; m < c; ++m) s += X(m, i) * Q(c - 1 - m, i);
        out[k] = s;
    }
    return out;
}

// Products of the orders strictly between 0 and c in |U|²; the two terms with U[0] are in the
// module rows of the matrix. Terms m and c - m are conjugates, so the sum is real up to rounding.
arma::cx_vec helm_conv_uu(const arma::cx_mat& U, uint64_t c, const arma::uvec& positions) {
    arma::cx_vec out(positions.n_elem, arma::fill::zeros);
    for (arma::uword k = 0; k < positions.n_elem; ++k) {
        const arma::uword i = positions[k];
        cx s(0.0, 0.0);
        for (uint64_t m = 1; m < c; ++m) s += U(m, i) * std::conj(U(c - m, i));
        out[k] = s;
    }
    return out;
}

// Evaluates the diagonal [L/L] approximant of each column at s, with L = c / 2 rounded down, so an
// odd c leaves its last coefficient unused. A column that fails stays zero in out and makes the
// result false, while the other columns are still computed; out is usable as a whole only when
// true is returned.
bool pade_approximation(uint64_t c, const arma::cx_mat& coefficients, arma::cx_vec& out, double s) {
    const arma::uword L = c / 2;
    if (coefficients.n_rows < 2 * L + 1)
        throw std::out_of_range("pade_approximation: fewer coefficient rows than the order needs");
    out.zeros(coefficients.n_cols);
    bool ok = true;
    for (arma::uword col = 0; col < coefficients.n_cols; ++col) {
        const arma::cx_vec a = coefficients.col(col);
        arma::cx_mat H(L, L);
        arma::cx_vec f(L);
        // For c = 4, L = 2, H = [[a1, a2], [a2, a3]] and f = [a3, a4]. The first row then reads
        // a1·y0 + a2·y1 = -a3, so y0 is b2 and y1 is b1, which is why y is read backwards into b
        // below.
        for (arma::uword l = 0; l < L; ++l) {
            for (arma::uword m = 0; m < L; ++m) H(l, m) = a[l + m + 1];
            f[l] = a[L + 1 + l];
        }
        arma::cx_vec y;
        // A singular denominator system is a failed approximant, never an
        // approximate (least-squares) one.
        if (L > 0 && !arma::solve(y, H, arma::cx_vec(-f), arma::solve_opts::no_approx)) {
            ok = false;
            continue;
        }
        arma::cx_vec b(L + 1);
        b[0] = 1.0;
        for (arma::uword k = 1; k <= L; ++k) b[k] = y[L - k];
        cx num(0.0, 0.0), den(0.0, 0.0), sk(1.0, 0.0);
        for (arma::uword k = 0; k <= L; ++k) {
            cx alpha(0.0, 0.0);
            // The numerator coefficient of order k is that of the product of denominator and
            // series, so the quotient matches the series through order 2L.
            for (arma::uword j = 0; j <= k; ++j) alpha += b[j] * a[k - j];
            num += alpha * sk;
            den += b[k] * sk;
            sk *= s;
        }
        if (std::abs(den) > 1e-30) {
            out[col] = num / den;
        } else {
            ok = false;
        }
    }
    return ok;
}

HelmOrderTracker::HelmOrderTracker(double tolerance, double initial_error, uint64_t n_orders)
    : best_error(initial_error),
      tolerance_(tolerance),
      initial_error_(initial_error),
      n_orders_(n_orders),
      r_ref_(std::numeric_limits<double>::infinity()),
      e_prev_(initial_error),
      e_1_(initial_error) {}

// Takes the best error of the current order and moves on to the next. An order without an accepted
// candidate changes neither the best result nor the reference gain, but still uses up one of
// n_orders. Only a strictly smaller error is kept, so a tie leaves the earlier voltage in place.
HelmOrderStep HelmOrderTracker::record(bool accepted, double error) {
    HelmOrderStep step;
    auto next_order = [&]() {
        ++c_;
        e_prev_ = error;
        step.stop = c_ > n_orders_;
        return step;
    };
    if (!accepted) return next_order();
    if (best_error > error) {
        step.keep = true;
        improved = true;
        best_error = error;
        best_order = c_;
    }
    if (tolerance_ >= error) {
        converged = true;
        step.stop = true;
        return step;
    }
    if (c_ == 1) {
        e_1_ = error;
        return next_order();
    }
    if (c_ == 2) {
        // The relative gain of order 2 is the reference for stagnation.
        const double d = e_1_ - tolerance_;
        // With a negligible tolerance and errors 0.5 and 0.1 at orders 1 and 2, the reference is
        // 0.4 / 0.5 = 0.8. An error of 0.04 at order 3 gives the ratio 0.06 / 0.1 = 0.6, which
        // counts as stagnating; 0.01 would give 0.9 and go on.
        r_ref_ = std::abs(d) > 1e-30 ? (e_1_ - error) / d : 0.0;
        return next_order();
    }
    if (std::abs(e_prev_ - tolerance_) > 1e-30) {
        // A rejected previous order leaves an infinite e_prev_ when the caller passes infinity for
        // it; the ratio is then NaN, both comparisons fail and the expansion continues.
        const double ratio = (e_prev_ - error) / (e_prev_ - tolerance_);
        const bool stagnating = (ratio > 0.0 && ratio <= r_ref_) || ratio < 0.0;
        // Stagnation ends the expansion once an order has beaten the start;
        // the kept voltage stays the best over all orders.
        if (stagnating && initial_error_ > error) {
            step.stop = true;
            return step;
        }
    }
    return next_order();
}

// The sets pq, pv, pqv, p, vd and no_slack index buses of the island, whereas the *_pos sets index
// entries of no_slack, and so the columns of U, X and Q. The returned voltage is the best one met
// over all orders, or V0 when none beat initial_error.
HelmResults helm_expansion(const arma::sp_cx_mat& Ybus, const arma::sp_cx_mat& Yseries, const arma::cx_vec& V0,
                           const arma::cx_vec& Vbus, const arma::cx_vec& Sbus, double tolerance,
                           double initial_error, const arma::cx_vec& Yshunt, const arma::uvec& pq,
                           const arma::uvec& pv, const arma::uvec& pqv, const arma::uvec& p, const arma::uvec& vd,
                           const arma::uvec& no_slack, const arma::uvec& pq_pos, const arma::uvec& pv_pos,
                           const arma::uvec& pqv_pos, const arma::uvec& p_pos, uint64_t n_orders) {
    if (pq.n_elem != pq_pos.n_elem || pv.n_elem != pv_pos.n_elem || pqv.n_elem != pqv_pos.n_elem ||
        p.n_elem != p_pos.n_elem)
        throw std::logic_error("helm_expansion: bus sets and their positions differ in length");
    const arma::uword n = no_slack.n_elem;
    const arma::uword n_pv = pv_pos.n_elem;
    HelmResults res;
    res.U.zeros(n_orders + 1, n);
    res.X.zeros(n_orders + 1, n);
    res.Q.zeros(n_orders + 1, n);

    // Preparation.
    const arma::sp_cx_mat Y_nn = sp_cx_submatrix(Yseries, no_slack, no_slack);
    const arma::cx_vec yshunt_n = Yshunt.elem(no_slack);
    const arma::cx_vec U0 = replace_tiny_with_one(V0, no_slack).elem(no_slack);
    const arma::cx_vec Scalc = compute_power(Ybus, V0);
    const arma::cx_vec scalc_n = Scalc.elem(no_slack);
    const arma::cx_vec conj_scalc_n = arma::conj(scalc_n);
    const arma::cx_vec dS_n = Sbus.elem(no_slack) - scalc_n;
    const arma::vec W = squared_modules(Vbus.elem(no_slack));
    res.U.row(0) = U0.st();
    res.X.row(0) = (1.0 / arma::conj(U0)).st();
    const arma::cx_vec conj_U0 = arma::conj(U0);
    res.V = V0;
    res.error = initial_error;
    res.converged = initial_error <= tolerance;
    res.order = 0;
    res.improved = false;

    auto unimproved = [&]() {
        res.V = V0;
        res.order = 0;
        res.error = initial_error;
        res.converged = false;
        res.improved = false;
        return res;
    };
    // Each pqv bus adds a module equation and each p bus a free reactive power, so unequal counts
    // would make the system non-square.
    if (pqv.n_elem != p.n_elem) return unimproved();
    SparseLuReal lu;
    if (lu.factorize(helm_system_matrix(Y_nn, yshunt_n, U0, conj_scalc_n, pv_pos, pqv_pos, p_pos)) !=
        SparseLuStatus::Ok)
        return unimproved();
    // This comes after the factorization, so a singular matrix is reported as not converged even
    // when V0 already meets the tolerance.
    if (n_orders == 0 || initial_error <= tolerance) return res;

    res.converged = false;
    const arma::uvec pq_rows = join_indices(pq_pos, pqv_pos);
    const arma::uvec m_positions = join_indices(pv_pos, pqv_pos);
    arma::cx_vec best_V = V0;
    HelmOrderTracker tracker(tolerance, initial_error, n_orders);

    while (true) {
        check_stop();
        const uint64_t c = tracker.order();
        // Right-hand side of order c.
        const arma::cx_vec T = helm_inverse_partial(res.U, res.X, c);
        arma::cx_vec r(n, arma::fill::zeros);
        // Order c of conj(S(s))·X(s) with S(s) = Scalc + s·dS: the increment multiplies X[c-1],
        // while conj(Scalc) multiplies X[c], of which only the part T is known yet.
        for (arma::uword i : pq_rows) {
            check_position(i, n);
            r[i] = std::conj(dS_n[i]) * res.X(c - 1, i) + conj_scalc_n[i] * T[i];
        }
        const cx j(0.0, 1.0);
        const arma::cx_vec h_pv = helm_conv_xq(res.X, res.Q, c, pv_pos);
        // The reactive power is unknown here, so only the active increment enters; the -j·Q·X
        // products of lower orders stay on the right while the newest Q sits in the matrix.
        for (arma::uword k = 0; k < n_pv; ++k) {
            const arma::uword i = pv_pos[k];
            r[i] = dS_n[i].real() * res.X(c - 1, i) + conj_scalc_n[i] * T[i] - j * h_pv[k];
        }
        const arma::cx_vec h_p = helm_conv_xq(res.X, res.Q, c, p_pos);
        for (arma::uword k = 0; k < p_pos.n_elem; ++k) {
            const arma::uword i = p_pos[k];
            r[i] = dS_n[i].real() * res.X(c - 1, i) + conj_scalc_n[i] * T[i] - j * h_p[k];
        }
        arma::vec b(2 * n + m_positions.n_elem);
        for (arma::uword i = 0; i < n; ++i) {
            b[i] = r[i].real();
            b[n + i] = r[i].imag();
        }
        // The squared module is embedded as |U0|² + s(W - |U0|²), so its target change appears at
        // order 1 only. From order 2 on, the right-hand side just cancels the products of lower
        // orders.
        if (c == 1) {
            for (arma::uword k = 0; k < m_positions.n_elem; ++k) {
                const arma::uword q = m_positions[k];
                b[2 * n + k] = W[q] - std::norm(U0[q]);
            }
        } else {
            const arma::cx_vec uu = helm_conv_uu(res.U, c, m_positions);
            for (arma::uword k = 0; k < m_positions.n_elem; ++k) b[2 * n + k] = -uu[k].real();
        }
        // The solution overwrites b. On failure the loop ends with the best voltage of the earlier
        // orders, and the rows of U and X from c on stay zero.
        if (lu.solve(b) != SparseLuStatus::Ok) break;

        // Coefficients of order c.
        for (arma::uword i = 0; i < n; ++i) res.U(c, i) = cx(b[i], b[n + i]);
        for (arma::uword k = 0; k < n_pv; ++k) res.Q(c - 1, pv_pos[k]) = b[2 * n + k];
        for (arma::uword k = 0; k < p_pos.n_elem; ++k) res.Q(c - 1, p_pos[k]) = b[2 * n + n_pv + k];
        // Has to follow the storing of U[c], which this convolution reads; the next order needs
        // the complete X[c].
        res.X.row(c) = (-helm_conv_ux(res.U, res.X, c) / conj_U0).st();

        // Candidate voltages: truncated sums at each step length, and the
        // Padé approximant at s = 1 for even orders from 4.
        double e_c = std::numeric_limits<double>::infinity();
        arma::cx_vec order_V;
        bool accepted = false;
        auto consider = [&](const arma::cx_vec& candidate) {
            // Slack buses take their voltage from Vbus rather than V0, and the error is judged on
            // the full Ybus, so a candidate is measured against the network equations and not
            // against the series.
            arma::cx_vec Vc = V0;
            Vc.elem(vd) = Vbus.elem(vd);
            Vc.elem(no_slack) = candidate;
            const double e = helm_error(Ybus, Vc, Sbus, no_slack, pq, pv, pqv, Vbus);
            if (!(std::abs(e) <= kLargestFinite)) return;
            if (!all_finite(Vc) || !angles_admissible(Vc, vd, no_slack)) return;
            accepted = true;
            // Being strict, this lets the earlier candidate win a tie, which favours the longer
            // steps.
            if (e < e_c) {
                e_c = e;
                order_V = std::move(Vc);
            }
        };
        for (double a : kStepLengths) {
            arma::cx_vec partial(n, arma::fill::zeros);
            double ak = 1.0;
            for (uint64_t k = 0; k <= c; ++k) {
                partial += ak * res.U.row(k).st();
                ak *= a;
            }
            consider(partial);
            if (a == 1.0 && c > 3 && c % 2 == 0) {
                arma::cx_vec pade;
                if (pade_approximation(c, res.U.rows(0, c), pade, a)) consider(pade);
            }
        }

        const HelmOrderStep step = tracker.record(accepted, e_c);
        // keep is set only for an accepted order, so order_V holds a voltage here and can be moved
        // from; the next pass declares a new one.
        if (step.keep) best_V = std::move(order_V);
        if (step.stop) break;
    }

    res.V = std::move(best_V);
    res.order = tracker.best_order;
    res.error = tracker.best_error;
    res.converged = tracker.converged;
    res.improved = tracker.improved;
    return res;
}

}  // namespace mivo
