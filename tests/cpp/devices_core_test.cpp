// Identifiers, device roots, buses, phase blocks, associations, the energy
// catalogue and line routes.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/devices/association.h"
#include "engine/devices/bus.h"
#include "engine/devices/editable_device.h"
#include "engine/devices/energy_catalogue.h"
#include "engine/devices/groupings.h"
#include "engine/devices/line_locations.h"
#include "engine/devices/phase_admittance.h"
#include "engine/devices/substation.h"

namespace mivo {
namespace {

using cx = std::complex<double>;

// Accepts only the canonical form: 32 lowercase hex digits without separators, so uppercase hex
// fails. The length test has to come first, since it guarantees that id[12] and id[16] exist when
// they are read at the end.
bool is_version4_idtag(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    // 13th digit: version 4; 17th digit: variant bits 10.
    return id[12] == '4' && std::string("89ab").find(id[16]) != std::string::npos;
}

// ------------------------------------------------------------------ identifiers

TEST(DevicesCoreIdtag, NewIdtagsAreVersion4LowercaseHex) {
    // One draw would prove little: 32 random hex digits with no version or variant set would still
    // pass with a chance of 1/16 · 4/16 = 1/64. Over 2000 draws such a generator is practically
    // certain to be caught.
    for (int i = 0; i < 2000; ++i) {
        const std::string id = new_idtag();
        ASSERT_TRUE(is_version4_idtag(id)) << id;
    }
}

TEST(DevicesCoreIdtag, NewIdtagsFromSeveralThreadsArePairwiseDifferent) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25000;
    // The outer vector gets its full size before any thread starts and is not resized afterwards,
    // so each worker can append to its own inner vector without a lock. The threads then meet only
    // inside new_idtag, which is what the test is after.
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> workers;
    for (int k = 0; k < kThreads; ++k)
        workers.emplace_back([&made, k] {
            for (int i = 0; i < kPerThread; ++i) made[k].push_back(new_idtag());
        });
    // Joining must come before the merge below, which reads what the workers wrote. Destroying a
    // thread that is still joinable would also end the program through std::terminate.
    for (auto& w : workers) w.join();
    std::unordered_set<std::string> all;
    for (const auto& ids : made) all.insert(ids.begin(), ids.end());
    // The set drops repeated strings, so a single collision among the 4 · 25000 = 100000
    // identifiers makes the size fall short.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

// The table fixes a rule in two steps. Input of 32 characters comes back untouched; otherwise '-'
// and '_' are taken out, and the stripped text is used only if it then has 32 characters. The
// dashed form of 36 characters loses 4 separators and is accepted, while 34 characters with one
// separator leave 33, so the input comes back as it was.
TEST(DevicesCoreIdtag, NormalizeKeepsOrStripsByLength) {
    const std::string hex32 = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"abc", "abc"},
        {"123e4567-e89b-42d3-a456-426614174000", "123e4567e89b42d3a456426614174000"},
        {"123e4567_e89b_42d3_a456_426614174000", "123e4567e89b42d3a456426614174000"},
        {"123e4567_e89b-42d3_a456-426614174000", "123e4567e89b42d3a456426614174000"},
        // 32 characters are kept whatever they contain: no stripping, no case folding.
        {"0123456789abcdef-0123456789abcde", "0123456789abcdef-0123456789abcde"},
        {"0123456789ABCDEF0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF"},
        // Not 32 once stripped: stored as it came, separators in place.
        {"ab-c_d", "ab-c_d"},
        {hex32 + "-x", hex32 + "-x"},
        {"___---", "___---"},
        {"-", "-"},
        // 33 characters of which one separator: 32 once stripped.
        {"0123456789abcdef-0123456789abcdef", hex32},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_idtag(c.in), c.out) << c.in;
}

TEST(DevicesCoreIdtag, EmptyIdtagGetsAFreshIdentifier) {
    // Empty input is tested apart from the table because its result is not predictable. Two calls
    // are needed: a fixed fallback identifier would satisfy the format check but not the
    // inequality.
    const std::string a = normalize_idtag("");
    const std::string b = normalize_idtag("");
    EXPECT_TRUE(is_version4_idtag(a));
    EXPECT_TRUE(is_version4_idtag(b));
    EXPECT_NE(a, b);
}

// ------------------------------------------------------------------ device roots

