// The deep copy of a grid: new devices with the source's values and idtags,
// references re-pointed into the copy (or deliberately shared with the
// source), a source that never changes, and copies from several threads.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/assets/grid_copy.h"
#include "engine/assets/multi_circuit.h"
#include "engine/devices/line_locations.h"

namespace mivo {
namespace {

// Exercises MultiCircuit::copy() and the list-level copy_device_list(). The broad tests build a
// SourceGrid, copy it, find copied devices by idtag and then check whether each reference under
// test lands on an object in the copy's own lists or still on the source's. Tests of a single
// rule, such as repeated idtags or targets outside the grid, build a small grid by hand. Ownership
// is checked through shared_ptr use counts taken before and after copying, so those tests depend
// on the fixture keeping its own handles alive. kNt is the number of time steps shared by the
// fixture's grid and its devices.
constexpr uint64_t kNt = 4;

// Pads the stem with zeros to 32 characters: "b1" becomes b1 followed by 30 zeros. A stem must not
// exceed 32 characters, because the unsigned subtraction would wrap and the string constructor
// would throw.
std::string id(const std::string& stem) { return stem + std::string(32 - stem.size(), '0'); }

// True when the list holds this very object.
template <typename T>
bool holds(const Assets::List<T>& list, const void* object) {
    // The fixture's lists start with an empty entry, so without this guard a null reference would
    // match it and a lost link would pass as found.
    if (!object) return false;
    // Objects are compared by address, not by idtag, because a copy carries the same idtag as its
    // source and only the address tells them apart.
    for (const auto& e : list)
        if (e.get() == object) return true;
    return false;
}

// Returns the first entry with this idtag, or null when there is none. With repeated idtags it
// would find the earlier device, which is why the test of that case indexes the lists directly.
template <typename T>
std::shared_ptr<T> by_idtag(const Assets::List<T>& list, const std::string& idtag) {
    for (const auto& e : list)
        if (e && e->idtag == idtag) return e;
    return nullptr;
}

// A grid with one or more devices of every kind, every reference set, and
// an empty entry at the front of every list.
struct SourceGrid {
    // The fixture keeps a handle to the devices that tests look up or compare by address, next to
    // the one held by the grid's list.
    MultiCircuit grid{kNt, "source", id("grid"), 50.0, 60.0};

    std::shared_ptr<Area> area = std::make_shared<Area>("A", id("area"));
    std::shared_ptr<Zone> zone = std::make_shared<Zone>("Z", id("zone"));
    std::shared_ptr<Country> country = std::make_shared<Country>("C", id("country"));
    std::shared_ptr<BranchGroup> branch_group = std::make_shared<BranchGroup>("BG", id("bg"));
    std::shared_ptr<Facility> facility = std::make_shared<Facility>("F", id("facility"));
    std::shared_ptr<ModellingAuthority> authority = std::make_shared<ModellingAuthority>("MA", id("ma"));
    std::shared_ptr<InvestmentGroup> investment_group = std::make_shared<InvestmentGroup>("IG", id("ig"));
    std::shared_ptr<ContingencyGroup> contingency_group = std::make_shared<ContingencyGroup>("CG", id("cg"));
    std::shared_ptr<RemedialActionGroup> remedial_group = std::make_shared<RemedialActionGroup>("RG", id("rg"));
    std::shared_ptr<Fuel> fuel = std::make_shared<Fuel>("coal", id("fuel"));
    std::shared_ptr<Technology> technology = std::make_shared<Technology>("pv", id("tech"));
    std::shared_ptr<TransformerType> transformer_type = std::make_shared<TransformerType>();
    std::shared_ptr<SequenceLineType> sequence_type = std::make_shared<SequenceLineType>();
    // The market unit and the line locations are put in no list of the grid. They are reached
    // through the generator and the line, so a copy has nothing of its own to point these
    // references at.
    std::shared_ptr<MarketUnit> market_unit = std::make_shared<MarketUnit>("MU");
    std::shared_ptr<LineLocations> locations = std::make_shared<LineLocations>("route");
    std::shared_ptr<Substation> substation = std::make_shared<Substation>(kNt, "S", id("sub"));
    std::shared_ptr<VoltageLevel> voltage_level = std::make_shared<VoltageLevel>("VL", id("vl"));

    // These stay null until the constructor body runs, since they are built from buses and from
    // one another in a set order.
    std::shared_ptr<Bus> b1, b2, b3, b_dc;
    std::shared_ptr<Line> line;
    std::shared_ptr<Transformer2W> transformer;
    std::shared_ptr<Transformer3W> t3w;
    std::shared_ptr<TransformerNW> tnw;
    std::shared_ptr<Vsc> vsc;
    std::shared_ptr<Generator> generator;
    std::shared_ptr<Battery> battery;
    std::shared_ptr<ControllableShunt> cshunt;
    std::shared_ptr<Load> load;
    std::shared_ptr<BusBar> bus_bar;
    std::shared_ptr<Investment> investment, orphan_investment;
    std::shared_ptr<Contingency> contingency;
    std::shared_ptr<RemedialAction> remedial_action;
    std::shared_ptr<FluidNode> node1, node2;
    std::shared_ptr<FluidPath> path;
    std::shared_ptr<FluidTurbine> turbine;
    std::shared_ptr<FluidPump> pump;

    // The name doubles as the stem of the idtag. The new bus goes straight into the grid's list,
    // and the returned pointer shares ownership with that entry.
    std::shared_ptr<Bus> bus(const std::string& name, double vnom) {
        auto b = std::make_shared<Bus>(kNt, name, id(name), "", vnom);
        b->area = area;
        b->zone = zone;
        b->country = country;
        b->substation = substation;
        b->voltage_level = voltage_level;
        // Unlike the five groupings above, which must lead into the copy's own lists, the
        // authority is expected to stay the source's object after copying.
        b->modelling_authority = authority;
        grid.buses.push_back(b);
        return b;
    }

