#pragma once
// Bounds errors: those raised with the vector library's own texts, built here
// once and thrown from our checks so that they do not depend on the library
// version or its debug switches; and the error of a time index past a grid's
// time steps, which names the argument and the valid range.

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

// std::out_of_range "<argument> <index> is out of range: the grid has <n>
// time steps (0 to <n - 1>)" ("1 time step (0 to 0)"; "no time steps").
[[noreturn]] inline void throw_time_index_error(const std::string& argument, uint64_t index, uint64_t n_steps) {
    std::string text = argument + " " + std::to_string(index) + " is out of range: the grid has ";
    if (n_steps == 0) {
        text += "no time steps";
    } else {
        text += std::to_string(n_steps) + (n_steps == 1 ? " time step" : " time steps");
        text += " (0 to " + std::to_string(n_steps - 1) + ")";
    }
    throw std::out_of_range(text);
}

// throw_time_index_error unless t_idx is below nt.
inline void check_time_index(uint64_t t_idx, uint64_t nt, const std::string& argument = "t_idx") {
    if (t_idx >= nt) throw_time_index_error(argument, t_idx, nt);
}

}  // namespace mivo
