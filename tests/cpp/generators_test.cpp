/*
 * Checks the reactive capability curve, the generator that owns one, and the battery that builds
 * on the generator. A curve is a list of points giving Qmin and Qmax at an active power P, and
 * reading it interpolates between them. Generators hold their quantities as profiles over time
 * steps, either dense with a value for each step or sparse with a default. Several tests depend on
 * that difference, since it decides what happens past the end. Batteries add stored energy values
 * computed once at construction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/devices/battery.h"
#include "engine/devices/bus.h"
#include "engine/devices/generator.h"
#include "engine/devices/generator_q_curve.h"

using namespace mivo;

namespace {

using Point = GeneratorQCurve::Point;

// A point is laid out as P, Qmin, Qmax. The comparison treats -0.0 and 0.0 as equal, so the sign
// of a zero has to be checked separately.
void expect_point(const Point& got, double p, double qmin, double qmax) {
    EXPECT_DOUBLE_EQ(got[0], p);
    EXPECT_DOUBLE_EQ(got[1], qmin);
    EXPECT_DOUBLE_EQ(got[2], qmax);
}

GeneratorQCurve default_curve(double S, double Qmin, double Qmax, int n) {
    GeneratorQCurve curve;
    curve.make_default_q_curve(S, Qmin, Qmax, n);
    return curve;
}

}  // namespace

// ---------------------------------------------------------------- capability curve

TEST(GeneratorQCurve, DefaultCurveFollowsTheCircleOfTheRating) {
    // Unlimited reactive range: the curve starts at P = 0 and the limits are
    // the circle of radius 100 (at P = 50: sqrt(100² - 50²) = 50·sqrt(3)).
    const auto full = default_curve(100, -9999, 9999, 3).points;
    ASSERT_EQ(full.size(), 3u);
    expect_point(full[0], 0, -100, 100);
    expect_point(full[1], 50, -86.60254037844386, 86.60254037844386);
    expect_point(full[2], 100, 0.0, 0.0);
    // The table value is compared with the formula as well, so a mistyped constant above would be
    // noticed.
    EXPECT_NEAR(full[1][2], 50.0 * std::sqrt(3.0), 1e-12);
    EXPECT_TRUE(std::signbit(full[2][1]));   // -0.0 at the rim
    EXPECT_FALSE(std::signbit(full[2][2]));  // +0.0

    // Limited range [-30, 50]: Qmax meets the circle first, at
    // P = sqrt(100² - 50²); the points run evenly from there to 100.
    const auto limited = default_curve(100, -30, 50, 3).points;
    ASSERT_EQ(limited.size(), 3u);
    // The circle comes down to Qmax = 50 at about 86.60, so the middle one of three points lies at
    // (86.60 + 100) / 2 = 93.30.
    const double p_start = std::sqrt(100.0 * 100.0 - 50.0 * 50.0);
    const double p_mid = (p_start + 100.0) / 2.0;
    // The first point is placed at P = 0 with the full limits, not at 86.60 where the even spacing
    // starts. This makes the curve flat at the beginning.
    expect_point(limited[0], 0, -30, 50);
    // At P = 93.30 the circle allows about 35.98 either way. That lowers Qmax from 50, but Qmin
    // stays at -30, which is already inside the circle.
    expect_point(limited[1], 93.30127018922192, -30, 35.984343554910204);
    EXPECT_NEAR(limited[1][0], p_mid, 1e-12);
    EXPECT_NEAR(limited[1][2], std::sqrt(100.0 * 100.0 - p_mid * p_mid), 1e-12);
    expect_point(limited[2], 100, 0.0, 0.0);

    // With one point there is nothing to space out: just the flat limits at P = 0 remain.
    const auto single = default_curve(100, -30, 50, 1).points;
    ASSERT_EQ(single.size(), 1u);
    expect_point(single[0], 0, -30, 50);
}

TEST(GeneratorQCurve, DefaultCurveNeverHasQmaxBelowQmin) {
    // Qmin above the circle's value near the rim: the upper limit is raised
    // to the lower one instead of crossing it.
    const auto pts = default_curve(100, 20, 80, 5).points;
    // At P = 100 the circle's height is 0, below the Qmin of 20, so this is where the limits would
    // cross.
    for (const auto& p : pts) EXPECT_LE(p[1], p[2]) << "at P = " << p[0];
}

TEST(GeneratorQCurve, DefaultCurveRejectsNoPointsAndKeepsTheCurve) {
    GeneratorQCurve curve = default_curve(100, -30, 50, 3);
    // This is a copy, not a reference; otherwise the comparison below would hold whatever the call
    // did.
    const auto before = curve.points;
    for (int n : {0, -1}) {
        try {
            curve.make_default_q_curve(10, -5, 5, n);
            FAIL() << "n = " << n << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Number of points must be at least 1.");
        }
        // The count has to be checked before the points are touched, so a refused call leaves the
        // old curve usable.
        EXPECT_EQ(curve.points, before);
    }
}

TEST(GeneratorQCurve, DefaultCurveOverwritesEveryExistingPoint) {
    // It starts with more points than are asked for, so a rebuild that wrote over the first three
    // and kept the last two would fail.
    GeneratorQCurve curve(std::vector<Point>(5, Point{7, 7, 7}));
    curve.make_default_q_curve(100, -9999, 9999, 3);
    EXPECT_EQ(curve.points, default_curve(100, -9999, 9999, 3).points);
}

TEST(GeneratorQCurve, LimitsInterpolateAndHoldAtTheEnds) {
    const GeneratorQCurve curve = default_curve(100, -9999, 9999, 3);
    struct Case {
        double P, qmin, qmax;
    };
    // Between 50 and 100 the limits fall linearly from ±86.60 to 0.
    const Case cases[] = {
        {75, -43.30127018922193, 43.30127018922193},
        {50, -86.60254037844386, 86.60254037844386},  // on a point
        {25, -93.30127018922193, 93.30127018922193},  // halfway 100 -> 86.60
        {0, -100, 100},
        {-10, -100, 100},  // below the curve: first point
        {150, 0.0, 0.0},   // above the curve: last point
    };
    for (const auto& c : cases) {
        // At P = 75, halfway between 50 and 100, the limit is half of 86.60, which is 43.30. At P
        // = 25 it is the mean of 100 and 86.60, which is 93.30.
        const auto [qmin, qmax] = curve.get_q_limits(c.P);
        EXPECT_NEAR(qmin, c.qmin, 1e-12) << "P = " << c.P;
        EXPECT_NEAR(qmax, c.qmax, 1e-12) << "P = " << c.P;
        // The single getters must agree with the pair, so a change to the interpolation has to
        // reach all three.
        EXPECT_DOUBLE_EQ(curve.get_qmin(c.P), qmin);
        EXPECT_DOUBLE_EQ(curve.get_qmax(c.P), qmax);
    }
}

TEST(GeneratorQCurve, SinglePointAppliesEverywhereAndEmptyCurveThrows) {
    const GeneratorQCurve one(std::vector<Point>{{10, -3, 4}});
    for (double P : {-100.0, 10.0, 1e9}) {
        // With one point there is no segment to interpolate on, so its limits hold for P below, at
        // and above it.
        EXPECT_EQ(one.get_q_limits(P), std::make_pair(-3.0, 4.0));
    }

    // An empty curve has no limits to report, and the three getters throw instead of returning
    // zeros that could be taken for real limits.
    const GeneratorQCurve empty;
    EXPECT_THROW(empty.get_q_limits(0.0), std::invalid_argument);
    EXPECT_THROW(empty.get_qmin(0.0), std::invalid_argument);
    EXPECT_THROW(empty.get_qmax(0.0), std::invalid_argument);
}

TEST(GeneratorQCurve, UnorderedPointsGiveAFiniteAnswerWithoutFaulting) {
    // Not a meaningful curve, but it must not read outside the points.
    const GeneratorQCurve curve(std::vector<Point>{{100, -1, 1}, {0, -2, 2}, {50, -3, 3}, {50, -4, 4}});
    // The values of P lie below, on, between and above the points. The two points at P = 50 form a
    // segment of zero width, where a plain slope would divide by zero.
    for (double P : {-1.0, 0.0, 25.0, 50.0, 75.0, 200.0}) {
        const auto [lo, hi] = curve.get_q_limits(P);
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << "P = " << P;
    }
}

TEST(GeneratorQCurve, EqualityToleratesOneMillionth) {
    const GeneratorQCurve base(std::vector<Point>{{0, -10, 10}, {50, -5, 5}});
    struct Case {
        std::vector<Point> points;
        bool equal;
    };
    // A difference of 5e-7 passes and one of 2e-6 does not, in P as well as in Q. The number of
    // points must match too, so a curve is not equal to a longer one that begins the same way.
    const Case cases[] = {
        {{{0, -10, 10}, {50, -5, 5}}, true},
        {{{0, -10, 10}, {50, -5, 5 + 5e-7}}, true},
        {{{0, -10, 10}, {50 + 2e-6, -5, 5}}, false},
        {{{0, -10, 10}}, false},
        {{{0, -10, 10}, {50, -5, 5}, {60, 0, 0}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(base == GeneratorQCurve(c.points), c.equal);
    EXPECT_TRUE(GeneratorQCurve() == GeneratorQCurve());
    EXPECT_EQ(base.get_data(), base.points);
}

TEST(GeneratorQCurve, InterpolateLinearChecksItsInput) {
    // A quarter of the way from 0 to 10 gives 1 + 0.25·2 = 1.5. Outside the range the end values
    // hold and the line is not extended.
    EXPECT_DOUBLE_EQ(interpolate_linear({0, 10}, {1, 3}, 2.5), 1.5);
    EXPECT_DOUBLE_EQ(interpolate_linear({0, 10}, {1, 3}, -1), 1);
    EXPECT_DOUBLE_EQ(interpolate_linear({0, 10}, {1, 3}, 11), 3);
    // Both lists must have the same length and at least one entry.
    EXPECT_THROW(interpolate_linear({}, {}, 0), std::invalid_argument);
    EXPECT_THROW(interpolate_linear({0, 1}, {0}, 0), std::invalid_argument);
}

// ---------------------------------------------------------------- generator

TEST(Generator, DefaultsAndSeriesLayout) {
    auto bus = std::make_shared<Bus>(24);
    const Generator g(24, bus);
    EXPECT_EQ(g.name, "gen");
    EXPECT_EQ(g.device_type, DeviceType::GeneratorDevice);
    EXPECT_EQ(g.idtag.size(), 32u);
    EXPECT_EQ(g.bus, bus);
    EXPECT_EQ(g.nt, 24u);
    EXPECT_EQ(g.control_mode, GeneratorControlMode::V);
    EXPECT_TRUE(g.internal_flag);
    EXPECT_FALSE(g.custom_q_points);
    EXPECT_FALSE(g.use_reactive_power_curve);

    // P and Q hold every step; the others are constants.
    EXPECT_FALSE(g.P.is_sparse());
    EXPECT_EQ(g.P.dense_array().size(), 24u);
    EXPECT_FALSE(g.Q.is_sparse());
    // Reading a sparse series past its end gives the default, while a dense one throws, so moving
    // a quantity from one group to the other changes its behaviour.
    for (const auto* p : {&g.Pmin, &g.Pmax, &g.power_factor, &g.qmin_set, &g.qmax_set, &g.Vset, &g.Cost2, &g.Cost0,
                          &g.market_unit_share, &g.cost}) {
        EXPECT_TRUE(p->is_sparse());
        EXPECT_EQ(p->size(), 24u);
    }
    EXPECT_DOUBLE_EQ(g.Pmax.get(23), 9999);
    EXPECT_DOUBLE_EQ(g.qmin_set.get(0), -9999);
    EXPECT_DOUBLE_EQ(g.power_factor.get(5), 0.8);
    EXPECT_DOUBLE_EQ(g.cost.get(0), 1.0);
    EXPECT_TRUE(g.srap_enabled.get(3));
    EXPECT_TRUE(g.enabled_dispatch.get(3));
    EXPECT_FALSE(g.must_run.get(3));
    // The controlled bus is a series too, with a pointer for each step, and null means that none
    // was set.
    EXPECT_EQ(g.control_bus.size(), 24u);
    EXPECT_EQ(g.control_bus.get(0), nullptr);
    EXPECT_EQ(g.emissions.dtype, DeviceType::EmissionGasDevice);
    EXPECT_EQ(g.fuels.dtype, DeviceType::FuelDevice);
    EXPECT_EQ(g.technologies.dtype, DeviceType::Technology);
    EXPECT_DOUBLE_EQ(g.ramp_up, 1e20);
    EXPECT_DOUBLE_EQ(g.freq, 60.0);
    EXPECT_DOUBLE_EQ(g.R1, 1e-20);
}

TEST(Generator, CurveFromRatingOrFromGivenPoints) {
    // No points: one point clipped to the rating.
    const Generator small(1, nullptr, "g", "", "", 0, 0, 1.0, true, /*Qmin=*/-300, /*Qmax=*/40, /*Snom=*/100);
    ASSERT_EQ(small.q_curve.points.size(), 1u);
    // Qmin = -300 exceeds the rating of 100 and is cut to -100, while Qmax = 40 lies within it and
    // stays.
    expect_point(small.q_curve.points[0], 0, -100, 40);
    EXPECT_FALSE(small.custom_q_points);

    const std::vector<Point> pts{{0, -5, 5}, {10, -2, 3}};
    const Generator given(1, nullptr, "g", "", "", 0, 0, 1.0, true, -300, 40, 100, true, 0, 9999, 1, 0, 0, 100, true,
                          0, 0, pts, /*use_reactive_power_curve=*/true);
    EXPECT_EQ(given.q_curve.points, pts);
    // The flag follows from points having been passed in. They are stored as given, without
    // clipping to the rating or to Qmin and Qmax.
    EXPECT_TRUE(given.custom_q_points);
    EXPECT_TRUE(given.use_reactive_power_curve);
}

