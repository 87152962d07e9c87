/*
 * Pins down how a TapChanger turns its settings into three per-position tables, ndv, tau and m,
 * and how its positions react to good and bad input. The tests follow the settings from the
 * constructor or initialize into the tables, then through the setters, the dictionary form and
 * copies. Two kinds of refusal recur: a position past the end is met with a warning on stderr,
 * while a negative one throws. Warnings are checked by capturing stderr, and a capture has to
 * start before the call that warns and be read back before another one begins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/devices/tap_changer.h"

using mivo::TapChanger;
using mivo::TapChangerTypes;

namespace {

// A size mismatch ends this helper before the loop can index past the end, but the calling test
// carries on, because ASSERT_EQ returns only from the function it stands in. The tolerance is
// absolute, so 1e-15 leaves entries near 1 just a few units in the last place.
void expect_vec(const arma::vec& got, const std::vector<double>& want, double tol = 1e-15) {
    ASSERT_EQ(got.n_elem, want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got(i), want[i], tol) << "position " << i;
}

// The settings are all stored as doubles, flags and positions included, and the tap changer type
// has no key. The missing-key test depends on from_dict handling the angle and the total before
// dV.
TapChanger::Dict full_dict(double angle, double total, double dV, double neutral, double normal, double tap,
                           double negative_low) {
    return {{"asymmetry_angle", angle}, {"total_positions", total}, {"dV", dV},       {"neutral_position", neutral},
            {"normal_position", normal}, {"tap_position", tap},      {"negative_low", negative_low}};
}

}  // namespace

// Tables of the default layout (5 positions, neutral 2, step 0.01) per kind,
// written out by hand.
TEST(TapChangerTables, PerKind) {
    // An entry is (position - neutral) * dV, the same for the four kinds: position 0 gives (0 - 2)
    // * 0.01 = -0.02.
    const std::vector<double> ndv{-0.02, -0.01, 0.0, 0.01, 0.02};
    struct Case {
        TapChangerTypes type;
        std::vector<double> tau;
        std::vector<double> m;
    };
    // With d the ndv entry, voltage regulation gives m = 1 / (1 - d), so position 0 has 1 / (1 +
    // 0.02) = 1 / 1.02. The symmetrical kind leaves m at 1 and has tau = 2 * atan(d / 2), which at
    // position 4 is 2 * atan(0.01).
    const Case cases[] = {
        {TapChangerTypes::NoRegulation, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
        {TapChangerTypes::VoltageRegulation, {0, 0, 0, 0, 0}, {1 / 1.02, 1 / 1.01, 1, 1 / 0.99, 1 / 0.98}},
        {TapChangerTypes::Symmetrical,
         {2 * std::atan(-0.01), 2 * std::atan(-0.005), 0, 2 * std::atan(0.005), 2 * std::atan(0.01)},
         {1, 1, 1, 1, 1}},
        // 90 degrees: the limbs are at right angles, tau = atan(d), m = 1/sqrt(1 + d²).
        {TapChangerTypes::Asymmetrical,
         {std::atan(-0.02), std::atan(-0.01), 0, std::atan(0.01), std::atan(0.02)},
         {1 / std::sqrt(1.0004), 1 / std::sqrt(1.0001), 1, 1 / std::sqrt(1.0001), 1 / std::sqrt(1.0004)}},
    };
    for (const auto& c : cases) {
        // A failure inside expect_vec reports the helper's own line, so the trace adds which kind
        // was being checked.
        SCOPED_TRACE(static_cast<int>(c.type));
        TapChanger tc(5, 2, 2, c.type, 0.01, 90.0);
        EXPECT_EQ(tc.get_tap_position(), 2);
        expect_vec(tc.get_ndv_array(), ndv);
        expect_vec(tc.get_tau_array(), c.tau, 1e-12);
        expect_vec(tc.get_m_array(), c.m, 1e-12);
        // The single-position getters count from 0 and have to agree with the tables; 5 is one
        // past the last entry and throws, as -1 does.
        for (int32_t i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(tc.get_tap_phase_2(i), tc.get_tau_array()(i));
            EXPECT_DOUBLE_EQ(tc.get_tap_module_2(i), tc.get_m_array()(i));
        }
        EXPECT_THROW(tc.get_tap_phase_2(5), std::out_of_range);
        EXPECT_THROW(tc.get_tap_module_2(-1), std::out_of_range);
    }
}

TEST(TapChangerTables, AsymmetricalAngle) {
    // 60 degrees, position 4 (d = 0.02): d·sin = 0.0173205..., d·cos + 1 = 1.01.
    TapChanger tc(5, 2, 2, TapChangerTypes::Asymmetrical, 0.01, 60.0);
    // At 90 degrees the cosine term vanishes and the divisor stays 1, so only another angle tests
    // it. Here tau = atan(0.0173205 / 1.01), about 0.01715, and m = 1 / sqrt(0.0003 + 1.0201),
    // about 0.98995.
    const double a = 0.02 * std::sqrt(3.0) / 2.0;
    EXPECT_NEAR(tc.get_tau_array()(4), std::atan(a / 1.01), 1e-15);
    EXPECT_NEAR(tc.get_m_array()(4), 1.0 / std::sqrt(a * a + 1.01 * 1.01), 1e-15);
}

TEST(TapChangerPositions, NeutralPastTheEndIsMovedWithWarning) {
    // The constructor itself writes the warning, so the capture has to be running before the
    // object is built.
    testing::internal::CaptureStderr();
    TapChanger tc(5, 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Neutral position exceeding total positions: 7 >= 5\n");
    // Neutral 7 is moved to the last position, 5 - 1 = 4, and the tap starts there too. The table
    // is built from the moved value, so position 0 has (0 - 4) * 0.01 = -0.04 and no entry is
    // positive.
    EXPECT_EQ(tc.get_neutral_position(), 4);
    EXPECT_EQ(tc.get_tap_position(), 4);
    expect_vec(tc.get_ndv_array(), {-0.04, -0.03, -0.02, -0.01, 0.0});
}

TEST(TapChangerPositions, InvalidSettingsAreRefused) {
    EXPECT_THROW(TapChanger(0, 0), std::invalid_argument);
    EXPECT_THROW(TapChanger(-3, 0), std::invalid_argument);
    EXPECT_THROW(TapChanger(5, -1), std::invalid_argument);

    // The refused calls below leave out the type, so a partly applied initialize could show up as
    // a changed type, size, neutral position or m table. The comparison with tolerance 0.0 demands
    // identical entries.
    TapChanger tc(7, 3, 1, TapChangerTypes::VoltageRegulation, 0.02);
    const arma::vec m_before = tc.get_m_array();
    EXPECT_THROW(tc.initialize(0, 0), std::invalid_argument);
    EXPECT_THROW(tc.initialize(5, -2), std::invalid_argument);
    EXPECT_EQ(tc.get_total_positions(), 7);
    EXPECT_EQ(tc.get_neutral_position(), 3);
    EXPECT_EQ(tc.get_tc_type(), TapChangerTypes::VoltageRegulation);
    EXPECT_TRUE(arma::approx_equal(tc.get_m_array(), m_before, "absdiff", 0.0));
}

TEST(TapChangerPositions, TapPositionSetter) {
    TapChanger tc;
    testing::internal::CaptureStderr();
    // Five positions are numbered 0 to 4, so 5 is already too high. The setter then keeps the old
    // tap, 2, and does not move it to the nearest valid one, unlike a neutral position past the
    // end.
    tc.set_tap_position(5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Max tap changer value exceeded: 5 > 5\n");
    EXPECT_EQ(tc.get_tap_position(), 2);
    EXPECT_THROW(tc.set_tap_position(-1), std::invalid_argument);
    EXPECT_EQ(tc.get_tap_position(), 2);
    tc.set_tap_position(4);
    EXPECT_EQ(tc.get_tap_position(), 4);
}

TEST(TapChangerPositions, UpDownReset) {
    TapChanger tc;
    tc.tap_up();
    tc.tap_up();
    tc.tap_up();  // already at the top
    EXPECT_EQ(tc.get_tap_position(), 4);
    // Four steps lead from 4 to 0 and the other two have no effect: stepping past either end is
    // silent, without a warning or an exception.
    for (int i = 0; i < 6; ++i) tc.tap_down();
    EXPECT_EQ(tc.get_tap_position(), 0);
    tc.reset();
    EXPECT_EQ(tc.get_tap_position(), 2);

    // A neutral write changes reset but not the tables.
    const arma::vec ndv_before = tc.get_ndv_array();
    tc.set_neutral_position(0);
    tc.reset();
    EXPECT_EQ(tc.get_tap_position(), 0);
    EXPECT_TRUE(arma::approx_equal(tc.get_ndv_array(), ndv_before, "absdiff", 0.0));
    EXPECT_THROW(tc.set_neutral_position(-1), std::invalid_argument);
    testing::internal::CaptureStderr();
    // The setter treats a neutral position past the end as the constructor does: same message, and
    // 9 becomes 5 - 1 = 4.
    tc.set_neutral_position(9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Neutral position exceeding total positions: 9 >= 5\n");
    EXPECT_EQ(tc.get_neutral_position(), 4);
}

TEST(TapChangerPositions, TotalPositions) {
    TapChanger tc;
    // The neutral position stays at 2, so the table grows at its upper end only: position 6 gets
    // (6 - 2) * 0.01 = 0.04.
    tc.set_total_positions(7);
    expect_vec(tc.get_ndv_array(), {-0.02, -0.01, 0.0, 0.01, 0.02, 0.03, 0.04});
    EXPECT_EQ(tc.get_m_array().n_elem, 7u);
    tc.set_tap_position(6);

    // Shrinking keeps both positions inside the tables.
    testing::internal::CaptureStderr();
    // Neutral 2 and tap 6 both move to the new last position, 1, and the rebuilt table starts at
    // (0 - 1) * 0.01 = -0.01. The warnings are searched for fragments, which leaves their order
    // open.
    tc.set_total_positions(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Neutral position exceeding total positions: 2 >= 2"), std::string::npos);
    EXPECT_NE(err.find("6 >= 2"), std::string::npos);
    EXPECT_EQ(tc.get_neutral_position(), 1);
    EXPECT_EQ(tc.get_tap_position(), 1);
    expect_vec(tc.get_ndv_array(), {-0.01, 0.0});

    EXPECT_THROW(tc.set_total_positions(0), std::invalid_argument);
    EXPECT_EQ(tc.get_total_positions(), 2);
}

TEST(TapChangerDict, RoundTrip) {
    TapChanger tc;
    TapChanger::Dict d;
    tc.to_dict(d);
    EXPECT_EQ(d, full_dict(90.0, 5, 0.01, 2, 2, 2, 0.0));

    // The constructor arguments differ from the values in d, so a key that from_dict ignored would
    // show in the checks below.
    TapChanger other(9, 1, 0, TapChangerTypes::VoltageRegulation, 0.05, 30.0);
    other.from_dict(d);
    EXPECT_EQ(other.get_total_positions(), 5);
    EXPECT_EQ(other.get_neutral_position(), 2);
    EXPECT_EQ(other.get_normal_position(), 2);
    EXPECT_EQ(other.get_tap_position(), 2);
    EXPECT_DOUBLE_EQ(other.get_dV(), 0.01);
    EXPECT_DOUBLE_EQ(other.get_asymmetry_angle(), 90.0);
    EXPECT_EQ(other.get_tc_type(), TapChangerTypes::VoltageRegulation);  // not part of the dictionary
    // The m table has to be rebuilt from the restored step and neutral position, yet with the type
    // the object already had.
    expect_vec(other.get_m_array(), {1 / 1.02, 1 / 1.01, 1, 1 / 0.99, 1 / 0.98}, 1e-15);
}

TEST(TapChangerDict, FromDictValues) {
    TapChanger tc;
    tc.from_dict(full_dict(90.0, 7, 0.02, 3, 3, 6, 1.0));
    EXPECT_EQ(tc.get_tap_position(), 6);
    EXPECT_TRUE(tc.get_negative_low());
    expect_vec(tc.get_ndv_array(), {-0.06, -0.04, -0.02, 0.0, 0.02, 0.04, 0.06});

    // Fractions are truncated; a tap past the end keeps the old position.
    testing::internal::CaptureStderr();
    // The values become 7 positions, neutral 3, normal 1 and tap 7. Tap 7 lies outside 0 to 6, so
    // the 6 set by the previous dictionary remains.
    tc.from_dict(full_dict(90.0, 7.9, 0.02, 3.7, 1.2, 7.5, 0.0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Max tap changer value exceeded: 7 > 7\n");
    EXPECT_EQ(tc.get_total_positions(), 7);
    EXPECT_EQ(tc.get_neutral_position(), 3);
    EXPECT_EQ(tc.get_normal_position(), 1);
    EXPECT_EQ(tc.get_tap_position(), 6);

    // Shrinking with a tap past the new end: the old tap is moved inside.
    testing::internal::CaptureStderr();
    // The old tap 6 is first brought down to 2, the last of three positions; the dictionary's tap
    // 3 is then refused, so 2 remains.
    tc.from_dict(full_dict(90.0, 3, 0.02, 1, 1, 3, 0.0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tc.get_total_positions(), 3);
    EXPECT_EQ(tc.get_tap_position(), 2);
}

TEST(TapChangerDict, MissingKeyAppliesTheKeysBeforeIt) {
    TapChanger tc;
    TapChanger::Dict d = full_dict(45.0, 7, 0.05, 3, 3, 6, 0.0);
    d.erase("dV");
    try {
        tc.from_dict(d);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // This is the text libstdc++ gives for std::map::at, so the check is tied to that standard
        // library.
        EXPECT_STREQ(e.what(), "map::at");
    }
    EXPECT_DOUBLE_EQ(tc.get_asymmetry_angle(), 45.0);
    // The total was applied before the missing dV stopped the call, and the tables already follow
    // it with 7 entries. The step, neutral, normal and tap keep their defaults.
    EXPECT_EQ(tc.get_total_positions(), 7);
    EXPECT_EQ(tc.get_m_array().n_elem, 7u);
    EXPECT_DOUBLE_EQ(tc.get_dV(), 0.01);
    EXPECT_EQ(tc.get_neutral_position(), 2);
    EXPECT_EQ(tc.get_normal_position(), 2);
    EXPECT_EQ(tc.get_tap_position(), 2);
}

TEST(TapChangerDict, BadValuesChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Unlike a missing key, an unusable value must leave the object as it was, even when it sits
    // in the last argument. The cases cover NaN, infinity, a total of 0, negative positions and
    // 1e12, which exceeds a 32-bit integer.
    const TapChanger::Dict bad[] = {
        full_dict(nan, 5, 0.01, 2, 2, 2, 0), full_dict(90, nan, 0.01, 2, 2, 2, 0),
        full_dict(90, 5, inf, 2, 2, 2, 0),   full_dict(90, 0, 0.01, 0, 0, 0, 0),
        full_dict(90, 1e12, 0.01, 2, 2, 2, 0), full_dict(90, 5, 0.01, -1, 2, 2, 0),
        full_dict(90, 5, 0.01, 2, nan, 2, 0), full_dict(90, 5, 0.01, 2, 2, -1, 0),
        full_dict(90, 5, 0.01, 2, 2, 2, nan),
    };
    for (const auto& d : bad) {
        TapChanger tc(6, 1, 1, TapChangerTypes::Symmetrical, 0.02, 80.0);
        // Moves the tap off the neutral position, so that a from_dict which reset it before
        // throwing would be noticed.
        tc.tap_up();
        TapChanger::Dict before;
        tc.to_dict(before);
        // The dictionary carries settings but no tables, so tau is compared separately.
        const arma::vec tau_before = tc.get_tau_array();
        EXPECT_THROW(tc.from_dict(d), std::invalid_argument);
        TapChanger::Dict after;
        tc.to_dict(after);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(arma::approx_equal(tc.get_tau_array(), tau_before, "absdiff", 0.0));
    }
}

TEST(TapChangerSharing, CopiesAreIndependentAndSharedTablesStable) {
    TapChanger a(5, 2, 2, TapChangerTypes::VoltageRegulation);
    // The pointer is taken before initialize, which therefore has to put a new table in place;
    // writing into the old one would alter what this holder sees.
    const auto shared_m = a.share_m_array();
    TapChanger b = a;
    a.initialize(3, 1, 1, TapChangerTypes::Symmetrical, 0.1);
    a.tap_up();

    // The copy kept its own state and tables.
    EXPECT_EQ(b.get_total_positions(), 5);
    EXPECT_EQ(b.get_tap_position(), 2);
    expect_vec(b.get_m_array(), {1 / 1.02, 1 / 1.01, 1, 1 / 0.99, 1 / 0.98}, 1e-15);
    // A table handed out earlier is not changed by the rebuild.
    expect_vec(*shared_m, {1 / 1.02, 1 / 1.01, 1, 1 / 0.99, 1 / 0.98}, 1e-15);
    EXPECT_EQ(a.get_m_array().n_elem, 3u);

    // Assignment copies everything.
    b = a;
    EXPECT_EQ(b.get_total_positions(), 3);
    EXPECT_EQ(b.get_tap_position(), 2);
    EXPECT_EQ(b.get_tc_type(), TapChangerTypes::Symmetrical);
}

TEST(TapChangerPrint, Details) {
    testing::internal::CaptureStdout();
    // A default-constructed object is printed, so the expected text also fixes the defaults: 5
    // positions, neutral 2 and a step of 0.01.
    TapChanger().print_details();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TapChanger Details:\nTotal Positions: 5\nNeutral Position: 2\nTap Position: 2\ndV: 0.01\n");
}