    // The order of construction matters: buses come before branches and injections, the line
    // before the transformer it regulates, the generator and battery before the turbine and pump,
    // and the converter's control devices last among the objects they name.
    SourceGrid() {
        // Gives the stamps 1000, 1010, 1020 and 1030, so the last one can be recognised in the
        // copy.
        for (uint64_t t = 0; t < kNt; ++t) grid.set_time_at(t, 1000.0 + 10.0 * static_cast<double>(t));
// Expanded once per asset list, using just the list name. It must run before any device is added,
// so that the null sits at index 0 and real devices start at index 1.
#define MIVO_EMPTY_FRONT_(Class, list, kind, label, mode) grid.list.push_back(nullptr);
        MIVO_ASSET_LISTS(MIVO_EMPTY_FRONT_)
#undef MIVO_EMPTY_FRONT_

        grid.areas.push_back(area);
        grid.zones.push_back(zone);
        grid.countries.push_back(country);
        grid.branch_groups.push_back(branch_group);
        grid.facilities.push_back(facility);
        grid.modelling_authorities.push_back(authority);
        grid.investment_groups.push_back(investment_group);
        grid.contingency_groups.push_back(contingency_group);
        grid.remedial_action_groups.push_back(remedial_group);
        grid.fuels.push_back(fuel);
        grid.technologies.push_back(technology);
        grid.transformer_types.push_back(transformer_type);
        grid.sequence_line_types.push_back(sequence_type);
        grid.communities.push_back(std::make_shared<Community>("community"));
        grid.municipalities.push_back(std::make_shared<Municipality>("municipality"));
        grid.regions.push_back(std::make_shared<Region>("region"));
        grid.emission_gases.push_back(std::make_shared<EmissionGas>("co2"));
        grid.overhead_line_types.push_back(std::make_shared<OverheadLineType>());
        grid.underground_line_types.push_back(std::make_shared<UndergroundLineType>());
        grid.wires.push_back(std::make_shared<Wire>());
        // This link and the voltage level's substation link below keep pointing at the source's
        // objects after a copy, although a bus's own area and substation are re-pointed.
        substation->area = area;
        voltage_level->substation = substation;
        grid.substations.push_back(substation);
        grid.voltage_levels.push_back(voltage_level);

        b1 = bus("b1", 110.0);
        b2 = bus("b2", 110.0);
        b3 = bus("b3", 20.0);
        b_dc = bus("bdc", 200.0);
        b_dc->is_dc = true;

        line = std::make_shared<Line>(kNt, "L", id("line"), "", b1, b2);
        line->group = branch_group;
        line->modelling_authority = authority;
        // Both template fields get the same object, so the sharing test can check each of them
        // against one source pointer.
        line->sequence_template = sequence_type;
        line->template_ = sequence_type;
        line->locations = locations;
        grid.lines.push_back(line);
        // Both ends sit on the single DC bus, which is enough to check that each end is
        // re-pointed.
        grid.dc_lines.push_back(std::make_shared<DcLine>(kNt, "DC", id("dc"), "", b_dc, b_dc));
        grid.hvdc_lines.push_back(std::make_shared<HvdcLine>(kNt, b1, b3, "HVDC", id("hvdc")));
        grid.series_reactances.push_back(std::make_shared<SeriesReactance>(kNt, "SR", id("sr"), "", b2, b3));
        grid.switches.push_back(std::make_shared<Switch>(kNt, b1, b3, "SW", id("sw")));
        grid.upfcs.push_back(std::make_shared<Upfc>(kNt, b2, b1, "UPFC", "", id("upfc")));

        transformer = std::make_shared<Transformer2W>(kNt, "T", id("tr"), "", b2, b3, 110.0, 20.0);
        // The regulated bus and branch are re-pointed by a copy, while the template set below them
        // stays shared, so one transformer covers both rules.
        transformer->regulation_bus = b3;
        transformer->regulation_branch = line;
        transformer->template_ = transformer_type;
        // A fuel is used as the associated object here. The sharing test finds it again under the
        // fuel's idtag and compares the stored pointer with the source's fuel.
        transformer->possible_transformer_types.add_object(std::shared_ptr<Fuel>(fuel), 1.0);
        grid.transformers.push_back(transformer);

        // No star bus is passed in. It is read back from the transformer as bus0 and listed by
        // hand in the next statement.
        t3w = std::make_shared<Transformer3W>(kNt, id("t3w"), "", "T3", nullptr, b1, b2, b3, id("w1"), id("w2"),
                                              id("w3"), 110.0, 20.0, 10.0, true, 0.1, 0.2, 0.3, 1.0, 2.0, 3.0, 50.0,
                                              40.0, 30.0);
        grid.buses.push_back(t3w->bus0);
        // The windings are listed by hand too, so that a copy of the transformer can be checked
        // against the windings in the copied list.
        for (const auto& w : {t3w->winding1, t3w->winding2, t3w->winding3}) grid.windings.push_back(w);
        grid.transformer_3ws.push_back(t3w);
        // The pair values give winding 1 a star resistance of (0.1 + 0.3 - 0.2) / 2 = 0.1. A copy
        // that shows 0.1 instead of 42 has therefore recomputed its windings rather than carried
        // the value over.
        t3w->winding1->R = 42.0;  // out of step with the pair values on purpose

        // three windings, the third without a from-bus (so not in the list)
        tnw = std::make_shared<TransformerNW>(kNt, id("tnw"), "", "TN", nullptr, 3,
                                              std::vector<std::shared_ptr<Bus>>{b1, b3});
        // Passing true puts the star bus in the grid's bus list, so its copy can be found there.
        // Another test passes false to get the opposite case.
        grid.add_transformer_nw(tnw, true);

        vsc = std::make_shared<Vsc>(kNt, b_dc, b1, "VSC", id("vsc"));
        vsc->bus_dc_n = b_dc;
        grid.vscs.push_back(vsc);

        generator = std::make_shared<Generator>(kNt, b1, "G", id("gen"));
        // One step of four is set and the rest stay null, so a copy has to map the entries inside
        // a profile and not just a single pointer.
        generator->control_bus.set(1, b3);
        generator->facility = facility;
        generator->market_unit = market_unit;
        generator->fuels.add_object(fuel, 0.5);
        generator->technologies.add_object(technology, 1.0);
        grid.generators.push_back(generator);

        battery = std::make_shared<Battery>(kNt, b2, "B", id("batt"));
        battery->control_bus.set(0, b1);
        grid.batteries.push_back(battery);

        // Here the control bus is given to the constructor and holds for the whole time axis, in
        // contrast to the generator and battery, which set one step.
        cshunt = std::make_shared<ControllableShunt>(kNt, b3, "CS", id("cs"), "", b2);
        grid.controllable_shunts.push_back(cshunt);

        load = std::make_shared<Load>(kNt, b1, "LD", id("load"));
        load->facility = facility;
        load->technologies.add_object(technology, 0.3);
        // A recognisable value at step 2, used later to show that writing to the copy's load does
        // not reach this one.
        load->P.set(2, 7.0);
        grid.loads.push_back(load);
        grid.shunts.push_back(std::make_shared<Shunt>(kNt, b2, "SH", id("shunt")));
        grid.static_generators.push_back(std::make_shared<StaticGenerator>(kNt, b2, "SG", id("sgen")));
        grid.external_grids.push_back(std::make_shared<ExternalGrid>(kNt, b3, "EG", id("eg")));
        grid.current_injections.push_back(std::make_shared<CurrentInjection>(kNt, b3, "CI", id("ci")));

        // converter control devices: a generator, a bus, a three-winding
        // transformer (not a controllable kind) and nothing
        vsc->control1_dev.init_dense({generator, b2, t3w, nullptr});
        // A profile made up entirely of a kind that cannot be entered: the copy must keep its
        // length, with its steps and its default empty.
        vsc->control2_dev.fill(t3w);

        bus_bar = std::make_shared<BusBar>("BB", id("bb"), "");
        bus_bar->bus = b1;
        bus_bar->voltage_level = voltage_level;
        grid.bus_bars.push_back(bus_bar);

        // The investment names its device by idtag text rather than by pointer, so that link needs
        // no re-pointing. The group is a pointer and does.
        investment = std::make_shared<Investment>(id("inv"), line->idtag, "I", "", 1.0, 2.0, true, investment_group);
        // Its group is created in place and put in no list of the grid, so the copy has nothing to
        // resolve it to and must leave it null.
        orphan_investment = std::make_shared<Investment>(id("inv2"), "", "I2", "", 0.0, 0.0, true,
                                                         std::make_shared<InvestmentGroup>("elsewhere"));
        grid.investments.push_back(investment);
        grid.investments.push_back(orphan_investment);
        contingency = std::make_shared<Contingency>(id("ctg"), line->idtag, "C");
        // Contingency and remedial action groups are listed in the grid, yet the copied devices
        // are expected to keep the source's group. This differs from the investment group above.
        contingency->group = contingency_group;
        grid.contingencies.push_back(contingency);
        remedial_action = std::make_shared<RemedialAction>(id("ra"), line->idtag, "RA");
        remedial_action->group = remedial_group;
        grid.remedial_actions.push_back(remedial_action);

        node1 = std::make_shared<FluidNode>(kNt, "N1", id("n1"));
        node1->bus = b1;
        node2 = std::make_shared<FluidNode>(kNt, "N2", id("n2"));
        grid.fluid_nodes.push_back(node1);
        grid.fluid_nodes.push_back(node2);
        path = std::make_shared<FluidPath>("P", id("path"), "", node1, node2);
        grid.fluid_paths.push_back(path);
        // The turbine runs on a generator and the pump below on a battery, so both kinds of
        // machine are covered by the fluid devices' generator reference.
        turbine = std::make_shared<FluidTurbine>(kNt, "FT", id("ft"), "", 0.9, 10.0, node1, generator);
        grid.fluid_turbines.push_back(turbine);
        pump = std::make_shared<FluidPump>(kNt, "FP", id("fp"), "", 0.9, 10.0, node2, battery);
        grid.fluid_pumps.push_back(pump);
        grid.fluid_p2xs.push_back(std::make_shared<FluidP2x>(kNt, "X", id("p2x"), "", 0.5, 1.0, node1));
    }
};

// ------------------------------------------------------------------ identity and lists

TEST(GridCopy, EmptyGridKeepsIdentityAndTimeStamps) {
    // Step 1 is deliberately left unset so that a stamp from construction is checked beside two
    // that were written.
    MultiCircuit source(3, "empty", id("g"), 10.0, 60.0);
    source.set_time_at(0, 5.0);
    source.set_time_at(2, -1.0);
    const MultiCircuit copy = source.copy();
    EXPECT_EQ(copy.nt, 3u);
    EXPECT_EQ(copy.name, "empty");
    EXPECT_EQ(copy.idtag, id("g"));
    EXPECT_DOUBLE_EQ(copy.Sbase, 10.0);
    EXPECT_DOUBLE_EQ(copy.fBase, 60.0);
    ASSERT_EQ(copy.time_array.n_elem, 3u);
    EXPECT_DOUBLE_EQ(copy.time_array[0], 5.0);
    // This stamp still has its value from construction. The -1.0 after it shows that stamps are
    // carried over as they are, without being sorted or required to increase.
    EXPECT_DOUBLE_EQ(copy.time_array[1], 3600.0);
    EXPECT_DOUBLE_EQ(copy.time_array[2], -1.0);
// The list's name is streamed into the failure message, since the expansions share one source line
// and could not be told apart otherwise.
#define MIVO_EXPECT_EMPTY_(Class, list, kind, label, mode) EXPECT_TRUE(copy.list.empty()) << #list;
    MIVO_ASSET_LISTS(MIVO_EXPECT_EMPTY_)
#undef MIVO_EXPECT_EMPTY_
}

// Source and copy are walked in step, index by index, so a dropped null, a reordered list or a
// shared object would each show up.
TEST(GridCopy, EveryListHasNewObjectsInTheSameOrder) {
    SourceGrid s;
    const MultiCircuit copy = s.grid.copy();
    EXPECT_EQ(copy.time_array[3], 1030.0);
// The lower bound of 2 stands for the empty front entry plus at least one device. A kind added to
// MIVO_ASSET_LISTS therefore fails here until SourceGrid also creates a device of that kind.
#define MIVO_EXPECT_SAME_SHAPE_(Class, list, kind, label, mode)                         \
    {                                                                                   \
        SCOPED_TRACE(#list);                                                            \
        ASSERT_EQ(copy.list.size(), s.grid.list.size());                                \
        EXPECT_GE(copy.list.size(), 2u);                                                \
        for (size_t i = 0; i < copy.list.size(); ++i) {                                 \
            const auto& a = s.grid.list[i];                                             \
            const auto& b = copy.list[i];                                               \
            ASSERT_EQ(static_cast<bool>(a), static_cast<bool>(b)) << i;                 \
            if (!a) continue;                                                           \
            EXPECT_NE(a.get(), b.get());                                                \
            EXPECT_EQ(a->idtag, b->idtag);                                              \
            EXPECT_EQ(a->name, b->name);                                                \
            EXPECT_EQ(a->device_type, b->device_type);                                  \
        }                                                                               \
    }
    MIVO_ASSET_LISTS(MIVO_EXPECT_SAME_SHAPE_)
#undef MIVO_EXPECT_SAME_SHAPE_
}

// ------------------------------------------------------------------ references

TEST(GridCopy, TopologyIsMadeOfTheCopysOwnObjects) {
    // A reference passes here when it leads into the copy's lists, and for most single links also
    // when it leads to the device with the right idtag. Groupings that stay shared are tested
    // separately.
    SourceGrid s;
    const MultiCircuit c = s.grid.copy();
    // Membership proves the bus belongs to the copy, and the idtag proves it is the right one. A
    // failed ASSERT leaves just this lambda, so the remaining checks of the test still run.
    auto mine = [&](const auto& list, const std::shared_ptr<Bus>& bus, const std::shared_ptr<Bus>& source_bus) {
        ASSERT_TRUE(bus);
        EXPECT_TRUE(holds(list, bus.get()));
        EXPECT_EQ(bus->idtag, source_bus->idtag);
    };

    // The modelling authority is absent from these checks because it stays shared with the source.
    for (const auto& source_bus : {s.b1, s.b2, s.b3, s.b_dc}) {
        const auto bus = by_idtag(c.buses, source_bus->idtag);
        EXPECT_TRUE(holds(c.areas, bus->area.get()));
        EXPECT_TRUE(holds(c.zones, bus->zone.get()));
        EXPECT_TRUE(holds(c.countries, bus->country.get()));
        EXPECT_TRUE(holds(c.substations, bus->substation.get()));
        EXPECT_TRUE(holds(c.voltage_levels, bus->voltage_level.get()));
    }

    const auto line = by_idtag(c.lines, s.line->idtag);
    mine(c.buses, line->bus_from, s.b1);
    mine(c.buses, line->bus_to, s.b2);
    EXPECT_TRUE(holds(c.branch_groups, line->group.get()));
    // Works for any branch class with bus_from and bus_to. Empty entries are skipped, but a listed
    // branch with a null end fails, because holds() rejects null.
    auto check_ends = [&](const auto& list) {
        for (const auto& br : list) {
            if (!br) continue;
            EXPECT_TRUE(holds(c.buses, br->bus_from.get())) << br->name;
            EXPECT_TRUE(holds(c.buses, br->bus_to.get())) << br->name;
        }
    };
    check_ends(c.dc_lines);
    check_ends(c.hvdc_lines);
    check_ends(c.series_reactances);
    check_ends(c.switches);
    check_ends(c.transformers);
    check_ends(c.upfcs);
    check_ends(c.vscs);
    // This can demand both ends because the N-winding transformer's third winding, which has no
    // from-bus, is not in the list.
    check_ends(c.windings);

    const auto tr = by_idtag(c.transformers, s.transformer->idtag);
    mine(c.buses, tr->regulation_bus, s.b3);
    // Compared with the listed line itself, so the regulated branch must be the same single copy
    // that the grid lists and not a second one.
    EXPECT_EQ(tr->regulation_branch, line);

    const auto vsc = by_idtag(c.vscs, s.vsc->idtag);
    mine(c.buses, vsc->bus_dc_n, s.b_dc);
    // The four steps follow the order given in the fixture: generator, bus, three-winding
    // transformer, nothing. The first two must be resolved among different lists of the copy.
    EXPECT_EQ(vsc->control1_dev.get(0), by_idtag(c.generators, s.generator->idtag));
    EXPECT_EQ(vsc->control1_dev.get(1), by_idtag(c.buses, s.b2->idtag));
    EXPECT_EQ(vsc->control1_dev.get(2), nullptr);  // three-winding transformers are not entered
    EXPECT_EQ(vsc->control1_dev.get(3), nullptr);
    // Entries that cannot be resolved are emptied, not removed, so the profile still covers the
    // whole time axis.
    ASSERT_EQ(vsc->control2_dev.size(), kNt);
    for (uint64_t t = 0; t < kNt; ++t) EXPECT_EQ(vsc->control2_dev.get(t), nullptr);
    EXPECT_EQ(vsc->control2_dev.default_value(), nullptr);

    const auto bar = by_idtag(c.bus_bars, s.bus_bar->idtag);
    mine(c.buses, bar->bus, s.b1);
    EXPECT_TRUE(holds(c.voltage_levels, bar->voltage_level.get()));

    // Requires a bus for each device in the list, since a null bus fails in holds(). The fixture
    // gives one to every injection it creates.
    auto check_injections = [&](const auto& list) {
        for (const auto& d : list)
            if (d) {
                EXPECT_TRUE(holds(c.buses, d->bus.get())) << d->name;
            }
    };
    check_injections(c.batteries);
    check_injections(c.controllable_shunts);
    check_injections(c.current_injections);
    check_injections(c.external_grids);
    check_injections(c.generators);
    check_injections(c.loads);
    check_injections(c.shunts);
    check_injections(c.static_generators);
    const auto gen = by_idtag(c.generators, s.generator->idtag);
    EXPECT_EQ(gen->control_bus.get(0), nullptr);
    mine(c.buses, gen->control_bus.get(1), s.b3);
    const auto batt = by_idtag(c.batteries, s.battery->idtag);
    mine(c.buses, batt->control_bus.get(0), s.b1);
    const auto cs = by_idtag(c.controllable_shunts, s.cshunt->idtag);
    // Checked at each step because the source set this control bus for the whole axis.
    for (uint64_t t = 0; t < kNt; ++t) mine(c.buses, cs->control_bus.get(t), s.b2);

    const auto inv = by_idtag(c.investments, s.investment->idtag);
    EXPECT_TRUE(holds(c.investment_groups, inv->group.get()));
    // The device is referred to by text, so the same idtag now finds the copied line in the copy's
    // own list.
    EXPECT_EQ(inv->device_idtag, s.line->idtag);
    EXPECT_EQ(by_idtag(c.investments, s.orphan_investment->idtag)->group, nullptr);

    const auto node1 = by_idtag(c.fluid_nodes, s.node1->idtag);
    mine(c.buses, node1->bus, s.b1);
    const auto path = by_idtag(c.fluid_paths, s.path->idtag);
    // The path and the turbine must both end at the same copied node, which shows that one copy
    // serves all references to it.
    EXPECT_EQ(path->source, node1);
    EXPECT_EQ(path->target, by_idtag(c.fluid_nodes, s.node2->idtag));
    const auto turbine = by_idtag(c.fluid_turbines, s.turbine->idtag);
    EXPECT_EQ(turbine->plant, node1);
    EXPECT_EQ(turbine->generator, gen);
    // The pump's machine is a battery, so the reference has to be resolved among the copied
    // batteries as well as the generators.
    EXPECT_EQ(by_idtag(c.fluid_pumps, s.pump->idtag)->generator, batt);
}

TEST(GridCopy, ThreeWindingTransformerDrivesTheCopysWindings) {
    SourceGrid s;
    const MultiCircuit c = s.grid.copy();
    const auto t = by_idtag(c.transformer_3ws, s.t3w->idtag);
    ASSERT_TRUE(t->bus0);
    EXPECT_TRUE(holds(c.buses, t->bus0.get()));
    const std::shared_ptr<Bus> ends[3] = {t->bus1, t->bus2, t->bus3};
    const std::shared_ptr<Winding> windings[3] = {t->winding1, t->winding2, t->winding3};
    // The fixture's three values belong to winding pairs 1-2, 2-3 and 3-1. A winding's star value
    // is half the sum of the two pairs it is in, less the third: the resistances come to 0.1, 0
    // and 0.2, and the reactances to 1, 0 and 2.
    const double star_r[3] = {(0.1 + 0.3 - 0.2) / 2, (0.1 + 0.2 - 0.3) / 2, (0.2 + 0.3 - 0.1) / 2};
    const double star_x[3] = {(1.0 + 3.0 - 2.0) / 2, (1.0 + 2.0 - 3.0) / 2, (2.0 + 3.0 - 1.0) / 2};
    const double rates[3] = {50.0, 40.0, 30.0};
    const double hv[3] = {110.0, 20.0, 10.0};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(holds(c.buses, ends[k].get()));
        ASSERT_TRUE(holds(c.windings, windings[k].get()));
        // Windings run from the transformer's end bus to the star bus, and both must be the copy's
        // objects.
        EXPECT_EQ(windings[k]->bus_from, ends[k]);
        EXPECT_EQ(windings[k]->bus_to, t->bus0);
        // An absolute tolerance is needed because winding 2 should come to zero, where rounding in
        // the sums would defeat a comparison relative to the value.
        EXPECT_NEAR(windings[k]->R, star_r[k], 1e-12);
        EXPECT_NEAR(windings[k]->X, star_x[k], 1e-12);
        EXPECT_DOUBLE_EQ(windings[k]->rate.get(0), rates[k]);
        EXPECT_DOUBLE_EQ(windings[k]->HV, hv[k]);
    }
    // the source's windings are not touched
    EXPECT_DOUBLE_EQ(s.t3w->winding1->R, 42.0);
    EXPECT_EQ(s.t3w->winding1->bus_from, s.b1);
    EXPECT_EQ(s.t3w->winding1->bus_to, s.t3w->bus0);
}

TEST(GridCopy, NWindingTransformerKeepsAllItsWindings) {
    SourceGrid s;
    const MultiCircuit c = s.grid.copy();
    const auto t = by_idtag(c.transformers_nw, s.tnw->idtag);
    ASSERT_TRUE(holds(c.buses, t->bus0.get()));
    ASSERT_EQ(t->buses.size(), 3u);
    ASSERT_EQ(t->windings.size(), 3u);
    EXPECT_EQ(t->buses[0], by_idtag(c.buses, s.b1->idtag));
    EXPECT_EQ(t->buses[1], by_idtag(c.buses, s.b3->idtag));
    // The transformer was given two buses for three windings. The empty third position must
    // survive, so that buses and windings still match by index.
    EXPECT_EQ(t->buses[2], nullptr);
    EXPECT_TRUE(holds(c.windings, t->windings[0].get()));
    EXPECT_TRUE(holds(c.windings, t->windings[1].get()));
    // the winding without a from-bus is not listed: the transformer has its own copy
    ASSERT_TRUE(t->windings[2]);
    EXPECT_NE(t->windings[2], s.tnw->windings[2]);
    EXPECT_EQ(t->windings[2]->idtag, s.tnw->windings[2]->idtag);
    EXPECT_EQ(t->windings[2]->bus_to, t->bus0);
    // Includes the unlisted winding, which must hang on the same star bus as the listed ones.
    for (const auto& w : t->windings) EXPECT_EQ(w->bus_to, t->bus0);
}

// Transformers whose star bus (and, for three windings, windings) the grid
// does not list: the copy gives them private copies, so the copy can be
// deleted from its grid and added to another one whole.
TEST(GridCopy, UnlistedStarBusesAndWindingsTravelWithTheirTransformer) {
    MultiCircuit grid(kNt);
    std::vector<std::shared_ptr<Bus>> b;
    for (int i = 0; i < 3; ++i) {
        b.push_back(std::make_shared<Bus>(kNt, "B" + std::to_string(i), id("b" + std::to_string(i))));
        grid.add_bus(b.back());
    }
    auto nw = std::make_shared<TransformerNW>(kNt, id("tnw"), "", "TN", nullptr, 3,
                                              std::vector<std::shared_ptr<Bus>>{b[0], b[1], b[2]});
    grid.add_transformer_nw(nw, false);  // the star bus stays out of the bus list
    auto t3 = std::make_shared<Transformer3W>(kNt, id("t3w"), "", "T3", nullptr, b[0], b[1], b[2], id("w1"),
                                              id("w2"), id("w3"), 110.0, 20.0, 10.0, true, 0.1, 0.2, 0.3, 1.0, 2.0,
                                              3.0, 50.0, 40.0, 30.0);
    grid.add_transformer_3w(t3);  // neither its star bus nor its windings listed
    // Confirms the setup before copying: just the three end buses are listed, so neither star bus
    // can be found through the grid's bus list.
    ASSERT_EQ(grid.buses.size(), 3u);
    ASSERT_EQ(grid.windings.size(), 3u);  // the N-winding transformer's

    MultiCircuit c = grid.copy();
    // Gives the copy's bus that corresponds to source bus i, for use as the expected from-end of
    // winding i.
    const auto cb = [&](int i) { return by_idtag(c.buses, b[i]->idtag); };

    const auto tn = by_idtag(c.transformers_nw, nw->idtag);
    ASSERT_TRUE(tn->bus0);
    EXPECT_NE(tn->bus0, nw->bus0);
    EXPECT_EQ(tn->bus0->idtag, nw->bus0->idtag);
    // The star bus was unlisted in the source, and copying must not slip it into the copy's bus
    // list.
    EXPECT_FALSE(holds(c.buses, tn->bus0.get()));
    for (size_t k = 0; k < 3; ++k) {
        // The windings must share the transformer's private star bus. Separate copies of it would
        // leave the star point disconnected.
        EXPECT_EQ(tn->windings[k]->bus_to, tn->bus0) << k;
        EXPECT_EQ(tn->windings[k]->bus_from, cb(static_cast<int>(k))) << k;
    }

    const auto t = by_idtag(c.transformer_3ws, t3->idtag);
    ASSERT_TRUE(t->bus0);
    EXPECT_NE(t->bus0, t3->bus0);
    EXPECT_EQ(t->bus0->idtag, t3->bus0->idtag);
    const std::shared_ptr<Winding> windings[3] = {t->winding1, t->winding2, t->winding3};
    const std::shared_ptr<Winding> source_windings[3] = {t3->winding1, t3->winding2, t3->winding3};
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(windings[k]) << k;
        EXPECT_NE(windings[k], source_windings[k]);
        EXPECT_EQ(windings[k]->idtag, source_windings[k]->idtag);
        EXPECT_EQ(windings[k]->bus_from, cb(k)) << k;
        EXPECT_EQ(windings[k]->bus_to, t->bus0) << k;
    }
    // the source is untouched
    EXPECT_EQ(t3->winding1->bus_to, t3->bus0);
    EXPECT_EQ(nw->windings[0]->bus_to, nw->bus0);