TEST(Generator, ControlModeFollowsIsControlledOnlyForVoltageControl) {
    struct Case {
        bool is_controlled;
        GeneratorControlMode given, expected;
    };
    // Only the pair of false and V is changed, to Q. A mode other than V that is given explicitly
    // wins over the flag, whichever way the flag is set.
    const Case cases[] = {
        {true, GeneratorControlMode::V, GeneratorControlMode::V},
        {false, GeneratorControlMode::V, GeneratorControlMode::Q},
        {true, GeneratorControlMode::Q, GeneratorControlMode::Q},
        {false, GeneratorControlMode::QVDroop, GeneratorControlMode::QVDroop},
        {true, GeneratorControlMode::QVDroop, GeneratorControlMode::QVDroop},
    };
    for (const auto& c : cases) {
        const Generator g(1, nullptr, "g", "", "", 0, 0, 1.0, c.is_controlled, -9999, 9999, 9999, true, 0, 9999, 1,
                          0, 0, 100, true, 0, 0, {}, false, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 0, 0, true,
                          BuildStatus::Commissioned, false, 0, 0, 0, 0, 1e20, 1e20, c.given);
        EXPECT_EQ(g.control_mode, c.expected);
        // The flag is not kept apart from the mode: being controlled means being in mode V.
        EXPECT_EQ(g.get_is_controlled(), c.expected == GeneratorControlMode::V);
    }

    Generator g(1);
    g.set_control_mode(GeneratorControlMode::QVDroop);
    g.set_is_controlled(false);
    // The setter is stricter than the constructor: it replaces a droop mode, which the constructor
    // would have kept despite the flag.
    EXPECT_EQ(g.control_mode, GeneratorControlMode::Q);
    g.set_is_controlled(true);
    EXPECT_EQ(g.control_mode, GeneratorControlMode::V);
}

