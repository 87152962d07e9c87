// The idtag registry of the model reader, and the association matrices of
// generators and batteries with fuels, emission gases and technologies.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/assets/assets_lookup.h"
#include "engine/assets/association_matrices.h"
#include "engine/assets/multi_circuit.h"

namespace mivo {
namespace {

// 32-character idtags are stored as they are.
std::string id(char c) { return std::string(32, c); }

struct Entry {
    std::string msg, device, value;
};

// Copies a snapshot of the log and, on the way, expects each entry to be an Error with the
// remaining fields empty, so tests that go through here check those too. EXPECT is used because
// gtest's ASSERT macros need a function that returns void.
std::vector<Entry> entries_of(const Logger& logger) {
    std::vector<Entry> out;
    for (const auto& e : logger.entries_snapshot()) {
        EXPECT_EQ(e.severity, LogSeverity::Error);
        EXPECT_EQ(e.expected_value, "");
        EXPECT_EQ(e.device_class, "");
        EXPECT_EQ(e.device_property, "");
        out.push_back({e.msg, e.device, e.value});
    }
    return out;
}

std::vector<std::string> devices_of(const Logger& logger) {
    std::vector<std::string> out;
    for (const auto& e : entries_of(logger)) out.push_back(e.device);
    return out;
}

// ------------------------------------------------------------------ registration

TEST(AssetsLookupRegister, FirstDeviceKeepsItsIdtag) {
    AssetsLookup lookup;
    Logger logger;
    auto first = std::make_shared<Bus>(1, "first", id('a'));
    auto second = std::make_shared<Bus>(1, "second", id('a'));
    lookup.register_device(first, logger);
    EXPECT_TRUE(logger.entries_snapshot().empty());
    // The clash on the idtag goes to the log instead of being thrown, and the map keeps the device
    // that came first.
    lookup.register_device(second, logger);

    const auto log = entries_of(logger);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, "UUID existing already");
    EXPECT_EQ(log[0].device, "second");
    EXPECT_EQ(log[0].value, id('a'));
    EXPECT_EQ(lookup.buses.size(), 1u);
    EXPECT_EQ(lookup.find_bus(id('a'), logger), first);
    EXPECT_EQ(logger.entries_snapshot().size(), 1u);
}

// Bus and line share an idtag without a clash because each kind has its own map. The map follows
// from the pointer type at the call: as a shared_ptr<Battery> the device lands in batteries, and
// after the upcast to Generator the same object lands in generators as well, with no duplicate
// reported.
TEST(AssetsLookupRegister, KindsAreSeparateAndFollowTheStaticClass) {
    AssetsLookup lookup;
    Logger logger;
    auto bus = std::make_shared<Bus>(1, "b", id('a'));
    auto line = std::make_shared<Line>(1, "l", id('a'));
    auto battery = std::make_shared<Battery>(1, nullptr, "batt", id('b'));
    auto winding = std::make_shared<Winding>(1, nullptr, nullptr, "w", id('c'));
    lookup.register_device(bus, logger);
    lookup.register_device(line, logger);
    lookup.register_devices(battery, logger);  // the reader's spelling
    lookup.register_device(winding, logger);
    EXPECT_TRUE(logger.entries_snapshot().empty());

    EXPECT_EQ(lookup.find_bus(id('a'), logger), bus);
    EXPECT_EQ(lookup.find_line(id('a'), logger), line);
    EXPECT_EQ(lookup.batteries.count(id('b')), 1u);
    EXPECT_TRUE(lookup.generators.empty());
    EXPECT_EQ(lookup.windings.count(id('c')), 1u);
    EXPECT_TRUE(lookup.transformers.empty());
    // The same device seen through its base class goes to the base's map.
    lookup.register_device(std::shared_ptr<Generator>(battery), logger);
    EXPECT_EQ(lookup.generators.count(id('b')), 1u);
    EXPECT_TRUE(logger.entries_snapshot().empty());
}

TEST(AssetsLookupRegister, EmptyPointerIsRefused) {
    AssetsLookup lookup;
    Logger logger;
    // An empty pointer is thrown back at the caller, unlike a duplicate idtag, which is logged;
    // neither the map nor the log changes.
    EXPECT_THROW(lookup.register_device(std::shared_ptr<Bus>(), logger), std::invalid_argument);
    EXPECT_TRUE(lookup.buses.empty());
    EXPECT_TRUE(logger.entries_snapshot().empty());
}

TEST(AssetsLookupRegister, KeysAreExactTexts) {
    AssetsLookup lookup;
    Logger logger;
    auto area = std::make_shared<Area>("A", "Area-1");  // not 32 characters once '-' goes: kept
    ASSERT_EQ(area->idtag, "Area-1");
    lookup.register_device(area, logger);
    EXPECT_EQ(lookup.find_area("Area-1", logger), area);
    // Neither letter case nor a trailing blank is normalised in a lookup: "area-1" and "Area-1 "
    // are both misses, which gives the two entries counted below.
    EXPECT_EQ(lookup.find_area("area-1", logger), nullptr);
    EXPECT_EQ(lookup.find_area("Area-1 ", logger), nullptr);
    EXPECT_EQ(logger.entries_snapshot().size(), 2u);
}

// ------------------------------------------------------------------ single-kind finds

TEST(AssetsLookupFind, NoneAndEmptyTexts) {
    AssetsLookup lookup;
    Logger logger;
    // The text "None" stands for no reference: the finds tried here return null and leave the log
    // empty. Real misses also return null, so the log is what tells the two cases apart.
    EXPECT_EQ(lookup.find_bus("None", logger), nullptr);
    EXPECT_EQ(lookup.find_bus("", logger), nullptr);
    EXPECT_EQ(lookup.find_area("None", logger), nullptr);
    EXPECT_EQ(lookup.find_branch_parent("None", logger), nullptr);
    EXPECT_EQ(lookup.find_physical_device("None", logger), nullptr);
    EXPECT_TRUE(logger.entries_snapshot().empty());

    // Only find_bus treats the empty text as "no reference"; "none" is a text.
    EXPECT_EQ(lookup.find_area("", logger), nullptr);
    EXPECT_EQ(lookup.find_bus("none", logger), nullptr);
    const auto log = entries_of(logger);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].msg, "UUID not found");
    EXPECT_EQ(log[0].device, "areas");
    EXPECT_EQ(log[0].value, "");
    EXPECT_EQ(log[1].device, "buses");
    EXPECT_EQ(log[1].value, "none");

    // An area registered under the empty idtag is found by the empty text.
    auto area = std::make_shared<Area>("A");
    area->set_idtag("");
    lookup.register_device(area, logger);
    EXPECT_EQ(lookup.find_area("", logger), area);
    EXPECT_EQ(logger.entries_snapshot().size(), 2u);
}

