#pragma once
// Grouping of the columns of a sparsity pattern into structurally
// independent sets (greedy colouring, Curtis-Powell-Reid): two columns share
// a group only when no row holds an entry in both. The columns of one group
// can then be perturbed together in a finite-difference Jacobian, each row
// seeing the perturbation of one column at most.

#include <span>
#include <vector>

#include <armadillo>

namespace mivo {

struct ColumnGroups {
    // Group g holds columns[start[g]] .. columns[start[g + 1] - 1], ascending.
    std::vector<arma::uword> start{0};
    std::vector<arma::uword> columns;

    arma::uword size() const { return start.size() - 1; }
};

// Groups the columns of the compressed-column pattern (col_ptrs of n_cols + 1
// entries, row_indices of rows below n_rows): columns in ascending order,
// each one in the first group none of whose columns shares a row with it.
// A malformed pattern raises std::invalid_argument, a row index out of range
// std::out_of_range.
ColumnGroups group_independent_columns(arma::uword n_rows, std::span<const arma::uword> col_ptrs,
                                       std::span<const arma::uword> row_indices);

}  // namespace mivo