TEST(Generator, ApplyPowerFactorRebuildsQFromP) {
    struct Case {
        double pf, expected_q;  // for P = 50 at every step
    };
    const Case cases[] = {
        {0.8, 37.5},    // tan(acos 0.8) = 0.75
        {-0.8, -37.5},  // negative factor: absorbing
        {1.0, 0.0},
        {-1.0, -0.0},
        {1.5, 50.0},   // out of range: Q = P
        {-1.5, -50.0},
        {-0.0, std::numeric_limits<double>::infinity()},  // -0.0 counts as positive
    };
    for (const auto& c : cases) {
        // A new generator for each case keeps the Q left by one factor out of the next.
        Generator g(24, nullptr, "g", "", "", /*P=*/50.0);
        g.apply_power_factor(c.pf);
        ASSERT_EQ(g.Q.size(), 24u);
        // P is dense but has 50 at each step, so the results are equal and Q ends up stored as one
        // constant. With a varying P, in the next test, it stays dense.
        EXPECT_TRUE(g.Q.is_sparse()) << "pf = " << c.pf;
        for (size_t t : {0u, 23u}) EXPECT_DOUBLE_EQ(g.Q.get(t), c.expected_q) << "pf = " << c.pf;
        EXPECT_DOUBLE_EQ(g.power_factor.get(7), c.pf);
        EXPECT_TRUE(g.power_factor.is_sparse());
        EXPECT_EQ(g.power_factor.size(), 24u);
    }

    Generator nan_pf(2, nullptr, "g", "", "", 10.0);
    // NaN must not throw here; it takes the branch for factors out of range, with a negative sign.
    nan_pf.apply_power_factor(std::nan(""));
    EXPECT_DOUBLE_EQ(nan_pf.Q.get(0), -10.0);  // NaN: sign -1, Q = -P
}