// One table drives the same two checks for each listed kind: a miss in an empty registry logs the
// name of the kind's own map, and a registered device comes back from the matching find without an
// entry.
TEST(AssetsLookupFind, EachFindSearchesAndNamesItsOwnMap) {
    AssetsLookup lookup;
    const std::string key = id('k');
    using Find = std::function<bool(AssetsLookup&, Logger&, bool)>;
    // register (when asked), then find: true when the registered device came back
    auto make = [&](auto make_device, auto find) -> Find {
        // The closure outlives the call of make, so it copies the factory and the member pointer;
        // capturing these parameters by reference would leave them dangling. The factories
        // themselves hold key by reference, which works because key lives until the end of the
        // test.
        return [=](AssetsLookup& l, Logger& log, bool reg) {
            auto device = make_device();
            if (reg) l.register_device(device, log);
            return (l.*find)(key, log) == device;
        };
    };
    struct Case {
        const char* kind;
        Find run;
    };
    const std::vector<Case> cases = {
        {"areas", make([&] { return std::make_shared<Area>("x", key); }, &AssetsLookup::find_area)},
        {"zones", make([&] { return std::make_shared<Zone>("x", key); }, &AssetsLookup::find_zone)},
        {"countries", make([&] { return std::make_shared<Country>("x", key); }, &AssetsLookup::find_country)},
        {"facilities", make([&] { return std::make_shared<Facility>("x", key); }, &AssetsLookup::find_facility)},
        {"modelling_authorities", make([&] { return std::make_shared<ModellingAuthority>("x", key); },
                                       &AssetsLookup::find_modelling_authority)},
        {"technologies", make([&] { return std::make_shared<Technology>("x", key); }, &AssetsLookup::find_technology)},
        {"buses", make([&] { return std::make_shared<Bus>(1, "x", key); }, &AssetsLookup::find_bus)},
        {"voltage_levels", make([&] { return std::make_shared<VoltageLevel>("x", key); },
                                &AssetsLookup::find_voltage_level)},
        {"substations", make([&] { return std::make_shared<Substation>(1, "x", key); }, &AssetsLookup::find_substation)},
        {"windings", make([&] { return std::make_shared<Winding>(1, nullptr, nullptr, "x", key); },
                          &AssetsLookup::find_winding)},
        {"fluid_nodes", make([&] { return std::make_shared<FluidNode>(1, "x", key); }, &AssetsLookup::find_fluid_node)},
        {"lines", make([&] { return std::make_shared<Line>(1, "x", key); }, &AssetsLookup::find_line)},
        {"transformers", make([&] { return std::make_shared<Transformer2W>(1, "x", key); },
                              &AssetsLookup::find_transformer)},
        {"series_reactances", make([&] { return std::make_shared<SeriesReactance>(1, "x", key); },
                                   &AssetsLookup::find_series_reactance)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        AssetsLookup empty;
        Logger logger;
        EXPECT_FALSE(c.run(empty, logger, false));
        const auto log = entries_of(logger);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].msg, "UUID not found");
        EXPECT_EQ(log[0].device, c.kind);
        EXPECT_EQ(log[0].value, key);

        AssetsLookup filled;
        Logger quiet;
        EXPECT_TRUE(c.run(filled, quiet, true));
        EXPECT_TRUE(quiet.entries_snapshot().empty());
    }
}