TEST(DevicesCoreEditable, ConstructorNormalisesButSetterStoresVerbatim) {
    EditableDevice d("dev", "123e4567-e89b-42d3-a456-426614174000", "C1", DeviceType::GenericArea, "note");
    EXPECT_EQ(d.idtag, "123e4567e89b42d3a456426614174000");
    EXPECT_EQ(d.name, "dev");
    EXPECT_EQ(d.code, "C1");
    EXPECT_EQ(d.device_type, DeviceType::GenericArea);
    EXPECT_EQ(d.comment, "note");
    EXPECT_EQ(d.action, ActionType::NoAction);

    // Unlike the constructor, the setter neither draws a fresh identifier for an empty string nor
    // strips separators. A device can therefore end up with an empty or dashed idtag, and code
    // that needs the canonical form must call normalize_idtag itself.
    d.set_idtag("");
    EXPECT_EQ(d.get_idtag(), "");
    d.set_idtag("123e4567-e89b-42d3-a456-426614174000");
    EXPECT_EQ(d.get_idtag(), "123e4567-e89b-42d3-a456-426614174000");

    EditableDevice fresh("x", "", "", DeviceType::NoDevice);
    EXPECT_TRUE(is_version4_idtag(fresh.idtag));
    EXPECT_EQ(fresh.comment, "");
}

TEST(DevicesCoreEditable, PhysicalDeviceDefaults) {
    PhysicalDevice d("p", "", "", DeviceType::BusDevice);
    EXPECT_EQ(d.get_build_status(), BuildStatus::Commissioned);
    EXPECT_EQ(d.get_modelling_authority(), nullptr);
    EXPECT_EQ(d.get_action(), ActionType::NoAction);

    PhysicalDevice planned("p", "", "", DeviceType::BusDevice, "", BuildStatus::Planned);
    EXPECT_EQ(planned.build_status, BuildStatus::Planned);
    auto authority = std::make_shared<ModellingAuthority>("TSO");
    planned.set_modelling_authority(authority);
    // Comparing shared pointers compares addresses, so this asks for the very same authority
    // object, not one with an equal name.
    EXPECT_EQ(planned.modelling_authority, authority);
}

TEST(DevicesCoreEditable, CopyKeepsIdtagDuplicatesProfilesAndSharesLinks) {
    auto area = std::make_shared<Area>("A");
    Bus source(24, "B", "", "", 10.0);
    source.area = area;
    source.Vm0.set(3, 1.05);

    Bus copy(source);
    EXPECT_EQ(copy.idtag, source.idtag);
    EXPECT_EQ(copy.area, area);  // the same instance, not a copy
    EXPECT_DOUBLE_EQ(copy.Vm0.get(3), 1.05);

    // These writes go to the copy only. If the two buses shared profile storage, the source would
    // now read 0.95 at step 3 and be inactive at step 0.
    copy.Vm0.set(3, 0.95);
    copy.active.set(0, false);
    EXPECT_DOUBLE_EQ(source.Vm0.get(3), 1.05);
    EXPECT_TRUE(source.active.get(0));
}

// ------------------------------------------------------------------ buses

