/*
 * Solves one island by writing the voltages as power series in an embedding parameter and summing
 * their coefficients. The solver turns the island to angle 0, freezes voltage-dependent loads at
 * constant power and runs the restart loop, which chains short expansions, each starting from the
 * voltage the last one reached. If that loop makes no progress and there is no remote regulation,
 * one long expansion from the series network takes over. Each pass is judged by one error that
 * joins power mismatch and missed voltage set points. Bus sets are translated into positions among
 * the non-slack buses before an expansion uses them.
 */
#include "engine/simulations/power_flow/numerical_methods/helm.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/numerical_circuit/csc_build.h"
#include "engine/simulations/power_flow/numerical_methods/helm_series.h"
#include "engine/simulations/power_flow/numerical_methods/linear_ac.h"
#include "engine/simulations/power_flow/numerical_methods/method_support.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "engine/simulations/power_flow/results_from_voltage.h"
#include "utils/cancellation.h"
#include "utils/sparse_lu.h"
#include "utils/math_extra.h"
#include "utils/index_errors.h"

namespace mivo {

namespace {

using method_support::join_indices;

using cx = std::complex<double>;

// The largest finite double; a test for being at most this fails for infinities and for NaN alike.
constexpr double kLargestFinite = 1.7976931348623157e308;
// Orders of one expansion of the restart method, and its number of restarts.
constexpr uint64_t kOrdersPerExpansion = 6;
constexpr uint64_t kMaxRestarts = 20;
// Solves of the island with the voltage-dependent loads held at the power
// they draw at the last voltage.
constexpr int kMaxLoadPasses = 30;

// An empty vector gives false, so loads that are not passed at all count as absent.
bool any_nonzero(const arma::cx_vec& v) {
    for (const cx& z : v)
        if (z != cx(0.0, 0.0)) return true;
    return false;
}

// Per bus, the number of slack buses at or below it.
arma::uvec slack_count_table(const arma::uvec& vd, arma::uword nbus) {
    // Marks the slack buses first and then forms the running sum: with vd = {0, 3} and 5 buses the
    // table is 1, 1, 1, 2, 2. A bus listed twice in vd would shift all positions after it.
    arma::uvec count(nbus, arma::fill::zeros);
    for (arma::uword b : vd) {
        if (b >= nbus) throw_index_error();
        ++count[b];
    }
    for (arma::uword b = 1; b < nbus; ++b) count[b] += count[b - 1];
    return count;
}

// Position of each member of set within no_slack: the bus minus the number
// of slack buses at or below it (vd ascending).
arma::uvec positions_in_no_slack(const arma::uvec& set, const arma::uvec& slack_count) {
    // With slack buses 0 and 3 of 5, no_slack is {1, 2, 4}, and bus 4 gets position 4 − 2 = 2. The
    // result is meaningful for non-slack buses only.
    const arma::uvec shift = gather_elems(slack_count, set);
    return set - shift;
}

// -Yseries(no_slack, vd) without the entries that become exactly zero.
arma::sp_cx_mat slack_coupling(const arma::sp_cx_mat& Yseries, const arma::uvec& no_slack, const arma::uvec& vd) {
    const arma::sp_cx_mat sub = sp_cx_submatrix(Yseries, no_slack, vd);
    std::vector<arma::uword> rows, cols;
    std::vector<cx> vals;
    for (arma::uword c = 0; c < sub.n_cols; ++c)
        for (arma::uword e = sub.col_ptrs[c]; e < sub.col_ptrs[c + 1]; ++e) {
            rows.push_back(sub.row_indices[e]);
            cols.push_back(c);
            vals.push_back(-sub.values[e]);
        }
    return csc_from_triplets<cx>(sub.n_rows, sub.n_cols, rows, cols, vals);
}

}  // namespace

// Row c of U holds the order-c coefficients of the non-slack voltages, X those of 1 / conj(U), and
// Q the reactive powers of the PV buses. Each order is built from the ones before it, so they must
// run upwards. V0 supplies the slack voltages and the modules the PV buses hold; the other start
// voltages do not steer the series.
HelmFallbackResults helm_fallback_expansion(const arma::sp_cx_mat& Yseries, const arma::cx_vec& Yshunt,
                                            const arma::cx_vec& V0, const arma::cx_vec& Sbus, const arma::uvec& vd,
                                            const arma::uvec& no_slack, const arma::uvec& pq_pos,
                                            const arma::uvec& pv_pos, uint64_t c_max) {
    if (c_max < 2) throw std::invalid_argument("helm_fallback_expansion: at least two orders are needed");
    const arma::uword n = no_slack.n_elem;
    const arma::uword n_pv = pv_pos.n_elem;
    const cx j(0.0, 1.0);
    arma::cx_mat U(c_max, n, arma::fill::zeros);
    arma::cx_mat X(c_max, n, arma::fill::zeros);
    arma::cx_mat Q(c_max, n, arma::fill::zeros);
    HelmFallbackResults out;

    const arma::sp_cx_mat Y_nn = sp_cx_submatrix(Yseries, no_slack, no_slack);
    const arma::sp_cx_mat Y_ns = slack_coupling(Yseries, no_slack, vd);
    const arma::sp_mat G = sp_real(Y_nn);
    const arma::sp_mat B = sp_imag(Y_nn);
    const arma::cx_vec S_n = Sbus.elem(no_slack);
    const arma::cx_vec y = Yshunt.elem(no_slack);
    const arma::vec W = squared_modules(V0.elem(no_slack));
    const arma::cx_vec Vsl = V0.elem(vd);
    const arma::cx_vec y_sl = sp_row_sums(Y_ns);
    // The balance is written in currents, conj(S) / conj(V), so the conjugate of the power
    // multiplies X, the series of 1 / conj(V).
    auto pq_power = [&](arma::uword i) { return cx(S_n[i].real(), -S_n[i].imag()); };

    auto sum_series = [&]() {
        out.V = V0;
        // Adding the rows evaluates the series at parameter 1. Rows not reached are still zero, so
        // after a failed solve the sum ends with the last finished order. st() transposes without
        // conjugating, which t() would do.
        const arma::cx_vec total = arma::sum(U, 0).st();
        out.V.elem(no_slack) = total;
        return out;
    };

    // Order 0: the series network with unit slack voltages.
    arma::cx_vec u;
    // A failure here leaves U at zero, and the non-slack voltages are returned as 0.
    if (sparse_solve(Y_nn, y_sl, u) != SparseLuStatus::Ok) return sum_series();
    U.row(0) = u.st();
    X.row(0) = (1.0 / arma::conj(u)).st();

    // Order 1.
    arma::cx_vec r(n, arma::fill::zeros);
    const arma::cx_vec I_pq = sp_times_cx_vec(select_sparse_rows(Y_ns, pq_pos), Vsl);
    const arma::cx_vec I_pv = sp_times_cx_vec(select_sparse_rows(Y_ns, pv_pos), Vsl);
    for (arma::uword k = 0; k < pq_pos.n_elem; ++k) {
        const arma::uword i = pq_pos[k];
        // The slack voltage is embedded as 1 + s·(V − 1), so its departure from 1 enters at order
        // 1 only: a slack at 1.05 adds 0.05 times its coupling. The load and shunt terms use the
        // order before.
        r[i] = I_pq[k] - y_sl[i] + pq_power(i) * X(0, i) - y[i] * U(0, i);
    }
    for (arma::uword k = 0; k < n_pv; ++k) {
        const arma::uword i = pv_pos[k];
        // Only the active power is known for a PV bus; its reactive power is an unknown with a
        // column of its own in the matrix.
        r[i] = I_pv[k] - y_sl[i] + S_n[i].real() * X(0, i) - y[i] * U(0, i);
    }
    arma::vec b(2 * n + n_pv);
    auto load_rhs = [&]() {
        for (arma::uword i = 0; i < n; ++i) {
            b[i] = r[i].real();
            b[n + i] = r[i].imag();
        }
    };
    load_rhs();
    // The squared module has to reach its target through order 1: for a set point of 1.02 and U0 =
    // 1 the right side is 1.0404 − 1 = 0.0404, and the row 2·Re(U1) = 0.0404 gives Re(U1) =
    // 0.0202.
    for (arma::uword k = 0; k < n_pv; ++k) b[2 * n + k] = W[pv_pos[k]] - std::norm(U(0, pv_pos[k]));

    SparseLuReal lu;
    // The matrix depends on order 0 alone, so this one factorisation also serves all later orders.
    if (lu.factorize(helm_pv_system_matrix(U, X, G, B, pv_pos, n_pv, n)) != SparseLuStatus::Ok) return sum_series();
    if (lu.solve(b) != SparseLuStatus::Ok) return sum_series();
    for (arma::uword i = 0; i < n; ++i) {
        U(1, i) = cx(b[i], b[n + i]);
        // Order 1 of X · conj(U) = 1 reads X1·conj(U0) + X0·conj(U1) = 0; with U0 = 1 and U1 =
        // 0.02, X1 is −0.02.
        X(1, i) = -X(0, i) * std::conj(U(1, i)) / std::conj(U(0, i));
    }
    // The reactive unknown solved along with order c belongs to order c − 1 of Q, because the load
    // terms lag the voltages by one order.
    for (arma::uword k = 0; k < n_pv; ++k) Q(0, pv_pos[k]) = b[2 * n + k];
    out.iterations = 1;

    // Orders 2 and up; no convergence test, every order is computed.
    const arma::cx_vec conj_u0 = arma::conj(U.row(0)).st();
    for (uint64_t c = 2; c < c_max; ++c) {
        check_stop();
        r.zeros();
        for (arma::uword k = 0; k < pq_pos.n_elem; ++k) {
            const arma::uword i = pq_pos[k];
            r[i] = pq_power(i) * X(c - 1, i) - y[i] * U(c - 1, i);
        }
        // The newest Q is an unknown of the system, so only the products with earlier rows of Q
        // belong on the right side.
        const arma::cx_vec h = helm_conv_xq(X, Q, c, pv_pos);
        for (arma::uword k = 0; k < n_pv; ++k) {
            const arma::uword i = pv_pos[k];
            r[i] = -j * h[k] - y[i] * U(c - 1, i) + S_n[i].real() * X(c - 1, i);
        }
        load_rhs();
        const arma::cx_vec uu = helm_conv_uu(U, c, pv_pos);
        // The module target was used up at order 1, so from here on the new coefficient must
        // cancel what the products of lower orders add to the squared module.
        for (arma::uword k = 0; k < n_pv; ++k) b[2 * n + k] = -uu[k].real();
        if (lu.solve(b) != SparseLuStatus::Ok) {
            out.iterations = c;
            return sum_series();
        }
        for (arma::uword i = 0; i < n; ++i) U(c, i) = cx(b[i], b[n + i]);
        // Needs U(c), so the voltages of this order have to be stored first.
        X.row(c) = (-helm_conv_ux(U, X, c) / conj_u0).st();
        for (arma::uword k = 0; k < n_pv; ++k) Q(c - 1, pv_pos[k]) = b[2 * n + k];
        // Holds the highest order solved: with c_max = 6 the orders are 0 to 5 and this ends at 5.
        out.iterations = c;
    }
    return sum_series();
}

// Only the entries named in idx can change: a module of 5e-11 becomes 1, while a NaN stays, since
// its comparison is false.
arma::cx_vec replace_tiny_with_one(const arma::cx_vec& v, const arma::uvec& idx) {
    arma::cx_vec out = v;
    for (arma::uword i : idx) {
        if (i >= out.n_elem) throw_index_error();
        if (std::abs(out[i]) < 1e-10) out[i] = cx(1.0, 0.0);
    }
    return out;
}

// Adding the entries of a row equals multiplying by a vector of ones; applied to the slack
// coupling, it gives the currents that unit slack voltages drive into the non-slack buses.
arma::cx_vec sp_row_sums(const arma::sp_cx_mat& M) {
    M.sync();
    arma::cx_vec out(M.n_rows, arma::fill::zeros);
    for (arma::uword e = 0; e < M.n_nonzero; ++e) out[M.row_indices[e]] += M.values[e];
    return out;
}

// Keeps the order of idx and allows repeated positions; the explicit check is needed because
// operator[] does not test bounds.
arma::uvec gather_elems(const arma::uvec& v, const arma::uvec& idx) {
    arma::uvec out(idx.n_elem);
    for (arma::uword k = 0; k < idx.n_elem; ++k) {
        if (idx[k] >= v.n_elem) throw_index_error();
        out[k] = v[idx[k]];
    }
    return out;
}

arma::vec gather_elems(const arma::vec& v, const arma::uvec& idx) {
    arma::vec out(idx.n_elem);
    for (arma::uword k = 0; k < idx.n_elem; ++k) {
        if (idx[k] >= v.n_elem) throw_index_error();
        out[k] = v[idx[k]];
    }
    return out;
}

// Returns the largest absolute entry of the power mismatch and the module errors, so one tolerance
// covers both per-unit quantities. Voltages that cannot be a solution give infinity, which loses
// every comparison with a finite error.
double helm_error(const arma::sp_cx_mat& Ybus, const arma::cx_vec& V, const arma::cx_vec& Sbus,
                  const arma::uvec& no_slack, const arma::uvec& pq, const arma::uvec& pv, const arma::uvec& pqv,
                  const arma::cx_vec& Vbus) {
    bool valid = true;
    for (const cx& z : V) {
        // The negated comparisons are deliberate: a NaN fails the inner test and is thereby
        // caught, which a plain greater-than would miss.
        if (!(std::abs(z.real()) <= kLargestFinite) || !(std::abs(z.imag()) <= kLargestFinite) || std::abs(z) >= 1e6)
            valid = false;
    }
    if (!valid) return std::numeric_limits<double>::infinity();
    const arma::cx_vec Scalc = compute_power(Ybus, V);
    arma::uvec qidx = join_indices(pq, pqv);
    if (qidx.n_elem >= 2) qidx = arma::sort(qidx);
    const arma::vec m = stack_mismatch(Scalc, Sbus, no_slack, qidx);
    // The buses that hold their module: a voltage that misses a set point is
    // no solution, however small the power mismatch.
    arma::vec err(m.n_elem + pv.n_elem + pqv.n_elem);
    err.head(m.n_elem) = m;
    arma::uword k = m.n_elem;
    for (const arma::uvec* held : {&pv, &pqv})
        for (const arma::uword b : *held) {
            if (b >= V.n_elem || b >= Vbus.n_elem) throw_index_error();
            // A bus at 0.98 with a set point of 1.00 enters as −0.02 and keeps the error at 0.02
            // or more, even if the powers match to 1e-8.
            err[k++] = std::abs(V[b]) - std::abs(Vbus[b]);
        }
    return infinity_norm(err);
}

// The unknowns are the real parts, the imaginary parts and then the PV reactive powers. With n = 3
// and one PV bus at position 2 the matrix is 7 by 7: that bus has its real row at 2, its imaginary
// row at 5, and its reactive column and module row at 6. Only row 0 of U and X is read.
arma::sp_mat helm_pv_system_matrix(const arma::cx_mat& U, const arma::cx_mat& X, const arma::sp_mat& G,
                                   const arma::sp_mat& B, const arma::uvec& pv_pos, arma::uword n_pv, arma::uword n) {
    if (G.n_rows != n || G.n_cols != n || B.n_rows != n || B.n_cols != n || pv_pos.n_elem != n_pv)
        throw std::logic_error("helm_pv_system_matrix: incompatible matrix dimensions");
    std::vector<arma::uword> rows, cols;
    std::vector<double> vals;
    auto add = [&](arma::uword r, arma::uword c, double v) {
        rows.push_back(r);
        cols.push_back(c);
        vals.push_back(v);
    };
    G.sync();
    B.sync();
    for (arma::uword c = 0; c < n; ++c) {
        for (arma::uword e = G.col_ptrs[c]; e < G.col_ptrs[c + 1]; ++e) {
            // Splits (G + jB)(x + jy) into the real row Gx − By and the imaginary row Bx + Gy,
            // which gives G twice on the diagonal blocks and B with opposite signs off them.
            add(G.row_indices[e], c, G.values[e]);
            add(n + G.row_indices[e], n + c, G.values[e]);
        }
        for (arma::uword e = B.col_ptrs[c]; e < B.col_ptrs[c + 1]; ++e) {
            add(B.row_indices[e], n + c, -B.values[e]);
            add(n + B.row_indices[e], c, B.values[e]);
        }
    }
    for (arma::uword k = 0; k < n_pv; ++k) {
        const arma::uword q = pv_pos[k];
        if (q >= n) throw_index_error();
        const cx x0 = X(0, q);
        const cx u0 = U(0, q);
        // The reactive power enters the balance as j·Q·X0, with real part −Im(X0)·Q and imaginary
        // part Re(X0)·Q.
        add(q, 2 * n + k, -x0.imag());
        add(n + q, 2 * n + k, x0.real());
        // Linearised module condition: the order-c part of |U|² that contains the new coefficient
        // is 2·Re(conj(U0)·Uc).
        add(2 * n + k, q, 2.0 * u0.real());
        add(2 * n + k, n + q, 2.0 * u0.imag());
    }
    return csc_from_triplets<double>(2 * n + n_pv, 2 * n + n_pv, rows, cols, vals);
}

// Chains expansions of a few orders and restarts each from the last improved voltage. U, X and Q
// of the result come from the last expansion tried, which may be one that brought no improvement,
// whereas V is the last accepted voltage.
HelmRestartResults helm_restart_loop(const arma::sp_cx_mat& Ybus, const arma::sp_cx_mat& Yseries,
                                     const arma::cx_vec& V0, const arma::cx_vec& Vbus, const arma::cx_vec& Sbus,
                                     double tolerance, const arma::cx_vec& Yshunt, const arma::uvec& pq,
                                     const arma::uvec& pv, const arma::uvec& pqv, const arma::uvec& p,
                                     const arma::uvec& vd, const arma::uvec& no_slack, uint64_t max_iter,
                                     bool use_germ) {
    const arma::uword n = no_slack.n_elem;
    HelmRestartResults R;
    R.U.zeros(1, n);
    R.X.zeros(1, n);
    R.Q.zeros(1, n);
    R.V.zeros(Yseries.n_cols);
    if (Yseries.n_cols < 2) {
        R.V = V0;
        return R;
    }

    // Slack buses at or below each bus.
    const arma::uvec slack_count = slack_count_table(vd, Yseries.n_cols);
    const arma::uvec pq_pos = positions_in_no_slack(pq, slack_count);
    const arma::uvec pv_pos = positions_in_no_slack(pv, slack_count);
    const arma::uvec pqv_pos = positions_in_no_slack(pqv, slack_count);
    const arma::uvec p_pos = positions_in_no_slack(p, slack_count);

    arma::cx_vec Vs;
    if (use_germ) {
        // The ones remain as the start if the germ cannot be solved.
        Vs.ones(V0.n_elem);
        if (!no_slack.is_empty()) {
            const arma::sp_cx_mat Y_nn = sp_cx_submatrix(Yseries, no_slack, no_slack);
            arma::cx_vec x;
            if (sparse_solve(Y_nn, sp_row_sums(slack_coupling(Yseries, no_slack, vd)), x) == SparseLuStatus::Ok)
                Vs.elem(no_slack) = x;
        }
        Vs = replace_tiny_with_one(Vs, no_slack);
    } else {
        Vs = replace_tiny_with_one(V0, no_slack);
    }
    // Must come after the germ, which is built for unit slack voltages; the slack buses take their
    // specified values from Vbus in either case.
    Vs.elem(vd) = Vbus.elem(vd);

    double e = helm_error(Ybus, Vs, Sbus, no_slack, pq, pv, pqv, Vbus);
    const uint64_t step = std::min<uint64_t>(max_iter, kOrdersPerExpansion);
    if (e <= tolerance) {
        R.iterations = 0;
        R.converged = true;
        R.V = Vs;
        return R;
    }

    uint64_t total = 0;
    uint64_t restarts = 0;
    while (true) {
        check_stop();
        // The orders share one budget: with max_iter = 20 and expansions that use all they are
        // given, the split is 6, 6, 6, 2. The unsigned difference relies on total not passing
        // max_iter.
        const uint64_t n_orders = std::min<uint64_t>(step, max_iter - total);
        // The counter is tested before it grows, so the first expansion and 20 restarts can run,
        // 21 in all.
        if (n_orders == 0 || restarts > kMaxRestarts) break;
        const HelmResults E = helm_expansion(Ybus, Yseries, Vs, Vbus, Sbus, tolerance, e, Yshunt, pq, pv, pqv, p,
                                             vd, no_slack, pq_pos, pv_pos, pqv_pos, p_pos, n_orders);
        R.U = E.U;
        R.X = E.X;
        R.Q = E.Q;
        // If the very first expansion fails to improve, the result has 0 iterations and is not
        // converged; helm_power_flow reads that pair as the sign to try the long expansion.
        if (!E.improved) break;
        // An improvement at order 0 still costs one, so the budget shrinks on each round and the
        // loop ends.
        total += E.order == 0 ? 1 : E.order;
        Vs = E.V;
        ++restarts;
        e = E.error;
        if (E.converged) {
            R.converged = true;
            break;
        }
    }
    R.V = Vs;
    R.iterations = total;
    return R;
}

NumericPowerFlowResults helm_power_flow(const NumericalCircuit& nc, const arma::sp_cx_mat& Ybus,
                                        const arma::sp_cx_mat& Yf, const arma::sp_cx_mat& Yt,
                                        const arma::sp_cx_mat& Yseries, double tolerance,
                                        const arma::cx_vec& Yshunt_bus, const arma::cx_vec& Yshunt,
                                        const arma::cx_vec& V0, const arma::cx_vec& Sbus, const arma::uvec& pq,
                                        const arma::uvec& pv, const arma::uvec& pqv, const arma::uvec& p,
                                        const arma::uvec& vd, const arma::uvec& no_slack, int64_t max_iter,
                                        bool use_germ, const arma::cx_vec& I0, const arma::cx_vec& Y0) {
    NumericPowerFlowResults r = method_support::sized_results(nc);
    r.tic();
    const uint64_t limit = method_support::iteration_limit(max_iter);

    // The specified power at a voltage: with the current and admittance
    // parts of the loads at its modules.
    const bool voltage_dependent = any_nonzero(I0) || any_nonzero(Y0);
    auto specified = [&](const arma::cx_vec& V) {
        if (!voltage_dependent) return Sbus;
        // Either part may be left empty by the caller; zeros of full length stand in, as
        // compute_specified_power is given both.
        const arma::cx_vec I = I0.is_empty() ? arma::cx_vec(Sbus.n_elem, arma::fill::zeros) : I0;
        const arma::cx_vec Y = Y0.is_empty() ? arma::cx_vec(Sbus.n_elem, arma::fill::zeros) : Y0;
        return compute_specified_power(Sbus, I, Y, modules(V));
    };

    if (Yseries.n_cols < 2) {
        // One bus: nothing to solve.
        r.V = V0;
        r.Scalc = specified(V0);
        subtract_shunt_power(r.Scalc, Yshunt_bus, V0);
        r.converged = true;
        r.norm_f = 0.0;
        r.iterations = 0;
    } else {
        const arma::uvec slack_count = slack_count_table(vd, Yseries.n_cols);
        // The germ has unit slack voltages and the long expansion embeds the
        // slack as 1 + s·(V − 1): both stand at angle 0. The island is solved
        // turned back by the angle of its reference bus and the voltage found
        // is turned to it, as the other methods give it.
        const double reference = method_support::reference_angle(nc.bus_data.Vbus, vd);
        const cx turn = std::polar(1.0, reference);
        const cx back = std::conj(turn);
        // Turning all voltages by one angle leaves powers and modules unchanged: with the
        // reference at 30 degrees, a bus at 25 becomes −5. At reference 0 the multiplication is
        // skipped.
        const arma::cx_vec Vbus = reference == 0.0 ? nc.bus_data.Vbus : arma::cx_vec(nc.bus_data.Vbus * back);
        // The expansions solve for constant powers: voltage-dependent loads
        // are held at what they draw at the last voltage, and the island is
        // solved again from there while the full mismatch falls and is not
        // below the tolerance.
        arma::cx_vec start = reference == 0.0 ? V0 : arma::cx_vec(V0 * back);
        bool germ = use_germ;
        // Depends on the modules alone, so V0 serves here without being turned.
        arma::cx_vec S_eq = specified(V0);
        arma::cx_vec V = start;
        arma::cx_vec S_spec = Sbus;
        double error = std::numeric_limits<double>::infinity();
        uint64_t iterations = 0;
        uint64_t used = 0;
        for (int pass = 0; pass < kMaxLoadPasses; ++pass) {
            const HelmRestartResults R = helm_restart_loop(Ybus, Yseries, start, Vbus, S_eq, tolerance, Yshunt, pq,
                                                           pv, pqv, p, vd, no_slack, limit, germ);
            arma::cx_vec V_pass = R.V;
            uint64_t orders = R.iterations;
            // The long expansion knows PQ and PV buses only, hence the two empty lists, and it
            // throws below two orders, hence the limit.
            if (R.iterations == 0 && !R.converged && pqv.is_empty() && p.is_empty() && limit >= 2) {
                // No progress at all: one long expansion. It needs two orders
                // at least; below that the start voltage stands.
                const HelmFallbackResults F = helm_fallback_expansion(
                    Yseries, Yshunt, start, S_eq, vd, no_slack, positions_in_no_slack(pq, slack_count),
                    positions_in_no_slack(pv, slack_count), limit);
                V_pass = F.V;
                orders = F.iterations;
            }
            used += orders;
            const arma::cx_vec S_pass = specified(V_pass);
            // Measured against the loads at the new voltage, not the frozen S_eq: if a load held
            // at 0.50 would draw 0.49 there, the error is about 0.01 although the inner solve met
            // its tolerance.
            const double e = helm_error(Ybus, V_pass, S_pass, no_slack, pq, pv, pqv, Vbus);
            // A pass that does not lower the error (a NaN never does) is not kept.
            if (pass > 0 && !(e < error)) break;
            V = std::move(V_pass);
            S_spec = S_pass;
            error = e;
            // Copied only for a pass that is kept, so the orders of a rejected last pass are not
            // reported.
            iterations = used;
            // Constant-power loads need a single pass. The negated test also ends the loop on a
            // NaN error.
            if (!voltage_dependent || !(error >= tolerance)) break;
            start = V;
            S_eq = S_spec;
            // Later passes continue from the voltage just found; the germ would throw that
            // progress away.
            germ = false;
        }
        if (reference != 0.0) V *= turn;
        r.V = V;
        r.Scalc = compute_power(Ybus, V);
        r.norm_f = error;
        // Strict, unlike the test at the start of the restart loop, and taken from the full error,
        // so the flag of the inner loop does not decide.
        r.converged = tolerance > r.norm_f;
        r.iterations = static_cast<int64_t>(iterations);
        // The P buses' reactive power comes from the solution as the PV buses'.
        results_from_voltage(r, nc, S_spec, Yshunt_bus, V, modules(V), vd, join_indices(pv, p), Ybus, Yf, Yt);
    }
    // Both branches leave Scalc per unit, so the scaling by Sbase is done once, after
    // results_from_voltage has run.
    r.Scalc *= nc.Sbase;
    r.method = SolverType::HELM;
    r.toc();
    return r;
}

}  // namespace mivo
