/*
 * Recomputes the four primitive admittances of tap-controlled branches and carries the change into
 * the stored values of three sparse matrices without altering their patterns. Per-branch position
 * vectors say where each primitive sits in a matrix's value array, with kNoPosition marking a
 * branch that has no place there. All checks run first. The new values are then worked out on
 * copies of the value arrays, and the matrices are rebuilt from those copies at the end. A
 * separate helper drops listed positions from an index vector.
 */
#include "engine/simulations/power_flow/formulations/acdc_kernels.h"

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "engine/numerical_circuit/csc_positions.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "utils/index_errors.h"

namespace mivo {

namespace {

using cx = std::complex<double>;

// The same matrix with new stored values (pattern and explicit zeros kept).
arma::sp_cx_mat with_values(const arma::sp_cx_mat& A, const arma::cx_vec& values) {
    // Both index arrays are copied out of A, so the result does not depend on A's memory and the
    // caller can assign it back over A.
    const arma::uvec ri(A.row_indices, A.n_nonzero);
    const arma::uvec cp(A.col_ptrs, A.n_cols + 1);
    return sparse_keep_zeros(ri, cp, values, A.n_rows, A.n_cols);
}

// kNoPosition passes on purpose: it means the branch has no stored entry, and the update loop
// skips it.
void check_position(arma::uword p, arma::uword n) {
    if (p != kNoPosition && p >= n) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
}

}  // namespace

void update_tap_admittances(AdmittanceMatrices& a, const arma::uvec& branches, const arma::vec& m,
                            const arma::vec& tau) {
    const arma::uword n = branches.n_elem;
    const arma::uword nbr = a.ys.n_elem;
    // The loops below index these vectors with unchecked [], so each one is tested here, before
    // the first write.
    for (arma::uword k : branches)
        if (k >= nbr || k >= a.ysh2.n_elem || k >= a.vtap_f.n_elem || k >= a.vtap_t.n_elem || k >= a.yff.n_elem ||
            k >= a.yft.n_elem || k >= a.ytf.n_elem || k >= a.ytt.n_elem || k >= a.yff_Yf_idx.n_elem ||
            k >= a.yft_Yf_idx.n_elem || k >= a.ytf_Yt_idx.n_elem || k >= a.ytt_Yt_idx.n_elem ||
            k >= a.yff_Ybus_idx.n_elem || k >= a.yft_Ybus_idx.n_elem || k >= a.ytf_Ybus_idx.n_elem ||
            k >= a.ytt_Ybus_idx.n_elem)
            throw_elem_index_error();
    matrix_checks::same_length("element-wise multiplication", m, branches);
    matrix_checks::same_length("element-wise multiplication", tau, branches);
    // Armadillo may hold element writes in a cache. Syncing brings values and n_nonzero up to date
    // before they are read directly.
    a.Yf.sync();
    a.Yt.sync();
    a.Ybus.sync();
    for (arma::uword k : branches) {
        check_position(a.yff_Yf_idx[k], a.Yf.n_nonzero);
        check_position(a.yft_Yf_idx[k], a.Yf.n_nonzero);
        check_position(a.ytf_Yt_idx[k], a.Yt.n_nonzero);
        check_position(a.ytt_Yt_idx[k], a.Yt.n_nonzero);
        for (arma::uword p : {a.yff_Ybus_idx[k], a.yft_Ybus_idx[k], a.ytf_Ybus_idx[k], a.ytt_Ybus_idx[k]})
            check_position(p, a.Ybus.n_nonzero);
    }
    if (n == 0) return;

    arma::cx_vec yf(a.Yf.values, a.Yf.n_nonzero);
    arma::cx_vec yt(a.Yt.values, a.Yt.n_nonzero);
    arma::cx_vec yb(a.Ybus.values, a.Ybus.n_nonzero);
    for (arma::uword i = 0; i < n; ++i) {
        const arma::uword k = branches[i];
        const double vf = a.vtap_f[k];
        const double vt = a.vtap_t[k];
        const cx ys = a.ys[k];
        const cx ysh2 = a.ysh2[k];
        const double mi = m[i];
        // These are m·e^(−jτ) and m·e^(jτ). With ys = 4, ysh2 = 0, m = 2, τ = 0 and vf = vt = 1
        // the results are yff = 1, yft = ytf = −2 and ytt = 4.
        const cx tap_conj(mi * std::cos(tau[i]), mi * std::sin(-tau[i]));
        const cx tap(mi * std::cos(tau[i]), mi * std::sin(tau[i]));
        const cx yff = (ys + ysh2) / (mi * mi * vf * vf);
        const cx yft = -ys / (tap_conj * vf * vt);
        const cx ytf = -ys / (tap * vt * vf);
        const cx ytt = (ys + ysh2) / (vt * vt);
        a.yff[k] = yff;
        a.yft[k] = yft;
        a.ytf[k] = ytf;
        a.ytt[k] = ytt;
        // This one test stands for all eight positions, so a branch must have either all of them
        // or none. Its primitives above are refreshed in both cases.
        if (a.yff_Yf_idx[k] == kNoPosition) continue;  // the branch adds nothing to the matrices
        // The old value must be read before it is overwritten, because Ybus receives only the
        // difference. If a Ybus entry is 7 and yff goes from 3 to 5, dff is 2 and the entry
        // becomes 9, leaving what other branches added there intact. A repeated branch reads its
        // own earlier result here, so its differences add up to the last value.
        const cx dff = yff - yf[a.yff_Yf_idx[k]];
        yf[a.yff_Yf_idx[k]] = yff;
        const cx dft = yft - yf[a.yft_Yf_idx[k]];
        yf[a.yft_Yf_idx[k]] = yft;
        const cx dtf = ytf - yt[a.ytf_Yt_idx[k]];
        yt[a.ytf_Yt_idx[k]] = ytf;
        const cx dtt = ytt - yt[a.ytt_Yt_idx[k]];
        yt[a.ytt_Yt_idx[k]] = ytt;
        yb[a.yff_Ybus_idx[k]] += dff;
        yb[a.ytt_Ybus_idx[k]] += dtt;
        yb[a.ytf_Ybus_idx[k]] += dtf;
        yb[a.yft_Ybus_idx[k]] += dft;
    }
    a.Yf = with_values(a.Yf, yf);
    a.Yt = with_values(a.Yt, yt);
    a.Ybus = with_values(a.Ybus, yb);
}

arma::uvec remove_positions(const arma::uvec& v, const std::deque<arma::uword>& positions) {
    std::vector<char> keep(v.n_elem, 1);
    for (arma::uword p : positions) {
        // The second test catches a repeated position. It also keeps the size subtraction below
        // exact.
        if (p >= v.n_elem || !keep[p]) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
        keep[p] = 0;
    }
    arma::uvec out(v.n_elem - positions.size());
    arma::uword o = 0;
    // For v = {5, 8, 9} and positions {1} this yields {5, 9}.
    for (arma::uword i = 0; i < v.n_elem; ++i)
        if (keep[i]) out[o++] = v[i];
    return out;
}

}  // namespace mivo