// find<Fuel> picks the map and its log name from the type, while find_in takes both the map and
// the name from the caller, so a search can be logged under the caller's own wording.
TEST(AssetsLookupFind, GenericFindsForTheReadersOwnLookups) {
    AssetsLookup lookup;
    Logger logger;
    auto fuel = std::make_shared<Fuel>("coal", id('f'));
    lookup.register_device(fuel, logger);
    EXPECT_EQ(lookup.find<Fuel>(id('f'), logger), fuel);
    EXPECT_EQ(lookup.find<Fuel>(id('g'), logger), nullptr);
    EXPECT_EQ(AssetsLookup::find_in(lookup.overhead_line_types, id('h'), "line_template", logger), nullptr);
    EXPECT_EQ(AssetsLookup::find_in(lookup.overhead_line_types, "None", "line_template", logger), nullptr);
    EXPECT_EQ(devices_of(logger), (std::vector<std::string>{"fuels", "line_template"}));
}

// ------------------------------------------------------------------ branch parents and physical devices

TEST(AssetsLookupBranchParent, SearchOrderAndKindsLeftOut) {
    AssetsLookup lookup;
    Logger logger;
    auto line = std::make_shared<Line>(1, "line", id('1'));
    auto transformer = std::make_shared<Transformer2W>(1, "tr", id('1'));
    lookup.register_device(line, logger);
    lookup.register_device(transformer, logger);
    EXPECT_EQ(lookup.find_branch_parent(id('1'), logger), line);

    // windings come before DC lines; HVDC lines before VSCs before UPFCs
    auto winding = std::make_shared<Winding>(1, nullptr, nullptr, "w", id('2'));
    auto dc = std::make_shared<DcLine>(1, "dc", id('2'));
    // The DC line is registered before the winding that must win, so the result comes from the
    // order of the search and not from the order of registration. The VSC and HVDC pair below is
    // set up the same way.
    lookup.register_device(dc, logger);
    lookup.register_device(winding, logger);
    EXPECT_EQ(lookup.find_branch_parent(id('2'), logger), winding);
    auto hvdc = std::make_shared<HvdcLine>(1, nullptr, nullptr, "hvdc", id('3'));
    auto vsc = std::make_shared<Vsc>(1, nullptr, nullptr, "vsc", id('3'));
    auto upfc = std::make_shared<Upfc>(1, nullptr, nullptr, "upfc", "", id('4'));
    lookup.register_device(vsc, logger);
    lookup.register_device(hvdc, logger);
    lookup.register_device(upfc, logger);
    EXPECT_EQ(lookup.find_branch_parent(id('3'), logger), hvdc);
    EXPECT_EQ(lookup.find_branch_parent(id('4'), logger), upfc);
    auto reactance = std::make_shared<SeriesReactance>(1, "sr", id('5'));
    lookup.register_device(reactance, logger);
    EXPECT_EQ(lookup.find_branch_parent(id('5'), logger), reactance);
    EXPECT_TRUE(logger.entries_snapshot().empty());

    // switches, three- and N-winding transformers are not branch parents here
    lookup.register_device(std::make_shared<Switch>(1, nullptr, nullptr, "sw", id('6')), logger);
    lookup.register_device(std::make_shared<Transformer3W>(1, id('7')), logger);
    lookup.register_device(std::make_shared<TransformerNW>(1, id('8')), logger);
    // Idtags 6 to 8 are registered under kinds this search skips and 9 is registered nowhere; the
    // log entry has the same form for all four, so a caller cannot tell a wrong kind from an
    // unknown idtag.
    for (char c : {'6', '7', '8', '9'}) {
        Logger miss;
        EXPECT_EQ(lookup.find_branch_parent(id(c), miss), nullptr);
        const auto log = entries_of(miss);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].msg, "UUID not found");
        EXPECT_EQ(log[0].device, "BranchParent");
        EXPECT_EQ(log[0].value, id(c));
    }
}