TEST(DevicesCoreBus, DefaultsAreThoseOfThePythonConstructor) {
    Bus b;
    EXPECT_EQ(b.nt, 1);
    EXPECT_EQ(b.name, "Bus");
    EXPECT_TRUE(is_version4_idtag(b.idtag));
    EXPECT_EQ(b.code, "");
    EXPECT_EQ(b.device_type, DeviceType::BusDevice);
    EXPECT_EQ(b.build_status, BuildStatus::Commissioned);
    EXPECT_EQ(b.comment, "");
    EXPECT_DOUBLE_EQ(b.Vnom, 10.0);
    EXPECT_DOUBLE_EQ(b.vmin, 0.9);
    EXPECT_DOUBLE_EQ(b.vmax, 1.1);
    EXPECT_DOUBLE_EQ(b.angle_min, -6.28);  // literally, not -2 pi
    EXPECT_DOUBLE_EQ(b.angle_max, 6.28);
    EXPECT_DOUBLE_EQ(b.Vm_cost, 1.0);
    EXPECT_DOUBLE_EQ(b.angle_cost, 0.0);
    EXPECT_DOUBLE_EQ(b.Qmin_sum, 0.0);
    EXPECT_DOUBLE_EQ(b.Qmax_sum, 0.0);
    EXPECT_EQ(b.type, BusMode::PQ);
    EXPECT_FALSE(b.is_dc);
    EXPECT_FALSE(b.is_internal);
    EXPECT_EQ(b.area, nullptr);
    EXPECT_EQ(b.zone, nullptr);
    EXPECT_EQ(b.substation, nullptr);
    EXPECT_EQ(b.voltage_level, nullptr);
    EXPECT_EQ(b.country, nullptr);

    // A new bus holds its four profiles in sparse form, where a default value answers for the
    // steps. That is why the checks below look at default_value() as well as at the size, which
    // equals the single step of nt.
    for (const bool sparse : {b.active.is_sparse(), b.is_slack.is_sparse(), b.Vm0.is_sparse(), b.Va0.is_sparse()})
        EXPECT_TRUE(sparse);
    EXPECT_EQ(b.active.size(), 1u);
    EXPECT_EQ(b.is_slack.size(), 1u);
    EXPECT_EQ(b.Vm0.size(), 1u);
    EXPECT_EQ(b.Va0.size(), 1u);
    EXPECT_TRUE(b.active.default_value());
    EXPECT_FALSE(b.is_slack.default_value());
    EXPECT_DOUBLE_EQ(b.Vm0.default_value(), 1.0);
    EXPECT_DOUBLE_EQ(b.Va0.default_value(), 0.0);
}

TEST(DevicesCoreBus, EveryArgumentLandsInItsField) {
    auto area = std::make_shared<Area>("A");
    auto zone = std::make_shared<Zone>("Z");
    auto substation = std::make_shared<Substation>(1, "S");
    auto level = std::make_shared<VoltageLevel>("VL");
    auto country = std::make_shared<Country>("C");
    const std::string id = "0123456789abcdef0123456789abcdef";
    // The doubles all differ from one another, so two swapped positional arguments, which the
    // compiler would accept silently, show up below. Each of the four flags is the opposite of its
    // default, so a dropped flag shows up too.
    Bus b(8, "N1", id, "X1", 132.0, 0.95, 1.05, -1.5, 1.6, 0.01, 0.02, 11.0, 12.0, 13.0, 14.0, false, true, true,
          true, area, zone, substation, level, country, -3.7, 40.4, 1.02, -0.05);
    EXPECT_EQ(b.nt, 8);
    EXPECT_EQ(b.name, "N1");
    EXPECT_EQ(b.idtag, id);
    EXPECT_EQ(b.code, "X1");
    EXPECT_DOUBLE_EQ(b.Vnom, 132.0);
    EXPECT_DOUBLE_EQ(b.vmin, 0.95);
    EXPECT_DOUBLE_EQ(b.vmax, 1.05);
    EXPECT_DOUBLE_EQ(b.angle_min, -1.5);
    EXPECT_DOUBLE_EQ(b.angle_max, 1.6);
    EXPECT_DOUBLE_EQ(b.r_fault, 0.01);
    EXPECT_DOUBLE_EQ(b.x_fault, 0.02);
    EXPECT_DOUBLE_EQ(b.x, 11.0);
    EXPECT_DOUBLE_EQ(b.y, 12.0);
    EXPECT_DOUBLE_EQ(b.h, 13.0);
    EXPECT_DOUBLE_EQ(b.w, 14.0);
    // Index 7 is the last of the 8 steps: the scalar given to the constructor has to hold for the
    // whole profile, not just for its first step.
    EXPECT_FALSE(b.active.get(7));
    EXPECT_TRUE(b.is_slack.get(7));
    EXPECT_TRUE(b.is_dc);
    EXPECT_TRUE(b.is_internal);
    EXPECT_EQ(b.area, area);
    EXPECT_EQ(b.zone, zone);
    EXPECT_EQ(b.substation, substation);
    EXPECT_EQ(b.voltage_level, level);
    EXPECT_EQ(b.country, country);
    EXPECT_DOUBLE_EQ(b.longitude, -3.7);
    EXPECT_DOUBLE_EQ(b.latitude, 40.4);
    EXPECT_DOUBLE_EQ(b.Vm0.get(7), 1.02);
    EXPECT_DOUBLE_EQ(b.Va0.get(7), -0.05);
    EXPECT_EQ(b.Vm0.size(), 8u);
}

