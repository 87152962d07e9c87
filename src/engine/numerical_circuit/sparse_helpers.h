#pragma once
// Small operations on compressed-column sparse matrices shared by the matrix
// builders, the power-flow formulations and methods and the studies: a
// diagonal matrix from a vector, the sub-matrix of chosen rows and columns,
// and the real or imaginary part of a complex matrix.

#include <armadillo>

namespace mivo {

// n x n matrix with v on the diagonal; exact zeros are not stored.
arma::sp_mat sp_diag(const arma::vec& v);
arma::sp_cx_mat sp_diag(const arma::cx_vec& v);

// The len(rows) x len(cols) matrix whose entry (r, c) is A(rows[r], cols[c]).
// A row given twice keeps only its later position. An index outside A
// throws std::out_of_range before anything is built; rows need not be
// ascending (each output column is put in row order). Stored entries of A
// are copied as they are, zeros included.
arma::sp_mat sp_submatrix(const arma::sp_mat& A, const arma::uvec& rows, const arma::uvec& cols);
arma::sp_cx_mat sp_submatrix(const arma::sp_cx_mat& A, const arma::uvec& rows, const arma::uvec& cols);

// sign · Re(A) and sign · Im(A) as real matrices; entries that are exactly
// zero are not stored.
arma::sp_mat sp_real(const arma::sp_cx_mat& A, double sign = 1.0);
arma::sp_mat sp_imag(const arma::sp_cx_mat& A, double sign = 1.0);

}  // namespace mivo
