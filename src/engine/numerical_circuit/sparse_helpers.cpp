/*
 * Builds compressed-column matrices straight from their three arrays (row indices, column
 * pointers, values) instead of inserting entries one by one. One template serves the real and
 * complex diagonals, another the real and complex sub-matrices, and a third takes a callable that
 * picks the real or imaginary part. Each fills its columns in order and closes column c by writing
 * the running entry count to col_ptrs[c + 1]. They treat zeros differently: the diagonal and the
 * part extraction drop them, while the sub-matrix keeps the stored zeros it selects.
 */
#include "engine/numerical_circuit/sparse_helpers.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/numerical_circuit/csc_positions.h"
#include "engine/numerical_circuit/matrix_checks.h"

namespace mivo {

namespace {

template <typename T>
arma::SpMat<T> diag_of(const arma::Col<T>& v) {
    const arma::uword n = v.n_elem;
    arma::uvec col_ptrs(n + 1);
    arma::uword nnz = 0;
    // Counting first lets rows and vals be allocated at their exact size. For v = [2, 0, 5], nnz
    // is 2, rows becomes [0, 2] and col_ptrs [0, 1, 1, 2]; the zero shows as a repeated pointer.
    for (arma::uword i = 0; i < n; ++i) nnz += v[i] != T(0);
    arma::uvec rows(nnz);
    arma::Col<T> vals(nnz);
    arma::uword out = 0;
    col_ptrs[0] = 0;
    for (arma::uword i = 0; i < n; ++i) {
        if (v[i] != T(0)) {
            rows[out] = i;
            vals[out] = v[i];
            ++out;
        }
        col_ptrs[i + 1] = out;
    }
    return arma::SpMat<T>(rows, col_ptrs, vals, n, n);
}

template <typename T>
arma::SpMat<T> submatrix_of(const arma::SpMat<T>& A, const arma::uvec& rows, const arma::uvec& cols) {
    // Armadillo may hold recent element writes in a cache, so the raw column arrays are brought up
    // to date before they are read directly.
    A.sync();
    for (arma::uword r : rows) matrix_checks::index_below(r, A.n_rows);
    for (arma::uword c : cols) matrix_checks::index_below(c, A.n_cols);

    // Output row of each row of A (-1: not selected); a repeated row keeps
    // its later position.
    std::vector<arma::sword> slot(A.n_rows, -1);
    for (arma::uword r = 0; r < rows.n_elem; ++r) slot[rows[r]] = static_cast<arma::sword>(r);
    const bool ascending = std::is_sorted(rows.begin(), rows.end());

    std::vector<arma::uword> out_rows;
    std::vector<T> out_vals;
    arma::uvec col_ptrs(cols.n_elem + 1);
    col_ptrs[0] = 0;
    std::vector<std::pair<arma::uword, T>> column;
    for (arma::uword c = 0; c < cols.n_elem; ++c) {
        const arma::uword src = cols[c];
        column.clear();
        for (arma::uword j = A.col_ptrs[src]; j < A.col_ptrs[src + 1]; ++j) {
            const arma::sword p = slot[A.row_indices[j]];
            if (p >= 0) column.emplace_back(static_cast<arma::uword>(p), A.values[j]);
        }
        // Row indices must ascend within a column. Ascending rows preserve the order of A, but
        // rows = [4, 1] map row 1 to 1 and row 4 to 0, so the entries arrive reversed.
        if (!ascending)
            std::sort(column.begin(), column.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [r, v] : column) {
            out_rows.push_back(r);
            out_vals.push_back(v);
        }
        col_ptrs[c + 1] = out_rows.size();
    }
    // Stored entries of A are taken as they are, zeros included, so that the
    // pattern of a sub-matrix follows the pattern of A.
    return sparse_keep_zeros(arma::uvec(out_rows), col_ptrs, arma::Col<T>(out_vals), rows.n_elem, cols.n_elem);
}

}  // namespace

arma::sp_mat sp_diag(const arma::vec& v) { return diag_of(v); }
arma::sp_cx_mat sp_diag(const arma::cx_vec& v) { return diag_of(v); }

arma::sp_mat sp_submatrix(const arma::sp_mat& A, const arma::uvec& rows, const arma::uvec& cols) {
    return submatrix_of(A, rows, cols);
}
arma::sp_cx_mat sp_submatrix(const arma::sp_cx_mat& A, const arma::uvec& rows, const arma::uvec& cols) {
    return submatrix_of(A, rows, cols);
}

namespace {

template <typename Part>
arma::sp_mat part_of(const arma::sp_cx_mat& A, double sign, Part part) {
    A.sync();
    std::vector<arma::uword> rows;
    std::vector<double> vals;
    rows.reserve(A.n_nonzero);
    vals.reserve(A.n_nonzero);
    arma::uvec col_ptrs(A.n_cols + 1);
    col_ptrs[0] = 0;
    for (arma::uword c = 0; c < A.n_cols; ++c) {
        for (arma::uword e = A.col_ptrs[c]; e < A.col_ptrs[c + 1]; ++e) {
            const double v = sign * part(A.values[e]);
            // The test is on the extracted part, not on the complex entry: 3 + 0i is kept by
            // sp_real and dropped by sp_imag, so the two patterns can differ.
            if (v == 0.0) continue;
            rows.push_back(A.row_indices[e]);
            vals.push_back(v);
        }
        col_ptrs[c + 1] = rows.size();
    }
    return arma::sp_mat(arma::uvec(rows), col_ptrs, arma::vec(vals), A.n_rows, A.n_cols);
}

}  // namespace

arma::sp_mat sp_real(const arma::sp_cx_mat& A, double sign) {
    return part_of(A, sign, [](const std::complex<double>& z) { return z.real(); });
}

arma::sp_mat sp_imag(const arma::sp_cx_mat& A, double sign) {
    return part_of(A, sign, [](const std::complex<double>& z) { return z.imag(); });
}

}  // namespace mivo
