#pragma once
// Compilation of a grid at one time index into a NumericalCircuit.

#include <cstdint>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "utils/enumerations.h"
#include "utils/logger.h"

namespace mivo {

// The per-unit circuit of grid at time index t_idx. Data problems go to the
// logger; a t_idx at or past the grid's time steps and bad references that
// cannot be compiled raise std::out_of_range, a profile whose length is not
// the grid's std::invalid_argument naming it.
// Without fill_names the device names and idtags of the blocks stay empty
// (a power flow that only returns numbers needs none of them).
NumericalCircuit compile(const MultiCircuit& grid, Logger& logger, uint64_t t_idx = 0, bool use_stored_guess = false,
                         bool control_remote_voltage = true, bool apply_temperature = false,
                         BranchImpedanceMode branch_tolerance_mode = BranchImpedanceMode::Specified,
                         bool control_taps_modules = true, bool control_taps_phase = true,
                         bool fill_three_phase = false, bool fill_names = true);

// compile with the default options.
NumericalCircuit compile_basic(const MultiCircuit& grid, Logger& logger, uint64_t t_idx);

}  // namespace mivo
