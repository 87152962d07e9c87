// Substations, voltage levels and their templates, groupings, the
// inter-aggregation record, planning objects and measurements.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/devices/bus.h"
#include "engine/devices/contingency.h"
#include "engine/devices/groupings.h"
#include "engine/devices/inter_aggregation_info.h"
#include "engine/devices/investment.h"
#include "engine/devices/measurement.h"
#include "engine/devices/remedial_action.h"
#include "engine/devices/substation.h"

namespace mivo {
namespace {

// Exercises the device model's value classes through GoogleTest: objects are built in memory, then
// their public fields and getters are compared with literal values. Most expectations pin rules a
// caller can't infer from the types, such as argument order among neighbouring strings, which
// setter writes which field, and who keeps a shared object alive. Step-dependent data sits in
// Profile objects, which may be sparse or dense and whose length decides how an index is answered.
// Objects refer to each other through shared pointers, so several tests look at pointer identity
// or lifetime. Only the inter-aggregation tests use a fixture, and the fixed 32-character id below
// is the only state common to the tests.
const std::string kId32 = "0123456789abcdef0123456789abcdef";

// A generated idtag is expected to be a version 4 UUID in hex without dashes, where index 12 holds
// the version digit. The size test comes first so that the index is never out of range on a short
// string. kId32 has 'c' at index 12 and fails this check, so an id passed by a caller can't be
// mistaken for a generated one.
bool is_fresh_idtag(const std::string& id) { return id.size() == 32 && id[12] == '4'; }

// ------------------------------------------------------------------ substations and voltage levels

TEST(DevicesGroupingsSubstation, WeatherProfilesOfTheGivenLength) {
    Substation s(24);
    EXPECT_EQ(s.device_type, DeviceType::SubstationDevice);
    EXPECT_EQ(s.name, "");
    EXPECT_TRUE(is_fresh_idtag(s.idtag));
    // A sparse profile still reports its full length and answers every step with its default, so
    // all 24 reads succeed although no step was ever set.
    for (const Profile<double>* p : {&s.irradiation, &s.temperature, &s.wind_speed}) {
        EXPECT_TRUE(p->is_sparse());
        EXPECT_EQ(p->size(), 24u);
        for (size_t t = 0; t < 24; ++t) EXPECT_DOUBLE_EQ(p->get(t), 0.0);
    }
    EXPECT_EQ(s.area, nullptr);
    EXPECT_EQ(s.zone, nullptr);
    EXPECT_EQ(s.country, nullptr);
    EXPECT_EQ(s.community, nullptr);
    EXPECT_EQ(s.region, nullptr);
    EXPECT_EQ(s.municipality, nullptr);
    EXPECT_DOUBLE_EQ(s.latitude, 0.0);
    EXPECT_DOUBLE_EQ(s.longitude, 0.0);
    EXPECT_DOUBLE_EQ(s.terrain_roughness, 0.0);

    // Zero steps is a legal length and gives empty profiles. The idtag passed in must be kept as
    // it is, not replaced by a generated one.
    Substation empty(0, "S0", kId32, "C");
    EXPECT_EQ(empty.irradiation.size(), 0u);
    EXPECT_EQ(empty.idtag, kId32);
    EXPECT_EQ(empty.code, "C");

    // A negative length has to fail in the constructor, before a profile can be sized from it;
    // zero, just above, is the lowest length tested as valid.
    EXPECT_THROW(Substation(-2), std::invalid_argument);
}

TEST(DevicesGroupingsSubstation, ReplacingOneProfileLeavesTheOthers) {
    Substation s(24);
    // The third argument selects the storage: false makes the profile dense. The length of 8
    // differs from the substation's 24 on purpose, to show that the setter takes the profile as
    // given and neither resizes it nor touches its two siblings.
    Profile<double> hot(8, 30.0, false);
    s.set_temperature(hot);
    EXPECT_EQ(s.temperature.size(), 8u);
    EXPECT_FALSE(s.temperature.is_sparse());
    EXPECT_EQ(s.irradiation.size(), 24u);
    EXPECT_EQ(s.wind_speed.size(), 24u);

    auto country = std::make_shared<Country>("ES");
    s.set_country(country);
    EXPECT_EQ(s.get_country(), country);
    s.set_country(nullptr);
    // The local pointer is the only owner left, so clearing the link released the substation's
    // share instead of leaving a hidden reference.
    EXPECT_EQ(country.use_count(), 1);
}

TEST(DevicesGroupingsVoltageLevel, DefaultsAndBothArgumentOrders) {
    VoltageLevel level;
    EXPECT_EQ(level.name, "VoltageLevel");
    EXPECT_DOUBLE_EQ(level.Vnom, 1.0);
    EXPECT_EQ(level.substation, nullptr);
    EXPECT_EQ(level.device_type, DeviceType::VoltageLevelDevice);
    EXPECT_EQ(level.build_status, BuildStatus::Commissioned);

    auto site = std::make_shared<Substation>(1, "S");
    // Two constructors differ only in whether the voltage or the substation comes fourth. Both
    // must fill the same fields, so one loop checks the two results.
    VoltageLevel by_table("VL", kId32, "K", 220.0, site);
    VoltageLevel by_reader("VL", kId32, "K", site, 220.0);
    for (const VoltageLevel* v : {&by_table, &by_reader}) {
        EXPECT_EQ(v->name, "VL");
        EXPECT_EQ(v->idtag, kId32);
        EXPECT_EQ(v->code, "K");
        EXPECT_DOUBLE_EQ(v->Vnom, 220.0);
        EXPECT_EQ(v->substation, site);
    }
}

TEST(DevicesGroupingsVoltageLevel, TemplateTakesCodeBeforeIdtag) {
    VoltageLevelTemplate plain;
    // The default kind is GenericArea, not VoltageLevelTemplate. Code that selects objects by kind
    // will only see a template as such if the kind is passed in, as the second object below does.
    EXPECT_EQ(plain.device_type, DeviceType::GenericArea);
    EXPECT_DOUBLE_EQ(plain.voltage, 10.0);
    EXPECT_EQ(plain.n_bays, 1);
    EXPECT_FALSE(plain.add_disconnectors);

    // Code and idtag are both strings, so swapping them compiles silently. The two distinct values
    // are what reveals a change of order.
    VoltageLevelTemplate t("T", "code-1", kId32, DeviceType::VoltageLevelTemplate, 400.0, 6);
    EXPECT_EQ(t.name, "T");
    EXPECT_EQ(t.code, "code-1");
    EXPECT_EQ(t.idtag, kId32);
    EXPECT_EQ(t.device_type, DeviceType::VoltageLevelTemplate);
    EXPECT_DOUBLE_EQ(t.voltage, 400.0);
    EXPECT_EQ(t.n_bays, 6);
    EXPECT_FALSE(t.add_disconnectors);
}

// ------------------------------------------------------------------ groupings

TEST(DevicesGroupingsGroups, KindsOfTheGeographicGroups) {
    // Holding the objects through the base pointer also proves at compile time that each class
    // derives from GenericAreaGroup. Substation belongs here too, and it needs a step count
    // because of its profiles.
    const std::vector<std::pair<std::shared_ptr<GenericAreaGroup>, DeviceType>> groups = {
        {std::make_shared<Area>(), DeviceType::AreaDevice},
        {std::make_shared<Zone>(), DeviceType::ZoneDevice},
        {std::make_shared<Country>(), DeviceType::CountryDevice},
        {std::make_shared<Community>(), DeviceType::CommunityDevice},
        {std::make_shared<Region>(), DeviceType::RegionDevice},
        {std::make_shared<Municipality>(), DeviceType::MunicipalityDevice},
        {std::make_shared<Facility>(), DeviceType::FacilityDevice},
        {std::make_shared<Substation>(1), DeviceType::SubstationDevice},
        // A generic group keeps whatever kind it is given.
        {std::make_shared<GenericAreaGroup>(DeviceType::BusDevice), DeviceType::BusDevice},
    };
    for (const auto& [group, kind] : groups) {
        EXPECT_EQ(group->device_type, kind);
        EXPECT_DOUBLE_EQ(group->latitude, 0.0);
        EXPECT_DOUBLE_EQ(group->longitude, 0.0);
        EXPECT_EQ(group->comment, "");
        EXPECT_EQ(group->action, ActionType::NoAction);
    }
    // Here the idtag comes before the code, the reverse of the voltage level template.
    Zone z("Z1", kId32, "ZC");
    EXPECT_EQ(z.name, "Z1");
    EXPECT_EQ(z.idtag, kId32);
    EXPECT_EQ(z.code, "ZC");
}

TEST(DevicesGroupingsArea, ReserveRequirementFallsBackToTheScalarPastTheProfile) {
    // The constructor value goes to two places: the scalar, and the default of a one-step sparse
    // profile.
    Area area("A", "", "", 150.0);
    EXPECT_DOUBLE_EQ(area.spinning_reserve_requirement, 150.0);
    EXPECT_TRUE(area.spinning_reserve_requirement_prof.is_sparse());
    EXPECT_EQ(area.spinning_reserve_requirement_prof.size(), 1u);
    EXPECT_DOUBLE_EQ(area.spinning_reserve_requirement_prof.default_value(), 150.0);
    EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(0), 150.0);
    // Step 0 is inside the profile of length 1, while step 8759 is past it and gets the scalar.
    // Both are 150 here, so the two sources can't be told apart until the scalar is changed below.
    EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(8759), 150.0);

