/*
 * Builds the bus and branch admittance matrices of a network and records, for each branch, where
 * its four terms are stored in them. compute_admittances derives the terms from branch data and
 * assembles the matrices column by column; the AdmittanceMatrices constructor instead takes
 * finished matrices and looks the positions up. Both mark a branch that does not enter the
 * matrices with kNoPosition, so code that uses the positions must test for it. The positions hold
 * only as long as the sparsity patterns stay unchanged.
 */
#include "engine/numerical_circuit/admittance_matrices.h"

#include <algorithm>
#include <complex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/numerical_circuit/csc_positions.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/numerical_circuit.h"

namespace mivo {

namespace {

using cx = std::complex<double>;

// Whether branch k enters the matrices: both ends present and distinct.
bool enters_matrices(const arma::ivec& F, const arma::ivec& T, arma::uword k) {
    // A branch with both ends on one bus would need two entries at the same row and column of Yf,
    // so it is left out like one with an absent end.
    return F[k] >= 0 && T[k] >= 0 && F[k] != T[k];
}

// Offset of the stored entry (row, col) of A; std::out_of_range "map::at"
// when A does not store it.
arma::uword position_of(const arma::sp_cx_mat& A, arma::uword row, arma::uword col) {
    // Reads the compressed-column arrays directly. The binary search needs ascending rows within
    // the column, and the matrix must have been synced, as the constructor does first.
    const arma::uword* first = A.row_indices + A.col_ptrs[col];
    const arma::uword* last = A.row_indices + A.col_ptrs[col + 1];
    const arma::uword* it = std::lower_bound(first, last, row);
    if (it == last || *it != row) throw std::out_of_range(matrix_checks::kMissingPosition);
    return static_cast<arma::uword>(it - A.row_indices);
}

}  // namespace

AdmittanceMatrices::AdmittanceMatrices(const arma::sp_cx_mat& Ybus_, const arma::sp_cx_mat& Yf_,
                                       const arma::sp_cx_mat& Yt_, const arma::cx_vec& Yshunt_bus_,
                                       const arma::cx_vec& ys_, const arma::cx_vec& ysh2_, const arma::vec& vtap_f_,
                                       const arma::vec& vtap_t_, const arma::cx_vec& yff_, const arma::cx_vec& yft_,
                                       const arma::cx_vec& ytf_, const arma::cx_vec& ytt_, const arma::ivec& F_,
                                       const arma::ivec& T_) {
    // Armadillo can hold recent element writes of a sparse matrix in a cache; sync brings them
    // into the arrays that position_of reads.
    Ybus_.sync();
    Yf_.sync();
    Yt_.sync();
    const arma::uword nbr = F_.n_elem;
    const arma::uword nbus = Ybus_.n_cols;
    if (Ybus_.n_rows != nbus) throw std::invalid_argument("AdmittanceMatrices: Ybus must be square");
    if (Yf_.n_rows != nbr || Yt_.n_rows != nbr || Yf_.n_cols != nbus || Yt_.n_cols != nbus)
        throw std::invalid_argument("AdmittanceMatrices: Yf and Yt must have one row per branch and one column per bus");
    if (Yshunt_bus_.n_elem != nbus)
        throw std::invalid_argument("AdmittanceMatrices: Yshunt_bus must have one entry per bus");
    for (arma::uword n : {T_.n_elem, ys_.n_elem, ysh2_.n_elem, vtap_f_.n_elem, vtap_t_.n_elem, yff_.n_elem,
                          yft_.n_elem, ytf_.n_elem, ytt_.n_elem})
        if (n != nbr) throw std::invalid_argument("AdmittanceMatrices: per-branch vectors of different lengths");
    // Checked before the position lookup, because position_of uses the bus number to index
    // col_ptrs without a bounds test of its own.
    for (arma::uword k = 0; k < nbr; ++k) {
        matrix_checks::signed_index_below(F_[k], nbus);
        matrix_checks::signed_index_below(T_[k], nbus);
    }

    arma::uvec p_ff_f(nbr), p_ft_f(nbr), p_tf_t(nbr), p_tt_t(nbr), p_ff(nbr), p_ft(nbr), p_tf(nbr), p_tt(nbr);
    for (arma::uword k = 0; k < nbr; ++k) {
        if (!enters_matrices(F_, T_, k)) {
            p_ff_f[k] = p_ft_f[k] = p_tf_t[k] = p_tt_t[k] = kNoPosition;
            p_ff[k] = p_ft[k] = p_tf[k] = p_tt[k] = kNoPosition;
            continue;
        }
        const auto f = static_cast<arma::uword>(F_[k]);
        const auto t = static_cast<arma::uword>(T_[k]);
        // In Yf and Yt the row is the branch and the column is the bus, while in Ybus both are
        // buses. A term that the given matrices do not store makes the lookup throw.
        p_ff_f[k] = position_of(Yf_, k, f);
        p_ft_f[k] = position_of(Yf_, k, t);
        p_tf_t[k] = position_of(Yt_, k, f);
        p_tt_t[k] = position_of(Yt_, k, t);
        p_ff[k] = position_of(Ybus_, f, f);
        p_ft[k] = position_of(Ybus_, f, t);
        p_tf[k] = position_of(Ybus_, t, f);
        p_tt[k] = position_of(Ybus_, t, t);
    }

    Ybus = Ybus_;
    Yf = Yf_;
    Yt = Yt_;
    Yshunt_bus = Yshunt_bus_;
    ys = ys_;
    ysh2 = ysh2_;
    yff = yff_;
    yft = yft_;
    ytf = ytf_;
    ytt = ytt_;
    vtap_f = vtap_f_;
    vtap_t = vtap_t_;
    F = F_;
    T = T_;
    yff_Yf_idx = std::move(p_ff_f);
    yft_Yf_idx = std::move(p_ft_f);
    ytf_Yt_idx = std::move(p_tf_t);
    ytt_Yt_idx = std::move(p_tt_t);
    yff_Ybus_idx = std::move(p_ff);
    yft_Ybus_idx = std::move(p_ft);
    ytf_Ybus_idx = std::move(p_tf);
    ytt_Ybus_idx = std::move(p_tt);
}

// Expects one entry per branch in the branch vectors and one per bus in Yshunt_bus. The lengths
// and bus numbers are checked before any assembly, since the loops below index without further
// tests.
AdmittanceMatrices compute_admittances(arma::uword nbus, const arma::vec& R, const arma::vec& X, const arma::vec& G,
                                       const arma::vec& B, const arma::vec& tap_module, const arma::vec& tap_angle,
                                       const arma::vec& vtap_f, const arma::vec& vtap_t, const arma::ivec& F,
                                       const arma::ivec& T, const arma::cx_vec& Yshunt_bus) {
    const arma::uword nbr = R.n_elem;
    matrix_checks::same_length("addition", R, X);
    matrix_checks::same_length("addition", G, B);
    matrix_checks::same_length("addition", R, G);
    matrix_checks::same_length("element-wise multiplication", R, tap_module);
    matrix_checks::same_length("element-wise multiplication", R, tap_angle);
    matrix_checks::same_length("element-wise multiplication", R, vtap_f);
    matrix_checks::same_length("element-wise multiplication", R, vtap_t);
    // Vectors that are too short give std::out_of_range here; those that are too long are left to
    // the checks that follow, so the order decides which error the caller sees.
    if (F.n_elem < nbr || T.n_elem < nbr || Yshunt_bus.n_elem < nbus)
        throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
    matrix_checks::same_length("addition", R, F);
    matrix_checks::same_length("addition", R, T);
    if (Yshunt_bus.n_elem != nbus) matrix_checks::throw_incompatible("addition", nbus, 1, Yshunt_bus.n_elem, 1);
    for (arma::uword k = 0; k < nbr; ++k) {
        matrix_checks::signed_index_below(F[k], nbus);
        matrix_checks::signed_index_below(T[k], nbus);
    }

    AdmittanceMatrices a;
    a.ys.set_size(nbr);
    a.ysh2.set_size(nbr);
    a.yff.set_size(nbr);
    a.yft.set_size(nbr);
    a.ytf.set_size(nbr);
    a.ytt.set_size(nbr);
    for (arma::uword k = 0; k < nbr; ++k) {
        const double m = tap_module[k];
        const double vf = vtap_f[k];
        const double vt = vtap_t[k];
        // The 1e-20 keeps a branch with R and X both zero from dividing by zero: its admittance
        // becomes about -1e20j. At an ordinary reactance such as 0.1 it is lost in rounding.
        const cx ys = 1.0 / cx(R[k], X[k] + 1e-20);
        // Pi model: half of the shunt admittance sits at each end.
        const cx ysh2 = cx(G[k], B[k]) / 2.0;
        const cx tap(m * std::cos(tap_angle[k]), m * std::sin(tap_angle[k]));
        a.ys[k] = ys;
        a.ysh2[k] = ysh2;
        // The tap is on the from side, so only yff carries its square. With R = 0, X = 0.1, no
        // shunt, m = 1.05, no phase shift and unit virtual taps, ys is -10j, yff about -9.07j, yft
        // and ytf about 9.52j, and ytt -10j.
        a.yff[k] = (ys + ysh2) / (m * m * vf * vf);
        // The conjugate here and its absence in ytf make the two differ once there is a phase
        // shift, so Ybus is then not symmetric.
        a.yft[k] = -ys / (std::conj(tap) * vf * vt);
        a.ytf[k] = -ys / (tap * vt * vf);
        a.ytt[k] = (ys + ysh2) / (vt * vt);
    }

    // Yf and Yt share one pattern: per bus column the branches that have it
    // as an end, in branch order, so rows ascend without any sort.
    std::vector<arma::uword> count(nbus + 1, 0);
    for (arma::uword k = 0; k < nbr; ++k) {
        if (!enters_matrices(F, T, k)) continue;
        ++count[static_cast<arma::uword>(F[k]) + 1];
        ++count[static_cast<arma::uword>(T[k]) + 1];
    }
    // The counts were stored one place to the right, so this running sum turns them into column
    // starts. Branches 0-1 and 1-2 on three buses count as 0, 1, 2, 1 and become 0, 1, 3, 4; the
    // last value is the number of entries, two per branch.
    for (arma::uword c = 0; c < nbus; ++c) count[c + 1] += count[c];
    const arma::uword nnz_branch = count[nbus];
    arma::uvec col_ptrs(count);
    arma::uvec rows(nnz_branch);
    arma::cx_vec yf_vals(nnz_branch);
    arma::cx_vec yt_vals(nnz_branch);
    a.yff_Yf_idx.set_size(nbr);
    a.yft_Yf_idx.set_size(nbr);
    a.ytf_Yt_idx.set_size(nbr);
    a.ytt_Yt_idx.set_size(nbr);
    // The next free offset of each column. It is a separate copy because it advances while
    // col_ptrs must keep the column starts. In the example above, branch 0 takes offset 1 in
    // column 1 and branch 1 then takes offset 2.
    std::vector<arma::uword> next(count.begin(), count.end() - 1);
    for (arma::uword k = 0; k < nbr; ++k) {
        if (!enters_matrices(F, T, k)) {
            a.yff_Yf_idx[k] = a.yft_Yf_idx[k] = a.ytf_Yt_idx[k] = a.ytt_Yt_idx[k] = kNoPosition;
            continue;
        }
        const arma::uword pf = next[static_cast<arma::uword>(F[k])]++;
        rows[pf] = k;
        yf_vals[pf] = a.yff[k];
        yt_vals[pf] = a.ytf[k];
        // One offset serves both matrices because they share rows and col_ptrs.
        a.yff_Yf_idx[k] = a.ytf_Yt_idx[k] = pf;
        const arma::uword pt = next[static_cast<arma::uword>(T[k])]++;
        rows[pt] = k;
        yf_vals[pt] = a.yft[k];
        yt_vals[pt] = a.ytt[k];
        a.yft_Yf_idx[k] = a.ytt_Yt_idx[k] = pt;
    }
    a.Yf = sparse_keep_zeros(rows, col_ptrs, yf_vals, nbr, nbus);
    a.Yt = sparse_keep_zeros(rows, col_ptrs, yt_vals, nbr, nbus);

    // Ybus column by column from the same pattern: column j gathers, for
    // each branch k stored in column j of Yf, (j, yff) and (T, ytf) when j is
    // its from bus, or (F, yft) and (j, ytt) when j is its to bus, in branch
    // order, then the bus shunt when it is not zero. Branch entries stay
    // stored even when they sum to exactly zero; the position of each is
    // recorded on the way.
    const arma::uword kNone = kNoPosition;
    std::vector<cx> sum(nbus);
    // Holds the last column in which each row received a value. That is how `add` tells a first
    // value, which overwrites, from a later one, which accumulates, so sum needs no clearing
    // between columns.
    std::vector<arma::uword> column_of(nbus, kNone);
    // Offset of each row's entry in the Ybus arrays. It is valid only for rows touched in the
    // current column, so it must be read before the next column is built.
    std::vector<arma::uword> slot(nbus, kNone);
    std::vector<arma::uword> touched;
    arma::uvec ybus_ptrs(nbus + 1);
    // Upper bound: each entry of the branch pattern brings at most one off-diagonal entry, and
    // each column at most one diagonal. Two branches on three buses need exactly 4 + 3 = 7;
    // parallel branches share entries and need fewer, hence the resize at the end.
    arma::uvec ybus_rows(nnz_branch + nbus);
    arma::cx_vec ybus_vals(nnz_branch + nbus);
    arma::uword nnz = 0;
    ybus_ptrs[0] = 0;
    a.yff_Ybus_idx.set_size(nbr);
    a.ytt_Ybus_idx.set_size(nbr);
    a.yft_Ybus_idx.set_size(nbr);
    a.ytf_Ybus_idx.set_size(nbr);
    for (arma::uword k = 0; k < nbr; ++k)
        if (!enters_matrices(F, T, k))
            a.yff_Ybus_idx[k] = a.ytt_Ybus_idx[k] = a.yft_Ybus_idx[k] = a.ytf_Ybus_idx[k] = kNoPosition;
    for (arma::uword j = 0; j < nbus; ++j) {
        touched.clear();
        auto add = [&](arma::uword i, const cx& v) {
            if (column_of[i] != j) {
                column_of[i] = j;
                sum[i] = v;
                touched.push_back(i);
            } else {
                sum[i] += v;
            }
        };
        for (arma::uword p = col_ptrs[j]; p < col_ptrs[j + 1]; ++p) {
            const arma::uword k = rows[p];
            if (static_cast<arma::uword>(F[k]) == j) {
                add(j, a.yff[k]);
                add(static_cast<arma::uword>(T[k]), a.ytf[k]);
            } else {
                add(static_cast<arma::uword>(F[k]), a.yft[k]);
                add(j, a.ytt[k]);
            }
        }
        // A bus with no branches and no shunt gets an empty column, and one with only a shunt gets
        // a single diagonal entry.
        if (Yshunt_bus[j] != cx(0.0, 0.0)) add(j, Yshunt_bus[j]);
        // A column holds the bus and its neighbours: insertion sort unless
        // unusually long.
        if (touched.size() > 32) {
            std::sort(touched.begin(), touched.end());
        } else {
            for (size_t x = 1; x < touched.size(); ++x)
                for (size_t y = x; y > 0 && touched[y - 1] > touched[y]; --y) std::swap(touched[y - 1], touched[y]);
        }
        for (const arma::uword i : touched) {
            slot[i] = nnz;
            ybus_rows[nnz] = i;
            ybus_vals[nnz] = sum[i];
            ++nnz;
        }
        ybus_ptrs[j + 1] = nnz;
        // A second pass over the same branches, because the offsets are known only after the rows
        // have been sorted. Parallel branches record the same offset, since their terms were
        // summed into one entry.
        for (arma::uword p = col_ptrs[j]; p < col_ptrs[j + 1]; ++p) {
            const arma::uword k = rows[p];
            if (static_cast<arma::uword>(F[k]) == j) {
                a.yff_Ybus_idx[k] = slot[j];
                a.ytf_Ybus_idx[k] = slot[static_cast<arma::uword>(T[k])];
            } else {
                a.yft_Ybus_idx[k] = slot[static_cast<arma::uword>(F[k])];
                a.ytt_Ybus_idx[k] = slot[j];
            }
        }
    }
    ybus_rows.resize(nnz);
    ybus_vals.resize(nnz);
    // Stored zeros have to survive this step: dropping one would shift the entries after it, and
    // the recorded positions would point to the wrong terms.
    a.Ybus = sparse_keep_zeros(ybus_rows, ybus_ptrs, ybus_vals, nbus, nbus);

    a.Yshunt_bus = Yshunt_bus;
    a.vtap_f = vtap_f;
    a.vtap_t = vtap_t;
    a.F = F;
    a.T = T;
    return a;
}

// Taps come from the active branch data and the rest from the passive data. compute_admittances
// pairs them by position, so both must number the branches alike.
AdmittanceMatrices NumericalCircuit::get_admittance_matrices() const {
    return compute_admittances(bus_data.nbus, passive_branch_data.R, passive_branch_data.X, passive_branch_data.G,
                               passive_branch_data.B, active_branch_data.tap_module, active_branch_data.tap_angle,
                               passive_branch_data.virtual_tap_f, passive_branch_data.virtual_tap_t,
                               passive_branch_data.F, passive_branch_data.T, get_yshunt_bus_pu());
}

}  // namespace mivo