TEST(DevicesCoreBus, NegativeTimeStepCountIsRefused) {
    // A try block is used instead of EXPECT_THROW because the message is part of what is checked.
    // FAIL() is reached only if the constructor returns normally.
    try {
        Bus b(-1);
        FAIL() << "a bus of -1 steps was built";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "The number of time steps must not be negative");
    }
}

TEST(DevicesCoreBus, VoltageGuess) {
    Bus flat;
    // Not asked for the stored guess: no profile is read, whatever the index.
    EXPECT_EQ(flat.get_voltage_guess(false, 1000000000), cx(1.0, 0.0));
    // A fresh bus stores magnitude 1.0 and angle 0.0, so this answer is the same whether or not
    // the stored guess is read.
    EXPECT_EQ(flat.get_voltage_guess(), cx(1.0, 0.0));

    Bus b(4, "B", "", "", 10.0, 0.9, 1.1, -6.28, 6.28, 0, 0, 0, 0, 0, 0, true, false, false, false, nullptr, nullptr,
          nullptr, nullptr, nullptr, 0.0, 0.0, 1.05, -0.1);
    // The guess is Vm0 · (cos Va0 + j sin Va0) with the angle in radians: 1.05 at −0.1 gives about
    // 1.0448 − j0.1048. Checking the modulus and argument as well confirms that the two profiles
    // are not mixed up.
    const cx v = b.get_voltage_guess(true, 0);
    EXPECT_NEAR(v.real(), 1.05 * std::cos(-0.1), 1e-15);
    EXPECT_NEAR(v.imag(), 1.05 * std::sin(-0.1), 1e-15);
    EXPECT_NEAR(std::abs(v), 1.05, 1e-15);
    EXPECT_NEAR(std::arg(v), -0.1, 1e-15);

    // Past the end: a sparse profile answers its default, a dense one throws.
    EXPECT_NEAR(std::abs(b.get_voltage_guess(true, 100)), 1.05, 1e-15);
    // The third argument, false, makes the profile dense. Only Vm0 is replaced; Va0 stays sparse
    // and would still answer past the end, so the exception comes from the magnitude. Step 4 is
    // the first index beyond the 4 stored values.
    Profile<double> dense(4, 1.0, false);
    b.set_Vm0(dense);
    EXPECT_THROW(b.get_voltage_guess(true, 4), std::out_of_range);
}

TEST(DevicesCoreBus, FillsAndProfileReplacement) {
    Bus b(24);
    Profile<double> dense(24, 1.0, false);
    // The odd value at step 5 is there for the fill below: a fill that changed only the default,
    // or kept the dense values, would leave 1.03 behind.
    dense.set(5, 1.03);
    b.set_Vm0(dense);
    ASSERT_FALSE(b.Vm0.is_sparse());

    // Filling replaces the whole profile by one sparse value. It discards both the dense storage
    // and the exception at step 5, but keeps the length of 24.
    b.set_vm0_val(0.98);
    EXPECT_TRUE(b.Vm0.is_sparse());
    EXPECT_EQ(b.Vm0.size(), 24u);
    for (size_t t = 0; t < 24; ++t) EXPECT_DOUBLE_EQ(b.Vm0.get(t), 0.98);

    b.set_va0_val(0.2);
    b.set_active_val(false);
    b.set_is_slack_val(true);
    EXPECT_DOUBLE_EQ(b.Va0.get(23), 0.2);
    EXPECT_FALSE(b.active.get(23));
    EXPECT_TRUE(b.is_slack.get(23));

    // A profile of another length replaces the length too; nt stays.
    b.set_Va0(Profile<double>(48, 0.1));
    EXPECT_EQ(b.Va0.size(), 48u);
    // After such a replacement nt no longer tells how long every profile is (24 against 48 here),
    // so a loop over steps should take its bound from the profile it reads.
    EXPECT_EQ(b.nt, 24);
}

TEST(DevicesCoreBus, ClearingALinkReleasesTheObjectOnly) {
    auto area = std::make_shared<Area>("A", "", "", 50.0);
    Bus b;
    b.set_area(area);
    // One owner is the test's own pointer, the other is the bus. Clearing the link must give back
    // exactly the bus's share, and the area survives because the test still holds it.
    EXPECT_EQ(area.use_count(), 2);
    b.set_area(nullptr);
    EXPECT_EQ(b.get_area(), nullptr);
    EXPECT_EQ(area.use_count(), 1);
    EXPECT_EQ(area->name, "A");
    EXPECT_DOUBLE_EQ(area->spinning_reserve_requirement, 50.0);
}