    // The scalar alone: the profile still answers inside its length.
    area.set_spinning_reserve_requirement(80.0);
    EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(0), 150.0);
    // Step 5 is past the length of 1, so it shows the new scalar of 80, while step 0 above still
    // shows the profile's 150.
    EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(5), 80.0);
}

TEST(DevicesGroupingsArea, DenseProfileIsReadElementByElement) {
    Area area("A", "", "", 7.0);
    Profile<double> hourly(24, 0.0, false);
    // Each step gets its own value, from 10 at step 0 to 33 at step 23, so reading a wrong index
    // would show. None of them equals the scalar of 7.
    for (size_t t = 0; t < 24; ++t) hourly.set(t, 10.0 + static_cast<double>(t));
    area.set_spinning_reserve_requirement_prof(hourly);
    for (uint64_t t = 0; t < 24; ++t) EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(t), 10.0 + t);
    EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(24), 7.0);
    // The largest index guards the range test against wraparound: a check written as t + 1 <= size
    // would wrap to 0 and wrongly accept it.
    EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(UINT64_MAX), 7.0);

    // A sparse entry inside the length is read; past the length the scalar.
    Profile<double> sparse(4, 1.0);
    // Three sources answer the reads below: step 2 has its own entry of 5, step 3 falls to the
    // profile's default of 1, and step 4 is past the length and falls to the area's scalar of 7.
    sparse.set(2, 5.0);
    area.set_spinning_reserve_requirement_prof(sparse);
    EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(2), 5.0);
    EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(3), 1.0);
    EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(4), 7.0);

    // Filling keeps the length and sets both.
    area.set_spinning_reserve_requirement_prof(hourly);
    // Unlike set_spinning_reserve_requirement, which writes the scalar alone, this setter also
    // fills the profile. Starting from the dense profile shows that filling turns it sparse while
    // its 24 steps remain.
    area.set_spinning_reserve_requirement_val(40.0);
    EXPECT_DOUBLE_EQ(area.spinning_reserve_requirement, 40.0);
    EXPECT_TRUE(area.spinning_reserve_requirement_prof.is_sparse());
    EXPECT_EQ(area.spinning_reserve_requirement_prof.size(), 24u);
    // The loop runs past the length on purpose: steps 0 to 23 come from the profile and 24 to 29
    // from the scalar, and both must agree after the fill.
    for (uint64_t t = 0; t < 30; ++t) EXPECT_DOUBLE_EQ(area.get_spinning_reserve_requirement_at(t), 40.0);
}

