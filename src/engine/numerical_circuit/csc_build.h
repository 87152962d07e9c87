/*
 * Two passes over the parallel entry lists do the work: the first checks positions and counts
 * entries per column, the second places them in their column's slot range. Each range is then
 * ordered by row, merged and written out, and the output arrays are cut to the entries kept.
 */
#pragma once
// Assembly of a sparse matrix straight into compressed-column arrays
// (counting sort by column, rows sorted within a column, duplicates summed,
// zeros dropped), without element insertion into an Armadillo matrix.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include <armadillo>

namespace mivo {

template <typename T>
arma::SpMat<T> csc_from_triplets(arma::uword n_rows, arma::uword n_cols, const std::vector<arma::uword>& rows,
                                 const std::vector<arma::uword>& cols, const std::vector<T>& values) {
    const size_t nnz = rows.size();
    if (cols.size() != nnz || values.size() != nnz)
        throw std::invalid_argument("csc_from_triplets: entry lists of different lengths");
    std::vector<arma::uword> count(n_cols + 1, 0);
    for (size_t e = 0; e < nnz; ++e) {
        // Checked before the count is touched, since an oversized column would write past its end.
        if (rows[e] >= n_rows || cols[e] >= n_cols) throw std::out_of_range("SpMat::operator(): out of bounds");
        ++count[cols[e] + 1];
    }
    // Running sums turn counts into column starts: 2, 0 and 3 entries give {0, 2, 0, 3}, then {0,
    // 2, 2, 5}.
    for (arma::uword c = 0; c < n_cols; ++c) count[c + 1] += count[c];
    std::vector<std::pair<arma::uword, T>> slots(nnz);
    // A separate moving copy, because count must still hold the ranges for the loop below.
    std::vector<arma::uword> next(count.begin(), count.end() - 1);
    for (size_t e = 0; e < nnz; ++e) slots[next[cols[e]]++] = {rows[e], values[e]};

    arma::uvec rowind(nnz);
    arma::uvec colptr(n_cols + 1);
    arma::Col<T> vals(nnz);
    arma::uword out = 0;
    colptr[0] = 0;
    for (arma::uword c = 0; c < n_cols; ++c) {
        auto first = slots.begin() + count[c];
        auto last = slots.begin() + count[c + 1];
        if (last - first > 1 && !std::is_sorted(first, last, [](const auto& a, const auto& b) { return a.first < b.first; }))
            std::stable_sort(first, last, [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = first; it != last;) {
            const arma::uword r = it->first;
            T sum = it->second;
            for (++it; it != last && it->first == r; ++it) sum += it->second;
            // Tested after merging, so 2 and -2 at one place leave no entry.
            if (sum != T(0)) {
                rowind[out] = r;
                vals[out] = sum;
                ++out;
            }
        }
        colptr[c + 1] = out;
    }
    rowind.resize(out);
    vals.resize(out);
    return arma::SpMat<T>(rowind, colptr, vals, n_rows, n_cols);
}

}  // namespace mivo