TEST(Generator, ApplyPowerFactorFollowsAVaryingP) {
    Generator g(4);
    // The third argument asks for a dense profile, so each step has its own storage from the
    // start.
    Profile<double> P(4, 0.0, false);
    const double values[] = {10, 20, 30, 40};
    for (size_t t = 0; t < 4; ++t) P.set(t, values[t]);
    g.set_P(P);
    // The factor is read together with the current P, so P has to be set first. Step 0 then
    // becomes 10·4/3, about 13.33.
    g.apply_power_factor(0.6);  // tan(acos 0.6) = 4/3
    EXPECT_FALSE(g.Q.is_sparse());
    for (size_t t = 0; t < 4; ++t) EXPECT_NEAR(g.Q.get(t), values[t] * 4.0 / 3.0, 1e-12);
}

TEST(Generator, ApplyPowerFactorWithShortDenseP_FailsWithoutChange) {
    Generator g(24, nullptr, "g", "", "", 50.0, /*Q=*/3.0);
    g.set_P(Profile<double>(10, 50.0, false));  // shorter than Q
    // The dense P ends at step 9 while Q has 24 steps, so reading step 10 throws. The checks that
    // follow require the new Q to be complete before anything is stored, so the old Q of 3
    // survives at its last step.
    EXPECT_THROW(g.apply_power_factor(0.8), std::out_of_range);
    EXPECT_DOUBLE_EQ(g.power_factor.get(0), 0.8);  // the constructor's value, untouched
    EXPECT_FALSE(g.Q.is_sparse());
    EXPECT_EQ(g.Q.size(), 24u);
    EXPECT_DOUBLE_EQ(g.Q.get(23), 3.0);

    // A sparse P reads its default past its end: Q keeps its own length.
    g.set_P(Profile<double>(10, 50.0));
    // Moves the stored factor away from 0.8, so the next call starts from a different value than
    // the one it applies.
    g.set_power_factor_val(0.3);
    g.apply_power_factor(0.8);
    EXPECT_EQ(g.Q.size(), 24u);
    EXPECT_DOUBLE_EQ(g.Q.get(23), 37.5);
}