TEST(DevicesGroupingsGroups, BranchGroupsAuthoritiesOwnersAndMarketUnits) {
    EXPECT_EQ(BranchGroup().group_type, BranchGroupTypes::GenericGroup);
    EXPECT_EQ(BranchGroup().device_type, DeviceType::BranchGroupDevice);
    // Branch groups take the idtag before the code, whereas owners and market units further down
    // take them the other way round.
    BranchGroup segments("G", kId32, "GC", BranchGroupTypes::LineSegmentsGroup);
    EXPECT_EQ(segments.group_type, BranchGroupTypes::LineSegmentsGroup);
    EXPECT_EQ(segments.idtag, kId32);
    EXPECT_EQ(segments.code, "GC");

    EXPECT_EQ(ModellingAuthority("TSO").device_type, DeviceType::ModellingAuthority);

    Owner owner;
    EXPECT_EQ(owner.color, "#00aad4");
    EXPECT_EQ(owner.address, "");
    EXPECT_EQ(owner.device_type, DeviceType::Owner);
    MarketUnit unit;
    EXPECT_EQ(unit.color, "#00aad4");
    EXPECT_EQ(unit.device_type, DeviceType::MarketUnitDevice);

    // Code before idtag.
    Owner o("O", "owner-code", kId32, "#ff0000");
    // The two classes get different codes and colours, so a value that ended up in the wrong
    // object or field would not match.
    MarketUnit m("M", "unit-code", kId32, "#00ff00");
    EXPECT_EQ(o.code, "owner-code");
    EXPECT_EQ(o.idtag, kId32);
    EXPECT_EQ(o.color, "#ff0000");
    EXPECT_EQ(m.code, "unit-code");
    EXPECT_EQ(m.idtag, kId32);
    EXPECT_EQ(m.color, "#00ff00");
}

