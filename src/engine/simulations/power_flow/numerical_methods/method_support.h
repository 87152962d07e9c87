#pragma once
// Small helpers shared by the numerical methods that work on an island's
// matrices directly: the iteration limit of an option, the verbose matrix
// print, real sparse parts of complex matrices and finiteness tests.

#include <cstdint>
#include <string>

#include <armadillo>

#include "utils/math_extra.h"

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"

namespace mivo::method_support {

// The iteration limit of a signed option: negative values count as 0.
inline uint64_t iteration_limit(int64_t max_iter) { return max_iter < 0 ? 0 : static_cast<uint64_t>(max_iter); }

// A result sized for the circuit's buses, branches, HVDC links and VSCs.
NumericPowerFlowResults sized_results(const NumericalCircuit& nc);

// Prints header, a line break and M in the matrix library's print format on
// standard output.
void print_matrix(const std::string& header, const arma::mat& M);

// sign·Re(M) and sign·Im(M) as real sparse matrices without stored zeros.
arma::sp_mat sp_real(const arma::sp_cx_mat& M, double sign = 1.0);
arma::sp_mat sp_imag(const arma::sp_cx_mat& M, double sign = 1.0);

// True when every entry has finite real (and imaginary) parts.
bool all_finite(const arma::vec& v);
bool all_finite(const arma::cx_vec& v);

// Polar to rectangular: Vm·e^(j·Va), entry by entry.
arma::cx_vec polar_voltage(const arma::vec& Vm, const arma::vec& Va);

// Angles atan2(Im, Re) of V.
arma::vec voltage_angles(const arma::cx_vec& V);

}  // namespace mivo::method_support
