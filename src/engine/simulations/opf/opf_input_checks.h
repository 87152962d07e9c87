#pragma once
// The device data the optimal power flows check at each compiled time index
// before they use it.
//
// A value a study reads must be a finite number. A limit of an injection, a
// bus voltage or angle limit and a branch rate may also be an infinity on
// its open side (+inf for an upper limit, -inf for a lower one), which means
// no limit, as in MATPOWER files. An injection (load-like device, generator,
// battery, shunt) with a value that is neither is logged as an error naming
// the device, its class, the property and the value, and is taken out of
// service in the compiled circuit: the study goes on without it. A bus,
// branch, HVDC link or converter cannot be left out of the network model:
// such a value stops the study with std::invalid_argument naming it.

#include <string>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "utils/logger.h"

namespace mivo {

class MultiCircuit;

namespace opf_messages {
inline constexpr const char* kNonFiniteCost = "Cost is not a finite number: the device is left out of the OPF";
inline constexpr const char* kNonFiniteValue = "Value is not a finite number: the device is left out of the OPF";
inline constexpr const char* kPminAbovePmax = "Pmin is above Pmax";
inline constexpr const char* kNegativeRate = "Rate is negative";
inline constexpr const char* kNonFiniteStartVoltage =
    "Starting voltage is not a finite number: the bus starts from 1 p.u.";
// What a value must be (the expected value of the log entries).
inline constexpr const char* kFiniteNumber = "a finite number";
inline constexpr const char* kUpperLimit = "a number or inf";
inline constexpr const char* kLowerLimit = "a number or -inf";
// class + " '" + name + "': " + property + " is " + value + ", " + expected + kNeededForOpf
inline constexpr const char* kNeededForOpf = " is needed for the OPF";
}  // namespace opf_messages

// What a study reads besides the values both always read (costs, active
// powers and limits of the injections, with the active constant-current and
// constant-impedance parts of the load-like devices, the shunts'
// conductance, branch impedances, tap modules and angles and rates, HVDC
// and converter rates, the voltage limits of DC buses).
struct OpfInputScope {
    bool ac = false;               // reactive powers and limits, set points, shunt susceptances and limits, admittances
    bool generation_limits = true; // Pmin above Pmax is reported (the limits are modelled)
    bool network = true;           // branches, HVDC links and converters (false: a copper plate)
    bool ramps = false;            // generator and battery ramp rates
    bool unit_commitment = false;  // start-up and shut-down costs
    bool glsk_costs = false;       // shift keys as costs
    bool expansion = false;        // capex and expansion rate of the candidates
    bool slack_costs = false;      // branch overload costs of the AC OPF's slack mode
};

// Checks the data of nc (compiled from grid at one time index, not yet split
// into islands) that a study with this scope reads, leaving out injections
// and throwing for buses and branches as described above. Also logs, without
// leaving anything out: a dispatchable generator or battery in service with
// Pmin above Pmax (when generation_limits), and a monitored branch in service
// with a negative rate; the study then reports the limits it cannot meet as
// not converged. A bus whose starting voltage is not finite (its set point
// came from a device left out) starts from 1 p.u.
void check_opf_inputs(NumericalCircuit& nc, const MultiCircuit& grid, const OpfInputScope& scope, Logger& logger);

}  // namespace mivo