// ------------------------------------------------------------------ inter-aggregation record

class DevicesGroupingsInterAggregation : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture and runs this before each test, so the test that moves from
    // the record can't affect the one that copies it. Both index sets and one container of each
    // record shape are filled, so that a member skipped by a copy or move shows up.
    void SetUp() override {
        info.status_flag = true;
        info.pairs_1.push_back({0.5, bus});
        info.triples_2.push_back({1.0, bus, -1.0});
        info.devices_1.push_back(bus);
        info.raise_bus_indices = {1, 4};
        info.lower_bus_indices = {7};
        info.logger.add_warning("carried");
    }
    // The one bus is referenced from the pairs, the triples and the device list, which lets the
    // tests check sharing by pointer identity.
    std::shared_ptr<Bus> bus = std::make_shared<Bus>();
    InterAggregationInfo info{"exchange", kId32, "X"};
};

TEST_F(DevicesGroupingsInterAggregation, CopyIsMemberByMemberAndSharesDevices) {
    InterAggregationInfo copy(info);
    EXPECT_EQ(copy.idtag, kId32);
    EXPECT_EQ(copy.name, "exchange");
    EXPECT_EQ(copy.device_type, DeviceType::InterAggregationInfo);
    EXPECT_TRUE(copy.status_flag);
    ASSERT_EQ(copy.pairs_1.size(), 1u);
    EXPECT_DOUBLE_EQ(copy.pairs_1[0].value, 0.5);
    // Comparing pointers, not contents, shows that the copy refers to the same bus; no device is
    // cloned.
    EXPECT_EQ(copy.pairs_1[0].device, bus);
    EXPECT_EQ(copy.triples_2[0].device, bus);
    EXPECT_DOUBLE_EQ(copy.triples_2[0].value_2, -1.0);
    EXPECT_EQ(copy.devices_1[0], bus);
    EXPECT_EQ(copy.raise_bus_indices, info.raise_bus_indices);
    EXPECT_EQ(copy.logger.entries.size(), 1u);

    // Changing the copy must not reach the source. The copy's set grows to three indices while the
    // source keeps its two, and clearing the copy's pairs leaves the source's single pair.
    copy.raise_bus_indices.insert(9);
    copy.pairs_1.clear();
    EXPECT_EQ(info.raise_bus_indices.size(), 2u);
    EXPECT_EQ(info.pairs_1.size(), 1u);
}

