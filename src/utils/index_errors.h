#pragma once
// The bounds errors raised with the vector library's own texts, built here
// once and thrown from our checks so that they do not depend on the library
// version or its debug switches.

#include <stdexcept>

namespace mivo {

inline constexpr const char* kMatIndexOutOfBounds = "Mat::operator(): index out of bounds";
inline constexpr const char* kMatElemOutOfBounds = "Mat::elem(): index out of bounds";

// std::out_of_range "Mat::operator(): index out of bounds".
[[noreturn]] inline void throw_index_error() { throw std::out_of_range(kMatIndexOutOfBounds); }

// std::out_of_range "Mat::elem(): index out of bounds".
[[noreturn]] inline void throw_elem_index_error() { throw std::out_of_range(kMatElemOutOfBounds); }

}  // namespace mivo