TEST(AssetsLookupPhysicalDevice, ChainsTheFindsAndLogsOnlyAMissInEveryKind) {
    AssetsLookup lookup;
    Logger logger;
    auto bus = std::make_shared<Bus>(1, "b", id('b'));
    auto winding = std::make_shared<Winding>(1, nullptr, nullptr, "w", id('w'));
    lookup.register_device(bus, logger);
    lookup.register_device(winding, logger);

    EXPECT_EQ(lookup.find_physical_device(id('b'), logger), bus);
    EXPECT_EQ(lookup.find_physical_device(id('w'), logger), winding);
    EXPECT_TRUE(logger.entries_snapshot().empty());  // found in a later kind: no entry for the kinds before

    Logger miss;
    EXPECT_EQ(lookup.find_physical_device(id('z'), miss), nullptr);
    // A miss in all kinds is logged once under physical_device; the finds of single kinds, which
    // log their own misses when called directly, must not leave entries here.
    EXPECT_EQ(devices_of(miss), (std::vector<std::string>{"physical_device"}));
    for (const auto& e : entries_of(miss)) EXPECT_EQ(e.value, id('z'));

    Logger empty_text;
    // find_bus alone takes the empty text as no reference and stays silent, but here it counts as
    // a miss and is logged once. For this search "None" is the silent text.
    EXPECT_EQ(lookup.find_physical_device("", empty_text), nullptr);
    EXPECT_EQ(devices_of(empty_text), (std::vector<std::string>{"physical_device"}));
}

// ------------------------------------------------------------------ association matrices

arma::mat dense(const arma::sp_mat& m) { return arma::mat(m); }

// Shared set-up for the matrix tests. The order of the catalogue lists fixes the rows: coal 0 and
// gas 1, wind 0 and pv 1, co2 0. The lists hold the same objects as the members, so a device
// associated with a.coal finds its row.
struct AssociationGrid {
    MultiCircuit grid{1};
    std::shared_ptr<Fuel> coal = std::make_shared<Fuel>("coal", id('c'));
    std::shared_ptr<Fuel> gas = std::make_shared<Fuel>("gas", id('g'));
    std::shared_ptr<Technology> wind = std::make_shared<Technology>("wind", id('w'));
    std::shared_ptr<Technology> pv = std::make_shared<Technology>("pv", id('p'));
    std::shared_ptr<EmissionGas> co2 = std::make_shared<EmissionGas>("co2", id('o'));

    // Appends to the grid, so the order of calls gives the column. The character becomes the
    // idtag, and calling twice with one character makes two generators with the same idtag, which
    // a later test relies on.
    std::shared_ptr<Generator> gen(char c) {
        auto g = std::make_shared<Generator>(1, nullptr, std::string("g") + c, id(c));
        grid.generators.push_back(g);
        return g;
    }

    AssociationGrid() {
        grid.fuels = {coal, gas};
        grid.technologies = {wind, pv};
        grid.emission_gases = {co2};
    }
};