TEST(DevicesCoreBus, BusBar) {
    BusBar bar("BB1", "", "K");
    EXPECT_EQ(bar.device_type, DeviceType::BusBarDevice);
    EXPECT_EQ(bar.build_status, BuildStatus::Commissioned);
    EXPECT_EQ(bar.name, "BB1");
    EXPECT_EQ(bar.code, "K");
    EXPECT_TRUE(is_version4_idtag(bar.idtag));
    EXPECT_EQ(bar.voltage_level, nullptr);
    EXPECT_EQ(bar.bus, nullptr);

    auto level = std::make_shared<VoltageLevel>();
    auto bus = std::make_shared<Bus>();
    bar.set_voltage_level(level);
    bar.set_bus(bus);
    // The copy takes over the links, so both bars refer to the same level and bus; a change made
    // to that bus through one bar is seen through the other.
    BusBar copy(bar);
    EXPECT_EQ(copy.voltage_level, level);
    EXPECT_EQ(copy.bus, bus);
}

// ------------------------------------------------------------------ phase blocks

TEST(DevicesCorePhaseAdmittance, FreshBlock) {
    PhaseAdmittance block;
    EXPECT_EQ(block.size, 4u);
    ASSERT_EQ(block.Y.n_rows, 4u);
    ASSERT_EQ(block.Y.n_cols, 4u);
    // Magnitudes are summed, not the entries themselves, because nonzero entries of opposite sign
    // could cancel to a zero sum.
    EXPECT_EQ(arma::accu(arma::abs(block.Y)), 0.0);
    EXPECT_EQ(block.phases, (std::array<int32_t, 4>{1, 1, 1, 1}));
}

TEST(DevicesCorePhaseAdmittance, FromSequenceAdmittances) {
    struct Case {
        cx a, b, self, mutual;
    };
    const cx j(0.0, 1.0);
    const std::vector<Case> cases = {
        {2.0 - 5.0 * j, 2.0 - 5.0 * j, 2.0 - 5.0 * j, 0.0},
        {30.0 * j, 0.0, 20.0 * j, -10.0 * j},
        {30.0 * j, 30.0 * j, 30.0 * j, 0.0},
        // (2a + b)/3 and (b - a)/3 worked by hand.
        {1.0 - 2.0 * j, 0.5 + 1.0 * j, (2.5 - 3.0 * j) / 3.0, (-0.5 + 3.0 * j) / 3.0},
    };
    // For a = j30 and b = 0 the diagonal is (2 · j30 + 0)/3 = j20 and the off-diagonal (0 − j30)/3
    // = −j10. When a equals b the mutual term vanishes and the phases are decoupled, as in the
    // first and third cases.
    for (const auto& c : cases) {
        const arma::cx_mat Y = sequence_to_phase_admittance(c.a, c.b);
        ASSERT_EQ(Y.n_rows, 4u);
        ASSERT_EQ(Y.n_cols, 4u);
        // Index 0 is the neutral and 1 to 3 are the phases. The neutral entries must be exactly
        // zero, whereas the phase entries get a tolerance because division by 3 rounds in binary.
        for (arma::uword k = 0; k < 4; ++k) {
            EXPECT_EQ(Y(0, k), cx(0.0)) << "neutral row";
            EXPECT_EQ(Y(k, 0), cx(0.0)) << "neutral column";
        }
        for (arma::uword r = 1; r < 4; ++r)
            for (arma::uword s = 1; s < 4; ++s) {
                const cx expected = r == s ? c.self : c.mutual;
                EXPECT_NEAR(std::abs(Y(r, s) - expected), 0.0, 1e-14) << r << "," << s;
            }
        // Back to sequence: a balanced set sees self - mutual = a, the
        // zero sequence self + 2 mutual = b.
        EXPECT_NEAR(std::abs(Y(1, 1) - Y(1, 2) - c.a), 0.0, 1e-14);
        EXPECT_NEAR(std::abs(Y(1, 1) + 2.0 * Y(1, 2) - c.b), 0.0, 1e-14);
    }
}