TEST(Generator, FillsTouchOnlyTheirOwnSeries) {
    Generator g(24, nullptr, "g", "", "", /*P=*/20, /*Q=*/5);
    // Taken by value, so it still shows the old curve if a fill alters the generator's own.
    const auto curve_before = g.q_curve;
    g.set_Pmax_val(50);
    g.set_power_factor_val(0.5);
    g.set_vset_val(1.02);
    EXPECT_DOUBLE_EQ(g.Pmax.get(10), 50);
    EXPECT_EQ(g.Pmax.size(), 24u);
    EXPECT_FALSE(g.P.is_sparse());
    EXPECT_DOUBLE_EQ(g.P.get(10), 20);
    EXPECT_DOUBLE_EQ(g.Pmin.get(10), 0);
    EXPECT_DOUBLE_EQ(g.Q.get(10), 5);  // the power factor does not recompute Q
    EXPECT_TRUE(g.q_curve == curve_before);
    EXPECT_DOUBLE_EQ(g.Vset.get(3), 1.02);

    g.set_P_val(7);
    // Filling P gives up the dense storage it had from construction but keeps the 24 steps.
    EXPECT_TRUE(g.P.is_sparse());
    EXPECT_EQ(g.P.size(), 24u);

    auto bus = std::make_shared<Bus>(24);
    g.set_control_bus_val(bus);
    EXPECT_EQ(g.control_bus.get(23), bus);
    g.set_srap_enabled_val(false);
    EXPECT_FALSE(g.srap_enabled.get(0));
}