    // Delete from the copy: the lists lose the transformers and keep every
    // other entry.
    c.delete_transformer_nw(tn);
    c.delete_transformer_3w(t);
    // The count stays at three because the star buses were not listed. The winding list empties,
    // since its three entries belonged to the N-winding transformer.
    EXPECT_EQ(c.buses.size(), 3u);
    for (const auto& bus : c.buses) EXPECT_TRUE(bus);
    EXPECT_TRUE(c.windings.empty());
    EXPECT_TRUE(c.transformers_nw.empty());
    EXPECT_TRUE(c.transformer_3ws.empty());

    // Add the copies to a new grid: the star bus comes along.
    MultiCircuit fresh(kNt);
    // The copied grid is a temporary that dies at the end of this statement. The shared pointer
    // keeps the transformer alive, along with the star bus and windings it owns.
    const auto tn_copy = grid.copy().transformers_nw.at(0);
    EXPECT_NO_THROW(fresh.add_transformer_nw(tn_copy, true));
    EXPECT_TRUE(holds(fresh.buses, tn_copy->bus0.get()));
    EXPECT_EQ(fresh.windings.size(), 3u);
    // This transformer was deleted from the first copy above, so it must still carry its star bus
    // and windings to be added here.
    EXPECT_NO_THROW(fresh.add_transformer_3w(t));
    EXPECT_TRUE(t->bus0 && t->winding1 && t->winding1->bus_to == t->bus0);
}

TEST(GridCopy, SomeReferencesStaySharedWithTheSource) {
    // These links are compared with the source's own objects, so a change that started re-pointing
    // them would fail here. Code that edits such an object through a copy edits the source's too.
    SourceGrid s;
    const MultiCircuit c = s.grid.copy();
    const auto bus = by_idtag(c.buses, s.b1->idtag);
    EXPECT_EQ(bus->modelling_authority, s.authority);
    const auto line = by_idtag(c.lines, s.line->idtag);
    EXPECT_EQ(line->modelling_authority, s.authority);
    EXPECT_EQ(line->sequence_template, s.sequence_type);
    EXPECT_EQ(line->template_, s.sequence_type);
    EXPECT_EQ(line->locations, s.locations);
    const auto tr = by_idtag(c.transformers, s.transformer->idtag);
    EXPECT_EQ(tr->template_, s.transformer_type);
    // The association is keyed by idtag, and its entry still points at the source's fuel, even
    // though the copy's fuel list holds a separate object with that idtag.
    EXPECT_EQ(std::get<std::shared_ptr<Fuel>>(tr->possible_transformer_types.data.at(s.fuel->idtag).api_object),
              s.fuel);
    const auto gen = by_idtag(c.generators, s.generator->idtag);
    EXPECT_EQ(gen->facility, s.facility);
    EXPECT_EQ(gen->market_unit, s.market_unit);
    EXPECT_EQ(std::get<std::shared_ptr<Fuel>>(gen->fuels.data.at(s.fuel->idtag).api_object), s.fuel);
    const auto load = by_idtag(c.loads, s.load->idtag);
    EXPECT_EQ(std::get<std::shared_ptr<Technology>>(load->technologies.data.at(s.technology->idtag).api_object),
              s.technology);
    EXPECT_DOUBLE_EQ(load->technologies.data.at(s.technology->idtag).value, 0.3);
    EXPECT_EQ(by_idtag(c.fluid_turbines, s.turbine->idtag)->facility, s.turbine->facility);

    // contingencies and remedial actions keep the source's group, while the
    // copy's group lists hold other objects with the same idtags
    const auto ctg = by_idtag(c.contingencies, s.contingency->idtag);
    EXPECT_EQ(ctg->group, s.contingency_group);
    EXPECT_NE(by_idtag(c.contingency_groups, s.contingency_group->idtag), s.contingency_group);
    EXPECT_EQ(by_idtag(c.remedial_actions, s.remedial_action->idtag)->group, s.remedial_group);

    // substations and voltage levels keep their groupings
    EXPECT_EQ(by_idtag(c.substations, s.substation->idtag)->area, s.area);
    // A copied bus refers to the copied voltage level, but going on from that level to its
    // substation leads back into the source.
    EXPECT_EQ(by_idtag(c.voltage_levels, s.voltage_level->idtag)->substation, s.substation);
}

// ------------------------------------------------------------------ independence of values

TEST(GridCopy, ChangingTheCopyLeavesTheSourceAsItWas) {
    // The copy is const, but its lists hold shared pointers to devices that can still be changed,
    // which is what the writes below rely on.
    SourceGrid s;
    const MultiCircuit c = s.grid.copy();
    const auto line = by_idtag(c.lines, s.line->idtag);
    // Written through the line's reference, so a link left on the source's bus would show up as a
    // changed voltage on b1.
    line->bus_from->Vnom = 1.0;
    line->rate.set(1, 1.5);
    line->active.set(0, false);
    by_idtag(c.generators, s.generator->idtag)->P.set(0, 99.0);
    by_idtag(c.loads, s.load->idtag)->P.set(2, 1.0);
    by_idtag(c.controllable_shunts, s.cshunt->idtag)->step.set(1, 5);
    by_idtag(c.transformers, s.transformer->idtag)->tap_changer.set_tap_position(0);
    by_idtag(c.fuels, s.fuel->idtag)->cost = 12.0;
    // Removes the entry from the copy's association alone. The fuel object behind it is shared
    // with the source and is not touched.
    by_idtag(c.generators, s.generator->idtag)->fuels.remove_by_key(s.fuel->idtag);
    by_idtag(c.areas, s.area->idtag)->latitude = 7.0;

    EXPECT_DOUBLE_EQ(s.b1->Vnom, 110.0);
    // The fixture does not set the rate, the shunt step or the tap position, so 9999.0, 1 and 2
    // are the values these devices start with.
    EXPECT_DOUBLE_EQ(s.line->rate.get(1), 9999.0);
    EXPECT_TRUE(s.line->active.get(0));
    EXPECT_DOUBLE_EQ(s.generator->P.get(0), 0.0);
    EXPECT_DOUBLE_EQ(s.load->P.get(2), 7.0);
    EXPECT_EQ(s.cshunt->step.get(1), 1);
    EXPECT_EQ(s.transformer->tap_changer.get_tap_position(), 2);
    EXPECT_DOUBLE_EQ(s.fuel->cost, 0.0);
    EXPECT_EQ(s.generator->fuels.size(), 1u);
    EXPECT_DOUBLE_EQ(s.area->latitude, 0.0);

    // and the other way round
    s.load->P.set(0, 3.0);
    s.b2->Vm0.set(1, 1.05);
    // The copy keeps what the source held at the moment of copying: 0.0 and 1.0, not the 3.0 and
    // 1.05 written afterwards.
    EXPECT_DOUBLE_EQ(by_idtag(c.loads, s.load->idtag)->P.get(0), 0.0);
    EXPECT_DOUBLE_EQ(by_idtag(c.buses, s.b2->idtag)->Vm0.get(1), 1.0);
}

// Owners of every source object that the copy re-points away from.
std::vector<long> relinked_use_counts(const SourceGrid& s) {
    // The counts are pushed in a fixed order, so two results for an unchanged grid can be compared
    // element by element. The loops take references, because copying a pointer would raise the
    // count being measured.
    std::vector<long> counts;
    for (const auto& b : s.grid.buses)
        if (b) counts.push_back(b.use_count());
    for (const auto& w : s.grid.windings)
        if (w) counts.push_back(w.use_count());
    counts.push_back(s.line.use_count());
    counts.push_back(s.generator.use_count());
    counts.push_back(s.battery.use_count());
    counts.push_back(s.node1.use_count());
    counts.push_back(s.node2.use_count());
    // The area and the substation are left out on purpose. The copied substation keeps the
    // source's area, and the copied voltage level keeps the source's substation, so those counts
    // do rise.
    counts.push_back(s.zone.use_count());
    counts.push_back(s.investment_group.use_count());
    counts.push_back(s.branch_group.use_count());
    // Has no from-bus and so is not in the grid's winding list, which means that the loop above
    // does not count it.
    counts.push_back(s.tnw->windings[2].use_count());
    return counts;
}

TEST(GridCopy, TheCopyHoldsNoReferenceToReLinkedSourceObjects) {
    SourceGrid s;
    // The counts are taken three times: before copying, while the copy is alive and after it is
    // destroyed. The middle one shows that the copy holds no such reference, the last that none
    // leaks.
    const auto before = relinked_use_counts(s);
    {
        const MultiCircuit c = s.grid.copy();
        EXPECT_EQ(relinked_use_counts(s), before);
    }
    EXPECT_EQ(relinked_use_counts(s), before);
    // and the source's own references are where they were
    EXPECT_EQ(s.line->bus_from, s.b1);
    EXPECT_EQ(s.transformer->regulation_branch, s.line);
    EXPECT_EQ(s.generator->control_bus.get(1), s.b3);
    // The copy's entry for this step is empty, which must come from the mapping and not from
    // clearing the source's profile.
    EXPECT_EQ(s.vsc->control1_dev.get(2), s.t3w);
}

// ------------------------------------------------------------------ repeated idtags and missing targets

TEST(GridCopy, RepeatedIdtagsResolveToTheLaterCopy) {
    // Two buses and a generator share one idtag, so a lookup by idtag cannot tell them apart and
    // the order of the entries decides.
    MultiCircuit g(2);
    auto first = std::make_shared<Bus>(2, "first", id("dup"));
    auto second = std::make_shared<Bus>(2, "second", id("dup"));
    g.buses = {first, second};
    auto line = std::make_shared<Line>(2, "L", id("l"), "", first, second);
    g.lines.push_back(line);
    // a generator sharing a bus's idtag wins in the converter's control devices
    auto gen = std::make_shared<Generator>(2, first, "G", id("dup"));
    g.generators.push_back(gen);
    auto dc = std::make_shared<Bus>(2, "dc", id("dc"));
    dc->is_dc = true;
    g.buses.push_back(dc);
    auto vsc = std::make_shared<Vsc>(2, dc, first, "V", id("v"));
    // Step 0 names the bus and step 1 the generator, both under the same idtag.
    vsc->control1_dev.init_dense({first, gen});
    g.vscs.push_back(vsc);

    const MultiCircuit c = g.copy();
    // The source line ran between two different buses. As both have the same idtag, both ends now
    // resolve to the later one, at index 1.
    EXPECT_EQ(c.lines[0]->bus_from, c.buses[1]);
    EXPECT_EQ(c.lines[0]->bus_to, c.buses[1]);
    EXPECT_EQ(c.generators[0]->bus, c.buses[1]);
    // The bus named at step 0 turns into the generator's copy, since control devices are looked up
    // across kinds and the generator takes precedence.
    EXPECT_EQ(c.vscs[0]->control1_dev.get(0), c.generators[0]);
    EXPECT_EQ(c.vscs[0]->control1_dev.get(1), c.generators[0]);
}

TEST(GridCopy, TargetsOutsideTheGridBecomeEmpty) {
    MultiCircuit g(3);
    auto listed = std::make_shared<Bus>(3, "listed", id("b"));
    // This bus is referred to but put in no list, so the copy makes no counterpart for it.
    // References to it become null instead of reaching back to the source.
    auto stray = std::make_shared<Bus>(3, "stray", id("stray"));
    g.buses.push_back(listed);
    auto line = std::make_shared<Line>(3, "L", id("l"), "", stray, listed);
    line->group = std::make_shared<BranchGroup>("unlisted");
    g.lines.push_back(line);
    auto tr = std::make_shared<Transformer2W>(3, "T", id("t"), "", listed, listed);
    tr->regulation_branch = std::make_shared<Line>(3, "unlisted line");
    g.transformers.push_back(tr);
    auto gen = std::make_shared<Generator>(3, stray, "G", id("g"));
    gen->control_bus.set(2, stray);
    g.generators.push_back(gen);

    const MultiCircuit c = g.copy();
    EXPECT_EQ(c.lines[0]->bus_from, nullptr);
    EXPECT_EQ(c.lines[0]->bus_to, c.buses[0]);
    EXPECT_EQ(c.lines[0]->group, nullptr);
    EXPECT_EQ(c.transformers[0]->regulation_bus, nullptr);  // empty stays empty
    EXPECT_EQ(c.transformers[0]->regulation_branch, nullptr);
    EXPECT_EQ(c.generators[0]->bus, nullptr);
    // Step 2 held the unlisted bus and the other steps were already empty, so the whole profile
    // must come out null.
    for (uint64_t t = 0; t < 3; ++t) EXPECT_EQ(c.generators[0]->control_bus.get(t), nullptr);
    EXPECT_EQ(line->bus_from, stray);  // the source keeps its reference
}

TEST(GridCopy, RemappedProfilesChooseTheirStorage) {
    // Both profiles refer to the same bus and differ only in how many of the ten steps are filled,
    // which is what decides the storage of the copy.
    MultiCircuit g(10);
    auto bus = std::make_shared<Bus>(10, "b", id("b"));
    g.buses.push_back(bus);
    auto one_step = std::make_shared<Generator>(10, bus, "G1", id("g1"));
    // One filled step in ten, which the copy is expected to store as a null default plus the
    // exception at step 3.
    one_step->control_bus.set(3, bus);
    auto every_step = std::make_shared<Generator>(10, bus, "G2", id("g2"));
    // Ten filled steps in ten, which should stay dense.
    every_step->control_bus.init_dense(std::vector<std::shared_ptr<Bus>>(10, bus));
    g.generators = {one_step, every_step};

    const MultiCircuit c = g.copy();
    const auto& sparse = c.generators[0]->control_bus;
    EXPECT_TRUE(sparse.is_sparse());
    EXPECT_EQ(sparse.default_value(), nullptr);
    EXPECT_EQ(sparse.size(), 10u);
    for (size_t t = 0; t < 10; ++t) EXPECT_EQ(sparse.get(t), t == 3 ? c.buses[0] : nullptr);
    const auto& dense = c.generators[1]->control_bus;
    EXPECT_FALSE(dense.is_sparse());
    // Although every step has the same bus, the default remains null: the repeated value is not
    // folded into it.
    EXPECT_EQ(dense.default_value(), nullptr);
    for (size_t t = 0; t < 10; ++t) EXPECT_EQ(dense.get(t), c.buses[0]);
}

// ------------------------------------------------------------------ list copies

TEST(GridCopyList, CopiesShareReferencesUntilTheDriverReLinks) {
    // Works on a bare list without a grid, so no re-linking takes place and the copied lines still
    // point at the source's bus.
    auto bus = std::make_shared<Bus>(1, "b", id("b"));
    auto line = std::make_shared<Line>(1, "L", id("l"), "", bus, bus);
    line->possible_tower_types.add_object(std::make_shared<Fuel>("f", id("f")), 2.0);
    // The same line appears twice with a gap between. Each occurrence must give its own copy, and
    // the gap must stay where it was.
    const Assets::List<Line> source = {line, nullptr, line};
    // Taken once the source line exists, so its two ends are already part of the baseline.
    const long owners = bus.use_count();
    const Assets::List<Line> copies = copy_device_list(source);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[1], nullptr);
    EXPECT_NE(copies[0], copies[2]);
    EXPECT_EQ(copies[0]->idtag, copies[2]->idtag);
    EXPECT_EQ(copies[0]->bus_from, bus);
    EXPECT_EQ(bus.use_count(), owners + 4);  // two ends of two copies
    // Compared with zero tolerance: the matrix must be carried over exactly.
    EXPECT_TRUE(arma::approx_equal(copies[0]->ys_abc().Y, line->ys_abc().Y, "absdiff", 0.0));
    // The set of associations belongs to each copy, so removing an entry here leaves the original
    // line with its one entry.
    copies[0]->possible_tower_types.remove_by_key(id("f"));
    EXPECT_EQ(line->possible_tower_types.size(), 1u);
}