// ------------------------------------------------------------------ associations

class DevicesCoreAssociations : public ::testing::Test {
protected:
    // The fixed idtags let the tests name map keys literally; being shorter than 32 characters,
    // they are stored as given. GoogleTest builds a new fixture for each test, so a test may
    // rename a fuel or change its cost without affecting the others.
    std::shared_ptr<Fuel> coal = std::make_shared<Fuel>("coal", "fuel-coal");
    std::shared_ptr<Fuel> gas = std::make_shared<Fuel>("gas", "fuel-gas");
};

TEST_F(DevicesCoreAssociations, FirstEntryOfAnObjectIsKept) {
    Associations fuels(DeviceType::FuelDevice);
    // Adding does nothing when the object's idtag is already a key: 0.3 stays although 0.7 and
    // then 0.9 are offered. To change a value, remove the entry first, as done further down, or
    // write to the entry in data.
    fuels.add(Association(coal, 0.3));
    fuels.add(Association(coal, 0.7));
    ASSERT_EQ(fuels.size(), 1u);
    EXPECT_DOUBLE_EQ(fuels.data.at("fuel-coal").value, 0.3);

    fuels.add_object(coal, 0.9);
    EXPECT_DOUBLE_EQ(fuels.data.at("fuel-coal").value, 0.3);

    fuels.remove_by_key("fuel-coal");
    fuels.add_object(coal, 0.9);
    EXPECT_DOUBLE_EQ(fuels.data.at("fuel-coal").value, 0.9);
}

TEST_F(DevicesCoreAssociations, EntriesAreOrderedByIdtag) {
    Associations techs(DeviceType::Technology);
    // The identifiers go in out of order on purpose, so keeping insertion order would fail.
    // Iteration over data therefore does not depend on the order in which entries were added.
    for (const char* id : {"tech-c", "tech-a", "tech-b"}) techs.add_object(std::make_shared<Technology>("t", id), 1.0);
    std::vector<std::string> keys;
    for (const auto& [key, entry] : techs.data) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"tech-a", "tech-b", "tech-c"}));
    EXPECT_EQ(techs.dtype, DeviceType::Technology);
}

TEST_F(DevicesCoreAssociations, RemovalIsByObjectWhateverTheValue) {
    Associations fuels(DeviceType::FuelDevice);
    fuels.add_object(coal, 0.3);
    fuels.add_object(gas, 0.5);
    // The value 99.0 differs from the stored 0.3 and plays no part in the search. The Association
    // passed here serves only to name the object.
    fuels.remove(Association(coal, 99.0));
    EXPECT_EQ(fuels.size(), 1u);
    EXPECT_EQ(fuels.data.count("fuel-gas"), 1u);
    fuels.remove(Association(coal, 0.3));  // absent: no error
    fuels.remove_by_key("nothing");
    EXPECT_EQ(fuels.size(), 1u);
}

