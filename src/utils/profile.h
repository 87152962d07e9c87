#pragma once
// The time series of one device quantity: one value per time step, stored
// dense (a vector) or sparse (a SparseArray holding the values that differ
// from a default).

#include <concepts>
#include <cstddef>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "utils/sparse_array.h"

namespace mivo {

template <typename T>
class Profile {
public:
    using value_type = T;
    using map_type = typename SparseArray<T>::map_type;

    // Sparse profile of n steps all reading default_value.
    Profile(size_t n, T default_value) : Profile(n, std::move(default_value), true) {}

    Profile(size_t n, T default_value, bool is_sparse) : is_sparse_(is_sparse), default_value_(default_value) {
        if (is_sparse)
            sparse_array_ = SparseArray<T>(n, std::move(default_value));
        else
            dense_array_.assign(n, default_value);
    }

    // A series rebuilt from values: the most frequent value becomes the default.
    explicit Profile(const std::vector<double>& values)
        requires std::same_as<T, double>
        : Profile(0, 0.0) {
        init_from_values(values);
    }

    Profile() : Profile(0, T{}, true) {}

    size_t size() const { return is_sparse_ ? sparse_array_.size() : dense_array_.size(); }

    // Sparse: the stored value or the default, without a bounds check.
    // Dense: range-checked (std::out_of_range past the end).
    T get(size_t index) const { return is_sparse_ ? sparse_array_.get(index) : dense_array_.at(index); }
    T operator[](size_t index) const { return get(index); }

    void set(size_t index, const T& value) {
        if (is_sparse_) {
            sparse_array_.set(index, value);
        } else {
            if (index >= dense_array_.size()) throw std::length_error("Index out of bounds");
            dense_array_[index] = value;
        }
    }

    // Makes the profile a constant: sparse, no entries, same length.
    void fill(const T& value) {
        const size_t n = size();
        default_value_ = value;
        sparse_array_ = SparseArray<T>(n, value);
        dense_array_.clear();
        is_sparse_ = true;
    }

    // Takes the series; goes sparse when the share of values equal to the
    // profile's default is above the threshold.
    void init_dense(const std::vector<T>& values) {
        const size_t n = values.size();
        size_t differing = 0;
        for (const auto& v : values)
            if (!(v == default_value_)) ++differing;
        store_by_share(values, n, differing, default_value_);
    }

    // init_dense taking the series' storage.
    void take_dense(std::vector<T>&& values) {
        const size_t n = values.size();
        size_t differing = 0;
        for (const auto& v : values)
            if (!(v == default_value_)) ++differing;
        const double share = 1.0 - static_cast<double>(differing) / static_cast<double>(n);
        if (share > sparsity_threshold_) {
            store_by_share(values, n, differing, default_value_);
        } else {
            dense_array_ = std::move(values);
            sparse_array_.clear();
            is_sparse_ = false;
        }
    }

    // Loads the sparse part as given (entries past the size or equal to the
    // default included); the profile's own default is not changed.
    void init_sparse(const T& default_value, map_type data) {
        const size_t n = size();
        sparse_array_.init(n, default_value, std::move(data));
        dense_array_.clear();
        is_sparse_ = true;
    }

    // Replaces the stored sparse entries, as a model reader loads them.
    void set_sparse_data(map_type data) {
        if (!is_sparse_) throw std::runtime_error("Trying to set data onto uninitialized sparse array :(");
        sparse_array_.set_data(std::move(data));
    }

    std::vector<T> to_list() const { return is_sparse_ ? sparse_array_.to_list() : dense_array_; }

    // Rebuilds the profile from values with their most frequent value (the
    // first one on a tie) as the default.
    void init_from_values(const std::vector<double>& values)
        requires std::same_as<T, double>
    {
        sparsity_threshold_ = 0.85;
        if (values.empty()) {
            default_value_ = 0.0;
            dense_array_.clear();
            sparse_array_.clear();
            is_sparse_ = false;
            return;
        }
        // == semantics: +0.0 and -0.0 are one key, every NaN a key of its own.
        std::unordered_map<double, size_t> counts;
        counts.reserve(values.size());
        for (double v : values) ++counts[v];
        double mode = values.front();
        size_t best = 0;
        for (double v : values) {
            const auto it = counts.find(v);
            const size_t c = it == counts.end() ? 1 : it->second;
            if (c > best) {
                best = c;
                mode = v;
            }
        }
        default_value_ = mode;
        store_by_share(values, values.size(), values.size() - best, mode);
    }

    const std::vector<T>& dense_array() const { return dense_array_; }
    const SparseArray<T>& sparse_array() const { return sparse_array_; }
    SparseArray<T>& sparse_array() { return sparse_array_; }
    bool is_sparse() const { return is_sparse_; }
    const T& default_value() const { return default_value_; }
    double sparsity_threshold() const { return sparsity_threshold_; }
    void set_sparsity_threshold(double value) { sparsity_threshold_ = value; }

private:
    void store_by_share(const std::vector<T>& values, size_t n, size_t differing, const T& reference) {
        const double share = 1.0 - static_cast<double>(differing) / static_cast<double>(n);
        if (share > sparsity_threshold_) {
            sparse_array_ = SparseArray<T>(n, reference);
            for (size_t t = 0; t < n; ++t) sparse_array_.set(t, values[t]);
            dense_array_.clear();
            is_sparse_ = true;
        } else {
            dense_array_ = values;
            sparse_array_.clear();
            is_sparse_ = false;
        }
    }

    std::vector<T> dense_array_;
    SparseArray<T> sparse_array_;
    bool is_sparse_ = true;
    T default_value_{};
    double sparsity_threshold_ = 0.85;
};

}  // namespace mivo
