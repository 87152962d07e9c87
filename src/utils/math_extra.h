#pragma once
// Small numeric routines shared by the engine.

#include <stdexcept>
#include <vector>

#include <armadillo>

namespace mivo {

// Snaps value to the nearest of the increasing steps (a tie goes up); values
// outside the range go to the first or last step. Steps that are not
// increasing before the matching interval are reported on standard error and
// the value is returned unchanged.
double round_to_nearest_step(const arma::vec& steps, double value);

// Element-wise module, squared module and angle of a complex vector.
// Armadillo's own abs() and arg() of complex vectors start an OpenMP thread
// team on every call whatever the length, which costs far more than the work
// on power-flow sized vectors; these plain loops do not.
arma::vec modules(const arma::cx_vec& V);
arma::vec squared_modules(const arma::cx_vec& V);
arma::vec angles(const arma::cx_vec& V);

// True when every entry (every stored value of a sparse matrix) is finite,
// real and imaginary parts alike.
bool all_finite(const arma::vec& v);
bool all_finite(const arma::cx_vec& v);
bool all_finite(const arma::sp_mat& M);

// The block matrix [A B; C D] of (A rows + C rows) x (A columns + B columns),
// assembled column by column in compressed-column form; stored zeros are
// dropped. Blocks that do not fit raise std::invalid_argument naming the
// failed condition ("A.n_rows == B.n_rows", "C.n_rows == D.n_rows",
// "A.n_cols == C.n_cols", "B.n_cols == D.n_cols", tested in this order).
template <typename T>
arma::SpMat<T> pack_4_by_4(const arma::SpMat<T>& A, const arma::SpMat<T>& B, const arma::SpMat<T>& C,
                           const arma::SpMat<T>& D) {
    if (A.n_rows != B.n_rows) throw std::invalid_argument("A.n_rows == B.n_rows");
    if (C.n_rows != D.n_rows) throw std::invalid_argument("C.n_rows == D.n_rows");
    if (A.n_cols != C.n_cols) throw std::invalid_argument("A.n_cols == C.n_cols");
    if (B.n_cols != D.n_cols) throw std::invalid_argument("B.n_cols == D.n_cols");
    A.sync();
    B.sync();
    C.sync();
    D.sync();
    const arma::uword n_cols = A.n_cols + B.n_cols;
    std::vector<arma::uword> rows;
    std::vector<T> vals;
    rows.reserve(A.n_nonzero + B.n_nonzero + C.n_nonzero + D.n_nonzero);
    vals.reserve(rows.capacity());
    arma::uvec col_ptrs(n_cols + 1);
    col_ptrs[0] = 0;
    auto copy_column = [&](const arma::SpMat<T>& M, arma::uword c, arma::uword row_offset) {
        for (arma::uword e = M.col_ptrs[c]; e < M.col_ptrs[c + 1]; ++e) {
            if (M.values[e] == T(0)) continue;
            rows.push_back(M.row_indices[e] + row_offset);
            vals.push_back(M.values[e]);
        }
    };
    for (arma::uword c = 0; c < A.n_cols; ++c) {
        copy_column(A, c, 0);
        copy_column(C, c, A.n_rows);
        col_ptrs[c + 1] = rows.size();
    }
    for (arma::uword c = 0; c < B.n_cols; ++c) {
        copy_column(B, c, 0);
        copy_column(D, c, B.n_rows);
        col_ptrs[A.n_cols + c + 1] = rows.size();
    }
    return arma::SpMat<T>(arma::uvec(rows), col_ptrs, arma::Col<T>(vals), A.n_rows + C.n_rows, n_cols);
}

}  // namespace mivo
