#pragma once
// Registration of the voltage set points of voltage-controlling devices
// during one compilation: the bus types and control flags of the buses
// involved, the starting voltage of the regulated bus, and the log entry of
// two devices asking for different set points at one bus.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/numerical_circuit/bus_data.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "utils/logger.h"

namespace mivo {

// "No regulated bus" for the j argument of set_bus_voltage_control.
inline constexpr uint64_t kNoBus = std::numeric_limits<uint64_t>::max();

// A device at bus i regulating the voltage of bus j (kNoBus: its own bus) at
// vset p.u.; bus_name is the name of the bus it regulates, for the log. A
// remote control (j set, different from i and allowed by
// control_remote_voltage) makes j PQV and i P, unless i is held by a local
// control already (it stays PV); a local one makes i PV, or keeps it PQV
// when remote units regulate it (its own units then join them); a Slack bus
// keeps its type. A remote control of a Slack bus cannot act: nothing
// changes, a Warning names the device and the bus, and the result is false
// (true otherwise).
// Set points, whatever the kind of holder: the first one registered for the
// regulated bus stands and becomes its starting voltage (unless
// use_stored_guess); a different later one is logged as an Error naming the
// regulated bus and, in device_property, the device whose set point stands
// and the device asking for the other one. holders (one name per bus, may
// be null) keeps the names of the devices whose set points stand.
// std::out_of_range when i (or a remote j) is not a bus of bus_data; nothing
// changes then.
bool set_bus_voltage_control(uint64_t i, uint64_t j, bool control_remote_voltage, const std::string& bus_name,
                             std::vector<bool>& bus_vset_set, BusData& bus_data, double vset, bool use_stored_guess,
                             Logger& logger, const std::string& device_name = "",
                             std::vector<std::string>* holders = nullptr);

// Gives bus b the type (PQ, PV, PQV or P) and the control flags of that
// type for its kind (AC or DC), as the registrations above do.
void set_bus_type_pattern(BusData& bus_data, uint64_t b, BusMode type);

// A converter regulating the voltage of bus b: P and Vm become specified
// (the type is kept) and the set point is registered as for a local control.
void set_vsc_voltage_control(uint64_t b, const std::string& bus_name, std::vector<bool>& bus_vset_set,
                             BusData& bus_data, bool use_stored_guess, Logger& logger, double vset,
                             const std::string& device_name = "", std::vector<std::string>* holders = nullptr);

// Calls fn(block, k, bus, regulated) for every active voltage-controlling
// row k of nc's generator (block 0), battery (1) and shunt (2) blocks, with
// its bus and regulated bus positions as stored (-1: none), in block order.
template <typename Fn>
void for_each_voltage_control(const NumericalCircuit& nc, Fn&& fn) {
    auto scan = [&](int block, const auto& d) {
        const arma::uword n = std::min({static_cast<arma::uword>(d.nelm), d.active.n_elem, d.controllable.n_elem,
                                        d.bus_idx.n_elem, d.controllable_bus_idx.n_elem});
        for (arma::uword k = 0; k < n; ++k)
            if (d.active[k] != 0 && d.controllable[k] != 0) fn(block, k, d.bus_idx[k], d.controllable_bus_idx[k]);
    };
    scan(0, nc.generator_data);
    scan(1, nc.battery_data);
    scan(2, nc.shunt_data);
}

}  // namespace mivo
