// Bus step of compile: one BusData row per bus of the grid.

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

#include "engine/numerical_circuit/compile_messages.h"
#include "engine/numerical_circuit/compile_steps.h"

namespace mivo::compile_steps {

// Fills one row per bus and returns the map from bus objects to row numbers that the other compile
// steps use to resolve their references. The map is an open-addressing hash table keyed by the
// address of the bus, and the lookup helpers below add the policy for a miss: a null bus gives -1,
// while a bus outside the grid raises an error naming the device. start_slack_angles is a closing
// pass over the same rows; it reads bus types and voltages, so it belongs after the steps that set
// them.
BusIndexMap compile_buses(BusData& bus_data, const MultiCircuit& grid, const IndexMap<Area>& area_index_map,
                          const IndexMap<Substation>& substation_index_map, uint64_t t_idx, bool use_stored_guess,
                          bool fill_names) {
    BusIndexMap bus_index_map;
    bus_index_map.reserve(grid.buses.size());
    for (size_t n = 0; n < grid.buses.size(); ++n) {
        const Bus* bus = grid.buses[n].get();
        if (!bus) continue;
        // The row number is the index in grid.buses. A null entry leaves a gap in the rows instead
        // of shifting the buses after it.
        bus_index_map.emplace(bus, static_cast<int64_t>(n));

        if (fill_names) {
            bus_data.names[n] = bus->name;
            bus_data.idtag[n] = bus->idtag;
        }
        bus_data.Vmin[n] = bus->vmin;
        bus_data.Vmax[n] = bus->vmax;
        bus_data.Vnom[n] = bus->Vnom;
        bus_data.cost_v[n] = bus->Vm_cost;
        if (use_stored_guess) {
            const double vm = bus->Vm0.get(t_idx);
            const double va = bus->Va0.get(t_idx);
            // The stored angle is in radians: vm = 1.05 and va = 0.1 give about 1.0448 + 0.1048j.
            bus_data.Vbus[n] = std::complex<double>(vm * std::cos(va), vm * std::sin(va));
        } else {
            bus_data.Vbus[n] = std::complex<double>(1.0, 0.0);
        }
        bus_data.is_dc[n] = bus->is_dc ? 1 : 0;
        bus_data.angle_min[n] = bus->angle_min;
        bus_data.angle_max[n] = bus->angle_max;
        bus_data.cost_a[n] = bus->angle_cost;

        if (bus->is_slack.get(t_idx)) {
            bus_data.set_bus_as_slack(n);
        } else {
            // Start as a load bus; later steps may turn it into a controlled one. An AC bus has P
            // and Q given, while a DC bus has no reactive balance, so its angle is marked as given
            // instead and the magnitude stays free.
            bus_data.bus_types[n] = BusMode::PQ;
            bus_data.is_p_controlled[n] = true;
            bus_data.is_vm_controlled[n] = false;
            bus_data.is_q_controlled[n] = !bus->is_dc;
            bus_data.is_va_controlled[n] = bus->is_dc;
        }

        // A null reference goes straight to end(), so a missing substation and one outside the map
        // both become -1. The area is treated likewise.
        const auto sub = bus->substation ? substation_index_map.find(bus->substation.get()) : substation_index_map.end();
        bus_data.substations[n] = sub == substation_index_map.end() ? -1 : sub->second;
        const auto area = bus->area ? area_index_map.find(bus->area.get()) : area_index_map.end();
        bus_data.areas[n] = area == area_index_map.end() ? -1 : area->second;
        bus_data.active[n] = bus->active.get(t_idx) ? 1 : 0;
    }
    return bus_index_map;
}

// Turns the start of the slack buses to their stored angle and keeps the magnitude reached so far.
// With a stored guess the angle is already part of the voltage.
void start_slack_angles(BusData& bus_data, const Context& ctx) {
    if (ctx.options.use_stored_guess) return;
    const MultiCircuit& grid = ctx.grid;
    const uint64_t n = std::min<uint64_t>({grid.buses.size(), bus_data.bus_types.size(), bus_data.Vbus.n_elem});
    for (uint64_t b = 0; b < n; ++b) {
        if (bus_data.bus_types[b] != BusMode::Slack || !grid.buses[b]) continue;
        // An external grid has already fixed the angle of this bus, and that one takes precedence.
        if (b < ctx.bus_angle_held.size() && ctx.bus_angle_held[b]) continue;
        const double va = grid.buses[b]->Va0.get(ctx.options.t_idx);
        if (va == 0.0) continue;  // the start the other steps wrote, bit for bit
        const double vm = std::abs(bus_data.Vbus[b]);
        bus_data.Vbus[b] = std::complex<double>(vm * std::cos(va), vm * std::sin(va));
    }
}

// Makes room for n buses without a rehash on the way: for n = 10 the table grows from 16 to 32
// slots, the first size that is at least 20.
void BusIndexMap::reserve(size_t n) {
    while (slots_.size() < 2 * n) grow();
}

size_t BusIndexMap::slot_of(const Bus* bus) const {
    // Fibonacci hashing of the address (its low bits are alignment).
    const auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(bus)) * 0x9E3779B97F4A7C15ULL;
    // Keeps the top bits of the product, so shift_ must match the capacity: 16 slots need a shift
    // of 60, which leaves the values 0 to 15.
    return static_cast<size_t>(h >> shift_);
}

