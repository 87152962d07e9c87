/*
 * Exercises the branch device classes: what their constructors refuse, which defaults they fill
 * in, and how their per-step profiles respond to setters. The tests build devices directly, often
 * with null buses, and read the public fields back through the small helpers in the anonymous
 * namespace. Line also has its 4 x 4 phase admittance blocks compared with sequence formulas, and
 * Vsc has its two end buses checked for kind and order. No state is shared between tests, so each
 * can run alone. Several constructor calls are long positional lists, so a changed parameter order
 * has to be carried into them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/devices/dc_line.h"
#include "engine/devices/hvdc_line.h"
#include "engine/devices/line.h"
#include "engine/devices/series_reactance.h"
#include "engine/devices/switch.h"
#include "engine/devices/transformer_2w.h"
#include "engine/devices/upfc.h"
#include "engine/devices/vsc.h"

using namespace mivo;
using cx = std::complex<double>;

namespace {

// Tests vary only the nominal voltage, the DC flag and the name. Zero and negative voltages are
// passed straight on, which the virtual tap cases rely on.
std::shared_ptr<Bus> bus(double vnom, bool is_dc = false, const std::string& name = "B") {
    return std::make_shared<Bus>(1, name, "", "", vnom, 0.9, 1.1, -6.28, 6.28, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, true,
                                 false, is_dc);
}

// The size is asserted first so that a wrong length stops the reads below. ASSERT_EQ returns from
// this helper only; the calling test carries on.
void expect_all(const Profile<double>& p, size_t n, double value) {
    ASSERT_EQ(p.size(), n);
    for (size_t t = 0; t < n; ++t) EXPECT_DOUBLE_EQ(p.get(t), value) << "step " << t;
}

// The tolerance scales with the magnitude of the whole expected number, not with each part, so
// rounding in a large imaginary part does not fail a small real part. The 1e-300 term keeps the
// bound above zero when the expected value is 0.
void expect_cx(cx got, cx want, double rel = 1e-12) {
    EXPECT_NEAR(got.real(), want.real(), rel * std::abs(want) + 1e-300);
    EXPECT_NEAR(got.imag(), want.imag(), rel * std::abs(want) + 1e-300);
}

// Only std::invalid_argument is turned into text. Any other exception leaves the helper and fails
// the test that called it.
std::string invalid_argument_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    // A marker instead of an empty string, so that a missing exception shows up plainly in the
    // failed comparison.
    return "<no std::invalid_argument>";
}

}  // namespace

// ---------------------------------------------------------------- branch bases

TEST(BranchRatingChecks, ConstructorTexts) {
    struct Case {
        std::function<void()> build;
        std::string text;
    };
    // In each row the last argument is the bad one and the arguments before it are acceptable, so
    // the text names the check that fired. Zero and negative values are both represented.
    const Case cases[] = {
        {[] { Line(1, "L1", "", "", nullptr, nullptr, 1e-20, 1e-5, 1e-20, 0.0); }, "Rate must be positive at L1"},
        {[] { Line(1, "L2", "", "", nullptr, nullptr, 1e-20, 1e-5, 1e-20, -5.0); }, "Rate must be positive at L2"},
        {[] { Switch(1, nullptr, nullptr, "S1", "", "", 1e-20, 1e-20, 100.0, true, 0.0); },
         "Contingency factor must be positive at S1"},
        {[] { Switch(1, nullptr, nullptr, "S2", "", "", 1e-20, 1e-20, 100.0, true, 1.0, -1.0); },
         "Protection rating factor must be positive at S2"},
        {[] { Switch(1, nullptr, nullptr, "S3", "", "", 1e-20, 1e-20, 0.0); }, "Rate must be positive at S3"},
        {[] { DcLine(1, "D1", "", "", nullptr, nullptr, 1e-20, 0.0); }, "Rate must be positive at D1"},
        {[] { HvdcLine(1, nullptr, nullptr, "H1", "", true, "", 0.0); }, "Rate must be positive at H1"},
        {[] { Transformer2W(1, "T1", "", "", nullptr, nullptr, 0, 0, 0.001, 0, 0, 0, 0, true, 0.0); },
         "Rate must be positive at T1"},
        {[] { Vsc(1, nullptr, nullptr, "V1", "", "", true, 100.0, -0.05, 1e-4, 0.015, 0.2, 0, 0, 100, 1.0, 0.0); },
         "Protection rating factor must be positive at V1"},
    };
    for (const auto& c : cases) EXPECT_EQ(invalid_argument_text(c.build), c.text);

    // A value that is not a number passes the checks.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Ordered comparisons with NaN are false, so a check of the form "value <= 0" does not fire.
    // Rewriting such a check as "not (value > 0)" would refuse NaN and break this expectation.
    EXPECT_NO_THROW(Line(1, "L", "", "", nullptr, nullptr, 1e-20, 1e-5, 1e-20, nan));
}

// The from side stays at 1.0 and the to side carries the ratio of nominal voltages: 20 / 10 gives
// 2.0. With a missing bus, or a voltage that is zero or negative, the ratio is not used and both
// taps are 1.0; 20 against -10 gives 1.0, not -2.0.
TEST(BranchVirtualTaps, BusVoltages) {
    struct Case {
        std::shared_ptr<Bus> f, t;
        double tap_t;
    };
    const Case cases[] = {
        {bus(20), bus(10), 2.0}, {bus(10), bus(10), 1.0}, {bus(20), nullptr, 1.0},
        {nullptr, bus(20), 1.0}, {bus(0), bus(10), 1.0},  {bus(20), bus(-10), 1.0},
    };
    for (const auto& c : cases) {
        Line line(1, "L", "", "", c.f, c.t);
        const auto [tf, tt] = line.get_virtual_taps();
        EXPECT_DOUBLE_EQ(tf, 1.0);
        EXPECT_DOUBLE_EQ(tt, c.tap_t);
    }
}

// One non-positive value rejects the whole profile: the rate becomes 9999 at every step rather
// than being repaired at the bad step.
TEST(BranchRate, ProfileSetterRule) {
    Line line(4, "L", "", "", nullptr, nullptr, 1e-20, 1e-5, 1e-20, 100.0);

    // Six steps against the line's four: an accepted profile brings its own length and its dense
    // storage with it.
    Profile<double> dense(6, 50.0, false);
    line.set_rate(dense);  // all positive: taken as given
    expect_all(line.rate, 6, 50.0);
    EXPECT_FALSE(line.rate.is_sparse());

    struct Case {
        const char* what;
        Profile<double> p;
    };
    Profile<double> dense_zero(6, 50.0, false);
    dense_zero.set(3, 0.0);
    Profile<double> sparse_negative(6, 50.0);
    sparse_negative.set(5, -1.0);
    // The last two rows show that a sparse profile is judged by its default as well, even when it
    // has no steps at all.
    const Case refused[] = {
        {"dense with a zero", dense_zero},
        {"sparse with a negative entry", sparse_negative},
        {"sparse constant zero", Profile<double>(6, 0.0)},
        {"empty sparse with a zero default", Profile<double>(0, 0.0)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Restored on each pass, so that 9999 cannot be left over from the previous row. Four
        // steps differ from the six of the refused profiles, which shows whose length survives.
        line.rate = Profile<double>(4, 80.0);
        line.set_rate(c.p);
        expect_all(line.rate, 4, 9999.0);  // the old length is kept
    }

    line.set_rate_or_unlimited(-1.0);
    expect_all(line.rate, 4, 9999.0);
    line.set_rate_or_unlimited(50.0);
    expect_all(line.rate, 4, 50.0);
    // The single-value setter follows the same rule. The rate is 50 just before, so the 9999 read
    // next comes from this call.
    line.set_rate_val(0.0);
    expect_all(line.rate, 4, 9999.0);
}

// A design rate that is not given follows the rate, here 75. The single-value setters then write
// the same number to all 24 steps.
TEST(BranchProfiles, DefaultsAndFills) {
    Line line(24, "L", "", "", nullptr, nullptr, 1e-20, 1e-5, 1e-20, 75.0);
    ASSERT_EQ(line.contingency_enabled.size(), 24u);
    for (size_t t = 0; t < 24; ++t) EXPECT_TRUE(line.contingency_enabled.get(t));
    expect_all(line.design_rate, 24, 75.0);
    line.set_design_rate_val(120.0);
    expect_all(line.design_rate, 24, 120.0);

    EXPECT_EQ(invalid_argument_text([&] { line.set_contingency_factor_val(0.0); }),
              "Contingency factor must be positive at L");
    // The refused call must leave the profile as it was: still 1.0 everywhere, not 0.0.
    expect_all(line.contingency_factor, 24, 1.0);
    line.set_contingency_factor_val(1.2);
    expect_all(line.contingency_factor, 24, 1.2);

    // The physical part says Commissioned whatever the branch's own status.
    Line planned(1, "P", "", "", nullptr, nullptr, 1e-20, 1e-5, 1e-20, 9999.0, true, 0.0, 100.0, 0.0, 0.0, 0.0,
                 0.0, 0.5, 1.0, 20.0, 20.0, 0.0033, nullptr, nullptr, nullptr, 1.0, 1.4, true, 1e-20, 1e-20, 1e-20,
                 1e-20, 1e-20, 1e-20, 0.0, 0.0, BuildStatus::Planned);
    EXPECT_EQ(planned.build_status, BuildStatus::Planned);
    // The branch's build_status hides a separate field of the same name in PhysicalDevice, so the
    // cast is needed to reach the base one.
    EXPECT_EQ(static_cast<const PhysicalDevice&>(planned).build_status, BuildStatus::Commissioned);
}

// Copying a line gives it its own profiles, but the buses and the locations object remain the same
// instances and the idtag is repeated. Editing the locations through the copy therefore changes
// the original too.
TEST(BranchCopy, ProfilesDuplicatedLinksShared) {
    auto b1 = bus(10);
    Line a(3, "L", "", "", b1, bus(10));
    Line copy = a;
    EXPECT_EQ(copy.idtag, a.idtag);
    EXPECT_EQ(copy.bus_from.get(), b1.get());
    EXPECT_EQ(copy.locations.get(), a.locations.get());
    copy.rate.set(1, 5.0);
    EXPECT_DOUBLE_EQ(a.rate.get(1), 9999.0);
}

// ---------------------------------------------------------------- AC lines

TEST(LinePhaseBlocks, Defaults) {
    Line line(1);
    const cx y1(9.999999999999978e-11, -99999.99999999988);  // 1 / (1e-20 + j(1e-5 + 1e-20))
    const cx y0(2e19, -4e19);                                // 1 / (1e-20 + j2e-20)
    const arma::cx_mat Y = line.ys_abc().Y;
    // With equal positive and negative sequences, the self term is (2 y1 + y0) / 3 and the mutual
    // term (y0 - y1) / 3. Index 0 has phase flag 0, and its row and column must be exactly zero.
    for (arma::uword i = 0; i < 4; ++i)
        for (arma::uword j = 0; j < 4; ++j) {
            if (i == 0 || j == 0)
                EXPECT_EQ(Y(i, j), cx(0.0, 0.0));
            else if (i == j)
                expect_cx(Y(i, j), (2.0 * y1 + y0) / 3.0);
            else
                expect_cx(Y(i, j), (y0 - y1) / 3.0);
        }
    // Shunt: B = B0 = 1e-20 gives j1e-20 on the diagonal and no mutual part.
    expect_cx(line.ysh_abc().Y(2, 2), cx(0.0, 1e-20));
    // Exact comparison is fine here: B0 and B are equal, so their difference is exactly 0.
    EXPECT_EQ(line.ysh_abc().Y(1, 2), cx(0.0, 0.0));
    for (const PhaseAdmittance& block : {line.ys_abc(), line.ysh_abc()}) {
        EXPECT_EQ(block.size, 4u);
        EXPECT_EQ(block.phases, (std::array<int32_t, 4>{0, 1, 1, 1}));
    }
}

TEST(LinePhaseBlocks, SettersKeepBlocksInStep) {
    Line line(1);
    line.set_R(0.0);
    line.set_X(0.0);
    line.set_R0(0.0);
    line.set_X0(0.0);
    // y = 1 / (j1e-20) = -j1e20 in both sequences: no mutual part.
    expect_cx(line.ys_abc().Y(1, 1), cx(0.0, -1e20));
    // Both sequences give the same number, so y0 - y1 cancels exactly.
    EXPECT_EQ(line.ys_abc().Y(1, 2), cx(0.0, 0.0));

    line.set_X(0.1);
    line.set_R(0.01);
    line.set_B(0.3);
    line.set_B0(0.6);
    // About 0.99 - j9.9. R0 and X0 are still zero, so the zero sequence stays at -j1e20.
    const cx y1 = 1.0 / cx(0.01, 0.1 + 1e-20);
    expect_cx(line.ys_abc().Y(3, 3), (2.0 * y1 + cx(0.0, -1e20)) / 3.0);
    // (0.6 + 0.6) / 3 = 0.4 on the diagonal; the mutual part on the next line is 0.3 / 3 = 0.1.
    expect_cx(line.ysh_abc().Y(1, 1), cx(0.0, (2 * 0.3 + 0.6) / 3.0));
    expect_cx(line.ysh_abc().Y(1, 3), cx(0.0, (0.6 - 0.3) / 3.0));

    const arma::cx_mat before = line.ys_abc().Y;
    line.X2 = 7.0;  // the negative sequence does not enter the blocks
    EXPECT_TRUE(arma::approx_equal(line.ys_abc().Y, before, "absdiff", 0.0));
    // A value written without its setter is followed as well.
    line.R = 0.0;
    // The fields are public, so the blocks have to reflect their current values and not only what
    // the setters last saw.
    line.X = 0.0;
    line.R0 = 0.0;
    line.X0 = 0.0;
    expect_cx(line.ys_abc().Y(1, 1), cx(0.0, -1e20));
}

TEST(LineConstruction, LinksRatesAndCatalogueLists) {
    Line plain(2);
    expect_all(plain.design_rate, 2, 9999.0);
    Line designed(2, "L", "", "", nullptr, nullptr, 1e-20, 1e-5, 1e-20, 9999.0, true, 0.0, 100.0, 0.0, 0.0, 0.0,
                  0.0, 0.5, 1.0, 20.0, 20.0, 0.0033, nullptr, nullptr, nullptr, 1.0, 1.4, true, 1e-20, 1e-20, 1e-20,
                  1e-20, 1e-20, 1e-20, 0.0, 0.0, BuildStatus::Commissioned, nullptr, 3, 300.0, false);
    // A positive design rate wins over the rate of 9999, unlike in the plain line.
    expect_all(designed.design_rate, 2, 300.0);
    EXPECT_FALSE(designed.contingency_enabled.get(1));
    EXPECT_EQ(designed.circuit_idx, 3);

    ASSERT_TRUE(plain.locations);
    // Each constructed line gets its own locations object, whereas a copied line shares one.
    EXPECT_NE(plain.locations->idtag, designed.locations->idtag);
    EXPECT_EQ(plain.locations->idtag.size(), 32u);
    EXPECT_EQ(plain.possible_tower_types.dtype, DeviceType::OverheadLineTypeDevice);
    EXPECT_EQ(plain.possible_underground_line_types.dtype, DeviceType::UnderGroundLineDevice);
    EXPECT_EQ(plain.possible_sequence_line_types.dtype, DeviceType::SequenceLineDevice);
    EXPECT_EQ(plain.possible_tower_types.size(), 0u);
    EXPECT_EQ(plain.device_type, DeviceType::LineDevice);
    EXPECT_FALSE(plain.reducible);
}

// ---------------------------------------------------------------- DC lines, HVDC links

TEST(TemperatureCorrection, DcLineAndSeriesReactance) {
    DcLine dc(3, "D", "", "", nullptr, nullptr, 0.5, 1.0, true, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 1.0, 20.0, 20.0,
              0.004);
    dc.temp_oper.fill(70.0);
    // Step 10 lies past the three steps. A sparse profile answers with its default there, so no
    // range error appears.
    for (uint64_t t : {0u, 2u, 10u}) EXPECT_NEAR(dc.get_r_corrected(t), 0.6, 1e-15);  // 0.5 · (1 + 0.004 · 50)

    // The returned profile is a copy.
    Profile<double> copy = dc.get_temp_oper();
    copy.fill(20.0);
    // Had the getter handed out the line's own profile, the fill with 20 would have brought the
    // result back to 0.5.
    EXPECT_NEAR(dc.get_r_corrected(0), 0.6, 1e-15);

    // A dense profile is range checked.
    dc.temp_oper = Profile<double>(3, 70.0, false);
    // Step 3 is the first one past the end of three dense steps.
    EXPECT_THROW(dc.get_r_corrected(3), std::out_of_range);

    SeriesReactance sr(2, "R", "", "", nullptr, nullptr, 0.1, 1e-5, 1.0, true, 0.0, 100.0, 0.0, 0.0, 0.0, 0.0, 0.5,
                       20.0, 20.0, 0.004);
    sr.set_temp_oper_val(45.0);
    EXPECT_NEAR(sr.get_r_corrected(0), 0.11, 1e-15);  // 0.1 · (1 + 0.004 · 25)
    EXPECT_NEAR(sr.get_r_corrected(99), 0.11, 1e-15);
    EXPECT_EQ(sr.device_type, DeviceType::SeriesReactanceDevice);
}

TEST(HvdcLineConstruction, ProfilesAndOwnFields) {
    HvdcLine h(4, nullptr, nullptr, "H", "", true, "", 9999.0, 120.0, 1e-20, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 500.0);
    EXPECT_FALSE(h.Pset.is_sparse());
    // Pset starts dense while the voltage and droop profiles start sparse. Setting a single value
    // later turns Pset sparse without changing its length.
    expect_all(h.Pset, 4, 120.0);
    EXPECT_TRUE(h.Vset_f.is_sparse());
    EXPECT_TRUE(h.Vset_t.is_sparse());
    EXPECT_TRUE(h.angle_droop.is_sparse());
    expect_all(h.cost, 4, 500.0);
    for (size_t t = 0; t < 4; ++t) EXPECT_TRUE(h.monitor_loading.get(t));
    expect_all(h.design_rate, 4, 9999.0);

    h.set_Pset_val(100.0);
    EXPECT_TRUE(h.Pset.is_sparse());
    expect_all(h.Pset, 4, 100.0);

    h.mttf = 42.0;
    // HvdcLine has its own mttf that hides the one in BranchParent, so writing 42 leaves the base
    // field at 0.
    EXPECT_DOUBLE_EQ(static_cast<const BranchParent&>(h).mttf, 0.0);
    EXPECT_EQ(h.device_type, DeviceType::HVDCLineDevice);

    HvdcLine designed(2, nullptr, nullptr, "H", "", true, "", 9999.0, 0.0, 1e-20, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0,
                      1000.0, -1.0, 1.0, -1.0, 1.0, 1.0, 1.4, HvdcControlType::type_1_Pset, true, 0.0, 0.0, 0.0,
                      BuildStatus::Commissioned, 200.0, 250.0);
    expect_all(designed.design_rate, 2, 250.0);
}

// ---------------------------------------------------------------- switches, UPFCs

TEST(SwitchConstruction, FixedBranchValues) {
    Switch s(2, nullptr, nullptr, "S", "", "", 0.001, 0.002, 50.0, true, 1.0, 1.4, false, true, 3.5);
    // A switch is reducible from the start, while a line is not.
    EXPECT_TRUE(s.reducible);
    EXPECT_TRUE(s.monitor_loading.get(1));
    EXPECT_DOUBLE_EQ(s.mttf, 0.0);
    EXPECT_DOUBLE_EQ(s.capex, 0.0);
    expect_all(s.cost, 2, 0.0);
    EXPECT_EQ(s.build_status, BuildStatus::Commissioned);
    EXPECT_DOUBLE_EQ(s.R, 0.001);
    EXPECT_FALSE(s.retained);
    EXPECT_TRUE(s.normal_open);
    EXPECT_DOUBLE_EQ(s.rated_current, 3.5);
    EXPECT_EQ(s.device_type, DeviceType::SwitchDevice);
}

TEST(UpfcConstruction, ArgumentsToFields) {
    // The seven electrical arguments all differ, so two swapped parameters would show up in the
    // checks below.
    Upfc u(1, nullptr, nullptr, "U", "", "", true, 0.01, 0.1, 0.02, 0.2, 1.02, 50.0, 10.0);
    EXPECT_DOUBLE_EQ(u.R, 0.01);
    EXPECT_DOUBLE_EQ(u.X, 0.1);
    EXPECT_DOUBLE_EQ(u.Rsh, 0.02);
    EXPECT_DOUBLE_EQ(u.Xsh, 0.2);
    EXPECT_DOUBLE_EQ(u.Vsh, 1.02);
    EXPECT_DOUBLE_EQ(u.Pfset, 50.0);
    EXPECT_DOUBLE_EQ(u.Qfset, 10.0);
    EXPECT_DOUBLE_EQ(u.X0, 1e-5);
    EXPECT_EQ(u.device_type, DeviceType::UpfcDevice);
}

// ---------------------------------------------------------------- converters

TEST(VscTerminals, CheckAndSwap) {
    auto ac = bus(110, false, "AC");
    auto dc = bus(320, true, "DC");

    // Only one stdout capture can be open at a time, so each is read back before the next starts.
    // The first must be empty: with the DC bus already on the from side, nothing is corrected.
    testing::internal::CaptureStdout();
    Vsc kept(1, dc, ac, "K");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(kept.bus_from, dc);

    testing::internal::CaptureStdout();
    Vsc swapped(1, ac, dc, "C1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Corrected the connection direction of the Vsc device: C1\n");
    EXPECT_EQ(swapped.bus_from, dc);
    EXPECT_EQ(swapped.bus_to, ac);

    const std::string text = "Vsc devices must be connected between AC and DC buses.";
    // Two AC buses are refused, and so are two DC buses on the next line. With one bus missing,
    // the kind check does not apply.
    EXPECT_EQ(invalid_argument_text([&] { Vsc(1, ac, bus(20)); }), text);
    EXPECT_EQ(invalid_argument_text([&] { Vsc(1, dc, bus(20, true)); }), text);
    EXPECT_NO_THROW(Vsc(1, ac, nullptr));
}

TEST(VscConstruction, Defaults) {
    Vsc v(3);
    for (size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(v.control1.get(t), ConverterControlType::Q_droop);
        EXPECT_EQ(v.control2.get(t), ConverterControlType::Vm_dc);
        EXPECT_TRUE(v.monitor_loading.get(t));
        EXPECT_EQ(v.control1_dev.get(t), nullptr);
    }
    expect_all(v.control1_val, 3, 1.0);
    expect_all(v.control2_val, 3, 0.0);
    expect_all(v.control1_val_droop, 3, 0.1);
    expect_all(v.design_rate, 3, 9999.0);
    EXPECT_EQ(v.device_type, DeviceType::VscDevice);

    // cost replaces the overload cost; design_rate fills when positive.
    auto dev = bus(10);
    Vsc w(2, nullptr, nullptr, "W", "", "", true, 9999.0, -0.05, 1e-4, 0.015, 0.2, 0.0, 0.0, 250.0, 1.0, 1.4, false,
          0.0, 0.0, BuildStatus::Commissioned, ConverterControlType::P_ac, ConverterControlType::Vm_ac, 5.0, 1.05,
          dev, nullptr, nullptr, -9999, 9999, 0.1, 1.0, 0.9, 1.1, -9999, 9999, 0.1, 1.0, 0.9, 1.1, 0.1, 0.0, 0.0, 0.0,
          false, 100.0, 300.0);
    // The overload cost passed above is 250, yet the profile reads 100 because the later cost
    // argument takes its place.
    expect_all(w.cost, 2, 100.0);
    expect_all(w.design_rate, 2, 300.0);
    EXPECT_FALSE(w.contingency_enabled.get(0));
    EXPECT_EQ(w.control1.get(1), ConverterControlType::P_ac);
    EXPECT_EQ(w.control1_dev.get(1), dev);
}
