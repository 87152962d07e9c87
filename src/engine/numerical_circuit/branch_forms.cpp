/*
 * Turns the branch x bus connectivity matrices, which Armadillo stores by column, into lists by
 * row, flags the branches whose two ends meet at one bus, and sums a per-branch vector onto the
 * buses. incidence_of checks the shapes, then builds both row lists and the flags; bus_sum and the
 * bus_form template read that result instead of searching the matrices again.
 */
#include "engine/numerical_circuit/branch_forms.h"

namespace mivo::branch_forms {

BranchRows rows_of(const arma::SpMat<int>& C) {
    C.sync();
    BranchRows out;
    out.start.assign(C.n_rows + 1, 0);
    // The count of row k goes into start[k + 1], so the running sum turns counts into offsets.
    // Rows with 2, 0 and 1 entries give 0, 2, 0, 1 and then 0, 2, 2, 3, which leaves row 1 empty.
    for (arma::uword j = 0; j < C.n_nonzero; ++j) ++out.start[C.row_indices[j] + 1];
    for (arma::uword k = 0; k < C.n_rows; ++k) out.start[k + 1] += out.start[k];
    out.bus.resize(C.n_nonzero);
    out.value.resize(C.n_nonzero);
    // The write cursors are a copy because start must keep its offsets. Walking the columns in
    // ascending order leaves the buses of each row ascending.
    std::vector<arma::uword> next(out.start.begin(), out.start.end() - 1);
    for (arma::uword col = 0; col < C.n_cols; ++col)
        for (arma::uword j = C.col_ptrs[col]; j < C.col_ptrs[col + 1]; ++j) {
            const arma::uword p = next[C.row_indices[j]]++;
            out.bus[p] = col;
            out.value[p] = C.values[j];
        }
    return out;
}

void check_connectivity(const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct, arma::uword nbr) {
    Cf.sync();
    Ct.sync();
    if (Cf.n_rows != Ct.n_rows || Cf.n_cols != Ct.n_cols)
        matrix_checks::throw_incompatible("addition", Cf.n_rows, Cf.n_cols, Ct.n_rows, Ct.n_cols);
    if (Cf.n_rows != nbr) matrix_checks::throw_incompatible("matrix multiplication", nbr, nbr, Cf.n_rows, Cf.n_cols);
}

bool joins_bus_with_itself(const BranchRows& f, const BranchRows& t, arma::uword k) {
    return f.count(k) == 1 && t.count(k) == 1 && f.bus[f.start[k]] == t.bus[t.start[k]];
}

Incidence incidence_of(const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct, arma::uword nbr) {
    check_connectivity(Cf, Ct, nbr);
    Incidence inc{rows_of(Cf), rows_of(Ct), std::vector<char>(nbr)};
    for (arma::uword k = 0; k < nbr; ++k) inc.self_loop[k] = joins_bus_with_itself(inc.from, inc.to, k);
    return inc;
}

arma::cx_vec bus_sum(const arma::SpMat<int>& Cf, const Incidence& inc, const arma::cx_vec& y) {
    if (inc.self_loop.size() != y.n_elem)
        matrix_checks::throw_incompatible("matrix multiplication", y.n_elem, 1, inc.self_loop.size(), Cf.n_cols);
    arma::cx_vec out(Cf.n_cols, arma::fill::zeros);
    for (arma::uword k = 0; k < y.n_elem; ++k) {
        if (inc.self_loop[k]) continue;
        for (arma::uword p = inc.from.start[k]; p < inc.from.start[k + 1]; ++p)
            out[inc.from.bus[p]] += y[k] * static_cast<double>(inc.from.value[p]);
        for (arma::uword p = inc.to.start[k]; p < inc.to.start[k + 1]; ++p)
            out[inc.to.bus[p]] += y[k] * static_cast<double>(inc.to.value[p]);
    }
    return out;
}

}  // namespace mivo::branch_forms
