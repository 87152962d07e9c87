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

// Steps shared by both registrations: store the set point, or report a
// different one already held by bus i.
void store_set_point(uint64_t i, uint64_t target, const std::string& bus_name, std::vector<bool>& bus_vset_set,
                     BusData& bus_data, double vset, bool use_stored_guess, Logger& logger) {
    if (use_stored_guess) return;
    if (bus_vset_set[i]) {
        const double held = std::abs(bus_data.Vbus[i]);
        if (held != vset || std::isnan(held) || std::isnan(vset))
            logger.add_error(compile_messages::kDifferentSetPoints, bus_name, vset, held);
        return;
    }
    bus_data.Vbus[target] = std::complex<double>(vset, 0.0);
    bus_vset_set[target] = true;
}

}  // namespace

void set_bus_voltage_control(uint64_t i, uint64_t j, bool control_remote_voltage, const std::string& bus_name,
                             std::vector<bool>& bus_vset_set, BusData& bus_data, double vset, bool use_stored_guess,
                             Logger& logger) {
    check_bus(i, bus_data, bus_vset_set);
    const bool remote = j != kNoBus && control_remote_voltage && j != i;
    if (remote) check_bus(j, bus_data, bus_vset_set);

    if (bus_data.bus_types[i] != BusMode::Slack) {
        const bool i_dc = bus_data.is_dc[i] != 0;
        if (remote) {
            if (bus_data.bus_types[j] != BusMode::Slack) {
                const bool j_dc = bus_data.is_dc[j] != 0;
                set_pattern(bus_data, j, BusMode::PQV, true, !j_dc, true, j_dc);
            }
            set_pattern(bus_data, i, BusMode::P, true, false, false, i_dc);
        } else {
            set_pattern(bus_data, i, BusMode::PV, true, false, true, i_dc);
        }
    }
    store_set_point(i, remote ? j : i, bus_name, bus_vset_set, bus_data, vset, use_stored_guess, logger);
}

void set_vsc_voltage_control(uint64_t b, const std::string& bus_name, std::vector<bool>& bus_vset_set,
                             BusData& bus_data, bool use_stored_guess, Logger& logger, double vset) {
    check_bus(b, bus_data, bus_vset_set);
    if (bus_data.bus_types[b] != BusMode::Slack) {
        bus_data.is_p_controlled[b] = true;
        bus_data.is_vm_controlled[b] = true;
    }
    store_set_point(b, b, bus_name, bus_vset_set, bus_data, vset, use_stored_guess, logger);
}

}  // namespace mivo