TEST(GridCopyList, ElementsAreCopiedAsTheListsOwnClass) {
    // A battery can be stored in a list of generators, but copying goes by the list's element type
    // and yields a plain generator with the battery's idtag.
    const Assets::List<Generator> gens = {std::make_shared<Battery>(1, nullptr, "B", id("b"))};
    const auto gen_copies = copy_device_list(gens);
    EXPECT_EQ(dynamic_cast<Battery*>(gen_copies[0].get()), nullptr);
    EXPECT_EQ(gen_copies[0]->idtag, id("b"));

    const Assets::List<Transformer2W> trs = {std::make_shared<Winding>(1, nullptr, nullptr, "W", id("w"))};
    const auto tr_copies = copy_device_list(trs);
    EXPECT_EQ(dynamic_cast<Winding*>(tr_copies[0].get()), nullptr);
    // The device type is an ordinary value and is copied with the rest, so the result still
    // reports a winding although its class is now the two-winding transformer.
    EXPECT_EQ(tr_copies[0]->device_type, DeviceType::WindingDevice);
}

TEST(GridCopyList, MapHoldsTheLaterOfRepeatedIdtags) {
    // The overload with a map also records the copies by idtag, which is how references can later
    // be resolved.
    const Assets::List<Bus> buses = {std::make_shared<Bus>(1, "a", id("x")), nullptr,
                                     std::make_shared<Bus>(1, "b", id("x"))};
    CopyMap<Bus> map;
    const auto copies = copy_device_list(buses, map);
    // Three positions give one key: the empty entry adds none, and the second bus replaces the
    // first under the shared idtag.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(id("x")), copies[2]);
    // An empty list is valid input and leaves the map without entries.
    CopyMap<Bus> untouched;
    EXPECT_TRUE(copy_device_list(Assets::List<Bus>{}, untouched).empty());
    EXPECT_TRUE(untouched.empty());
}

