#pragma once
// Small helpers shared by the numerical methods that work on an island's
// matrices directly: the iteration limit of an option, the verbose matrix
// print, the polar form of a voltage and the reference angle.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/device_names.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/sparse_helpers.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "utils/logger.h"
#include "utils/math_extra.h"

namespace mivo::method_support {

// The iteration limit of a signed option: negative values count as 0.
inline uint64_t iteration_limit(int64_t max_iter) { return max_iter < 0 ? 0 : static_cast<uint64_t>(max_iter); }

// A result sized for the circuit's buses, branches, HVDC links and VSCs.
NumericPowerFlowResults sized_results(const NumericalCircuit& nc);

// An Error entry `message` per bus of c that a method cannot solve, naming
// the bus (class "Bus").
void log_bus_errors(Logger& logger, const char* message, const std::vector<arma::uword>& buses,
                    const NumericalCircuit& c, const DeviceNames& names);

// Prints header, a line break and M in the matrix library's print format on
// standard output.
void print_matrix(const std::string& header, const arma::mat& M);

// The entries of the parts one after the other (bus lists of the unknowns).
arma::uvec join_indices(std::initializer_list<const arma::uvec*> parts);
inline arma::uvec join_indices(const arma::uvec& a, const arma::uvec& b) { return join_indices({&a, &b}); }

// Polar to rectangular: Vm·e^(j·Va), entry by entry.
arma::cx_vec polar_voltage(const arma::vec& Vm, const arma::vec& Va);

// The angle of V at the first slack bus, the island's reference (0 without
// a slack bus or when that bus is outside V).
double reference_angle(const arma::cx_vec& V, const arma::uvec& vd);

}  // namespace mivo::method_support
