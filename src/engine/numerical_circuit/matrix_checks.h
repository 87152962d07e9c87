#pragma once
// Error texts and argument checks shared by the bus injections, index sets,
// matrix builders and status changes of a numerical circuit. The texts are
// those of the vector library, thrown from here so that they do not depend
// on the library version or its debug switches.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <armadillo>
#include "utils/index_errors.h"

namespace mivo::matrix_checks {

inline constexpr const char* kIndexOutOfBounds = kMatIndexOutOfBounds;
inline constexpr const char* kMissingPosition = "map::at";
inline constexpr const char* kUnhandledStructType = "Unhandled struct type";
inline constexpr const char* kRepeatedPosition = "Repeated bus position ";
inline constexpr const char* kUnknownBusType =
    "SimulationIndices::SimulationIndices -> Trying to set an unknown Bus type...";

// "<operation>: incompatible matrix dimensions: AxB and CxD" (std::logic_error).
[[noreturn]] inline void throw_incompatible(const char* operation, arma::uword r1, arma::uword c1, arma::uword r2,
                                            arma::uword c2) {
    throw std::logic_error(std::string(operation) + ": incompatible matrix dimensions: " + std::to_string(r1) + "x" +
                           std::to_string(c1) + " and " + std::to_string(r2) + "x" + std::to_string(c2));
}

// Two vectors of one element-wise operation must have the same length.
template <typename A, typename B>
void same_length(const char* operation, const A& a, const B& b) {
    if (a.n_elem != b.n_elem) throw_incompatible(operation, a.n_elem, 1, b.n_elem, 1);
}

// Position i must be below n.
inline void index_below(arma::uword i, arma::uword n) {
    if (i >= n) throw std::out_of_range(kIndexOutOfBounds);
}

// A signed bus position that is not negative must be below n.
inline void signed_index_below(int64_t i, arma::uword n) {
    if (i >= 0 && static_cast<arma::uword>(i) >= n) throw std::out_of_range(kIndexOutOfBounds);
}

// A signed bus position that must name a bus: not negative and below n.
inline arma::uword bus_position(int64_t i, arma::uword n) {
    if (i < 0 || static_cast<arma::uword>(i) >= n) throw std::out_of_range(kIndexOutOfBounds);
    return static_cast<arma::uword>(i);
}

}  // namespace mivo::matrix_checks