TEST(Generator, ProfileAccessorsShareOrCopyAsDocumented) {
    Generator g(4, nullptr, "g", "", "", 1.0);
    // get_P hands out a reference to the generator's own series, whereas get_Pmin and
    // get_enabled_dispatch return copies. Changes to a copy are lost unless they are set back.
    g.get_P().set(2, 9.0);  // edits the generator
    EXPECT_DOUBLE_EQ(g.P.get(2), 9.0);

    auto pmin = g.get_Pmin();  // a copy
    pmin.set(2, -5.0);
    EXPECT_DOUBLE_EQ(g.Pmin.get(2), 0.0);
    auto dispatch = g.get_enabled_dispatch();
    dispatch.set(1, false);
    EXPECT_TRUE(g.enabled_dispatch.get(1));
}

TEST(Generator, StepReadsFollowTheProfileRule) {
    const Generator g(3, nullptr, "g", "", "", 4.0);
    EXPECT_DOUBLE_EQ(g.get_P_at(2), 4.0);
    // Valid steps are 0 to 2, so 3 is the first one past the end.
    EXPECT_THROW(g.get_P_at(3), std::out_of_range);  // dense P
    EXPECT_DOUBLE_EQ(g.get_Pmax_at(100), 9999);      // sparse: default past the end
    EXPECT_DOUBLE_EQ(g.get_Pmin_at(100), 0);
}

TEST(Generator, CopyDuplicatesSeriesAndSharesLinks) {
    auto bus = std::make_shared<Bus>(4);
    Generator g(4, bus, "g", "", "", 1.0);
    g.set_control_bus_val(bus);
    const Generator copy(g);
    // The copy carries the same tag, so the two objects cannot be told apart by it.
    EXPECT_EQ(copy.idtag, g.idtag);
    EXPECT_EQ(copy.bus, bus);
    EXPECT_EQ(copy.control_bus.get(0), bus);
    // The source is changed after copying. A copy that shared its series or curve points would
    // show 99 and 1 below instead of 1 and 9999.
    g.get_P().set(0, 99.0);
    g.q_curve.points[0][2] = 1.0;
    EXPECT_DOUBLE_EQ(copy.P.get(0), 1.0);
    EXPECT_DOUBLE_EQ(copy.q_curve.points[0][2], 9999.0);
}

