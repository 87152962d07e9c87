#pragma once
// Assembly of the branch-based sparse matrices (series, fast-decoupled and
// linear admittances) straight from the connectivity matrices, in
// compressed-column form, without sparse matrix products:
//   bus form     Cfᵀ·diag(ff)·Cf + Cfᵀ·diag(ft)·Ct + Ctᵀ·diag(tf)·Cf + Ctᵀ·diag(tt)·Ct
//   branch form  diag(f)·Cf + diag(t)·Ct
// Exact zeros are not stored. A branch whose from and to entries are one and
// the same bus (a closed switch after bus reduction) adds nothing to a bus
// form: it joins a bus with itself and carries no power.

#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/csc_build.h"
#include "engine/numerical_circuit/matrix_checks.h"

namespace mivo::branch_forms {

// The rows of a branch x bus matrix: for branch k the entries
// start[k] .. start[k+1]-1 of bus and value.
struct BranchRows {
    std::vector<arma::uword> start;
    std::vector<arma::uword> bus;
    std::vector<int> value;

    arma::uword count(arma::uword k) const { return start[k + 1] - start[k]; }
};

BranchRows rows_of(const arma::SpMat<int>& C);

// Checks that Cf and Ct have one shape and one row per branch (nbr).
// std::logic_error with the library's texts otherwise.
void check_connectivity(const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct, arma::uword nbr);

// Whether branch k has exactly one from entry and one to entry, at the same bus.
bool joins_bus_with_itself(const BranchRows& f, const BranchRows& t, arma::uword k);

template <typename T>
arma::SpMat<T> bus_form(const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct, const arma::Col<T>& ff,
                        const arma::Col<T>& ft, const arma::Col<T>& tf, const arma::Col<T>& tt) {
    const arma::uword nbr = ff.n_elem;
    check_connectivity(Cf, Ct, nbr);
    const BranchRows rf = rows_of(Cf);
    const BranchRows rt = rows_of(Ct);
    std::vector<arma::uword> r, c;
    std::vector<T> v;
    r.reserve(4 * nbr);
    c.reserve(4 * nbr);
    v.reserve(4 * nbr);
    auto add_block = [&](const BranchRows& a, const BranchRows& b, arma::uword k, const T& y) {
        for (arma::uword p = a.start[k]; p < a.start[k + 1]; ++p)
            for (arma::uword q = b.start[k]; q < b.start[k + 1]; ++q) {
                r.push_back(a.bus[p]);
                c.push_back(b.bus[q]);
                v.push_back(y * static_cast<double>(a.value[p]) * static_cast<double>(b.value[q]));
            }
    };
    for (arma::uword k = 0; k < nbr; ++k) {
        if (joins_bus_with_itself(rf, rt, k)) continue;
        add_block(rf, rf, k, ff[k]);
        add_block(rf, rt, k, ft[k]);
        add_block(rt, rf, k, tf[k]);
        add_block(rt, rt, k, tt[k]);
    }
    return csc_from_triplets<T>(Cf.n_cols, Cf.n_cols, r, c, v);
}

template <typename T>
arma::SpMat<T> branch_form(const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct, const arma::Col<T>& f,
                           const arma::Col<T>& t) {
    const arma::uword nbr = f.n_elem;
    check_connectivity(Cf, Ct, nbr);
    std::vector<arma::uword> r, c;
    std::vector<T> v;
    r.reserve(Cf.n_nonzero + Ct.n_nonzero);
    c.reserve(Cf.n_nonzero + Ct.n_nonzero);
    v.reserve(Cf.n_nonzero + Ct.n_nonzero);
    auto add = [&](const arma::SpMat<int>& C, const arma::Col<T>& y) {
        for (arma::uword col = 0; col < C.n_cols; ++col)
            for (arma::uword j = C.col_ptrs[col]; j < C.col_ptrs[col + 1]; ++j) {
                r.push_back(C.row_indices[j]);
                c.push_back(col);
                v.push_back(y[C.row_indices[j]] * static_cast<double>(C.values[j]));
            }
    };
    add(Cf, f);
    add(Ct, t);
    return csc_from_triplets<T>(nbr, Cf.n_cols, r, c, v);
}

// Cfᵀ·y + Ctᵀ·y over the branches that do not join a bus with itself.
arma::cx_vec bus_sum(const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct, const arma::cx_vec& y);

}  // namespace mivo::branch_forms
