#pragma once
// Per-row blocks that read as zero until a row is written: the three-phase
// columns of the data blocks, which only a three-phase compilation fills.
// Nothing is allocated until then; reading an unwritten column gives one
// shared zero block, and the first write through the non-const operator[]
// allocates every row (zeros).

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <armadillo>

#include "utils/index_errors.h"

namespace mivo {

template <typename T>
class ZeroRows {
public:
    using value_type = T;
    using size_type = std::size_t;

    // Read-only iterator over the rows (zeros when nothing was written).
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const ZeroRows* rows, std::size_t k) : rows_(rows), k_(k) {}
        reference operator*() const { return (*rows_)[k_]; }
        pointer operator->() const { return &(*rows_)[k_]; }
        const_iterator& operator++() {
            ++k_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++k_;
            return old;
        }
        const_iterator operator+(difference_type n) const {
            return const_iterator(rows_, static_cast<std::size_t>(static_cast<difference_type>(k_) + n));
        }
        bool operator==(const const_iterator& o) const { return k_ == o.k_; }
        bool operator!=(const const_iterator& o) const { return k_ != o.k_; }

    private:
        const ZeroRows* rows_ = nullptr;
        std::size_t k_ = 0;
    };

    explicit ZeroRows(std::size_t n = 0) : n_(n) {}

    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    // True once a row was written (the rows are stored).
    bool allocated() const { return !rows_.empty(); }

    const T& operator[](std::size_t k) const { return rows_.empty() ? zero() : rows_[k]; }
    T& operator[](std::size_t k) {
        if (rows_.empty()) rows_.assign(n_, zero());
        return rows_[k];
    }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, n_); }

    // The rows at the positions rows (std::out_of_range past the end); still
    // unallocated when this is.
    ZeroRows take(const arma::uvec& rows) const {
        for (arma::uword i = 0; i < rows.n_elem; ++i)
            if (rows[i] >= n_) throw std::out_of_range(kMatIndexOutOfBounds);
        ZeroRows out(rows.n_elem);
        if (rows_.empty()) return out;
        out.rows_.reserve(rows.n_elem);
        for (arma::uword i = 0; i < rows.n_elem; ++i) out.rows_.push_back(rows_[rows[i]]);
        return out;
    }

private:
    static const T& zero() {
        static const T z(arma::fill::zeros);
        return z;
    }

    std::size_t n_;
    std::vector<T> rows_;  // empty until a row is written, then n_ rows
};

}  // namespace mivo
