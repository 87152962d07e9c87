// Line catalogue: wires, towers, sequence and underground line types.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/devices/overhead_line_type.h"
#include "engine/devices/sequence_line_type.h"
#include "engine/devices/underground_line_type.h"
#include "engine/devices/wire.h"

namespace mivo {
namespace {

// These are the digits of an idtag without dashes. The sequence type test passes the same digits
// with dashes and expects this string back, so the two literals must stay in step.
const std::string kId32 = "0123456789abcdef0123456789abcdef";

// ------------------------------------------------------------------ wires and towers

TEST(LineCatalogueWire, DefaultsAndArgumentOrder) {
    Wire plain;
    EXPECT_EQ(plain.device_type, DeviceType::WireDevice);
    EXPECT_EQ(plain.name, "");
    // No id is passed here, so only the length can be checked: the value differs from object to
    // object.
    EXPECT_EQ(plain.idtag.size(), 32u);
    EXPECT_DOUBLE_EQ(plain.GMR, 0.01);
    EXPECT_DOUBLE_EQ(plain.R, 0.01);
    EXPECT_DOUBLE_EQ(plain.X, 0.0);
    EXPECT_DOUBLE_EQ(plain.max_current, 1.0);
    EXPECT_DOUBLE_EQ(plain.diameter, 0.0);
    EXPECT_EQ(plain.stranding, "");
    EXPECT_EQ(plain.material, "");

    // Each number differs from the others and from its default, so two swapped constructor
    // parameters fail at least one check below.
    Wire w("ACSR", kId32, 0.0088, 0.1181, 0.3, 0.645, "26/7", "Al/St", 21.8, "W-1");
    EXPECT_EQ(w.name, "ACSR");
    EXPECT_EQ(w.idtag, kId32);
    EXPECT_DOUBLE_EQ(w.GMR, 0.0088);
    EXPECT_DOUBLE_EQ(w.R, 0.1181);
    EXPECT_DOUBLE_EQ(w.X, 0.3);
    EXPECT_DOUBLE_EQ(w.max_current, 0.645);
    EXPECT_EQ(w.stranding, "26/7");
    EXPECT_EQ(w.material, "Al/St");
    EXPECT_DOUBLE_EQ(w.diameter, 21.8);
    EXPECT_EQ(w.code, "W-1");
}

TEST(LineCatalogueWire, PlacementDefaults) {
    WireInTower placed;
    EXPECT_EQ(placed.phase, 1);
    EXPECT_EQ(placed.device_type, DeviceType::WireDevice);
    EXPECT_EQ(placed.name, "");
    EXPECT_DOUBLE_EQ(placed.xpos, 0.0);
    EXPECT_DOUBLE_EQ(placed.ypos, 0.0);
    EXPECT_DOUBLE_EQ(placed.wire.R, 0.01);
    EXPECT_DOUBLE_EQ(placed.wire.GMR, 0.01);
    EXPECT_EQ(placed.wire.idtag.size(), 32u);
    // Two default placements must not share one conductor id, so the inner wire has to be built
    // anew for each placement.
    EXPECT_NE(WireInTower().wire.idtag, placed.wire.idtag);

    WireInTower neutral("N", -2.0, 9.5, 0);
    EXPECT_EQ(neutral.name, "N");
    EXPECT_DOUBLE_EQ(neutral.xpos, -2.0);
    EXPECT_DOUBLE_EQ(neutral.ypos, 9.5);
    EXPECT_EQ(neutral.phase, 0);
}

TEST(LineCatalogueTower, DefaultsAndKind) {
    OverheadLineType tower;
    EXPECT_EQ(tower.name, "Tower");
    EXPECT_EQ(tower.code, "");
    EXPECT_EQ(tower.idtag.size(), 32u);
    EXPECT_EQ(tower.device_type, DeviceType::OverheadLineTypeDevice);
    EXPECT_TRUE(tower.wires_in_tower.empty());
    EXPECT_DOUBLE_EQ(tower.Imax, 1.0);
    EXPECT_DOUBLE_EQ(tower.earth_resistivity, 100.0);
    EXPECT_DOUBLE_EQ(tower.frequency, 50.0);
    EXPECT_EQ(OverheadLineType("T", kId32).idtag, kId32);
}

TEST(LineCatalogueTower, PlacedWireKeepsItsConductorData) {
    Wire w1("W1", "", 0.005, 0.2, 0.35, 0.8);
    OverheadLineType tower;
    tower.add_wire_relationship(w1, 1.5, 12.0, 2);
    tower.add_wire_relationship(w1);  // the same wire again, at the defaults
    // Placing a wire twice gives two entries, with no merging by idtag. The assertion is fatal
    // because the code below indexes elements 0 and 1.
    ASSERT_EQ(tower.wires_in_tower.size(), 2u);

    // The references are taken after both wires are added, as growing the container could
    // invalidate them.
    const WireInTower& first = tower.wires_in_tower[0];
    EXPECT_EQ(first.name, "W1");
    EXPECT_EQ(first.phase, 2);
    EXPECT_DOUBLE_EQ(first.xpos, 1.5);
    EXPECT_DOUBLE_EQ(first.ypos, 12.0);
    EXPECT_DOUBLE_EQ(first.wire.R, 0.2);
    EXPECT_DOUBLE_EQ(first.wire.GMR, 0.005);
    EXPECT_DOUBLE_EQ(first.wire.X, 0.35);
    EXPECT_DOUBLE_EQ(first.wire.max_current, 0.8);
    // The copy keeps the id of the wire it came from, so a placement can still be matched to its
    // conductor.
    EXPECT_EQ(first.wire.idtag, w1.idtag);

    const WireInTower& second = tower.wires_in_tower[1];
    EXPECT_EQ(second.phase, 1);
    EXPECT_DOUBLE_EQ(second.xpos, 0.0);
    EXPECT_DOUBLE_EQ(second.ypos, 0.0);

    // The placement holds a copy: later edits of the wire do not reach it.
    w1.R = 9.0;
    EXPECT_DOUBLE_EQ(first.wire.R, 0.2);
}

// ------------------------------------------------------------------ sequence and underground types

TEST(LineCatalogueTypes, SequenceTypeDefaultsAndArguments) {
    SequenceLineType plain;
    EXPECT_EQ(plain.name, "SequenceLine");
    EXPECT_EQ(plain.device_type, DeviceType::SequenceLineDevice);
    EXPECT_EQ(plain.code, "");
    EXPECT_DOUBLE_EQ(plain.Imax, 1.0);
    EXPECT_DOUBLE_EQ(plain.Vnom, 1.0);
    // A failure here prints the value but not which field held it.
    for (double v : {plain.R, plain.X, plain.B, plain.R0, plain.X0, plain.B0, plain.capex, plain.opex})
        EXPECT_DOUBLE_EQ(v, 0.0);
    // The capacitance defaults are tiny but not zero, so they stay out of the loop above. The
    // comparison is relative to the magnitude, and a plain 0.0 would fail it.
    EXPECT_DOUBLE_EQ(plain.Cnf, 1e-20);
    EXPECT_DOUBLE_EQ(plain.Cnf0, 1e-20);
    EXPECT_EQ(plain.n_circuits, 0u);
    EXPECT_EQ(plain.given_idtag, "");

    // The constructor drops the four dashes for idtag, while given_idtag keeps the text exactly as
    // passed.
    const std::string dashed = "01234567-89ab-cdef-0123-456789abcdef";
    // The circuit count sits between Cnf0 and capex. It is an integer among doubles, so a
    // misplaced argument would convert silently.
    SequenceLineType t("S1", dashed, 0.5, 110.0, 0.1, 0.4, 2.8, 0.3, 1.2, 1.5, 10.0, 6.0, 2, 1000.0, 20.0);
    EXPECT_EQ(t.idtag, kId32);
    EXPECT_EQ(t.given_idtag, dashed);
    EXPECT_EQ(t.given_name, "S1");
    // Exact equality is right here because the constructor stores these numbers without
    // arithmetic. The order follows the argument list, with n_circuits checked separately.
    const std::vector<double> got = {t.Imax, t.Vnom, t.R,   t.X,    t.B,     t.R0,   t.X0,
                                     t.B0,   t.Cnf,  t.Cnf0, t.capex, t.opex};
    const std::vector<double> want = {0.5, 110.0, 0.1, 0.4, 2.8, 0.3, 1.2, 1.5, 10.0, 6.0, 1000.0, 20.0};
    EXPECT_EQ(got, want);
    EXPECT_EQ(t.n_circuits, 2u);
}

TEST(LineCatalogueTypes, UndergroundTypeDefaultsAndArguments) {
    UndergroundLineType plain;
    EXPECT_EQ(plain.name, "UndergroundLine");
    EXPECT_EQ(plain.device_type, DeviceType::UnderGroundLineDevice);
    EXPECT_DOUBLE_EQ(plain.Imax, 1.0);
    EXPECT_DOUBLE_EQ(plain.Vnom, 1.0);
    for (double v : {plain.R, plain.X, plain.B, plain.R0, plain.X0, plain.B0}) EXPECT_DOUBLE_EQ(v, 0.0);

    UndergroundLineType c("XLPE", kId32, 0.4, 20.0, 0.16, 0.11, 60.0, 0.5, 0.3, 60.5);
    EXPECT_EQ(c.idtag, kId32);
    const std::vector<double> got = {c.Imax, c.Vnom, c.R, c.X, c.B, c.R0, c.X0, c.B0};
    EXPECT_EQ(got, (std::vector<double>{0.4, 20.0, 0.16, 0.11, 60.0, 0.5, 0.3, 60.5}));
    // Both helpers return the stored positive-sequence values unscaled: B = 60 comes back as 60,
    // not 60e-6, and the shunt has no real part.
    EXPECT_EQ(c.z_series(), std::complex<double>(0.16, 0.11));
    EXPECT_EQ(c.y_shunt(), std::complex<double>(0.0, 60.0));
}

// Vnom comes before Imax here, while both constructors take Imax first. The expected values are
// listed as R, X, B, R0, X0, B0, rate.
struct PerUnitCase {
    const char* label;
    double Vnom, Imax, R, X, B, R0, X0, B0, Sbase, length;
    PerUnitValues want;
};

// Worked by hand with Zbase = Vnom²/Sbase, z = value·length/Zbase,
// b = value[µS/km]·1e-6·length·Zbase, rounded to six decimals, and
// rate = √3·Vnom·Imax.
const std::vector<PerUnitCase> kPerUnitCases = {
    // 10 kV, 100 MVA: Zbase = 1 ohm; 10 km.
    {"10 kV", 10.0, 0.5, 0.1, 0.4, 2.0, 0.0, 0.0, 0.0, 100.0, 10.0,
     {1.0, 4.0, 2e-5, 0.0, 0.0, 0.0, 8.660254037844386}},
    // 110 kV, 100 MVA: Zbase = 121 ohm; 50 km.
    // R = 6/121 = 0.0495868, X = 19.5/121 = 0.1611570, B = 2.9e-6·50·121 = 0.017545,
    // R0 = 15/121 = 0.1239669, X0 = 60/121 = 0.4958678, B0 = 1.8e-6·50·121 = 0.01089,
    // rate = √3·110·0.645 = 122.889005 MVA.
    {"110 kV", 110.0, 0.645, 0.12, 0.39, 2.9, 0.3, 1.2, 1.8, 100.0, 50.0,
     {0.049587, 0.161157, 0.017545, 0.123967, 0.495868, 0.01089, 122.88900479701183}},
    // 400 kV, 1000 MVA: Zbase = 160 ohm; 200 km.
    // R = 5/160 = 0.03125, X = 62/160 = 0.3875, B = 4.2e-6·200·160 = 0.1344.
    {"400 kV", 400.0, 2.0, 0.025, 0.31, 4.2, 0.0, 0.0, 0.0, 1000.0, 200.0,
     {0.03125, 0.3875, 0.1344, 0.0, 0.0, 0.0, 1385.6406460551018}},
};

// The first six values must already be rounded: an unrounded 6/121 = 0.04958678 misses 0.049587 by
// about 2e-7, far beyond 1e-12. The rate is compared with its full digits, as it is not rounded.
void expect_per_unit(const PerUnitValues& got, const PerUnitValues& want, const std::string& label) {
    EXPECT_NEAR(got.R, want.R, 1e-12) << label;
    EXPECT_NEAR(got.X, want.X, 1e-12) << label;
    EXPECT_NEAR(got.B, want.B, 1e-12) << label;
    EXPECT_NEAR(got.R0, want.R0, 1e-12) << label;
    EXPECT_NEAR(got.X0, want.X0, 1e-12) << label;
    EXPECT_NEAR(got.B0, want.B0, 1e-12) << label;
    EXPECT_NEAR(got.rate, want.rate, 1e-9) << label;
}

TEST(LineCatalogueTypes, PerUnitValuesOfBothKinds) {
    for (const auto& c : kPerUnitCases) {
        // Arguments after B0 keep their defaults. The circuit count is therefore 0, and the
        // expected values show that it does not scale the result.
        SequenceLineType seq("s", "", c.Imax, c.Vnom, c.R, c.X, c.B, c.R0, c.X0, c.B0);
        UndergroundLineType cable("u", "", c.Imax, c.Vnom, c.R, c.X, c.B, c.R0, c.X0, c.B0);
        expect_per_unit(seq.get_values(c.Sbase, c.length), c.want, std::string("sequence ") + c.label);
        expect_per_unit(cable.get_values(c.Sbase, c.length), c.want, std::string("underground ") + c.label);
    }
}

TEST(LineCatalogueTypes, PerUnitValuesAreRoundedToSixDecimalsHalvesAway) {
    // Zbase = 1 and length 1: the raw per-unit value is the stored one.
    struct Case {
        double raw, rounded;
    };
    // The positive half, 123456.5 millionths, must go to 123457, which rounding to even would
    // miss. The negative half must go to -123457, which adding 0.5 and taking the floor would
    // miss. The last two cases straddle the smallest value that survives, half a millionth.
    for (const Case c : {Case{0.12345649, 0.123456}, Case{0.1234565, 0.123457}, Case{-0.1234565, -0.123457},
                         Case{4e-7, 0.0}, Case{5e-7, 1e-6}}) {
        SequenceLineType t("s", "", 1.0, 10.0, c.raw, c.raw);
        const PerUnitValues pu = t.get_values(100.0, 1.0);
        EXPECT_DOUBLE_EQ(pu.R, c.rounded) << c.raw;
        EXPECT_DOUBLE_EQ(pu.X, c.rounded) << c.raw;
    }
}

TEST(LineCatalogueTypes, ChangeBaseScalesImpedancesAndSusceptancesInversely) {
    UndergroundLineType c("u", "", 0.4, 20.0, 0.1, 0.4, 2.5, 0.3, 1.2, 1.5);
    // Taken before the first change of base, as the reference for the product check below.
    const std::complex<double> zy = c.z_series() * c.y_shunt();

    // Impedances are multiplied by new/old = 50/100, so R goes from 0.1 to 0.05. Susceptances are
    // divided by it, so B goes from 2.5 to 5.0. Imax and Vnom are physical ratings and stay put.
    c.change_base(100.0, 50.0);
    EXPECT_DOUBLE_EQ(c.R, 0.05);
    EXPECT_DOUBLE_EQ(c.X, 0.2);
    EXPECT_DOUBLE_EQ(c.R0, 0.15);
    EXPECT_DOUBLE_EQ(c.X0, 0.6);
    EXPECT_DOUBLE_EQ(c.B, 5.0);
    EXPECT_DOUBLE_EQ(c.B0, 3.0);
    EXPECT_DOUBLE_EQ(c.Imax, 0.4);
    EXPECT_DOUBLE_EQ(c.Vnom, 20.0);
    // z·y is independent of the base.
    EXPECT_NEAR(std::abs(c.z_series() * c.y_shunt() - zy), 0.0, 1e-12);

    // The change is made in place and the object does not remember its base, so the caller must
    // pass the current one as the first argument to get back.
    c.change_base(50.0, 100.0);
    EXPECT_DOUBLE_EQ(c.R, 0.1);
    EXPECT_DOUBLE_EQ(c.B, 2.5);
}

TEST(LineCatalogueTypes, ChangeBaseRefusesAZeroBase) {
    UndergroundLineType c("u", "", 0.4, 20.0, 0.1, 0.4, 2.5, 0.3, 1.2, 1.5);
    // Each pair has one bad side and a valid 100 on the other, so a check on only one argument
    // would let some pair through.
    for (const auto& [old_base, new_base] : std::vector<std::pair<double, double>>{
             {0.0, 100.0}, {100.0, 0.0}, {std::nan(""), 100.0}, {100.0, INFINITY}}) {
        try {
            c.change_base(old_base, new_base);
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // pairs still run.
            ADD_FAILURE() << old_base << " -> " << new_base << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "The base power must be finite and non-zero");
        }
    }
    // The same object went through all four refusals. Exact equality shows that the arguments are
    // checked before any field is written.
    const std::vector<double> kept = {c.R, c.X, c.B, c.R0, c.X0, c.B0};
    EXPECT_EQ(kept, (std::vector<double>{0.1, 0.4, 2.5, 0.3, 1.2, 1.5}));
}

}  // namespace
}  // namespace mivo
