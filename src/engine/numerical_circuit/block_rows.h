#pragma once
// Row selection helpers shared by the island slices of the data blocks.

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <armadillo>
#include "utils/index_errors.h"

namespace mivo::block_rows {

// The bounds error of the island operations.
inline constexpr const char* kIndexOutOfBounds = kMatIndexOutOfBounds;

// 0, 1, ..., n - 1.
inline arma::uvec sequence(arma::uword n) {
    arma::uvec out(n);
    for (arma::uword i = 0; i < n; ++i) out[i] = i;
    return out;
}

// Entries of column at the positions rows (range-checked).
template <typename T>
arma::Col<T> take(const arma::Col<T>& column, const arma::uvec& rows) {
    arma::Col<T> out(rows.n_elem, arma::fill::none);
    for (arma::uword i = 0; i < rows.n_elem; ++i) out[i] = column(rows[i]);
    return out;
}

template <typename T>
std::vector<T> take(const std::vector<T>& column, const arma::uvec& rows) {
    std::vector<T> out;
    if constexpr (std::is_trivially_copyable_v<T> || std::is_same_v<T, bool>) {
        // Sized once and assigned (packed bits included), no growth checks per row.
        out.resize(rows.n_elem);
        for (arma::uword i = 0; i < rows.n_elem; ++i) out[i] = column.at(rows[i]);
    } else {
        out.reserve(rows.n_elem);
        for (arma::uword i = 0; i < rows.n_elem; ++i) out.push_back(column.at(rows[i]));
    }
    return out;
}

// Renumbers a bus position through an island map: negative positions stay
// -1; a position at or past the map's length throws std::out_of_range.
inline arma::sword renumber(arma::sword bus, const arma::ivec& bus_map) {
    if (bus < 0) return -1;
    if (static_cast<arma::uword>(bus) >= bus_map.n_elem) throw std::out_of_range(kIndexOutOfBounds);
    return bus_map[static_cast<arma::uword>(bus)];
}

}  // namespace mivo::block_rows
