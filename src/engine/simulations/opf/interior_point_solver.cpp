/*
 * Solves the nonlinear program of an AcOpfProblem by a primal-dual interior-point iteration. Each
 * pass eliminates the inequality slacks z and multipliers mu from the Newton equations, solves the
 * remaining system for x and lam by sparse LU with dense fallbacks, and shortens the step so that
 * z and mu stay positive. The LU object and the matrix pattern are kept over the iterations and
 * belong together: reusing the first relies on the second not changing. Values and derivatives
 * come from the problem object, which carries the state of the last evaluated point, so the
 * accepted x is evaluated again after any trial step.
 */
#include "engine/simulations/opf/interior_point_solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <vector>

#include "engine/numerical_circuit/csc_build.h"
#include "engine/simulations/opf/acopf_problem.h"
#include "utils/cancellation.h"
#include "utils/index_errors.h"
#include "utils/sparse_lu.h"

namespace mivo {

namespace {

// True for an empty vector. The negated comparison also rejects NaN, for which every ordered
// comparison is false.
bool all_finite(const arma::vec& x) {
    for (arma::uword i = 0; i < x.n_elem; ++i)
        if (!(std::abs(x(i)) <= std::numeric_limits<double>::max())) return false;
    return true;
}

// The start value is a floor: with start 0, a vector of satisfied (negative) inequalities gives 0.
// NaN entries are passed over, +inf is not.
double max_skip_nan(const arma::vec& v, double start) {
    double a = start;
    for (arma::uword i = 0; i < v.n_elem; ++i)
        if (!std::isnan(v(i)) && v(i) > a) a = v(i);
    return a;
}

// Mean of a(i)*b(i). The plain sum can overflow although the mean is representable, so a
// non-finite result is recomputed as a running mean, which never forms the full sum. b must be at
// least as long as a.
double mean_product(const arma::vec& a, const arma::vec& b) {
    double sum = 0.0;
    for (arma::uword i = 0; i < a.n_elem; ++i) sum += a(i) * b(i);
    double mean = sum / static_cast<double>(a.n_elem);
    if (std::isfinite(mean)) return mean;
    mean = 0.0;
    for (arma::uword i = 0; i < a.n_elem; ++i) mean += (a(i) * b(i) - mean) / static_cast<double>(i + 1);
    return mean;
}

// The library's dense solve, with its approximate fallback; x is written
// only when it gives an all-finite solution.
bool dense_solve_finite(arma::vec& x, const arma::mat& D, const arma::vec& b) {
    arma::vec sol;
    bool ok = false;
    try {
        ok = arma::solve(sol, D, b);
    } catch (const std::exception&) {
        ok = false;
    }
    // The approximate fallback can report success on a singular matrix, so the entries are checked
    // as well as the flag.
    if (!ok || !all_finite(sol)) return false;
    x = sol;
    return true;
}

// The dense steps of the KKT solve.
bool solve_dense(arma::vec& x, const arma::sp_mat& A, const arma::vec& b) {
    // A dense copy at order 5000 already takes 200 MB (25 million doubles), hence the limit. x is
    // left as the caller set it.
    if (A.n_rows > kMaxDenseKktOrder) return false;
    const arma::mat D(A);
    if (dense_solve_finite(x, D, b)) return true;
    arma::mat P;
    bool pinv_ok = false;
    try {
        pinv_ok = arma::pinv(P, D);
    } catch (const std::exception&) {
        pinv_ok = false;
    }
    // When the pseudo-inverse can be formed its least-squares solution is final, finite or not;
    // the normal equations below run only if forming it failed.
    if (pinv_ok) {
        x = P * b;
        return all_finite(x);
    }
    // The small diagonal shift keeps D'D invertible when D is rank deficient, at the price of a
    // slightly biased solution.
    arma::mat N = D.t() * D;
    N.diag() += 1e-8;
    if (dense_solve_finite(x, N, D.t() * b)) return true;
    x.zeros(b.n_elem);
    return false;
}

// The KKT solve with a factorisation object kept over the iterations.
bool solve_kkt(arma::vec& x, const arma::sp_mat& A, const arma::vec& b, SparseLuReal& lu, IpsTiming* timing) {
    if (A.n_rows != b.n_elem)
        throw std::logic_error("spsolve(): number of rows in the given objects must be the same");
    const auto t0 = std::chrono::steady_clock::now();
    // Refactorising reuses the analysis of the earlier matrix, so a caller that passes the same lu
    // again must keep the sparsity pattern unchanged.
    SparseLuStatus st = lu.factorized() ? lu.refactorize(A) : lu.factorize(A);
    if (st == SparseLuStatus::Ok) {
        // The LU solve works in place: x enters as the right-hand side and leaves as the solution.
        x = b;
        st = lu.solve(x);
    }
    // The time covers factorisation and triangular solve but not the dense fallback. The first one
    // is kept apart because it alone starts without an earlier factorisation.
    if (timing != nullptr) {
        const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        timing->factorisation += dt;
        if (timing->factorisations == 0) timing->first_factorisation = dt;
        ++timing->factorisations;
    }
    if (st == SparseLuStatus::Ok && all_finite(x)) return true;
    // A failed factorisation is dropped so that the next call starts afresh instead of
    // refactorising. If only the solution was non-finite, the factorisation stays.
    if (st != SparseLuStatus::Ok) lu.clear();
    x.zeros(b.n_elem);
    return solve_dense(x, A, b);
}

// [M Gᵀ; G 0] in compressed-column form.
arma::sp_mat kkt_matrix(const arma::sp_mat& M, const arma::sp_mat& Gx) {
    const arma::uword nx = M.n_rows, neq = Gx.n_rows, n = nx + neq;
    std::vector<arma::uword> rows, cols;
    std::vector<double> vals;
    // Each entry of Gx is stored twice, once in the lower-left block and once transposed in the
    // upper-right.
    const size_t nnz = M.n_nonzero + 2 * Gx.n_nonzero;
    rows.reserve(nnz);
    cols.reserve(nnz);
    vals.reserve(nnz);
    for (auto it = M.begin(); it != M.end(); ++it) {
        rows.push_back(it.row());
        cols.push_back(it.col());
        vals.push_back(*it);
    }
    // With nx = 3, the entry (0, 2) of Gx lands at (3, 2) and, transposed, at (2, 3).
    for (auto it = Gx.begin(); it != Gx.end(); ++it) {
        rows.push_back(nx + it.row());
        cols.push_back(it.col());
        vals.push_back(*it);
        rows.push_back(it.col());
        cols.push_back(nx + it.row());
        vals.push_back(*it);
    }
    return csc_from_triplets<double>(n, n, rows, cols, vals);
}

// Minimum-degree ordering on A'+A and threshold pivoting, as the power flow.
SparseLuOptions kkt_lu_options() { return SparseLuOptions::power_flow(); }

// K on the union of its pattern and the pattern kept from earlier
// iterations, positions absent from K stored as zeros: the factorisation then
// sees one pattern over the iterations and only refactorises.
arma::sp_mat on_kept_pattern(const arma::sp_mat& kept, const arma::sp_mat& K) {
    // On the first iteration the kept matrix is still empty (0 by 0), so K itself starts the
    // pattern.
    if (kept.n_rows != K.n_rows || kept.n_cols != K.n_cols) return K;
    std::vector<arma::uword> rowind;
    std::vector<double> values;
    rowind.reserve(kept.n_nonzero + K.n_nonzero);
    values.reserve(kept.n_nonzero + K.n_nonzero);
    arma::uvec colptr(K.n_cols + 1);
    colptr(0) = 0;
    // Merges the two sorted row lists column by column. With kept rows {0, 2} and K rows {1, 2}
    // the result has rows 0 (value 0.0), 1 and 2 (both from K). The pattern can only grow from one
    // iteration to the next.
    for (arma::uword c = 0; c < K.n_cols; ++c) {
        arma::uword a = kept.col_ptrs[c], ae = kept.col_ptrs[c + 1];
        arma::uword b = K.col_ptrs[c], be = K.col_ptrs[c + 1];
        while (a < ae || b < be) {
            // An exhausted list yields K.n_rows, larger than any valid row, so the other list wins
            // the comparison until it is exhausted too.
            const arma::uword ra = a < ae ? kept.row_indices[a] : K.n_rows;
            const arma::uword rb = b < be ? K.row_indices[b] : K.n_rows;
            if (rb <= ra) {
                rowind.push_back(rb);
                values.push_back(K.values[b]);
                ++b;
                if (ra == rb) ++a;
            } else {
                rowind.push_back(ra);
                values.push_back(0.0);
                ++a;
            }
        }
        colptr(c + 1) = rowind.size();
    }
    // The constructor drops zeros: build on placeholders, then write the values.
    arma::sp_mat out(arma::uvec(rowind), colptr, arma::vec(values.size(), arma::fill::ones), K.n_rows, K.n_cols);
    std::copy(values.begin(), values.end(), arma::access::rwp(out.values));
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// One-off variant: the factorisation object lives only for this call, so A may have any pattern.
bool solve_kkt_system(arma::vec& x, const arma::sp_mat& A, const arma::vec& b) {
    SparseLuReal lu(kkt_lu_options());
    return solve_kkt(x, A, b, lu, nullptr);
}

// Gives 0 for an empty vector. NaN entries are skipped, so a finite norm does not prove that the
// vector is finite.
double norm_inf(const arma::vec& v) {
    double a = 0.0;
    for (arma::uword i = 0; i < v.n_elem; ++i) {
        const double x = std::abs(v(i));
        if (!std::isnan(x) && x > a) a = x;
    }
    return a;
}

// Largest violation, counting |g| and only the positive part of h, relative to the size of the
// point. With max h = 0.02, |g| = 0.05, |x| = 1.5 and |z| = 4 it is 0.05 / (1 + 4) = 0.01.
double feasibility_condition(const arma::vec& g, const arma::vec& h, const arma::vec& x, const arma::vec& z) {
    double a = max_skip_nan(h, 0.0);
    if (!g.is_empty()) a = std::max(a, norm_inf(g));
    return a / (1.0 + std::max(norm_inf(x), norm_inf(z)));
}

// Lagrangian gradient relative to the size of the multipliers; the 1 keeps the divisor away from
// zero when they all vanish.
double gradient_condition(const arma::vec& lx, const arma::vec& lam, const arma::vec& mu) {
    return norm_inf(lx) / (1.0 + std::max(norm_inf(lam), norm_inf(mu)));
}

// Largest step in [0, 1] that takes no entry of the positive vector v further than the fraction xi
// of its way to zero. Only falling entries limit it: v = 1, dv = -2 and xi = 0.9 give 0.45. The
// 1e-15 keeps the divisor from vanishing for tiny dv.
double max_step_length(const arma::vec& v, const arma::vec& dv, double xi) {
    double alpha = 1.0;
    for (arma::uword i = 0; i < dv.n_elem; ++i) {
        if (dv(i) < 0) {
            if (i >= v.n_elem) throw std::out_of_range(kMatIndexOutOfBounds);
            const double cand = v(i) * xi / (1e-15 - dv(i));
            if (cand < alpha) alpha = cand;
        }
    }
    return std::min(1.0, alpha);
}

// Compares the mean of z*mu that the step would reach with the present one and cubes the ratio:
// halving the mean gives 0.125. A step that makes good progress thus asks for little centring, a
// poor one for more, within 1e-4 and 0.5.
double centering_factor(const arma::vec& mu, const arma::vec& z, const arma::vec& dmu, const arma::vec& dz,
                        double alpha_p, double alpha_d) {
    if (mu.is_empty() || z.is_empty()) return 0.0;
    if (mu.n_elem != z.n_elem || dmu.n_elem != mu.n_elem || dz.n_elem != z.n_elem)
        throw std::logic_error("element-wise multiplication: incompatible matrix dimensions");
    const double c = mean_product(z, mu);
    const arma::vec za = z + alpha_p * dz, ma = mu + alpha_d * dmu;
    const double c_aff = mean_product(za, ma);
    // Without a usable mean the strongest centring is returned.
    if (!std::isfinite(c) || !std::isfinite(c_aff) || c <= 0) return 0.5;
    const double ratio = std::max(0.0, c_aff) / c;
    const double s = ratio * ratio * ratio;
    if (s < 1e-4) return 1e-4;
    return std::min(0.5, s);
}

// Passes on the strict test, or, with step control and at least 2000 buses, on a looser gradient
// limit that also demands small complementarity. For tol = 1e-4 that limit is 5e-3; for tol = 1e-8
// the floor of 5e-5 applies. A NaN measure fails either test.
bool ips_converged(arma::uword n_bus, bool step_control, double feas, double grad, double comp, double cost,
                   double gamma, double tol) {
    if (feas < tol && grad < tol && cost < tol && gamma < tol) return true;
    if (!step_control || n_bus < 2000) return false;
    const double L = std::max(50.0 * tol, 5e-5);
    return feas < tol && cost < tol && gamma < tol && grad < L && comp < L;
}

bool ips_converged(const AcOpfProblem& problem, bool step_control, double feas, double grad, double comp,
                   double cost, double gamma, double tol) {
    return ips_converged(problem.n_bus, step_control, feas, grad, comp, cost, gamma, tol);
}

IpsResult interior_point_solve(AcOpfProblem& problem, int max_iterations, bool warm_start, int verbose,
                               bool step_control, double tolerance, double trust_radius, double boundary_fraction,
                               IpsTiming* timing) {
    using clock = std::chrono::steady_clock;
    // Converters switch on the extra checks and the adaptive centring even without step control;
    // the trial steps further down still need step_control.
    const bool safeguarded = step_control || problem.n_vsc > 0;
    IpsResult res;
    arma::vec x = pack_decision_vector(problem);
    const arma::uword nx = x.n_elem, neq = problem.n_eq, nineq = problem.n_ineq;
    arma::vec lam(neq, arma::fill::zeros), z(nineq, arma::fill::ones), mu(nineq, arma::fill::ones);
    const arma::vec e(nineq, arma::fill::ones);
    res.dlam.zeros(neq);
    res.kkt_rhs.zeros(nx + neq);
    // Entries for iterations that are not reached stay zero.
    res.error_history.zeros(static_cast<arma::uword>(std::max(max_iterations, 0)) + 1);
    // Without inequalities there is no barrier, and gamma = 0 meets its part of the convergence
    // test from the start.
    double gamma = nineq > 0 ? 1.0 : 0.0;

    auto tv = clock::now();
    AcOpfValues val = evaluate_acopf_point(problem, x);
    if (timing) timing->evaluation += seconds_since(tv);
    double f_prev = val.f;
    SparseLuReal lu(kkt_lu_options());
    arma::sp_mat kept_kkt;

    // Cold start: z makes h + z = 0 where the constraint is slack by more than 1 (h = -3 gives z =
    // 3) and stays 1 elsewhere, so it is positive even for violated rows.
    if (!warm_start) {
        for (arma::uword i = 0; i < nineq; ++i)
            if (val.h(i) < -1.0) z(i) = -val.h(i);
    } else {
        // Warm start: z follows h with a floor of 0.01, and mu is chosen so that z*mu = gamma in
        // each row. h = -0.5 gives z = 0.5 and mu = 2; h = 0.3 gives z = 0.01 and mu = 100.
        z = -val.h;
        for (arma::uword i = 0; i < nineq; ++i) {
            if (z(i) < 0.01) z(i) = 0.01;
            mu(i) = gamma / z(i);
        }
        // The equality multipliers start as the least-squares solution of Gx'·lam = -(fx +
        // Hx'·mu), through its normal equations. The tiny diagonal keeps them solvable when rows
        // of Gx depend on each other; lam stays zero if the solve fails.
        const AcOpfDerivatives d0 = evaluate_acopf_problem(problem, x, mu, arma::vec(neq, arma::fill::zeros), false);
        const arma::vec b = -d0.fx - d0.Hx.t() * mu;
        arma::sp_mat A = d0.Gx * d0.Gx.t();
        A.diag() += 1e-10 * arma::ones<arma::vec>(neq);
        arma::vec sol;
        // A separate object, because this matrix has order neq and not the pattern of the KKT
        // matrix that lu is reused for.
        SparseLuReal lu0(kkt_lu_options());
        if (neq > 0 && solve_kkt(sol, A, arma::vec(d0.Gx * b), lu0, nullptr) && all_finite(sol)) lam = sol;
        else lam.zeros(neq);
    }

    // Each evaluation and each KKT solve of a large island takes a while:
    // the stop is asked before each of them.
    check_stop();
    auto td = clock::now();
    AcOpfDerivatives der = evaluate_acopf_problem(problem, x, mu, lam, true);
    if (timing) timing->derivatives += seconds_since(td);
    arma::vec Lx = der.fx + der.Gx.t() * lam + der.Hx.t() * mu;

    const auto comp_of = [&](const arma::vec& zz, const arma::vec& mm, const arma::vec& xx) {
        if (zz.is_empty() || mm.is_empty()) return 0.0;
        return arma::dot(zz, mm) / (1.0 + norm_inf(xx));
    };
    // Complementarity enters the reported error only in the safeguarded mode.
    const auto error_of = [&](double feas, double grad, double comp, double gam) {
        double err = std::max(grad, feas);
        if (safeguarded) err = std::max(err, comp);
        return std::max(err, gam);
    };
    double feas = feasibility_condition(val.g, val.h, x, z);
    double grad = gradient_condition(Lx, lam, mu);
    double comp = comp_of(z, mu, x);
    double cost = 0.0;
    res.error = error_of(feas, grad, comp, gamma);
    bool converged = ips_converged(problem, step_control, feas, grad, comp, cost, gamma, tolerance);
    int iterations = 0;

    for (int k = 0; k < max_iterations && !converged; ++k) {
        check_stop();
        auto ta = clock::now();
        const arma::sp_mat Lxx = der.fxx + der.Gxx + der.Hxx;
        // Needs every z to be non-zero; the starting values and the step limit below keep them
        // positive.
        const arma::vec zinv = 1.0 / z;
        // Hx rows scaled by mu/z, then M = Lxx + Hxᵀ·diag(mu/z)·Hx.
        arma::sp_mat Hs = der.Hx;
        for (auto it = Hs.begin(); it != Hs.end(); ++it) *it = (*it) * (mu(it.row()) * zinv(it.row()));
        const arma::sp_mat HxT = der.Hx.t();
        const arma::sp_mat M = Lxx + HxT * Hs;
        kept_kkt = on_kept_pattern(kept_kkt, kkt_matrix(M, der.Gx));
        const arma::sp_mat& K = kept_kkt;
        // Right-hand side left after dz and dmu are eliminated. Putting dz = -h - z - Hx·dx into
        // the dmu formula gives dmu = (gamma + mu*h)/z + (mu/z)*(Hx·dx): the first part goes into
        // N, the second into M.
        const arma::vec t = mu % val.h + gamma * e;
        const arma::vec N = Lx + HxT * (zinv % t);
        arma::vec rhs(nx + neq);
        rhs.head(nx) = -N;
        if (neq > 0) rhs.tail(neq) = -val.g;
        res.kkt_rhs = rhs;
        if (timing) timing->kkt_assembly += seconds_since(ta);

        arma::vec sol;
        check_stop();
        // Leaving here keeps the last accepted point, unconverged, as the result.
        if (!solve_kkt(sol, K, rhs, lu, timing)) break;
        check_stop();
        arma::vec dx = sol.head(nx);
        arma::vec dlam = neq > 0 ? arma::vec(sol.tail(neq)) : arma::vec();
        if (safeguarded && (!all_finite(dx) || !all_finite(dlam) || arma::norm(sol) > 1e10)) {
            res.dlam = dlam;
            break;
        }
        // Recovers the eliminated steps: dz from the linearised h + z = 0, then dmu from the
        // linearised z*mu = gamma, which needs dz first.
        arma::vec dz = -val.h - z - der.Hx * dx;
        arma::vec dmu = zinv % (gamma * e - mu % dz) - mu;

        if (step_control) {
            const double feas0 = feasibility_condition(val.g, val.h, x, z);
            const double grad0 = gradient_condition(Lx, lam, mu);
            const arma::vec x1 = x + dx;
            const AcOpfValues v1 = evaluate_acopf_point(problem, x1);
            const AcOpfDerivatives d1 = evaluate_acopf_problem(problem, x1, mu, lam, false);
            const arma::vec Lx1 = d1.fx + d1.Gx.t() * lam + d1.Hx.t() * mu;
            const double feas1 = feasibility_condition(v1.g, v1.h, x1, z);
            const double grad1 = gradient_condition(Lx1, lam, mu);
            // The full step is questioned only when it worsens both feasibility and gradient,
            // measured with the old z and multipliers.
            if (feas1 > feas0 && grad1 > grad0) {
                const double logz = arma::accu(arma::log(z));
                const double L0 = val.f + arma::dot(lam, val.g) + arma::dot(mu, val.h + z) - gamma * logz;
                // Halves the scale until the actual change of the Lagrangian is within 5 % of the
                // quadratic model's. z is held, so its logarithm term is equal in L0 and L1. If
                // none of the 20 scales fits, the step stays unscaled.
                double alpha = trust_radius;
                for (int trial = 0; trial < 20; ++trial) {
                    const arma::vec dx1 = alpha * dx;
                    const arma::vec xt = x + dx1;
                    const AcOpfValues vt = evaluate_acopf_point(problem, xt);
                    const double pred = arma::dot(Lx, dx1) + 0.5 * arma::dot(dx1, Lxx * dx1);
                    const double L1 = vt.f + arma::dot(lam, vt.g) + arma::dot(mu, vt.h + z) - gamma * logz;
                    const double rho = (L1 - L0) / pred;
                    if (rho > 0.95 && rho < 1.05) {
                        // All four directions shrink together, so they remain one scaled Newton
                        // step.
                        dx *= alpha;
                        dz *= alpha;
                        dlam *= alpha;
                        dmu *= alpha;
                        break;
                    }
                    alpha /= 2.0;
                }
            }
        }

        // Primal (x, z) and dual (lam, mu) quantities get their own lengths, so a multiplier near
        // zero does not hold back x.
        const double alpha_p = max_step_length(z, dz, boundary_fraction);
        const double alpha_d = max_step_length(mu, dmu, boundary_fraction);
        double sigma = 0.1;
        if (safeguarded) {
            if (!std::isfinite(alpha_p) || !std::isfinite(alpha_d) || !(alpha_p > 0) || !(alpha_d > 0)) {
                res.dlam = dlam;
                break;
            }
            sigma = nineq > 0 ? centering_factor(mu, z, dmu, dz, alpha_p, alpha_d) : 0.0;
        }
        x += alpha_p * dx;
        z += alpha_p * dz;
        if (neq > 0) lam += alpha_d * dlam;
        mu += alpha_d * dmu;
        res.dlam = dlam;
        // New barrier parameter: sigma times the mean of z*mu after the step. With sigma = 0.1, a
        // dot product of 0.8 and 4 inequalities it becomes 0.02.
        gamma = nineq > 0 ? sigma * arma::dot(mu, z) / static_cast<double>(nineq) : 0.0;
        // The iterates have already moved here, while res.error still belongs to the point before;
        // the abandoned step is not counted in iterations.
        if (safeguarded && (!all_finite(x) || !all_finite(z) || !all_finite(lam) || !all_finite(mu) ||
                            (nineq > 0 && (gamma < 2.220446049250313e-16 || gamma > 4503599627370496.0)))) {
            iterations = k;
            converged = false;
            break;
        }

        check_stop();
        tv = clock::now();
        // Must follow the update: it replaces any trial point in the problem's state with the
        // accepted x, and the next Newton system is built from these values.
        val = evaluate_acopf_point(problem, x);
        if (timing) timing->evaluation += seconds_since(tv);
        check_stop();
        td = clock::now();
        der = evaluate_acopf_problem(problem, x, mu, lam, true);
        if (timing) timing->derivatives += seconds_since(td);
        Lx = der.fx + der.Gx.t() * lam + der.Hx.t() * mu;
        feas = feasibility_condition(val.g, val.h, x, z);
        grad = gradient_condition(Lx, lam, mu);
        comp = comp_of(z, mu, x);
        // Relative change of the objective; without step control it is 0 and so never delays
        // convergence.
        cost = step_control ? std::abs(val.f - f_prev) / (1.0 + std::abs(f_prev)) : 0.0;
        res.error = error_of(feas, grad, comp, gamma);
        converged = ips_converged(problem, step_control, feas, grad, comp, cost, gamma, tolerance);
        res.error_history(static_cast<arma::uword>(k)) = res.error;
        f_prev = val.f;
        if (verbose > 1) {
            const arma::vec alx = arma::abs(Lx);
            const arma::vec ag = arma::abs(val.g);
            std::ostringstream line;
            line << "IPS iteration " << k << " gamma=" << gamma << " error=" << res.error << " feas=" << feas
                 << " grad=" << grad << " cost=" << cost << " |lx|max@" << (alx.is_empty() ? 0 : alx.index_max())
                 << "=" << (alx.is_empty() ? 0.0 : alx.max()) << " |g|max@" << (ag.is_empty() ? 0 : ag.index_max())
                 << "=" << (ag.is_empty() ? 0.0 : ag.max()) << " hmax@"
                 << (val.h.is_empty() ? 0 : val.h.index_max()) << "=" << (val.h.is_empty() ? 0.0 : val.h.max())
                 << "\n";
            const std::string text = line.str();
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
        iterations = k + 1;
    }

    // Reached after convergence, after the iteration limit and after each break, so callers must
    // read converged before they rely on x.
    res.x = x;
    res.gamma = gamma;
    res.lam = lam;
    res.mu = mu;
    res.z = z;
    res.converged = converged;
    res.iterations = iterations;
    return res;
}

}  // namespace mivo