TEST_F(DevicesCoreAssociations, Equality) {
    auto tech_sharing_id = std::make_shared<Technology>("t", "fuel-coal");
    struct Case {
        Association a, b;
        bool equal;
    };
    // Two associations are equal when the idtags of their objects match and their values are
    // exactly equal, with no tolerance. As NaN differs from itself, an association holding NaN is
    // not equal even to an identical one.
    const std::vector<Case> cases = {
        {{coal, 1.0}, {coal, 1.0}, true},
        {{coal, 1.0}, {coal, 2.0}, false},
        {{coal, 1.0}, {gas, 1.0}, false},
        {{coal, 0.5}, {coal, 0.5000001}, false},
        {{coal, 1.0}, {tech_sharing_id, 1.0}, true},  // the kind is not compared
        {{coal, std::nan("")}, {coal, std::nan("")}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
}

TEST_F(DevicesCoreAssociations, LinkToNoObjectIsRefusedBeforeAnythingChanges) {
    // The null pointer still has a type, so the link holds the Fuel alternative but no object.
    // Reading the key then fails, since the idtag belongs to the object.
    const Association empty(std::shared_ptr<Fuel>(), 1.0);
    try {
        (void)empty.get_api_object_idtag();
        FAIL() << "an empty link gave a key";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Somehow we got here :(");
    }
    Associations fuels(DeviceType::FuelDevice);
    fuels.add_object(coal, 0.3);
    // Adding, removing and comparing all need the idtag of the linked object, so an empty link
    // makes each of them throw. The checks at the end show that the failed calls neither added an
    // entry nor touched the one for coal.
    EXPECT_THROW(fuels.add(empty), std::runtime_error);
    EXPECT_THROW(fuels.add_object(std::shared_ptr<EmissionGas>(), 1.0), std::runtime_error);
    EXPECT_THROW(fuels.remove(empty), std::runtime_error);
    EXPECT_THROW((void)(empty == Association(coal, 1.0)), std::runtime_error);
    ASSERT_EQ(fuels.size(), 1u);
    EXPECT_DOUBLE_EQ(fuels.data.at("fuel-coal").value, 0.3);
}

TEST_F(DevicesCoreAssociations, CopiesShareTheObjectsButNotTheEntries) {
    Associations fuels(DeviceType::FuelDevice);
    fuels.add_object(coal, 0.3);
    Associations copy(fuels);
    // The copy has a map of its own: the new entry for gas and the changed value 0.8 stay out of
    // the original.
    copy.add_object(gas, 0.2);
    copy.data.at("fuel-coal").value = 0.8;
    EXPECT_EQ(fuels.size(), 1u);
    EXPECT_DOUBLE_EQ(fuels.data.at("fuel-coal").value, 0.3);

    coal->cost = 12.5;
    // std::get throws if the link holds another kind of object, so this line also checks that the
    // copy kept the Fuel alternative. The cost set through coal is visible because the entry
    // points to that same object.
    const auto& linked = std::get<std::shared_ptr<Fuel>>(copy.data.at("fuel-coal").api_object);
    EXPECT_EQ(linked, coal);
    EXPECT_DOUBLE_EQ(linked->cost, 12.5);
}

TEST_F(DevicesCoreAssociations, EntryKeepsTheKeyItWasMadeWith) {
    Associations fuels(DeviceType::FuelDevice);
    fuels.add_object(coal, 0.3);
    // The map key was taken from the idtag when the entry was added, and renaming the fuel does
    // not update it. A new Association reads the new name, while the entry can still be found only
    // under "fuel-coal", so a renamed device must be removed by its old key.
    coal->set_idtag("renamed");
    Association a(coal, 0.3);
    EXPECT_EQ(a.get_api_object_idtag(), "renamed");
    a.set_api_object(std::make_shared<EmissionGas>("co2", "gas-co2"));
    EXPECT_EQ(a.get_api_object_idtag(), "gas-co2");
    fuels.remove_by_key("renamed");
    EXPECT_EQ(fuels.size(), 1u);
    fuels.remove_by_key("fuel-coal");
    EXPECT_EQ(fuels.size(), 0u);
}

// ------------------------------------------------------------------ energy catalogue

TEST(DevicesCoreEnergyCatalogue, DefaultsAndKinds) {
    EmissionGas gas;
    Fuel fuel;
    Technology tech;
    // All three kinds have the same default name, so a name cannot tell them apart; device_type
    // does.
    EXPECT_EQ(gas.name, "Fuel");
    EXPECT_EQ(fuel.name, "Fuel");
    EXPECT_EQ(tech.name, "Fuel");
    EXPECT_EQ(gas.device_type, DeviceType::EmissionGasDevice);
    EXPECT_EQ(fuel.device_type, DeviceType::FuelDevice);
    EXPECT_EQ(tech.device_type, DeviceType::Technology);
    EXPECT_DOUBLE_EQ(gas.cost, 0.0);
    EXPECT_DOUBLE_EQ(fuel.cost, 0.0);
    for (const auto* text : {&gas.color, &fuel.color, &tech.color, &tech.name2, &tech.name3, &tech.name4})
        EXPECT_EQ(*text, "");
    EXPECT_NE(gas.idtag, fuel.idtag);

    Technology wind("Wind", "0123456789abcdef0123456789abcdef", "W");
    EXPECT_EQ(wind.idtag, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(wind.code, "W");
    // The colour is stored as plain text without being checked, so whoever draws with it must cope
    // with strings that are not colours.
    fuel.set_color("not a colour");
    EXPECT_EQ(fuel.get_color(), "not a colour");
}

// ------------------------------------------------------------------ line routes

TEST(DevicesCoreLineLocations, PointArguments) {
    // Latitude, longitude and altitude are adjacent doubles, so a swapped pair would compile. The
    // three different values make such a swap visible.
    LineLocation p(40.1, -3.2, 650.0, 7, "P", "0123456789abcdef0123456789abcdef", "K");
    EXPECT_DOUBLE_EQ(p.lat, 40.1);
    EXPECT_DOUBLE_EQ(p.get_long(), -3.2);
    EXPECT_DOUBLE_EQ(p.alt, 650.0);
    EXPECT_EQ(p.seq, 7);
    EXPECT_EQ(p.name, "P");
    EXPECT_EQ(p.code, "K");
    EXPECT_EQ(p.device_type, DeviceType::LineLocation);
    EXPECT_EQ(LineLocations().device_type, DeviceType::LineLocations);
}

TEST(DevicesCoreLineLocations, SequenceNumbersFollowTheCount) {
    LineLocations route;
    // add_location numbers a point with the count of points before it is added, giving 0, 1 and 2
    // here.
    route.add_location(40.0, -3.0);
    route.add_location(40.1, -3.1, 5.0);
    route.add_location(40.2, -3.2);
    ASSERT_EQ(route.size(), 3u);
    EXPECT_EQ(route.data[0]->seq, 0);
    EXPECT_EQ(route.data[1]->seq, 1);
    EXPECT_DOUBLE_EQ(route.data[1]->alt, 5.0);
    EXPECT_EQ(route.data[2]->seq, 2);

    // Removing the middle point closes the gap in data but leaves the numbers 0 and 2. The next
    // point is numbered by the count, which is 2 again, so seq is not a unique key.
    route.remove(route.data[1]);
    ASSERT_EQ(route.size(), 2u);
    EXPECT_EQ(route.data[0]->seq, 0);
    EXPECT_EQ(route.data[1]->seq, 2);
    route.add_location(40.3, -3.3);
    EXPECT_EQ(route.data[2]->seq, 2);  // repeats a number in use: points are not renumbered

    // Here the caller chooses the sequence number, which comes first and is stored without regard
    // to the count: 17 for the fourth point. The point is still appended at the end, not placed by
    // its number.
    route.add(17, 1.0, 2.0, 3.0, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(route.data[3]->seq, 17);
    EXPECT_DOUBLE_EQ(route.data[3]->lat, 1.0);
    EXPECT_DOUBLE_EQ(route.data[3]->long_, 2.0);
    EXPECT_EQ(route.data[3]->idtag, "0123456789abcdef0123456789abcdef");
}

TEST(DevicesCoreLineLocations, RemovalIsByIdentity) {
    LineLocations route;
    route.add_location(40.0, -3.0);
    // This point has the same coordinates and number as the stored one but is another object.
    // Removal compares pointers, so neither it nor a null pointer matches, and a miss is not an
    // error.
    auto look_alike = std::make_shared<LineLocation>(40.0, -3.0, 0.0, 0);
    route.remove(look_alike);
    route.remove(nullptr);
    EXPECT_EQ(route.size(), 1u);
}

TEST(DevicesCoreLineLocations, DataIsSharedAndMayRepeatAPoint) {
    auto p = std::make_shared<LineLocation>(1.0, 2.0);
    LineLocations route;
    route.set_data({p, p});
    EXPECT_EQ(route.size(), 2u);
    route.remove(p);  // the first of the two only
    ASSERT_EQ(route.size(), 1u);
    EXPECT_EQ(route.data[0], p);
    // The route holds a pointer to the point, not a copy, so a change made from outside appears in
    // the route at once.
    p->seq = 9;
    EXPECT_EQ(route.get_data()[0]->seq, 9);
}

TEST(DevicesCoreLineLocations, NewPointsGetFreshIdentifiers) {
    LineLocations route;
    route.add_location(0.0, 0.0);
    // Without an idtag argument add() draws a fresh one, as add_location does, so two points at
    // the same coordinates can still be told apart.
    route.add(1, 0.0, 0.0);
    EXPECT_TRUE(is_version4_idtag(route.data[0]->idtag));
    EXPECT_TRUE(is_version4_idtag(route.data[1]->idtag));
    EXPECT_NE(route.data[0]->idtag, route.data[1]->idtag);
}

}  // namespace
}  // namespace mivo
