#pragma once
// The open-addressing hash map of the LP layer: column index -> coefficient
// of the terms of an LP expression. A type of its own, distinct from the
// std::unordered_map of the sparse time series.

#include <cstddef>

#include <tsl/robin_map.h>

namespace mivo {

template <typename Key, typename Value>
using HashMap = tsl::robin_map<Key, Value>;

// Terms of an LP expression: column index -> coefficient.
using HashMapSizeTDouble = HashMap<size_t, double>;

}  // namespace mivo
