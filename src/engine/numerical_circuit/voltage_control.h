#pragma once
// Registration of the voltage set points of voltage-controlling devices
// during one compilation: the bus types and control flags of the buses
// involved, the starting voltage of the regulated bus, and the log entry of
// two devices asking for different set points at one bus.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/numerical_circuit/bus_data.h"
#include "utils/logger.h"

namespace mivo {

// "No regulated bus" for the j argument of set_bus_voltage_control.
inline constexpr uint64_t kNoBus = std::numeric_limits<uint64_t>::max();

// A device at bus i regulating the voltage of bus j (kNoBus: its own bus) at
// vset p.u. A remote control (j set, different from i and allowed by
// control_remote_voltage) makes j PQV and i P; a local one makes i PV; a
// Slack bus keeps its type. Unless use_stored_guess, the set point becomes
// the starting voltage of the regulated bus, or, when bus i already holds
// one that differs, an Error entry is logged. std::out_of_range when i (or a
// remote j) is not a bus of bus_data; nothing changes then.
void set_bus_voltage_control(uint64_t i, uint64_t j, bool control_remote_voltage, const std::string& bus_name,
                             std::vector<bool>& bus_vset_set, BusData& bus_data, double vset, bool use_stored_guess,
                             Logger& logger);

// A converter regulating the voltage of bus b: P and Vm become specified
// (the type is kept) and the set point is stored as for a local control.
void set_vsc_voltage_control(uint64_t b, const std::string& bus_name, std::vector<bool>& bus_vset_set,
                             BusData& bus_data, bool use_stored_guess, Logger& logger, double vset);

}  // namespace mivo