TEST_F(DevicesGroupingsInterAggregation, MoveTakesContainersAndCopiesTheRest) {
    InterAggregationInfo moved(std::move(info));
    EXPECT_EQ(moved.idtag, kId32);
    EXPECT_EQ(moved.raise_bus_indices.size(), 2u);
    EXPECT_EQ(moved.pairs_1.size(), 1u);
    EXPECT_EQ(moved.logger.entries.size(), 1u);
    // The source keeps its base part and log, and its containers are empty.
    EXPECT_EQ(info.idtag, kId32);
    EXPECT_EQ(info.logger.entries.size(), 1u);
    EXPECT_TRUE(info.pairs_1.empty());
    EXPECT_TRUE(info.triples_2.empty());
    EXPECT_TRUE(info.devices_1.empty());
    // The standard leaves a moved-from unordered_set valid but unspecified, so callers can rely on
    // empty index sets only because the record itself keeps that rule.
    EXPECT_TRUE(info.raise_bus_indices.empty());
    EXPECT_TRUE(info.lower_bus_indices.empty());

    InterAggregationInfo target("other");
    // The 99 is there to be overwritten. Afterwards the set must be exactly {7}, which shows that
    // move assignment replaces the old content and does not merge into it.
    target.lower_bus_indices = {99};
    target = std::move(moved);
    EXPECT_EQ(target.name, "exchange");
    EXPECT_EQ(target.lower_bus_indices, (std::unordered_set<uint64_t>{7}));
    EXPECT_TRUE(moved.lower_bus_indices.empty());
}

// ------------------------------------------------------------------ planning objects

TEST(DevicesGroupingsPlanning, Defaults) {
    // A default contingency has two separate ids: its own idtag, generated at once, and
    // device_idtag, which names the affected device and stays blank until given.
    Contingency c;
    EXPECT_EQ(c.device_type, DeviceType::ContingencyDevice);
    EXPECT_TRUE(is_fresh_idtag(c.idtag));
    EXPECT_EQ(c.device_idtag, "");
    EXPECT_EQ(c.prop, ContingencyOperationTypes::Active);
    EXPECT_DOUBLE_EQ(c.value, 0.0);
    EXPECT_EQ(c.group, nullptr);
    // tpe is the kind of the device acted on, while device_type is the kind of the contingency
    // itself. With no target given it is NoDevice.
    EXPECT_EQ(c.tpe, DeviceType::NoDevice);

    ContingencyGroup cg;
    EXPECT_TRUE(cg.active);
    EXPECT_EQ(cg.category, "");
    EXPECT_EQ(cg.device_type, DeviceType::ContingencyGroupDevice);

    RemedialAction ra;
    EXPECT_EQ(ra.device_type, DeviceType::RemedialActionDevice);
    EXPECT_EQ(ra.prop, ContingencyOperationTypes::Active);
    EXPECT_EQ(ra.group, nullptr);
    EXPECT_EQ(RemedialActionGroup().device_type, DeviceType::RemedialActionGroupDevice);

    Investment inv;
    EXPECT_EQ(inv.device_type, DeviceType::InvestmentDevice);
    EXPECT_TRUE(inv.status);
    EXPECT_DOUBLE_EQ(inv.CAPEX, 0.0);
    EXPECT_DOUBLE_EQ(inv.OPEX, 0.0);
    EXPECT_EQ(inv.group, nullptr);
    EXPECT_EQ(InvestmentGroup().device_type, DeviceType::InvestmentsGroupDevice);
}

