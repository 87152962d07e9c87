#pragma once
// Bounds errors: those raised with the vector library's own texts, built here
// once and thrown from our checks so that they do not depend on the library
// version or its debug switches, and the time index past a grid's steps.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mivo {

inline constexpr const char* kMatIndexOutOfBounds = "Mat::operator(): index out of bounds";
inline constexpr const char* kMatElemOutOfBounds = "Mat::elem(): index out of bounds";

// std::out_of_range "Mat::operator(): index out of bounds".
[[noreturn]] inline void throw_index_error() { throw std::out_of_range(kMatIndexOutOfBounds); }

// std::out_of_range "Mat::elem(): index out of bounds".
[[noreturn]] inline void throw_elem_index_error() { throw std::out_of_range(kMatElemOutOfBounds); }

// std::out_of_range for a time index at or past the nt time steps of a grid,
// naming the argument that gave it and the valid range.
[[noreturn]] inline void throw_time_index_error(uint64_t t_idx, uint64_t nt, const char* argument = "t_idx") {
    std::string text = std::string(argument) + " " + std::to_string(t_idx) + " is out of range: ";
    text += nt == 0 ? std::string("the grid has no time steps")
                    : "the grid's time indices run from 0 to " + std::to_string(nt - 1);
    throw std::out_of_range(text);
}

inline void check_time_index(uint64_t t_idx, uint64_t nt, const char* argument = "t_idx") {
    if (t_idx >= nt) throw_time_index_error(t_idx, nt, argument);
}

}  // namespace mivo
