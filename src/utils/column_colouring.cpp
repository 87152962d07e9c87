/*
 * Checks a compressed-column pattern, transposes it to list the columns of each row, colours the
 * columns greedily through those lists, then packs them by colour with a counting sort. With
 * column 0 in row 0, column 1 in rows 0 and 1, and column 2 in row 1, the colours are 0, 1, 0,
 * giving start {0, 2, 3} and columns {0, 2, 1}.
 */
#include "utils/column_colouring.h"

#include <limits>
#include <stdexcept>

namespace mivo {

ColumnGroups group_independent_columns(arma::uword n_rows, std::span<const arma::uword> col_ptrs,
                                       std::span<const arma::uword> row_indices) {
    // The empty test must come first, since front() and back() need an element. Together with the
    // order check below, this keeps every entry range inside row_indices.
    if (col_ptrs.empty() || col_ptrs.front() != 0 || col_ptrs.back() != row_indices.size())
        throw std::invalid_argument("group_independent_columns: column pointers do not match the row indices");
    const arma::uword n_cols = col_ptrs.size() - 1;
    for (arma::uword j = 0; j < n_cols; ++j)
        if (col_ptrs[j] > col_ptrs[j + 1])
            throw std::invalid_argument("group_independent_columns: column pointers decrease");
    for (const arma::uword r : row_indices)
        if (r >= n_rows) throw std::out_of_range("group_independent_columns: row index out of range");

    // The columns of every row, in compressed-row form.
    std::vector<arma::uword> row_start(n_rows + 1, 0);
    for (const arma::uword r : row_indices) ++row_start[r + 1];
    for (arma::uword r = 0; r < n_rows; ++r) row_start[r + 1] += row_start[r];
    std::vector<arma::uword> row_cols(row_indices.size());
    // Write cursors, copied so that row_start keeps the row bounds for the colouring.
    std::vector<arma::uword> next(row_start.begin(), row_start.end() - 1);
    for (arma::uword j = 0; j < n_cols; ++j)
        for (arma::uword e = col_ptrs[j]; e < col_ptrs[j + 1]; ++e) row_cols[next[row_indices[e]]++] = j;

    // Greedy colouring: the colours of the earlier columns met through a
    // shared row (each row lists its columns ascending) are stamped with the
    // current column, and it takes the first colour left unstamped.
    constexpr arma::uword kNone = std::numeric_limits<arma::uword>::max();
    std::vector<arma::uword> colour(n_cols, kNone);
    std::vector<arma::uword> stamp;
    std::vector<arma::uword> count;
    for (arma::uword j = 0; j < n_cols; ++j) {
        for (arma::uword e = col_ptrs[j]; e < col_ptrs[j + 1]; ++e) {
            const arma::uword r = row_indices[e];
            // Stopping at j matters: later columns still hold kNone, which would index far outside
            // stamp.
            for (arma::uword k = row_start[r]; k < row_start[r + 1] && row_cols[k] < j; ++k)
                stamp[colour[row_cols[k]]] = j;
        }
        arma::uword c = 0;
        while (c < stamp.size() && stamp[c] == j) ++c;
        // Every existing colour is blocked, so a new one opens; its kNone stamp matches no column
        // index.
        if (c == stamp.size()) {
            stamp.push_back(kNone);
            count.push_back(0);
        }
        colour[j] = c;
        ++count[c];
    }

    ColumnGroups groups;
    groups.start.assign(count.size() + 1, 0);
    for (arma::uword c = 0; c < count.size(); ++c) groups.start[c + 1] = groups.start[c] + count[c];
    groups.columns.resize(n_cols);
    std::vector<arma::uword> fill(groups.start.begin(), groups.start.end() - 1);
    for (arma::uword j = 0; j < n_cols; ++j) groups.columns[fill[colour[j]]++] = j;
    return groups;
}

}  // namespace mivo