TEST(DevicesGroupingsPlanning, ItemsTakeIdtagThenDeviceIdtagThenName) {
    // Groups start with the name, then idtag, code and category. The items below start with the
    // idtag instead, so the two argument lists can't be used interchangeably.
    auto cg = std::make_shared<ContingencyGroup>("N-1 L1", kId32, "CG", "n-1", false);
    EXPECT_EQ(cg->name, "N-1 L1");
    EXPECT_EQ(cg->idtag, kId32);
    EXPECT_EQ(cg->category, "n-1");
    EXPECT_FALSE(cg->active);

    // Four strings stand side by side, so the compiler can't catch a swap; giving each a different
    // value makes every position checkable.
    Contingency c(kId32, "line-7", "trip L7", "C7", ContingencyOperationTypes::PowerPercentage, 50.0, cg,
                  DeviceType::LineDevice);
    EXPECT_EQ(c.idtag, kId32);
    EXPECT_EQ(c.device_idtag, "line-7");
    EXPECT_EQ(c.name, "trip L7");
    EXPECT_EQ(c.code, "C7");
    EXPECT_EQ(c.prop, ContingencyOperationTypes::PowerPercentage);
    EXPECT_DOUBLE_EQ(c.value, 50.0);
    EXPECT_EQ(c.group, cg);
    EXPECT_EQ(c.tpe, DeviceType::LineDevice);
    EXPECT_EQ(c.device_type, DeviceType::ContingencyDevice);  // tpe leaves the own kind alone

    auto rg = std::make_shared<RemedialActionGroup>("RAG", "", "R", "srap");
    EXPECT_EQ(rg->category, "srap");
    // The last argument, the kind of the target device, is left out here, so it must be optional
    // for remedial actions.
    RemedialAction ra(kId32, "gen-2", "cut G2", "RA", ContingencyOperationTypes::PowerPercentage, 30.0, rg);
    EXPECT_EQ(ra.idtag, kId32);
    EXPECT_EQ(ra.device_idtag, "gen-2");
    EXPECT_EQ(ra.name, "cut G2");
    EXPECT_EQ(ra.code, "RA");
    EXPECT_DOUBLE_EQ(ra.value, 30.0);
    EXPECT_EQ(ra.group, rg);

    auto ig = std::make_shared<InvestmentGroup>("IG", "", "I", "lines");
    EXPECT_EQ(ig->category, "lines");
    // CAPEX comes before OPEX and both are doubles, hence the clearly different amounts. Status is
    // passed as false because the default is true and would hide an ignored argument.
    Investment inv(kId32, "line-9", "new L9", "I9", 1.5e6, 2.0e4, false, ig);
    EXPECT_EQ(inv.idtag, kId32);
    EXPECT_EQ(inv.device_idtag, "line-9");
    EXPECT_EQ(inv.name, "new L9");
    EXPECT_EQ(inv.code, "I9");
    EXPECT_DOUBLE_EQ(inv.CAPEX, 1.5e6);
    EXPECT_DOUBLE_EQ(inv.OPEX, 2.0e4);
    EXPECT_FALSE(inv.status);
    EXPECT_EQ(inv.group, ig);
}

// Ownership runs from item to group: each item holds a shared pointer, so taking a group out of a
// list does not destroy it while an item still refers to it.
TEST(DevicesGroupingsPlanning, ItemsKeepTheirGroupAlive) {
    auto group = std::make_shared<ContingencyGroup>("G");
    std::vector<std::shared_ptr<ContingencyGroup>> list{group};
    Contingency a("", "dev", "", "", ContingencyOperationTypes::Active, 0.0, group);
    Contingency b("", "dev", "", "", ContingencyOperationTypes::Active, 0.0, group);  // duplicates are fine
    // A weak pointer watches the group without counting as an owner, so it can't distort the
    // result.
    std::weak_ptr<ContingencyGroup> watch = group;
    group.reset();
    list.clear();
    // The local pointer and the list have let go, leaving the two contingencies as owners. The
    // assertion is fatal so that the next line never goes through a dead group.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(a.group->name, "G");

    a.set_group(nullptr);
    // The first release leaves one owner, and this second one destroys the group, which the
    // expired watch pointer then confirms.
    b.set_group(nullptr);
    EXPECT_TRUE(watch.expired());
}

