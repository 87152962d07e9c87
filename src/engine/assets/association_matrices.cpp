/*
 * Builds Armadillo sparse matrices directly in compressed-column form: row indices and values are
 * gathered column by column, and column pointers mark where each column starts. One function takes
 * an ordered element map, the other filters chosen dense columns by magnitude.
 */
#include "engine/assets/association_matrices.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace mivo {

namespace association_detail {

arma::sp_mat assemble_elements(arma::uword n_rows, arma::uword n_cols, const ElementMap& elements) {
    // The map is ordered by (column, row): the compressed-column order.
    std::vector<arma::uword> row_indices;
    std::vector<double> values;
    arma::uvec col_ptr(n_cols + 1, arma::fill::zeros);
    row_indices.reserve(elements.size());
    values.reserve(elements.size());
    for (const auto& [position, value] : elements) {
        if (value == 0.0) continue;
        row_indices.push_back(position.second);
        values.push_back(value);
        ++col_ptr[position.first + 1];
    }
    // Turns the per-column counts, stored one slot to the right, into start offsets: with three
    // columns, two entries in column 0 and one in column 2 give 0, 2, 0, 1 and then 0, 2, 2, 3.
    for (arma::uword c = 0; c < n_cols; ++c) col_ptr[c + 1] += col_ptr[c];
    return arma::sp_mat(arma::uvec(row_indices), col_ptr, arma::vec(values), n_rows, n_cols);
}

}  // namespace association_detail

arma::sp_mat select_sparse_columns(const arma::mat& dense, const arma::Col<uint64_t>& columns, double threshold) {
    const arma::uword n_rows = dense.n_rows;
    const arma::uword n_selected = columns.n_elem;
    if (n_rows > 0)
        for (arma::uword k = 0; k < n_selected; ++k)
            if (columns[k] >= dense.n_cols) throw std::out_of_range(association_errors::kColumnOutOfBounds);

    std::vector<arma::uword> row_indices;
    std::vector<double> values;
    arma::uvec col_ptr(n_selected + 1, arma::fill::zeros);
    for (arma::uword k = 0; k < n_selected; ++k) {
        if (n_rows > 0) {
            const double* column = dense.colptr(static_cast<arma::uword>(columns[k]));
            for (arma::uword i = 0; i < n_rows; ++i) {
                const double v = column[i];
                if (std::abs(v) > threshold) {
                    row_indices.push_back(i);
                    values.push_back(v);
                }
            }
        }
        // The running total is already the next column's start, so no summing pass follows; a
        // column with nothing kept repeats the previous offset.
        col_ptr[k + 1] = static_cast<arma::uword>(values.size());
    }
    return arma::sp_mat(arma::uvec(row_indices), col_ptr, arma::vec(values), n_rows, n_selected);
}

}  // namespace mivo