void BusIndexMap::grow() {
    std::vector<Slot> old = std::move(slots_);
    // The capacity stays a power of two, which both the shift and the wrap-around mask rely on.
    const size_t capacity = old.empty() ? 16 : 2 * old.size();
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    slots_.assign(capacity, Slot{});
    // The new shift changes the home slot of a key, so entries are inserted afresh rather than
    // copied in place. Their number does not change, hence size_ is untouched.
    for (const Slot& s : old) {
        if (!s.key) continue;
        size_t i = slot_of(s.key);
        while (slots_[i].key) i = (i + 1) & (capacity - 1);
        slots_[i] = s;
    }
}

void BusIndexMap::emplace(const Bus* bus, int64_t pos) {
    if (!bus) return;
    // Keeps at least half of the slots free: 16 slots hold 8 buses and the ninth doubles the
    // table. The probe loops need a free slot to end.
    if (2 * (size_ + 1) > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    size_t i = slot_of(bus);
    while (slots_[i].key) {
        // A bus listed twice keeps its first position.
        if (slots_[i].key == bus) return;
        i = (i + 1) & mask;
    }
    slots_[i] = Slot{bus, pos};
    ++size_;
}

int64_t BusIndexMap::find(const Bus* bus) const {
    if (slots_.empty() || !bus) return -1;
    const size_t mask = slots_.size() - 1;
    // Has no bound of its own; it ends at the key or at the first free slot, which the half-empty
    // table guarantees.
    for (size_t i = slot_of(bus);; i = (i + 1) & mask) {
        if (slots_[i].key == bus) return slots_[i].value;
        if (!slots_[i].key) return -1;
    }
}

namespace {

// A lasting empty string, so the functions below can return a reference even when a row has no
// bus.
const std::string kNoText;

[[noreturn]] void throw_bus_not_in_grid(DeviceType kind, const std::string& name, const char* relation,
                                        const Bus& bus) {
    throw std::out_of_range(device_type_to_text(kind) + " '" + name + "' " + relation +
                            compile_messages::kBusNotInGrid + bus.name + "'");
}

}  // namespace

int64_t device_bus_position(const BusIndexMap& map, const std::shared_ptr<Bus>& bus, DeviceType kind,
                            const std::string& name, const char* relation) {
    const int64_t pos = position(map, bus);
    if (pos < 0 && bus) throw_bus_not_in_grid(kind, name, relation, *bus);
    return pos;
}

// The braces evaluate left to right, so when both ends are outside the grid the error names the
// from bus.
std::pair<int64_t, int64_t> terminal_positions(const BusIndexMap& map, const BranchParent& d) {
    return {device_bus_position(map, d.bus_from, d.device_type, d.name, compile_messages::kConnects),
            device_bus_position(map, d.bus_to, d.device_type, d.name, compile_messages::kConnects)};
}

int64_t injection_position(const BusIndexMap& map, const InjectionParent& d, DeviceType kind, uint64_t t) {
    const int64_t pos = position(map, d.bus);
    // Only an active device makes a foreign bus an error. An inactive one gets -1, which most
    // callers turn into a row without a bus.
    if (pos < 0 && d.bus && d.active.get(t)) throw_bus_not_in_grid(kind, d.name, compile_messages::kIsAt, *d.bus);
    return pos;
}

int64_t injection_position(const BusIndexMap& map, const InjectionParent& d, uint64_t t) {
    return injection_position(map, d, d.device_type, t);
}

const std::string& grid_bus_name(const MultiCircuit& grid, uint64_t b) {
    // An index past the buses raises std::out_of_range through at(); a null entry gives empty
    // text.
    const Bus* bus = grid.buses.at(b).get();
    return bus ? bus->name : kNoText;
}

const std::string& grid_bus_idtag(const MultiCircuit& grid, uint64_t b) {
    const Bus* bus = grid.buses.at(b).get();
    return bus ? bus->idtag : kNoText;
}

}  // namespace mivo::compile_steps
