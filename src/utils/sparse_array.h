#pragma once
// A series of fixed length that stores only the values that differ from one
// default value, in a hash map from index to value.

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace mivo {

// The standard library's text for a vector asked for more than max_size().
inline constexpr const char* kVectorTooLarge = "cannot create std::vector larger than max_size()";

template <typename T>
class SparseArray {
public:
    using map_type = std::unordered_map<size_t, T>;

    SparseArray() = default;
    SparseArray(size_t n, T default_value)
        : size_(checked_size(n)), default_value_(std::move(default_value)), initialized_(true) {}

    // A size must be one that an index and a length can reach: no vector of
    // any element type holds more than PTRDIFF_MAX elements (std::length_error
    // with the vector's own text). Smaller sizes allocate nothing here.
    static size_t checked_size(size_t n) {
        if (n > static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max()))
            throw std::length_error(kVectorTooLarge);
        return n;
    }

    size_t size() const { return size_; }
    const T& default_value() const { return default_value_; }
    const map_type& data() const { return data_; }
    bool initialized() const { return initialized_; }

    // The stored value at index, else the default. No bounds check: an entry
    // stored by init past the size is returned as stored.
    T get(size_t index) const {
        if (data_.empty()) return default_value_;
        const auto it = data_.find(index);
        return it == data_.end() ? default_value_ : it->second;
    }

    void set(size_t index, const T& value) {
        check_initialized();
        if (index >= size_) throw std::length_error("Index out of bounds");
        if (value == default_value_) {
            data_.erase(index);
        } else {
            data_.insert_or_assign(index, value);
        }
    }

    void resize(size_t new_size) {
        check_initialized();
        checked_size(new_size);
        if (new_size < size_) {
            for (auto it = data_.begin(); it != data_.end();) {
                if (it->first >= new_size)
                    it = data_.erase(it);
                else
                    ++it;
            }
        }
        size_ = new_size;
    }

    void fill(const T& value) {
        check_initialized();
        default_value_ = value;
        map_type().swap(data_);
    }

    // Loads the array as given: entries are neither compared with the default
    // nor with the size.
    void init(size_t n, T default_value, map_type data) {
        size_ = checked_size(n);
        default_value_ = std::move(default_value);
        data_ = std::move(data);
        initialized_ = true;
    }

    // Replaces the stored entries as given, keeping size and default.
    void set_data(map_type data) {
        check_initialized();
        data_ = std::move(data);
    }

    // Drops every stored entry; size, default and the initialised flag stay.
    void clear() { data_.clear(); }

    std::vector<T> to_list() const {
        std::vector<T> out(size_, default_value_);
        for (const auto& [index, value] : data_)
            if (index < size_) out[index] = value;
        return out;
    }

    double sparsity() const {
        return 1.0 - static_cast<double>(data_.size()) / static_cast<double>(size_);
    }

private:
    void check_initialized() const {
        if (!initialized_) throw std::runtime_error("Uninitialized profile!");
    }

    size_t size_ = 0;
    T default_value_{};
    map_type data_;
    bool initialized_ = false;
};

}  // namespace mivo
