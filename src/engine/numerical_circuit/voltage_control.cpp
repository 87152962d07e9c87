/*
 * Records which buses the voltage-controlling devices hold and at what voltage, by rewriting bus
 * types, control flags and starting voltages. Each registration first checks its buses, then sets
 * the flags, then passes the set point to store_set_point. The marks in bus_vset_set, the
 * magnitudes in Vbus and the names in holders carry over between calls, so the order of
 * registration decides whose set point stands.
 */
#include "engine/numerical_circuit/voltage_control.h"

#include <cmath>
#include <complex>
#include <stdexcept>

#include "engine/numerical_circuit/compile_messages.h"

namespace mivo {

namespace {

void check_bus(uint64_t b, const BusData& bus_data, const std::vector<bool>& bus_vset_set) {
    // The range-check error of the bus type list, before anything changes.
    (void)bus_data.bus_types.at(b);
    // The later code indexes these arrays unchecked, so both registration functions run this check
    // before their first write.
    if (b >= bus_vset_set.size() || b >= bus_data.is_p_controlled.size() || b >= bus_data.is_q_controlled.size() ||
        b >= bus_data.is_vm_controlled.size() || b >= bus_data.is_va_controlled.size() ||
        b >= bus_data.is_dc.n_elem || b >= bus_data.Vbus.n_elem)
        throw std::out_of_range("voltage control: bus " + std::to_string(b) + " out of range");
}

void set_pattern(BusData& bd, uint64_t b, BusMode type, bool p, bool q, bool vm, bool va) {
    bd.bus_types[b] = type;
    bd.is_p_controlled[b] = p;
    bd.is_q_controlled[b] = q;
    bd.is_vm_controlled[b] = vm;
    bd.is_va_controlled[b] = va;
}

// The set point of the regulated bus `target`: the first one registered
// stands; a different later one is reported with the devices involved.
void store_set_point(uint64_t target, const std::string& bus_name, std::vector<bool>& bus_vset_set,
                     BusData& bus_data, double vset, bool use_stored_guess, Logger& logger,
                     const std::string& device_name, std::vector<std::string>* holders) {
    if (use_stored_guess) return;
    if (bus_vset_set[target]) {
        const double held = std::abs(bus_data.Vbus[target]);
        // The comparison is exact, so 1.02 against 1.0200001 is reported; NaN on either side
        // counts as different.
        if (held != vset || std::isnan(held) || std::isnan(vset)) {
            std::string units;
            if (holders && target < holders->size() && !(*holders)[target].empty())
                units = (*holders)[target] + ", " + device_name;
            else
                units = device_name;
            logger.add_error(compile_messages::kDifferentSetPoints, bus_name, vset, held, "", units);
        }
        return;
    }
    bus_data.Vbus[target] = std::complex<double>(vset, 0.0);
    bus_vset_set[target] = true;
    if (holders && target < holders->size()) (*holders)[target] = device_name;
}

}  // namespace

bool set_bus_voltage_control(uint64_t i, uint64_t j, bool control_remote_voltage, const std::string& bus_name,
                             std::vector<bool>& bus_vset_set, BusData& bus_data, double vset, bool use_stored_guess,
                             Logger& logger, const std::string& device_name, std::vector<std::string>* holders) {
    check_bus(i, bus_data, bus_vset_set);
    // A j equal to i, or a remote control that is not allowed, is treated as local control of i.
    const bool remote = j != kNoBus && control_remote_voltage && j != i;
    if (remote) check_bus(j, bus_data, bus_vset_set);

    if (remote && bus_data.bus_types[j] == BusMode::Slack) {
        // The slack holds its own voltage: the device gives its specified
        // reactive power instead.
        logger.add_warning(compile_messages::kRemoteSlackControl, device_name, bus_name);
        return false;
    }
    if (bus_data.bus_types[i] != BusMode::Slack) {
        const bool i_dc = bus_data.is_dc[i] != 0;
        if (remote) {
            const bool j_dc = bus_data.is_dc[j] != 0;
            // On AC buses j now has three specified quantities (P, Q, Vm) and i just one (P). That
            // makes four for the two buses, as with two PQ buses, since i gives up its reactive
            // power to hold the voltage of j.
            set_pattern(bus_data, j, BusMode::PQV, true, !j_dc, true, j_dc);
            // A bus held by a local control keeps it: its units hold their own bus.
            if (bus_data.bus_types[i] != BusMode::PV) set_pattern(bus_data, i, BusMode::P, true, false, false, i_dc);
        } else if (bus_data.bus_types[i] != BusMode::PQV) {
            // A bus made P by an earlier remote control turns PV here, the same end as when the
            // local control is registered first.
            set_pattern(bus_data, i, BusMode::PV, true, false, true, i_dc);
        }
    } else if (remote) {
        return true;  // a device at the slack bus regulates nothing else
    }
    // A local control at a Slack bus gets here too: the type stays, but the set point is still
    // registered.
    store_set_point(remote ? j : i, bus_name, bus_vset_set, bus_data, vset, use_stored_guess, logger, device_name,
                    holders);
    return true;
}

// A DC bus gets Va marked and Q unmarked in each pattern, so there PQ and P give the same flags,
// and so do PV and PQV. A type outside the four throws before anything is written.
void set_bus_type_pattern(BusData& bus_data, uint64_t b, BusMode type) {
    const bool dc = bus_data.is_dc.at(b) != 0;
    switch (type) {
        case BusMode::PQ: set_pattern(bus_data, b, type, true, !dc, false, dc); break;
        case BusMode::PV: set_pattern(bus_data, b, type, true, false, true, dc); break;
        case BusMode::PQV: set_pattern(bus_data, b, type, true, !dc, true, dc); break;
        case BusMode::P: set_pattern(bus_data, b, type, true, false, false, dc); break;
        default: throw std::invalid_argument("set_bus_type_pattern: not a type of a voltage control");
    }
}

void set_vsc_voltage_control(uint64_t b, const std::string& bus_name, std::vector<bool>& bus_vset_set,
                             BusData& bus_data, bool use_stored_guess, Logger& logger, double vset,
                             const std::string& device_name, std::vector<std::string>* holders) {
    check_bus(b, bus_data, bus_vset_set);
    // The Q and Va flags are left as they were: an AC bus with the PQ pattern ends with P, Q and
    // Vm specified and keeps its type.
    if (bus_data.bus_types[b] != BusMode::Slack) {
        bus_data.is_p_controlled[b] = true;
        bus_data.is_vm_controlled[b] = true;
    }
    store_set_point(b, bus_name, bus_vset_set, bus_data, vset, use_stored_guess, logger, device_name, holders);
}

}  // namespace mivo