TEST(AssociationMatrices, RowsAreCatalogueObjectsColumnsDevices) {
    AssociationGrid a;
    auto g0 = a.gen('0');
    auto g1 = a.gen('1');
    a.grid.generators.push_back(nullptr);  // an empty entry keeps its (empty) column
    // This generator sits at position 3 because the empty entry takes up column 2; columns follow
    // list positions, not a count of real devices.
    auto g3 = a.gen('3');
    g0->fuels.add_object(a.gas, 0.25);
    g1->fuels.add_object(a.coal, 2.0);
    g1->fuels.add_object(a.gas, 0.0);  // a zero is never stored
    g3->fuels.add_object(a.coal, -1.5);
    g3->emissions.add_object(a.co2, 0.8);
    g0->technologies.add_object(a.pv, 1.0);

    const arma::sp_mat fuels = build_generator_fuel_matrix(a.grid);
    ASSERT_EQ(fuels.n_rows, 2u);
    ASSERT_EQ(fuels.n_cols, 4u);
    // Row 0 is coal with 2.0 from g1 and -1.5 from g3, row 1 is gas with 0.25 from g0. Negative
    // values are kept as they are.
    const arma::mat expected = {{0.0, 2.0, 0.0, -1.5}, {0.25, 0.0, 0.0, 0.0}};
    EXPECT_TRUE(arma::approx_equal(dense(fuels), expected, "absdiff", 0.0));
    // Four fuel associations were added but three are stored, as the 0.0 of gas on g1 leaves no
    // element. The dense comparison could not show this.
    EXPECT_EQ(fuels.n_nonzero, 3u);

    const arma::sp_mat emissions = build_generator_emission_matrix(a.grid);
    ASSERT_EQ(emissions.n_rows, 1u);
    EXPECT_EQ(emissions.n_nonzero, 1u);
    EXPECT_DOUBLE_EQ(emissions(0, 3), 0.8);

    const arma::sp_mat techs = build_generator_technology_matrix(a.grid);
    ASSERT_EQ(techs.n_rows, 2u);
    EXPECT_EQ(techs.n_nonzero, 1u);
    EXPECT_DOUBLE_EQ(techs(1, 0), 1.0);
}

TEST(AssociationMatrices, BatteriesOnlyInTheBatteryMatrix) {
    AssociationGrid a;
    a.gen('0');
    auto battery = std::make_shared<Battery>(1, nullptr, "b", id('b'));
    battery->technologies.add_object(a.wind, 3.0);
    a.grid.batteries.push_back(battery);

    const arma::sp_mat gen = build_generator_technology_matrix(a.grid);
    EXPECT_EQ(gen.n_cols, 1u);
    EXPECT_EQ(gen.n_nonzero, 0u);
    const arma::sp_mat batt = build_battery_technology_matrix(a.grid);
    ASSERT_EQ(batt.n_rows, 2u);
    ASSERT_EQ(batt.n_cols, 1u);
    EXPECT_DOUBLE_EQ(batt(0, 0), 3.0);
}

TEST(AssociationMatrices, EmptyListsAndMissingCatalogueObjects) {
    AssociationGrid a;
    // no devices: no columns, whatever the catalogue
    const arma::sp_mat none = build_generator_fuel_matrix(a.grid);
    EXPECT_EQ(none.n_rows, 2u);
    EXPECT_EQ(none.n_cols, 0u);

    // a device without associations: an empty column
    a.gen('0');
    EXPECT_EQ(build_generator_fuel_matrix(a.grid).n_nonzero, 0u);

    // a fuel that is not in the grid
    auto g1 = a.gen('1');
    // This fuel is made on the spot and not put into grid.fuels, so its idtag has no row. The
    // build fails as a whole and does not skip the association.
    g1->fuels.add_object(std::make_shared<Fuel>("lignite", id('l')), 1.0);
    try {
        build_generator_fuel_matrix(a.grid);
        FAIL() << "expected map::at";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "map::at");
    }

    // no catalogue at all: zero rows, and any association fails
    a.grid.fuels.clear();
    EXPECT_THROW(build_generator_fuel_matrix(a.grid), std::out_of_range);
    const arma::sp_mat no_gas = build_generator_emission_matrix(a.grid);
    EXPECT_EQ(no_gas.n_rows, 1u);
    EXPECT_EQ(no_gas.n_cols, 2u);
}

TEST(AssociationMatrices, AssociationWithoutObjectPassesItsErrorOn) {
    AssociationGrid a;
    auto g = a.gen('0');
    g->fuels.data.emplace("x", Association(std::shared_ptr<Fuel>(), 1.0));
    try {
        build_generator_fuel_matrix(a.grid);
        FAIL() << "an association without object was accepted";
    } catch (const std::runtime_error& e) {
        // std::out_of_range derives from logic_error, so this runtime_error handler would not
        // catch a failed row lookup; the test tells the two failures apart by type and by text.
        EXPECT_STREQ(e.what(), "Somehow we got here :(");
    }
}

