#pragma once
// Small kernels of the AC/DC formulation: the in-place update of the
// admittances of tap-controlled branches, and the removal of listed
// positions from an index vector.

#include <deque>

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"

namespace mivo {

// Recomputes the primitives yff, yft, ytf, ytt of the listed branches for
// the new tap modules m and angles tau (one per entry of branches, same
// order) and patches them into the stored values of Yf, Yt and Ybus, adding
// each change to Ybus. The sparsity patterns stay as they are (values that
// become exactly zero stay stored), so the position vectors stay valid. A
// branch listed twice ends up with its last values. Everything is checked
// before anything changes: a branch outside the per-branch vectors throws
// std::out_of_range "Mat::elem(): index out of bounds", m or tau of another
// length than branches std::logic_error.
void update_tap_admittances(AdmittanceMatrices& admittances, const arma::uvec& branches, const arma::vec& m,
                            const arma::vec& tau);

// v without the entries at the listed positions, the others in their order.
// A position outside v, or listed twice, throws std::out_of_range
// "Mat::operator(): index out of bounds" before anything is built.
arma::uvec remove_positions(const arma::uvec& v, const std::deque<arma::uword>& positions);

}  // namespace mivo
