#pragma once
// The steps of compile, one per device family, and the lookup structures
// they share. Internal to the compilation.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/multi_circuit.h"
#include "engine/assets/all_devices.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "utils/enumerations.h"
#include "utils/logger.h"

namespace mivo::compile_steps {

// Object identity -> position; the first position of an object wins.
template <typename T>
using IndexMap = std::unordered_map<const T*, int64_t>;

using GeneratorIndexMap = IndexMap<Generator>;
using FluidNodeIndexMap = IndexMap<FluidNode>;

// Bus identity -> position, as IndexMap, in one flat open-addressing table:
// every terminal of every device is looked up here during a compile.
class BusIndexMap {
public:
    // Room for n buses without growing.
    void reserve(size_t n);
    // Stores bus -> pos unless the bus is already there (the first wins).
    void emplace(const Bus* bus, int64_t pos);
    // Position of bus, -1 when it is not in the map.
    int64_t find(const Bus* bus) const;

private:
    struct Slot {
        const Bus* key = nullptr;
        int64_t value = -1;
    };
    size_t slot_of(const Bus* bus) const;
    void grow();

    std::vector<Slot> slots_;
    size_t size_ = 0;
    unsigned shift_ = 64;
};

// Position of an object, -1 for an empty pointer or an object not in the map.
template <typename T>
int64_t position(const IndexMap<T>& map, const std::shared_ptr<T>& object) {
    if (!object) return -1;
    const auto it = map.find(object.get());
    return it == map.end() ? -1 : it->second;
}

inline int64_t position(const BusIndexMap& map, const std::shared_ptr<Bus>& bus) {
    return bus ? map.find(bus.get()) : -1;
}

// The position of `bus`, a bus of the device of kind `kind` named `name`
// (-1 when it is empty); a bus that is set but is not one of the grid's
// buses raises std::out_of_range "<kind> '<name>' <relation> a bus that is
// not one of the grid's buses: '<bus name>'".
int64_t device_bus_position(const BusIndexMap& map, const std::shared_ptr<Bus>& bus, DeviceType kind,
                            const std::string& name, const char* relation);

// The positions of a branch's from and to buses, as device_bus_position
// ("connects").
std::pair<int64_t, int64_t> terminal_positions(const BusIndexMap& map, const BranchParent& d);

// The position of an injection's bus at time index t, as
// device_bus_position ("is at"), except for a device switched off at t
// whose bus is not one of the grid's buses (a bus deleted from the grid
// leaves its devices behind): -1, so that it is left out as a device
// without a bus. `kind` names the device in the error (a battery's own kind
// is not its Generator part's).
int64_t injection_position(const BusIndexMap& map, const InjectionParent& d, DeviceType kind, uint64_t t);
int64_t injection_position(const BusIndexMap& map, const InjectionParent& d, uint64_t t);

// Options of compile passed on to the steps.
struct Options {
    uint64_t t_idx = 0;
    bool use_stored_guess = false;
    bool control_remote_voltage = true;
    bool apply_temperature = false;
    BranchImpedanceMode branch_tolerance_mode = BranchImpedanceMode::Specified;
    bool control_taps_modules = true;
    bool control_taps_phase = true;
    bool fill_three_phase = false;
    bool fill_names = true;  // device names and idtags into the blocks
};

// Working data of one compilation.
struct Context {
    const MultiCircuit& grid;
    Logger& logger;
    Options options;
    BusIndexMap bus_index_map;
    std::vector<bool> bus_vset_set;
    std::vector<std::string> bus_vset_holder;  // per bus, the device whose set point stands
    std::vector<bool> bus_angle_held;          // per bus, whether an external grid holds its angle
};

BusIndexMap compile_buses(BusData& bus_data, const MultiCircuit& grid, const IndexMap<Area>& area_index_map,
                          const IndexMap<Substation>& substation_index_map, uint64_t t_idx, bool use_stored_guess,
                          bool fill_names = true);

// Name and idtag of the grid's bus at position b (empty texts for an empty
// slot): what compile_buses writes into the bus block with fill_names.
const std::string& grid_bus_name(const MultiCircuit& grid, uint64_t b);
const std::string& grid_bus_idtag(const MultiCircuit& grid, uint64_t b);

// Every slack bus whose angle no external grid holds starts at its own
// angle (Va0 at the time index), the reference of the island's angles; the
// modules the other steps wrote stay. Nothing changes with use_stored_guess
// (every bus starts at its stored voltage then).
void start_slack_angles(BusData& bus_data, const Context& ctx);

void compile_loads(LoadData& load_data, BusData& bus_data, Context& ctx);
void compile_shunts(ShuntData& shunt_data, BusData& bus_data, Context& ctx);
GeneratorIndexMap compile_generators(GeneratorData& generator_data, BusData& bus_data, Context& ctx);
void compile_batteries(BatteryData& battery_data, BusData& bus_data, Context& ctx);
void compile_branches(PassiveBranchData& passive_data, ActiveBranchData& active_data, BusData& bus_data,
                      Context& ctx);
void compile_vscs(VscData& vsc_data, BusData& bus_data, Context& ctx);
void compile_hvdc_lines(HvdcData& hvdc_data, BusData& bus_data, Context& ctx);

FluidNodeIndexMap compile_fluid_nodes(FluidNodeData& fluid_node_data, const MultiCircuit& grid, uint64_t t_idx,
                                      Logger& logger);
void compile_fluid_paths(FluidPathData& fluid_path_data, const MultiCircuit& grid,
                         const FluidNodeIndexMap& fluid_node_index_map, Logger& logger);

// The fluid stage: nodes, then turbines, pumps and power-to-X units, then
// paths.
void compile_fluid(NumericalCircuit& nc, const MultiCircuit& grid, const GeneratorIndexMap& generator_index_map,
                   uint64_t t_idx, Logger& logger);

}  // namespace mivo::compile_steps
