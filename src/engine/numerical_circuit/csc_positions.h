#pragma once
// Compressed-column assembly that keeps structural entries: triplets are
// ordered by column and row with two counting sorts (no comparison sort),
// entries at the same place are summed, nothing is dropped even when its sum
// is exactly zero, and the position of every triplet in the value array is
// returned. The admittance matrices use the positions to update single
// branches in place without changing the pattern.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/matrix_checks.h"

namespace mivo {

template <typename T>
struct CscArrays {
    arma::uword n_rows = 0;
    arma::uword n_cols = 0;
    arma::uvec row_indices;  // one per stored value
    arma::uvec col_ptrs;     // n_cols + 1
    arma::Col<T> values;
    std::vector<arma::uword> positions;  // per triplet, its offset in values
};

// A sparse matrix from compressed-column arrays (rows ascending within each
// column, no repeated row) that keeps stored values of exactly zero. The
// arrays are trusted; they come from our own builders.
template <typename T>
arma::SpMat<T> sparse_keep_zeros(const arma::uvec& row_indices, const arma::uvec& col_ptrs,
                                 const arma::Col<T>& values, arma::uword n_rows, arma::uword n_cols) {
    const arma::uword nnz = values.n_elem;
    arma::umat locations(2, nnz);
    for (arma::uword c = 0; c < n_cols; ++c)
        for (arma::uword j = col_ptrs[c]; j < col_ptrs[c + 1]; ++j) {
            locations(0, j) = row_indices[j];
            locations(1, j) = c;
        }
    // Already in column-major order: no sort, and zeros stay stored.
    return arma::SpMat<T>(locations, values, n_rows, n_cols, false, false);
}

template <typename T>
arma::SpMat<T> sparse_keep_zeros(const CscArrays<T>& a) {
    return sparse_keep_zeros(a.row_indices, a.col_ptrs, a.values, a.n_rows, a.n_cols);
}

// Triplets (rows[e], cols[e], values[e]) into compressed-column arrays with
// duplicates summed and every entry kept. A row or column outside the matrix
// throws std::out_of_range before anything is built.
template <typename T>
CscArrays<T> csc_with_positions(arma::uword n_rows, arma::uword n_cols, const std::vector<arma::uword>& rows,
                                const std::vector<arma::uword>& cols, const std::vector<T>& values) {
    const size_t n = rows.size();
    if (cols.size() != n || values.size() != n)
        throw std::invalid_argument("csc_with_positions: entry lists of different lengths");
    for (size_t e = 0; e < n; ++e) {
        matrix_checks::index_below(rows[e], n_rows);
        matrix_checks::index_below(cols[e], n_cols);
    }

    // Counting sort by row, then a stable counting sort by column: the
    // triplets end up ordered by column and, within a column, by row.
    std::vector<arma::uword> start(n_rows + 1, 0);
    for (size_t e = 0; e < n; ++e) ++start[rows[e] + 1];
    for (arma::uword r = 0; r < n_rows; ++r) start[r + 1] += start[r];
    std::vector<arma::uword> by_row(n);
    for (size_t e = 0; e < n; ++e) by_row[start[rows[e]]++] = e;

    std::vector<arma::uword> cstart(n_cols + 1, 0);
    for (size_t e = 0; e < n; ++e) ++cstart[cols[e] + 1];
    for (arma::uword c = 0; c < n_cols; ++c) cstart[c + 1] += cstart[c];
    std::vector<arma::uword> order(n);
    {
        std::vector<arma::uword> next(cstart.begin(), cstart.end() - 1);
        for (arma::uword e : by_row) order[next[cols[e]]++] = e;
    }

    CscArrays<T> out;
    out.n_rows = n_rows;
    out.n_cols = n_cols;
    out.positions.assign(n, 0);
    out.col_ptrs.zeros(n_cols + 1);
    std::vector<arma::uword> rind;
    std::vector<T> vals;
    rind.reserve(n);
    vals.reserve(n);
    for (arma::uword c = 0; c < n_cols; ++c) {
        for (arma::uword i = cstart[c]; i < cstart[c + 1]; ++i) {
            const arma::uword e = order[i];
            if (!rind.empty() && vals.size() > out.col_ptrs[c] && rind.back() == rows[e]) {
                vals.back() += values[e];
            } else {
                rind.push_back(rows[e]);
                vals.push_back(values[e]);
            }
            out.positions[e] = vals.size() - 1;
        }
        out.col_ptrs[c + 1] = vals.size();
    }
    out.row_indices = arma::uvec(rind);
    out.values = arma::Col<T>(vals);
    return out;
}

}  // namespace mivo
