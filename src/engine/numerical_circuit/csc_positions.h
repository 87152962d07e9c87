#pragma once
// Sparse matrices that keep their structural entries: a value that is
// exactly zero stays stored, so that the positions of the entries in the
// value array (the admittance matrices index single branches by them, to
// update their values in place) keep their meaning.

#include <vector>

#include <armadillo>

namespace mivo {

// A sparse matrix from compressed-column arrays (rows ascending within each
// column, no repeated row) that keeps stored values of exactly zero. The
// arrays are trusted; they come from our own builders.
template <typename T>
arma::SpMat<T> sparse_keep_zeros(const arma::uvec& row_indices, const arma::uvec& col_ptrs,
                                 const arma::Col<T>& values, arma::uword n_rows, arma::uword n_cols) {
    std::vector<arma::uword> zeros;
    for (arma::uword j = 0; j < values.n_elem; ++j)
        if (values[j] == T(0)) zeros.push_back(j);
    if (zeros.empty()) return arma::SpMat<T>(row_indices, col_ptrs, values, n_rows, n_cols);
    // The compressed-column constructor drops zeros: build with a non-zero
    // stand-in at those places, then write the zeros into the value array
    // (the matrix has no element cache yet, so the arrays are its state).
    arma::Col<T> stand_in = values;
    for (arma::uword j : zeros) stand_in[j] = T(1);
    arma::SpMat<T> out(row_indices, col_ptrs, stand_in, n_rows, n_cols);
    T* stored = const_cast<T*>(out.values);
    for (arma::uword j : zeros) stored[j] = T(0);
    return out;
}

}  // namespace mivo