TEST(AssociationMatrices, RepeatedIdtagsWriteIntoTheFirstPosition) {
    AssociationGrid a;
    auto first = a.gen('0');
    auto twin = a.gen('0');
    first->fuels.add_object(a.coal, 1.0);
    first->fuels.add_object(a.gas, 5.0);
    twin->fuels.add_object(a.coal, 7.0);  // later in the list: its value stays
    const arma::mat m = dense(build_generator_fuel_matrix(a.grid));
    // Both generators map to column 0. Coal is written as 1.0 and then as 7.0, overwritten and not
    // summed; gas comes from the first generator alone and keeps 5.0. Column 1 exists, as the list
    // has two entries, but stays empty.
    const arma::mat expected = {{7.0, 0.0}, {5.0, 0.0}};
    EXPECT_TRUE(arma::approx_equal(m, expected, "absdiff", 0.0));

    // two fuels with one idtag: the first one's row
    AssociationGrid b;
    auto coal_twin = std::make_shared<Fuel>("coal 2", id('c'));
    b.grid.fuels = {b.coal, b.gas, coal_twin};
    auto g = b.gen('0');
    // The twin is at position 2 of the catalogue, but the row is looked up by idtag, and the first
    // holder of that idtag has row 0.
    g->fuels.add_object(coal_twin, 4.0);
    const arma::mat m2 = dense(build_generator_fuel_matrix(b.grid));
    // A flat initialiser list gives a row vector in Armadillo, so the transpose makes the 3 by 1
    // column that the matrix has.
    const arma::mat expected2 = arma::mat({4.0, 0.0, 0.0}).t();
    EXPECT_TRUE(arma::approx_equal(m2, expected2, "absdiff", 0.0));
}

// ------------------------------------------------------------------ thinning of dense columns

TEST(SelectSparseColumns, KeepsEntriesStrictlyAboveTheThreshold) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const arma::mat a = {{0.5, 1.0, 0.0}, {-0.7, nan, 2.0}, {0.2, -0.51, 0.0}};
    // Each position picks a column of a, and repeats are allowed: result column j is column idx[j]
    // of a, so columns 0 and 2 of the result are equal.
    const arma::Col<uint64_t> idx = {0, 2, 0, 1};
    const arma::sp_mat s = select_sparse_columns(a, idx, 0.5);
    ASSERT_EQ(s.n_rows, 3u);
    ASSERT_EQ(s.n_cols, 4u);
    // The magnitude is compared with 0.5 and the sign is kept. Column 0 of a is 0.5, -0.7, 0.2:
    // 0.5 is not above the threshold and goes, -0.7 stays. Column 1 is 1.0, NaN, -0.51: a
    // comparison with NaN is false, so it is dropped, and the other two stay.
    const arma::mat expected = {{0.0, 0.0, 0.0, 1.0}, {-0.7, 2.0, -0.7, 0.0}, {0.0, 0.0, 0.0, -0.51}};
    EXPECT_TRUE(arma::approx_equal(dense(s), expected, "absdiff", 0.0));
    EXPECT_EQ(s.n_nonzero, 5u);  // the NaN and the 0.5 are dropped

    const arma::sp_mat none = sparse_columns(a, arma::Col<uint64_t>(), 0.1);
    EXPECT_EQ(none.n_rows, 3u);
    EXPECT_EQ(none.n_cols, 0u);
}

TEST(SelectSparseColumns, ColumnPositionsAreChecked) {
    const arma::mat a(2, 3, arma::fill::ones);
    try {
        // Position 1 is valid, while 3 is one past the last column, so the check reaches beyond
        // the first position.
        select_sparse_columns(a, arma::Col<uint64_t>{1, 3}, 0.0);
        FAIL() << "expected an out-of-bounds error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Mat::operator(): index out of bounds");
    }
    // with no rows nothing is read
    const arma::sp_mat s = select_sparse_columns(arma::mat(0, 3), arma::Col<uint64_t>{7}, 0.0);
    EXPECT_EQ(s.n_rows, 0u);
    // Position 7 lies outside the three columns but still yields its empty column, because the
    // check is tied to reading an element.
    EXPECT_EQ(s.n_cols, 1u);
}

}  // namespace
}  // namespace mivo
