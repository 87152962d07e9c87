#pragma once
// The time series of one device quantity: one value per time step, stored
// dense (a vector) or sparse (a SparseArray holding the values that differ
// from a default).

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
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
    Profile(size_t n, T default_value) : sparse_array_(n, std::move(default_value)) {}

    Profile(size_t n, T default_value, bool is_sparse) {
        if (is_sparse) {
            sparse_array_ = SparseArray<T>(n, std::move(default_value));
        } else {
            SparseArray<T>::checked_size(n);
            auto& extra = make_extra(default_value);
            extra.dense.assign(n, default_value);
            extra.dense_form = true;
        }
    }

    // A series rebuilt from values: the most frequent value becomes the default.
    explicit Profile(const std::vector<double>& values)
        requires std::same_as<T, double>
        : Profile(0, 0.0) {
        init_from_values(values);
    }

    Profile() : Profile(0, T{}, true) {}

    Profile(const Profile& other)
        : sparse_array_(other.sparse_array_), extra_(other.extra_ ? std::make_unique<Extra>(*other.extra_) : nullptr) {
        if (extra_) extra_->pinned = false;
        release_extra_if_plain();
    }
    Profile& operator=(const Profile& other) {
        if (this != &other) {
            auto extra = other.extra_ ? std::make_unique<Extra>(*other.extra_) : nullptr;
            sparse_array_ = other.sparse_array_;
            const bool pinned = extra_ && extra_->pinned;
            if (pinned && !extra) extra = std::make_unique<Extra>(Extra{{}, false, false, sparse_array_.default_value(),
                                                                        kDefaultThreshold});
            if (extra) extra->pinned = pinned;
            extra_ = std::move(extra);
            release_extra_if_plain();
        }
        return *this;
    }
    Profile(Profile&&) noexcept = default;
    Profile& operator=(Profile&&) noexcept = default;

    size_t size() const { return is_sparse() ? sparse_array_.size() : extra_->dense.size(); }

    // Sparse: the stored value or the default, without a bounds check.
    // Dense: range-checked (std::out_of_range past the end).
    T get(size_t index) const { return is_sparse() ? sparse_array_.get(index) : extra_->dense.at(index); }
    T operator[](size_t index) const { return get(index); }

    void set(size_t index, const T& value) {
        if (is_sparse()) {
            sparse_array_.set(index, value);
        } else {
            if (index >= extra_->dense.size()) throw std::length_error("Index out of bounds");
            extra_->dense[index] = value;
        }
    }

    // Makes the profile a constant: sparse, no entries, same length.
    void fill(const T& value) {
        const size_t n = size();
        sparse_array_ = SparseArray<T>(n, value);
        if (extra_) {
            extra_->default_value = value;
            make_sparse_form();
        }
    }

    // Takes the series; goes sparse when the share of values equal to the
    // profile's default is above the threshold.
    void init_dense(const std::vector<T>& values) {
        const T reference = default_value();
        store_by_share(values, differing_from(values, reference), reference);
    }

    // init_dense taking the series' storage.
    void take_dense(std::vector<T>&& values) {
        const T reference = default_value();
        const size_t differing = differing_from(values, reference);
        if (goes_sparse(values.size(), differing)) {
            store_by_share(values, differing, reference);
        } else {
            store_dense(std::move(values), reference);
        }
    }

    // Loads the sparse part as given (entries past the size or equal to the
    // default included); the profile's own default is not changed.
    void init_sparse(const T& default_value, map_type data) {
        const size_t n = size();
        const T own_default = this->default_value();
        sparse_array_.init(n, default_value, std::move(data));
        if (extra_ || !same_value(own_default, default_value)) make_extra(own_default);
        if (extra_) make_sparse_form();
    }

    // Replaces the stored sparse entries, as a model reader loads them.
    void set_sparse_data(map_type data) {
        if (!is_sparse()) throw std::runtime_error("Trying to set data onto uninitialized sparse array :(");
        sparse_array_.set_data(std::move(data));
    }

    std::vector<T> to_list() const { return is_sparse() ? sparse_array_.to_list() : extra_->dense; }

    // Rebuilds the profile from values with their most frequent value (the
    // first one on a tie) as the default.
    void init_from_values(const std::vector<double>& values)
        requires std::same_as<T, double>
    {
        set_sparsity_threshold(kDefaultThreshold);
        if (values.empty()) {
            store_dense({}, 0.0);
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
        store_by_share(values, values.size() - best, mode);
    }

    const std::vector<T>& dense_array() const { return extra_ ? extra_->dense : empty_dense(); }
    const SparseArray<T>& sparse_array() const { return sparse_array_; }
    // A writable view of the sparse part. What is done through it leaves the
    // profile's own default as it was.
    SparseArray<T>& sparse_array() {
        make_extra(default_value()).pinned = true;
        return sparse_array_;
    }
    bool is_sparse() const { return !extra_ || !extra_->dense_form; }
    const T& default_value() const { return extra_ ? extra_->default_value : sparse_array_.default_value(); }
    double sparsity_threshold() const { return extra_ ? extra_->threshold : kDefaultThreshold; }
    void set_sparsity_threshold(double value) {
        if (extra_) {
            extra_->threshold = value;
            release_extra_if_plain();
        } else if (!same_value(value, kDefaultThreshold)) {
            make_extra(default_value()).threshold = value;
        }
    }

private:
    static constexpr double kDefaultThreshold = 0.85;

    // What a profile holds beyond its sparse part, on the heap only while it
    // is needed: the dense series, a default of its own that differs from
    // the sparse part's, or a threshold other than 0.85. A profile that is a
    // plain sparse series (as nearly every device field is) carries none.
    struct Extra {
        std::vector<T> dense;  // the series while dense_form; empty otherwise
        bool dense_form = false;
        bool pinned = false;  // a writable view of the sparse part was handed out
        T default_value{};
        double threshold = kDefaultThreshold;
    };

    // Values compared as stored: bit for bit for floating point (so that
    // -0.0 and +0.0, or two NaNs, are told apart), by == otherwise.
    template <typename U>
    static bool same_value(const U& a, const U& b) {
        if constexpr (std::is_floating_point_v<U>)
            return std::bit_cast<uint64_t>(static_cast<double>(a)) == std::bit_cast<uint64_t>(static_cast<double>(b));
        else
            return a == b;
    }

    static const std::vector<T>& empty_dense() {
        static const std::vector<T> empty;
        return empty;
    }

    static size_t differing_from(const std::vector<T>& values, const T& reference) {
        size_t differing = 0;
        for (const auto& v : values)
            if (!(v == reference)) ++differing;
        return differing;
    }

    bool goes_sparse(size_t n, size_t differing) const {
        const double share = 1.0 - static_cast<double>(differing) / static_cast<double>(n);
        return share > sparsity_threshold();
    }

    // The side block, made with the profile's current default and threshold
    // when there is none yet.
    Extra& make_extra(const T& own_default) {
        if (!extra_) extra_ = std::make_unique<Extra>(Extra{{}, false, false, own_default, kDefaultThreshold});
        return *extra_;
    }

    void make_sparse_form() {
        std::vector<T>().swap(extra_->dense);
        extra_->dense_form = false;
        release_extra_if_plain();
    }

    // Drops the side block once it holds nothing the sparse part does not.
    void release_extra_if_plain() {
        if (extra_ && !extra_->pinned && !extra_->dense_form && extra_->dense.empty() &&
            same_value(extra_->threshold, kDefaultThreshold) &&
            same_value(extra_->default_value, sparse_array_.default_value()))
            extra_.reset();
    }

    void store_by_share(const std::vector<T>& values, size_t differing, const T& reference) {
        const size_t n = values.size();
        if (goes_sparse(n, differing)) {
            SparseArray<T> sparse(n, reference);
            for (size_t t = 0; t < n; ++t) sparse.set(t, values[t]);
            // Without a side block the profile's default is the sparse part's,
            // which is now the reference.
            if (extra_) extra_->default_value = reference;
            sparse_array_ = std::move(sparse);
            if (extra_) make_sparse_form();
        } else {
            store_dense(std::vector<T>(values), reference);
        }
    }

    // The dense form with the given profile default; the sparse part keeps
    // its size, default and flag and loses its entries.
    void store_dense(std::vector<T>&& values, const T& own_default) {
        auto& extra = make_extra(default_value());
        extra.default_value = own_default;
        extra.dense = std::move(values);
        extra.dense_form = true;
        sparse_array_.clear();
    }

    SparseArray<T> sparse_array_;
    std::unique_ptr<Extra> extra_;
};

}  // namespace mivo
