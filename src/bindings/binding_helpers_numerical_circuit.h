#pragma once
// Member shapes of the numerical-circuit data blocks: one read-write
// property per block field. A read converts the engine field itself (no
// intermediate copy) into a new Python object; a write converts the Python
// value once and moves it into the field. Lengths are not compared with the
// block's sizes: the operations that use a block check what they read.
//
//   numeric_column(cls, "Vbus", &BusData::Vbus);      // Armadillo column <-> 1-d numpy array
//   text_list(cls, "names", &BusData::names);         // list of str
//   flag_list(cls, "reducible", &BranchParentData::reducible);
//   enum_list(cls, "bus_types", &BusData::bus_types); // list of enumeration members
//   size_field(cls, "nbus", &BusData::nbus);          // unsigned 64-bit count

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/binding_helpers.h"

namespace mivo::bindings {

namespace detail {

template <typename T>
struct is_arma_col : std::false_type {};
template <typename E>
struct is_arma_col<arma::Col<E>> : std::true_type {};

template <typename T>
struct is_enum_vector : std::false_type {};
template <typename E>
struct is_enum_vector<std::vector<E>> : std::is_enum<E> {};

// The one shape behind every block field: read by reference, write by move.
template <typename PyClass, typename C, typename F>
PyClass& block_field(PyClass& cls, const char* name, F C::*field) {
    using Self = typename PyClass::type;
    return cls.def_property(
        name, [field](const Self& self) -> const F& { return self.*field; },
        [field](Self& self, F value) { self.*field = std::move(value); });
}

}  // namespace detail

template <typename PyClass, typename C, typename F>
PyClass& numeric_column(PyClass& cls, const char* name, F C::*field) {
    static_assert(detail::is_arma_col<F>::value, "a numeric column is an Armadillo column");
    return detail::block_field(cls, name, field);
}

template <typename PyClass, typename C>
PyClass& text_list(PyClass& cls, const char* name, std::vector<std::string> C::*field) {
    return detail::block_field(cls, name, field);
}

template <typename PyClass, typename C>
PyClass& flag_list(PyClass& cls, const char* name, std::vector<bool> C::*field) {
    return detail::block_field(cls, name, field);
}

template <typename PyClass, typename C, typename F>
PyClass& enum_list(PyClass& cls, const char* name, F C::*field) {
    static_assert(detail::is_enum_vector<F>::value, "an enumeration list is a vector of an enumeration");
    return detail::block_field(cls, name, field);
}

// Map from a text key to a 32-bit integer, as a dict.
template <typename PyClass, typename C>
PyClass& name_map(PyClass& cls, const char* name, std::map<std::string, int> C::*field) {
    return detail::block_field(cls, name, field);
}

template <typename PyClass, typename C>
PyClass& size_field(PyClass& cls, const char* name, uint64_t C::*field) {
    return detail::block_field(cls, name, field);
}

}  // namespace mivo::bindings