// ---------------------------------------------------------------- battery

TEST(Battery, DefaultsAndDerivedStorageValues) {
    Battery b(24);
    EXPECT_EQ(b.name, "batt");
    // Its own kind, while the device root keeps the generator's.
    EXPECT_EQ(b.device_type, DeviceType::BatteryDevice);
    EXPECT_EQ(b.get_device_type(), DeviceType::BatteryDevice);
    // The kind depends on the type of the reference, for the field and for the getter. Code that
    // holds a battery as an EditableDevice sees a generator, so it cannot pick out batteries by
    // this value.
    EXPECT_EQ(static_cast<const EditableDevice&>(b).device_type, DeviceType::GeneratorDevice);
    EXPECT_EQ(static_cast<const EditableDevice&>(b).get_device_type(), DeviceType::GeneratorDevice);

    // (0.99 + 0.3)/2, 0.3·9999, 9999·0.8.
    EXPECT_DOUBLE_EQ(b.min_soc_charge, 0.645);
    EXPECT_DOUBLE_EQ(b.min_energy, 2999.7);
    EXPECT_DOUBLE_EQ(b.energy, 7999.200000000001);
    EXPECT_DOUBLE_EQ(b.soc_0, 0.8);
    EXPECT_DOUBLE_EQ(b.soc, 0.8);
    EXPECT_DOUBLE_EQ(b.get_avg_efficiency(), 0.9);
    // The battery's lower power limit is negative, unlike the generator's default of 0, so P can
    // go either way.
    EXPECT_DOUBLE_EQ(b.Pmin.get(23), -9999);
    ASSERT_EQ(b.q_curve.points.size(), 1u);
    expect_point(b.q_curve.points[0], 0, -9999, 9999);
    EXPECT_FALSE(b.custom_q_points);
    EXPECT_DOUBLE_EQ(b.Cost2.get(0), 0.0);
    EXPECT_DOUBLE_EQ(b.freq, 60.0);
}

TEST(Battery, DerivedValuesAreFixedAtConstructionButAverageEfficiencyFollows) {
    Battery b(1, nullptr, "b", "", "", 0, 0.8, 1.0, true, -9999, 9999, 9999, /*Enom=*/200, -9999, 9999, 1, true, 100,
              true, 0, 0, 0.95, 0.85, /*max_soc=*/0.9, /*min_soc=*/0.1, /*soc=*/0.5);
    // With a capacity of 200, the lowest state of charge gives 0.1·200 = 20 and the starting one
    // 0.5·200 = 100. The charging threshold is the mean (0.9 + 0.1) / 2 = 0.5.
    EXPECT_DOUBLE_EQ(b.min_energy, 20.0);
    EXPECT_DOUBLE_EQ(b.energy, 100.0);
    EXPECT_DOUBLE_EQ(b.min_soc_charge, 0.5);

    b.set_Enom(100);
    b.set_soc(0.2);
    // Working these out again would give 0.1·100 = 10 and 0.2·100 = 20. The setters leave them
    // alone, so code that changes the capacity or the charge must not expect the derived fields to
    // follow.
    EXPECT_DOUBLE_EQ(b.min_energy, 20.0);
    EXPECT_DOUBLE_EQ(b.energy, 100.0);
    EXPECT_DOUBLE_EQ(b.soc_0, 0.5);

    b.set_charge_efficiency(0.75);
    // The average is computed on each call from the current efficiencies: (0.75 + 0.85) / 2 = 0.8.
    EXPECT_DOUBLE_EQ(b.get_avg_efficiency(), 0.8);
}

TEST(Battery, UncontrolledBatteryRegulatesReactivePower) {
    // The constructor passes the flag on to the generator's rule, so false turns the default mode
    // V into Q here as well.
    const Battery b(1, nullptr, "b", "", "", 0, 0.8, 1.0, /*is_controlled=*/false);
    EXPECT_EQ(b.control_mode, GeneratorControlMode::Q);
    EXPECT_FALSE(b.get_is_controlled());
}
