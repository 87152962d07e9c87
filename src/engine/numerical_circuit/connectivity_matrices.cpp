/*
 * Builds the from and to connectivity of the branches in service by multiplying each matrix row by
 * its branch's status flag. NumericalCircuit passes its passive branch block to
 * compute_connectivity, whose result masks both matrices with the same flags. The inputs stay
 * unchanged and the shapes are kept, so row and column positions still match branches and buses.
 */
#include "engine/numerical_circuit/connectivity_matrices.h"

#include <vector>

#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/numerical_circuit.h"

namespace mivo {

namespace {

// diag(flags)·C written straight into compressed-column arrays; products
// that are zero are not stored.
arma::SpMat<int> mask_rows(const arma::SpMat<int>& C, const arma::Col<int>& flags) {
    // Armadillo may hold recent element writes in a cache; the compressed arrays read below are
    // current only after this.
    C.sync();
    if (flags.n_elem != C.n_rows)
        matrix_checks::throw_incompatible("matrix multiplication", flags.n_elem, flags.n_elem, C.n_rows, C.n_cols);
    std::vector<arma::uword> rows;
    std::vector<int> vals;
    rows.reserve(C.n_nonzero);
    vals.reserve(C.n_nonzero);
    arma::uvec col_ptrs(C.n_cols + 1);
    col_ptrs[0] = 0;
    for (arma::uword c = 0; c < C.n_cols; ++c) {
        for (arma::uword j = C.col_ptrs[c]; j < C.col_ptrs[c + 1]; ++j) {
            // With flags {1, 0} and a column holding 1 in rows 0 and 1, only row 0 is stored.
            const int v = flags[C.row_indices[j]] * C.values[j];
            if (v != 0) {
                rows.push_back(C.row_indices[j]);
                vals.push_back(v);
            }
        }
        // Running total of stored entries; a column left empty repeats the previous offset.
        col_ptrs[c + 1] = rows.size();
    }
    return arma::SpMat<int>(arma::uvec(rows), col_ptrs, arma::Col<int>(vals), C.n_rows, C.n_cols);
}

}  // namespace

ConnectivityMatrices::ConnectivityMatrices(const arma::SpMat<int>& Cf_, const arma::SpMat<int>& Ct_,
                                           const arma::Col<int>& branch_active)
    : Cf(mask_rows(Cf_, branch_active)), Ct(mask_rows(Ct_, branch_active)) {}

ConnectivityMatrices compute_connectivity(const arma::SpMat<int>& C_branch_bus_f, const arma::SpMat<int>& C_branch_bus_t,
                                          const arma::Col<int>& active) {
    return ConnectivityMatrices(C_branch_bus_f, C_branch_bus_t, active);
}

ConnectivityMatrices NumericalCircuit::get_connectivity_matrices() const {
    return compute_connectivity(passive_branch_data.C_branch_bus_f, passive_branch_data.C_branch_bus_t,
                                passive_branch_data.active);
}

}  // namespace mivo
