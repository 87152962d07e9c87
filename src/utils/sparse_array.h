#pragma once
// A series of fixed length that stores only the values that differ from one
// default value, in a hash map from index to value.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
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
        : size_(checked_size(n) | kInitialized), default_value_(std::move(default_value)) {}

    SparseArray(const SparseArray& other)
        : size_(other.size_),
          default_value_(other.default_value_),
          data_(other.data_ ? std::make_unique<map_type>(*other.data_) : nullptr) {}
    SparseArray& operator=(const SparseArray& other) {
        if (this != &other) {
            size_ = other.size_;
            default_value_ = other.default_value_;
            data_ = other.data_ ? std::make_unique<map_type>(*other.data_) : nullptr;
        }
        return *this;
    }
    SparseArray(SparseArray&&) noexcept = default;
    SparseArray& operator=(SparseArray&&) noexcept = default;

    // A size must be one that an index and a length can reach: no vector of
    // any element type holds more than PTRDIFF_MAX elements (std::length_error
    // with the vector's own text). Smaller sizes allocate nothing here.
    static size_t checked_size(size_t n) {
        if (n > static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max()))
            throw std::length_error(kVectorTooLarge);
        return n;
    }

    size_t size() const { return size_ & ~kInitialized; }
    const T& default_value() const { return default_value_; }
    const map_type& data() const { return data_ ? *data_ : empty_map(); }
    bool initialized() const { return (size_ & kInitialized) != 0; }

    // The stored value at index, else the default. No bounds check: an entry
    // stored by init past the size is returned as stored.
    T get(size_t index) const {
        if (!data_) return default_value_;
        const auto it = data_->find(index);
        return it == data_->end() ? default_value_ : it->second;
    }

    void set(size_t index, const T& value) {
        check_initialized();
        if (index >= size()) throw std::length_error("Index out of bounds");
        if (value == default_value_) {
            if (data_) {
                data_->erase(index);
                if (data_->empty()) data_.reset();
            }
        } else {
            if (!data_) data_ = std::make_unique<map_type>();
            data_->insert_or_assign(index, value);
        }
    }

    void resize(size_t new_size) {
        check_initialized();
        checked_size(new_size);
        if (new_size < size() && data_) {
            for (auto it = data_->begin(); it != data_->end();) {
                if (it->first >= new_size)
                    it = data_->erase(it);
                else
                    ++it;
            }
            if (data_->empty()) data_.reset();
        }
        size_ = new_size | kInitialized;
    }

    void fill(const T& value) {
        check_initialized();
        default_value_ = value;
        data_.reset();
    }

    // Loads the array as given: entries are neither compared with the default
    // nor with the size.
    void init(size_t n, T default_value, map_type data) {
        const size_t checked = checked_size(n);
        default_value_ = std::move(default_value);
        set_entries(std::move(data));
        size_ = checked | kInitialized;
    }

    // Replaces the stored entries as given, keeping size and default.
    void set_data(map_type data) {
        check_initialized();
        set_entries(std::move(data));
    }

    // Drops every stored entry; size, default and the initialised flag stay.
    void clear() { data_.reset(); }

    std::vector<T> to_list() const {
        const size_t n = size();
        std::vector<T> out(n, default_value_);
        if (data_)
            for (const auto& [index, value] : *data_)
                if (index < n) out[index] = value;
        return out;
    }

    double sparsity() const {
        return 1.0 - static_cast<double>(data().size()) / static_cast<double>(size());
    }

private:
    // The initialised flag lives in the top bit of the size word: a size
    // never exceeds PTRDIFF_MAX (checked_size), so that bit is free.
    static constexpr size_t kInitialized = size_t{1} << 63;

    static const map_type& empty_map() {
        static const map_type empty;
        return empty;
    }

    void check_initialized() const {
        if (!initialized()) throw std::runtime_error("Uninitialized profile!");
    }

    void set_entries(map_type data) {
        if (data.empty())
            data_.reset();
        else if (data_)
            *data_ = std::move(data);
        else
            data_ = std::make_unique<map_type>(std::move(data));
    }

    // Entries live on the heap only while there are any: an array that holds
    // just its default costs its three words and nothing more.
    size_t size_ = 0;
    T default_value_{};
    std::unique_ptr<map_type> data_;
};

}  // namespace mivo
