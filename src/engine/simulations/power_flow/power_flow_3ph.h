#pragma once
// Unbalanced three-phase power flow of one time index: the whole circuit is
// solved as one system by one Newton-type method, without islands, fallback
// or controls. Results are per conductor (4 entries per bus and per branch:
// neutral, a, b, c).

#include <cstdint>
#include <optional>

#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "engine/simulations/power_flow/power_flow_options.h"
#include "utils/logger.h"

namespace mivo {

// Solves a circuit compiled with three-phase data. LM and PowellDogLeg run
// their own methods, every other solver type Newton-Raphson. A circuit with
// no unknowns (every bus slack) returns its start state, converged, with
// method NoSolver. Buses merged by closed switches read the voltages of the
// bus they joined. HVDC links inject their set-point powers; the devices it
// does not model (VSC converters, DC lines, AC branches without three-phase
// blocks such as UPFCs) are left out, each named in a warning in `logger`
// when one is given, as are the branch controls it does not apply; the
// solver's errors go there too. A bus regulated by several devices, remote
// ones among them, is refused (an error naming it, a non-converged start
// state).
// std::invalid_argument, naming a device, for a circuit compiled without the
// three-phase data.
NumericPowerFlowResults multi_island_pf_nc_3ph(const NumericalCircuit& nc,
                                               const PowerFlowOptions& options = PowerFlowOptions(),
                                               Logger* logger = nullptr);

// Compiles grid at t_idx with the three-phase data and solves it. The
// caller's logger is copied and left unchanged (the compilation's entries
// and the warnings of left-out devices go to the copy).
NumericPowerFlowResults power_flow_3ph(const MultiCircuit& grid, const PowerFlowOptions& options = PowerFlowOptions(),
                                       uint64_t t_idx = 0, const std::optional<Logger>& logger = std::nullopt);

// The same for a caller that wants the run's log (the compilation's entries,
// then the warnings of left-out devices): its entries are appended to
// `logger`, in order, after the run; a null `logger` drops them.
NumericPowerFlowResults power_flow_3ph_logged(const MultiCircuit& grid, const PowerFlowOptions& options,
                                              uint64_t t_idx, Logger* logger);

}  // namespace mivo
