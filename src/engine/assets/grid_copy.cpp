// MultiCircuit::copy: every device list copied member by member, then the
// references between the copies re-pointed by idtag so that the copy's
// topology is made of its own objects.
//
// The source is only read (reference counts of shared objects change
// atomically), so one grid may be copied from several threads at once. The
// new grid is built locally and returned only when complete: a failure
// leaves nothing behind.

#include "engine/assets/grid_copy.h"

#include <unordered_map>

#include "engine/assets/all_devices.h"
#include "engine/assets/multi_circuit.h"

namespace mivo {

namespace {

struct CopyMaps {
    CopyMap<Area> area;
    CopyMap<Zone> zone;
    CopyMap<BranchGroup> branch_group;
    CopyMap<Country> country;
    CopyMap<InvestmentGroup> investment_group;
    CopyMap<Substation> substation;
    CopyMap<VoltageLevel> voltage_level;
    CopyMap<Bus> bus;
    CopyMap<Winding> winding;
    CopyMap<BranchParent> branch;
    CopyMap<PhysicalDevice> physical_device;
    CopyMap<FluidNode> fluid_node;
    CopyMap<Generator> generator;
};

// The references every branch kind holds.
template <typename T>
void relink_branches(Assets::List<T>& list, const CopyMaps& maps) {
    for (const auto& branch : list) {
        if (!branch) continue;
        relink(branch->bus_from, maps.bus);
        relink(branch->bus_to, maps.bus);
        relink(branch->group, maps.branch_group);
    }
}

// The regulated bus and branch of a transformer or winding.
template <typename T>
void relink_regulation(Assets::List<T>& list, const CopyMaps& maps) {
    for (const auto& branch : list) {
        if (!branch) continue;
        relink(branch->regulation_bus, maps.bus);
        relink(branch->regulation_branch, maps.branch);
    }
}

template <typename T>
void relink_injection_buses(Assets::List<T>& list, const CopyMaps& maps) {
    for (const auto& injection : list)
        if (injection) relink(injection->bus, maps.bus);
}

template <typename T>
void remap_control_buses(Assets::List<T>& list, const CopyMaps& maps) {
    for (const auto& device : list)
        if (device) device->control_bus = remap_profile(device->control_bus, maps.bus);
}

template <typename T>
void relink_fluid_injections(Assets::List<T>& list, const CopyMaps& maps) {
    for (const auto& injection : list) {
        if (!injection) continue;
        relink(injection->plant, maps.fluid_node);
        relink(injection->generator, maps.generator);
    }
}

// The windings of an N-winding transformer copy: the grid's copy of each
// winding; a winding the grid does not list (one without a from-bus is not
// added to the list) belongs to the transformer alone and gets a copy of
// its own, re-linked like the listed ones and shared by every transformer
// copy that names the same source winding.
void relink_nw_windings(Assets::List<TransformerNW>& list, const CopyMaps& maps) {
    std::unordered_map<const Winding*, std::shared_ptr<Winding>> own_copies;
    for (const auto& transformer : list) {
        if (!transformer) continue;
        relink(transformer->bus0, maps.bus);
        for (auto& bus : transformer->buses) relink(bus, maps.bus);
        for (auto& winding : transformer->windings) {
            if (!winding) continue;
            if (auto listed = find_copy(winding, maps.winding)) {
                winding = std::move(listed);
                continue;
            }
            auto& own = own_copies[winding.get()];
            if (!own) {
                own = std::make_shared<Winding>(*winding);
                relink(own->bus_from, maps.bus);
                relink(own->bus_to, maps.bus);
                relink(own->group, maps.branch_group);
                relink(own->regulation_bus, maps.bus);
                relink(own->regulation_branch, maps.branch);
            }
            winding = own;
        }
    }
}

// A star bus or winding of a multi-winding transformer that the grid does
// not list belongs to its transformer alone: it gets a copy of its own,
// entered in the map so that every reference to it (the transformer's, its
// windings') finds that copy; transformer copies naming the same source
// object share it. Listed objects and empty references are left to the map.
template <typename T>
void enter_private_copy(const std::shared_ptr<T>& source, CopyMap<T>& map, Assets::List<T>& made) {
    if (!source || map.count(source->idtag)) return;
    auto copy = std::make_shared<T>(*source);
    map.emplace(copy->idtag, copy);
    made.push_back(std::move(copy));
}

}  // namespace

MultiCircuit MultiCircuit::copy() const {
    MultiCircuit grid(nt, name, idtag, Sbase, fBase);
    for (arma::uword t = 0; t < time_array.n_elem; ++t) grid.set_time_at(t, time_array[t]);

    // Every list, member by member; all references still point into this grid.
#define MIVO_COPY_LIST_(Class, list, kind, label, mode) grid.list = copy_device_list(list);
    MIVO_ASSET_LISTS(MIVO_COPY_LIST_)
#undef MIVO_COPY_LIST_

    // idtag -> copy; with repeated idtags the later entry wins.
    CopyMaps maps;
    enter_copies(maps.area, grid.areas);
    enter_copies(maps.zone, grid.zones);
    enter_copies(maps.branch_group, grid.branch_groups);
    enter_copies(maps.country, grid.countries);
    enter_copies(maps.investment_group, grid.investment_groups);
    enter_copies(maps.substation, grid.substations);
    enter_copies(maps.voltage_level, grid.voltage_levels);
    enter_copies(maps.bus, grid.buses);
    enter_copies(maps.winding, grid.windings);
    enter_copies(maps.fluid_node, grid.fluid_nodes);
    enter_copies(maps.generator, grid.batteries);
    enter_copies(maps.generator, grid.generators);
    // The copied transformers still point at the source's objects here.
    Assets::List<Bus> private_buses;
    Assets::List<Winding> private_windings;
    for (const auto& transformer : grid.transformer_3ws) {
        if (!transformer) continue;
        enter_private_copy(transformer->bus0, maps.bus, private_buses);
        for (const auto& w : {transformer->winding1, transformer->winding2, transformer->winding3})
            enter_private_copy(w, maps.winding, private_windings);
    }
    for (const auto& transformer : grid.transformers_nw)
        if (transformer) enter_private_copy(transformer->bus0, maps.bus, private_buses);

    // Buses. Substations and voltage levels keep their references into the
    // source grid, as do every modelling authority, facility, market unit,
    // catalogue object, line template and route, and the groups of
    // contingencies and remedial actions.
    for (const auto* list : {&grid.buses, &private_buses})
        for (const auto& bus : *list) {
            if (!bus) continue;
            relink(bus->area, maps.area);
            relink(bus->zone, maps.zone);
            relink(bus->country, maps.country);
            relink(bus->substation, maps.substation);
            relink(bus->voltage_level, maps.voltage_level);
        }

    // Branches.
    enter_copies(maps.branch, grid.dc_lines);
    enter_copies(maps.branch, grid.lines);
    enter_copies(maps.branch, grid.hvdc_lines);
    enter_copies(maps.branch, grid.series_reactances);
    enter_copies(maps.branch, grid.switches);
    enter_copies(maps.branch, grid.transformers);
    enter_copies(maps.branch, grid.upfcs);
    enter_copies(maps.branch, grid.vscs);
    enter_copies(maps.branch, grid.windings);
    relink_branches(grid.dc_lines, maps);
    relink_branches(grid.lines, maps);
    relink_branches(grid.hvdc_lines, maps);
    relink_branches(grid.series_reactances, maps);
    relink_branches(grid.switches, maps);
    relink_branches(grid.transformers, maps);
    relink_regulation(grid.transformers, maps);
    relink_branches(grid.upfcs, maps);
    relink_branches(grid.vscs, maps);
    for (const auto& vsc : grid.vscs)
        if (vsc) relink(vsc->bus_dc_n, maps.bus);
    relink_branches(grid.windings, maps);
    relink_regulation(grid.windings, maps);
    relink_branches(private_windings, maps);
    relink_regulation(private_windings, maps);

    for (const auto& bar : grid.bus_bars) {
        if (!bar) continue;
        relink(bar->bus, maps.bus);
        relink(bar->voltage_level, maps.voltage_level);
    }

    // Injections.
    relink_injection_buses(grid.batteries, maps);
    remap_control_buses(grid.batteries, maps);
    relink_injection_buses(grid.controllable_shunts, maps);
    remap_control_buses(grid.controllable_shunts, maps);
    relink_injection_buses(grid.current_injections, maps);
    relink_injection_buses(grid.external_grids, maps);
    relink_injection_buses(grid.generators, maps);
    remap_control_buses(grid.generators, maps);
    relink_injection_buses(grid.loads, maps);
    relink_injection_buses(grid.shunts, maps);
    relink_injection_buses(grid.static_generators, maps);

    // Devices a converter controls: buses, then branches, then injections
    // (a later kind wins an idtag they share).
    enter_copies(maps.physical_device, grid.buses);
    enter_copies(maps.physical_device, grid.dc_lines);
    enter_copies(maps.physical_device, grid.lines);
    enter_copies(maps.physical_device, grid.hvdc_lines);
    enter_copies(maps.physical_device, grid.series_reactances);
    enter_copies(maps.physical_device, grid.switches);
    enter_copies(maps.physical_device, grid.transformers);
    enter_copies(maps.physical_device, grid.upfcs);
    enter_copies(maps.physical_device, grid.vscs);
    enter_copies(maps.physical_device, grid.windings);
    enter_copies(maps.physical_device, grid.batteries);
    enter_copies(maps.physical_device, grid.controllable_shunts);
    enter_copies(maps.physical_device, grid.current_injections);
    enter_copies(maps.physical_device, grid.external_grids);
    enter_copies(maps.physical_device, grid.generators);
    enter_copies(maps.physical_device, grid.loads);
    enter_copies(maps.physical_device, grid.shunts);
    enter_copies(maps.physical_device, grid.static_generators);
    for (const auto& vsc : grid.vscs) {
        if (!vsc) continue;
        vsc->control1_dev = remap_profile(vsc->control1_dev, maps.physical_device);
        vsc->control2_dev = remap_profile(vsc->control2_dev, maps.physical_device);
    }

    // Three-winding transformers: once their windings are the copy's own,
    // the windings take the copy's buses, rated voltages and star values.
    for (const auto& transformer : grid.transformer_3ws) {
        if (!transformer) continue;
        relink(transformer->bus0, maps.bus);
        relink(transformer->bus1, maps.bus);
        relink(transformer->bus2, maps.bus);
        relink(transformer->bus3, maps.bus);
        relink(transformer->winding1, maps.winding);
        relink(transformer->winding2, maps.winding);
        relink(transformer->winding3, maps.winding);
        transformer->propagate_to_windings();
        transformer->delta_to_star();
    }

    relink_nw_windings(grid.transformers_nw, maps);

    for (const auto& investment : grid.investments)
        if (investment) relink(investment->group, maps.investment_group);

    // The hydro network.
    for (const auto& node : grid.fluid_nodes)
        if (node) relink(node->bus, maps.bus);
    for (const auto& path : grid.fluid_paths) {
        if (!path) continue;
        relink(path->source, maps.fluid_node);
        relink(path->target, maps.fluid_node);
    }
    relink_fluid_injections(grid.fluid_turbines, maps);
    relink_fluid_injections(grid.fluid_pumps, maps);
    relink_fluid_injections(grid.fluid_p2xs, maps);

    return grid;
}

}  // namespace mivo