// ------------------------------------------------------------------ failure and threads

TEST(GridCopy, ALongerTimeAxisFailsAndChangesNothing) {
    // The failure must leave the source's values and ownership as they were, so the counts are
    // compared across it.
    SourceGrid s;
    // Only the stamp array grows, to five values. The grid still has four time steps, so the fifth
    // stamp has no step to go to.
    s.grid.time_array = arma::vec(kNt + 1, arma::fill::zeros);
    const auto before = relinked_use_counts(s);
    try {
        (void)s.grid.copy();
        FAIL() << "expected the time index error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Time index out of range.");
    }
    // Whatever had been copied before the exception must have been released, or some count would
    // remain higher.
    EXPECT_EQ(relinked_use_counts(s), before);
}

// The source is not written to while the threads run; they read it at the same time and change
// their own copies.
TEST(GridCopy, SeveralThreadsCopyOneSource) {
    SourceGrid s;
    const auto before = relinked_use_counts(s);
    constexpr int kThreads = 8;
    // Sized in advance with one integer per thread, so each thread writes to its own element and
    // the vector does not reallocate. A vector of bool would pack neighbours together and make
    // these writes race.
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        // The index is captured by value because the loop changes it. The source and the results
        // are captured by reference, which holds because the threads are joined before either goes
        // out of scope.
        threads.emplace_back([&s, &good, k] {
            for (int round = 0; round < 20; ++round) {
                MultiCircuit c = s.grid.copy();
                const auto line = by_idtag(c.lines, s.line->idtag);
                const auto gen = by_idtag(c.generators, s.generator->idtag);
                const bool ok = line && holds(c.buses, line->bus_from.get()) && gen &&
                                holds(c.buses, gen->control_bus.get(1).get()) &&
                                by_idtag(c.vscs, s.vsc->idtag)->control1_dev.get(0) == gen;
                // If this generator were shared with the source, the threads would overwrite each
                // other and the final check for 0.0 could fail.
                gen->P.set(0, static_cast<double>(k));  // private to this copy
                good[static_cast<size_t>(k)] += ok ? 1 : 0;
            }
        });
    }
    // Results and use counts are read after joining, because a use count is exact only when no
    // other thread is changing it.
    for (auto& t : threads) t.join();
    for (int k = 0; k < kThreads; ++k) EXPECT_EQ(good[static_cast<size_t>(k)], 20);
    // After 8 x 20 = 160 copies, the source must show neither a written value nor a leftover
    // owner.
    EXPECT_DOUBLE_EQ(s.generator->P.get(0), 0.0);
    EXPECT_EQ(relinked_use_counts(s), before);
}

}  // namespace
}  // namespace mivo
