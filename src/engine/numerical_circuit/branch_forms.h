#pragma once
// Assembly of the branch-based sparse matrices (series, fast-decoupled and
// linear admittances) straight from the connectivity matrices, in
// compressed-column form, without sparse matrix products:
//   bus form     Cfᵀ·diag(ff)·Cf + Cfᵀ·diag(ft)·Ct + Ctᵀ·diag(tf)·Cf + Ctᵀ·diag(tt)·Ct
//   branch form  diag(f)·Cf + diag(t)·Ct
// Exact zeros are not stored. A branch whose from and to entries are one and
// the same bus (a closed switch after bus reduction) adds nothing to a bus
// form: it joins a bus with itself and carries no power.

#include <algorithm>
#include <utility>
#include <vector>

#include <armadillo>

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

// The rows of Cf and Ct and the branches that join a bus with itself,
// worked out once for the forms built on one connectivity. Checks the
// shapes as check_connectivity does.
struct Incidence {
    BranchRows from;
    BranchRows to;
    std::vector<char> self_loop;
};

Incidence incidence_of(const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct, arma::uword nbr);

// Column accumulator of the bus forms: sums the values of one output column
// by row and hands them out in row order without the exact zeros.
template <typename T>
class ColumnAccumulator {
public:
    explicit ColumnAccumulator(arma::uword n_rows) : sum_(n_rows), column_of_(n_rows, kNone) {}

    void add(arma::uword row, arma::uword column, const T& v) {
        if (column_of_[row] != column) {
            column_of_[row] = column;
            sum_[row] = v;
            touched_.push_back(row);
        } else {
            sum_[row] += v;
        }
    }

    // Appends the column to the output arrays and starts a new one.
    void flush(std::vector<arma::uword>& rows, std::vector<T>& values) {
        // Columns hold a handful of rows: insertion sort unless unusually long.
        if (touched_.size() > 32) {
            std::sort(touched_.begin(), touched_.end());
        } else {
            for (size_t a = 1; a < touched_.size(); ++a)
                for (size_t b = a; b > 0 && touched_[b - 1] > touched_[b]; --b) std::swap(touched_[b - 1], touched_[b]);
        }
        for (const arma::uword r : touched_)
            if (sum_[r] != T(0)) {
                rows.push_back(r);
                values.push_back(sum_[r]);
            }
        touched_.clear();
    }

private:
    static constexpr arma::uword kNone = static_cast<arma::uword>(-1);
    std::vector<T> sum_;
    std::vector<arma::uword> column_of_;
    std::vector<arma::uword> touched_;
};

// inc: incidence_of(Cf, Ct, nbr) with nbr the length of the coefficients.
template <typename T>
arma::SpMat<T> bus_form(const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct, const Incidence& inc,
                        const arma::Col<T>& ff, const arma::Col<T>& ft, const arma::Col<T>& tf,
                        const arma::Col<T>& tt) {
    const arma::uword nbr = ff.n_elem;
    matrix_checks::same_length("element-wise multiplication", ff, ft);
    matrix_checks::same_length("element-wise multiplication", ff, tf);
    matrix_checks::same_length("element-wise multiplication", ff, tt);
    if (inc.self_loop.size() != nbr)
        matrix_checks::throw_incompatible("matrix multiplication", nbr, nbr, inc.self_loop.size(), Cf.n_cols);
    const arma::uword nbus = Cf.n_cols;
    const BranchRows& rf = inc.from;
    const BranchRows& rt = inc.to;
    const std::vector<char>& skip = inc.self_loop;

    // Column j gathers, over the branches with an entry a in column j of Cf
    // (Ct), the entries c of their from and to rows: c·ff·a and c·tf·a
    // (c·ft·a and c·tt·a).
    std::vector<arma::uword> rows;
    std::vector<T> values;
    rows.reserve(2 * (Cf.n_nonzero + Ct.n_nonzero) + nbus);
    values.reserve(2 * (Cf.n_nonzero + Ct.n_nonzero) + nbus);
    arma::uvec col_ptrs(nbus + 1);
    col_ptrs[0] = 0;
    ColumnAccumulator<T> acc(nbus);
    auto gather = [&](const arma::SpMat<int>& C, arma::uword j, const arma::Col<T>& y_from, const arma::Col<T>& y_to) {
        for (arma::uword p = C.col_ptrs[j]; p < C.col_ptrs[j + 1]; ++p) {
            const arma::uword k = C.row_indices[p];
            if (skip[k]) continue;
            const double a = static_cast<double>(C.values[p]);
            for (arma::uword q = rf.start[k]; q < rf.start[k + 1]; ++q)
                acc.add(rf.bus[q], j, y_from[k] * (a * static_cast<double>(rf.value[q])));
            for (arma::uword q = rt.start[k]; q < rt.start[k + 1]; ++q)
                acc.add(rt.bus[q], j, y_to[k] * (a * static_cast<double>(rt.value[q])));
        }
    };
    for (arma::uword j = 0; j < nbus; ++j) {
        gather(Cf, j, ff, tf);
        gather(Ct, j, ft, tt);
        acc.flush(rows, values);
        col_ptrs[j + 1] = rows.size();
    }
    return arma::SpMat<T>(arma::uvec(rows), col_ptrs, arma::Col<T>(values), nbus, nbus);
}

template <typename T>
arma::SpMat<T> branch_form(const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct, const arma::Col<T>& f,
                           const arma::Col<T>& t) {
    const arma::uword nbr = f.n_elem;
    matrix_checks::same_length("element-wise multiplication", f, t);
    check_connectivity(Cf, Ct, nbr);
    std::vector<arma::uword> rows;
    std::vector<T> values;
    rows.reserve(Cf.n_nonzero + Ct.n_nonzero);
    values.reserve(Cf.n_nonzero + Ct.n_nonzero);
    arma::uvec col_ptrs(Cf.n_cols + 1);
    col_ptrs[0] = 0;
    auto push = [&](arma::uword k, const T& v) {
        if (v == T(0)) return;
        rows.push_back(k);
        values.push_back(v);
    };
    // Column j merges column j of Cf (scaled by f) with that of Ct (by t);
    // both hold their branch rows in ascending order.
    for (arma::uword j = 0; j < Cf.n_cols; ++j) {
        arma::uword p = Cf.col_ptrs[j];
        arma::uword q = Ct.col_ptrs[j];
        const arma::uword p_end = Cf.col_ptrs[j + 1];
        const arma::uword q_end = Ct.col_ptrs[j + 1];
        while (p < p_end || q < q_end) {
            const arma::uword kp = p < p_end ? Cf.row_indices[p] : nbr;
            const arma::uword kq = q < q_end ? Ct.row_indices[q] : nbr;
            if (kp < kq) {
                push(kp, f[kp] * static_cast<double>(Cf.values[p++]));
            } else if (kq < kp) {
                push(kq, t[kq] * static_cast<double>(Ct.values[q++]));
            } else {
                push(kp, f[kp] * static_cast<double>(Cf.values[p++]) + t[kq] * static_cast<double>(Ct.values[q++]));
            }
        }
        col_ptrs[j + 1] = rows.size();
    }
    return arma::SpMat<T>(arma::uvec(rows), col_ptrs, arma::Col<T>(values), nbr, Cf.n_cols);
}

// Cfᵀ·y + Ctᵀ·y over the branches that do not join a bus with itself.
arma::cx_vec bus_sum(const arma::SpMat<int>& Cf, const Incidence& inc, const arma::cx_vec& y);

}  // namespace mivo::branch_forms