// ------------------------------------------------------------------ measurements

TEST(DevicesGroupingsMeasurement, LinkCopiesTheDeviceData) {
    VmMeasurement m;
    EXPECT_EQ(m.device_name, "No device");
    EXPECT_EQ(m.device_idtag, "");
    EXPECT_EQ(m.tpe, DeviceType::NoDevice);
    EXPECT_EQ(m.device, nullptr);

    auto bus = std::make_shared<Bus>(1, "B1");
    // Linking also fills the name, idtag and kind on the measurement. These are copies taken at
    // this moment, so they have to be refreshed through the link, not read as live views of the
    // bus.
    m.set_device(bus);
    EXPECT_EQ(m.device_name, "B1");
    EXPECT_EQ(m.device_idtag, bus->idtag);
    EXPECT_EQ(m.tpe, DeviceType::BusDevice);
    EXPECT_EQ(m.get_device(), bus);

    // Writing the copies leaves the link.
    m.set_device_name("renamed");
    EXPECT_EQ(m.device, bus);

    // Unlinking restores the placeholders and also overwrites the name written by hand above, so a
    // custom device name does not survive a change of link.
    m.set_device(nullptr);
    EXPECT_EQ(m.device_name, "No device");
    EXPECT_EQ(m.device_idtag, "");
    EXPECT_EQ(m.tpe, DeviceType::NoDevice);
}

TEST(DevicesGroupingsMeasurement, RebindFollowsOnlyTheSameIdtag) {
    auto bus = std::make_shared<Bus>(1, "B1");
    PfMeasurement m(1, bus);
    EXPECT_EQ(m.device, bus);

    auto other = std::make_shared<Bus>(1, "B2");
    // The other bus has its own generated idtag, so it doesn't match and is ignored. Null is
    // ignored too, in contrast to set_device, where null clears the link.
    m.rebind_device_references(other);
    m.rebind_device_references(nullptr);
    EXPECT_EQ(m.device, bus);

    // Copying a bus keeps its idtag, which makes the copy a match although it is a different
    // object. This is how a measurement can be moved over to the devices of a duplicated model.
    auto copy = std::make_shared<Bus>(*bus);
    copy->name = "B1 copy";
    m.rebind_device_references(copy);
    EXPECT_EQ(m.device, copy);
    // Rebinding takes the name again from the new object. The rename happened after the copy was
    // made, so a stale name would still read B1.
    EXPECT_EQ(m.device_name, "B1 copy");
}

TEST(DevicesGroupingsMeasurement, ValuesAndPerUnitValues) {
    VmMeasurement m(24, nullptr, "Vm", "", 1.02, 0.01);
    EXPECT_EQ(m.value.size(), 24u);
    EXPECT_TRUE(m.value.is_sparse());
    EXPECT_DOUBLE_EQ(m.get_value_at(23), 1.02);
    // Per-unit values are divided by the base passed in: 1.02 / 100 = 0.0102, and the standard
    // deviation below gives 0.01 / 100 = 0.0001.
    EXPECT_DOUBLE_EQ(m.get_value_pu_at(23, 100.0), 0.0102);
    EXPECT_DOUBLE_EQ(m.get_sigma_at(5), 0.01);
    EXPECT_DOUBLE_EQ(m.get_standard_deviation_pu_at(5, 100.0), 0.0001);

    // Filling replaces the value at every step but keeps the length of 24, so indices that were
    // valid before remain valid.
    m.set_value_val(0.97);
    m.set_sigma_val(0.02);
    EXPECT_DOUBLE_EQ(m.get_value_at(10), 0.97);
    EXPECT_DOUBLE_EQ(m.get_sigma_at(10), 0.02);
    EXPECT_EQ(m.value.size(), 24u);

    // Step accessors follow the profile's rules: a dense profile throws
    // past its end.
    m.set_value(Profile<double>(3, 1.0, false));
    // The dense profile has steps 0 to 2, so 3 is the first index past its end. There is no scalar
    // fallback here, unlike the area's reserve requirement.
    EXPECT_THROW(m.get_value_at(3), std::out_of_range);
    // A zero base is not rejected: the floating-point division 1.0 / 0.0 gives infinity, so
    // callers must pass a nonzero base to get a usable number.
    EXPECT_TRUE(std::isinf(m.get_value_pu_at(0, 0.0)));
}

TEST(DevicesGroupingsMeasurement, KindsOfTheTwelveMeasurements) {
    // The base template reports the same kind as PiMeasurement, so device_type alone can't tell
    // these two apart.
    const std::vector<std::pair<std::shared_ptr<MeasurementTemplate>, DeviceType>> kinds = {
        {std::make_shared<PiMeasurement>(), DeviceType::PiMeasurementDevice},
        {std::make_shared<QiMeasurement>(), DeviceType::QiMeasurementDevice},
        {std::make_shared<PfMeasurement>(), DeviceType::PfMeasurementDevice},
        {std::make_shared<QfMeasurement>(), DeviceType::QfMeasurementDevice},
        {std::make_shared<VmMeasurement>(), DeviceType::VmMeasurementDevice},
        {std::make_shared<IfMeasurement>(), DeviceType::IfMeasurementDevice},
        {std::make_shared<PgMeasurement>(), DeviceType::PgMeasurementDevice},
        {std::make_shared<QgMeasurement>(), DeviceType::QgMeasurementDevice},
        {std::make_shared<PtMeasurement>(), DeviceType::PtMeasurementDevice},
        {std::make_shared<QtMeasurement>(), DeviceType::QtMeasurementDevice},
        {std::make_shared<VaMeasurement>(), DeviceType::VaMeasurementDevice},
        {std::make_shared<ItMeasurement>(), DeviceType::ItMeasurementDevice},
        {std::make_shared<MeasurementTemplate>(), DeviceType::PiMeasurementDevice},
    };
    for (const auto& [m, kind] : kinds) {
        EXPECT_EQ(m->device_type, kind);
        // A default measurement already has one step with value 0, so reading step 0 works without
        // any setup.
        EXPECT_EQ(m->value.size(), 1u);
        EXPECT_DOUBLE_EQ(m->get_value_at(0), 0.0);
        EXPECT_EQ(m->code, "");
    }
}

TEST(DevicesGroupingsMeasurement, PointerParentArgumentOrder) {
    auto bus = std::make_shared<Bus>(1, "B9");
    // The linked device comes second, between the idtag and the name. The kind passed last is the
    // object's own and must not be replaced by the kind of the linked bus.
    PointerDeviceParent p(kId32, bus, "ptr", "PC", "remark", DeviceType::PiMeasurementDevice);
    EXPECT_EQ(p.idtag, kId32);
    EXPECT_EQ(p.device, bus);
    EXPECT_EQ(p.name, "ptr");
    EXPECT_EQ(p.code, "PC");
    EXPECT_EQ(p.comment, "remark");
    EXPECT_EQ(p.device_type, DeviceType::PiMeasurementDevice);
    // The constructor fills the copied device name just as set_device does, so no separate linking
    // call is needed.
    EXPECT_EQ(p.device_name, "B9");
    EXPECT_EQ(PointerDeviceParent().device_type, DeviceType::NoDevice);
}

}  // namespace
}  // namespace mivo
