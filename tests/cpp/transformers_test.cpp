/*
 * Checks the transformer device models (two-winding, three-winding, N-winding and the single
 * winding) against numbers worked out by hand. Small builders make buses and two-winding
 * transformers, and matrix helpers state the expected 4x4 three-phase blocks in terms of a series
 * admittance. The two-winding tests go from vector group and ratings through short-circuit data to
 * admittance blocks. The three-winding and N-winding tests then check how windings hang on a
 * shared star bus and how edits to the parent reach them. Failure cases matter as much as values:
 * several tests assert that a refused call leaves the object as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/devices/transformer_2w.h"
#include "engine/devices/transformer_3w.h"
#include "engine/devices/transformer_nw.h"
#include "engine/devices/winding.h"

using namespace mivo;
using cx = std::complex<double>;

namespace {

// The first argument is the number of time steps, one here, so profiles built by these helpers can
// be read at step 0.
std::shared_ptr<Bus> bus(double vnom, const std::string& name = "B") {
    return std::make_shared<Bus>(1, name, "", "", vnom);
}

std::shared_ptr<Transformer2W> trafo(std::shared_ptr<Bus> f, std::shared_ptr<Bus> t, double HV, double LV) {
    return std::make_shared<Transformer2W>(1, "T", "", "", std::move(f), std::move(t), HV, LV);
}

// The tolerance is absolute below magnitude 1 and relative above it. A wanted value of magnitude
// 9.95 is allowed an error of about 1e-11 in each part, while a wanted zero still gets 1e-12
// instead of an impossible exact match.
void expect_cx(cx got, cx want, double rel = 1e-12) {
    const double tol = rel * std::max(1.0, std::abs(want));
    EXPECT_NEAR(got.real(), want.real(), tol);
    EXPECT_NEAR(got.imag(), want.imag(), tol);
}

// Expected 4x4 block from its phase part (rows and columns A, B, C).
void expect_block(const arma::cx_mat& got, const std::array<std::array<cx, 3>, 3>& phase) {
    // An ASSERT in a helper returns from the helper alone, so the calling test carries on. It is
    // needed here because the loops below index a 4x4 matrix.
    ASSERT_EQ(got.n_rows, 4u);
    ASSERT_EQ(got.n_cols, 4u);
    for (arma::uword i = 0; i < 4; ++i) {
        // Index 0 is the neutral. Its row and column must be exactly zero, not merely small, since
        // no computed value should land there.
        EXPECT_EQ(got(0, i), cx(0.0, 0.0));
        EXPECT_EQ(got(i, 0), cx(0.0, 0.0));
    }
    for (arma::uword i = 0; i < 3; ++i)
        for (arma::uword j = 0; j < 3; ++j) expect_cx(got(i + 1, j + 1), phase[i][j]);
}

std::array<std::array<cx, 3>, 3> star(cx y) { return {{{y, 0, 0}, {0, y, 0}, {0, 0, y}}}; }
std::array<std::array<cx, 3>, 3> delta(cx y) {
    // Each row sums to zero (2y/3 - y/3 - y/3), so equal voltages on the three phases drive no
    // current into a delta. With y = 3 a row reads 2, -1, -1.
    const cx d = 2.0 * y / 3.0;
    const cx o = -y / 3.0;
    return {{{d, o, o}, {o, d, o}, {o, o, d}}};
}
// y/√3 on the diagonal, −y/√3 at (A,B), (B,C), (C,A).
std::array<std::array<cx, 3>, 3> coupling(cx y) {
    const cx d = y / std::sqrt(3.0);
    return {{{d, -d, 0}, {0, d, -d}, {-d, 0, d}}};
}
// Transpose of coupling(y) (not conjugated).
std::array<std::array<cx, 3>, 3> coupling_t(cx y) {
    const cx d = y / std::sqrt(3.0);
    return {{{d, 0, -d}, {-d, d, 0}, {0, -d, d}}};
}

}  // namespace

// ---------------------------------------------------------------- two-winding transformers

TEST(Transformer2WConnection, VectorGroupSides) {
    struct Case {
        WindingsConnection conn;
        WindingType f, t;
    };
    // The last row casts 7, a value outside the six groups listed before it, and expects both
    // sides to fall back to grounded star.
    const Case cases[] = {
        {WindingsConnection::GG, WindingType::GroundedStar, WindingType::GroundedStar},
        {WindingsConnection::GS, WindingType::GroundedStar, WindingType::NeutralStar},
        {WindingsConnection::GD, WindingType::GroundedStar, WindingType::Delta},
        {WindingsConnection::SS, WindingType::NeutralStar, WindingType::NeutralStar},
        {WindingsConnection::SD, WindingType::NeutralStar, WindingType::Delta},
        {WindingsConnection::DD, WindingType::Delta, WindingType::Delta},
        {static_cast<WindingsConnection>(7), WindingType::GroundedStar, WindingType::GroundedStar},
    };
    for (const auto& c : cases) {
        Transformer2W t(1);
        t.set_conn(c.conn);
        EXPECT_EQ(t.conn_f, c.f);
        EXPECT_EQ(t.conn_t, c.t);
    }
    // The group is the last argument of this long list. The constructor has to derive both side
    // types from it just as set_conn does, without a later call.
    Transformer2W built(1, "T", "", "", nullptr, nullptr, 0, 0, 0.001, 0, 0, 0, 0, true, 9999.0, 1e-20, 1e-5, 1e-20,
                        1e-20, 1.0, 1.2, 0.5, 0.0, 6.28, -6.28, 0.0, 100.0, 0.0, 0.0, 1.0, 0.0, 0.0, 20.0, 20.0,
                        0.0033, TapModuleControl::fixed, TapPhaseControl::fixed, 1.0, 1.4, true, 1e-20, 1e-20,
                        1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, WindingsConnection::SD);
    EXPECT_EQ(built.conn_f, WindingType::NeutralStar);
    EXPECT_EQ(built.conn_t, WindingType::Delta);
    built.conn_f = WindingType::Delta;  // a side written alone leaves the group
    EXPECT_EQ(built.conn, WindingsConnection::SD);
}

// A virtual tap is the rating given to a side divided by the nominal voltage of that side's bus.
// HV goes to the bus whose voltage is nearer to it, and LV goes to the other one.
TEST(Transformer2WTaps, RatingsFollowTheNearerBus) {
    struct Case {
        const char* what;
        double vf, vt, HV, LV, tap_f, tap_t;
    };
    // In the halfway row 82.5 is 49.5 away from both 132 and 33. The tie gives LV to the from
    // side, hence 33/132 = 0.25 and 82.5/33 = 2.5. A zero bus voltage or a zero rating yields a
    // tap of 1.0 on that side, which avoids a division by zero or a zero tap: with the from bus at
    // 0 kV, HV is nearer to 33, so the to side gets 132/33 = 4.0.
    const Case cases[] = {
        {"132/33 as built", 132, 33, 132, 33, 1.0, 1.0},
        {"132/33 turned round", 33, 132, 132, 33, 1.0, 1.0},
        {"off-nominal HV", 132, 33, 138, 33, 138.0 / 132.0, 1.0},
        {"HV halfway: the from side gets LV", 132, 33, 82.5, 33, 0.25, 2.5},
        {"from bus at 0 kV", 0, 33, 132, 33, 1.0, 4.0},
        {"HV rating 0", 132, 33, 0, 33, 0.25, 1.0},
        // Buses of one nominal voltage: the from side takes HV, whichever rating is higher.
        {"equal buses, 115 kV winding at the from side", 110, 110, 115, 110, 115.0 / 110.0, 1.0},
        {"equal buses, 115 kV winding at the to side", 110, 110, 110, 115, 1.0, 115.0 / 110.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = trafo(bus(c.vf), bus(c.vt), c.HV, c.LV);
        const auto [tf, tt] = t->get_virtual_taps();
        EXPECT_DOUBLE_EQ(tf, c.tap_f);
        EXPECT_DOUBLE_EQ(tt, c.tap_t);
    }
    // The pair is ordered from side first, so the same tie shows up as 33 and then 82.5.
    const auto [f, t] = trafo(bus(132), bus(33), 82.5, 33)->get_from_to_nominal_voltages();
    EXPECT_DOUBLE_EQ(f, 33.0);
    EXPECT_DOUBLE_EQ(t, 82.5);

    // A missing bus: no taps, and no rating assignment.
    auto open = trafo(bus(132), nullptr, 132, 33);
    EXPECT_EQ(open->get_virtual_taps(), std::make_pair(1.0, 1.0));
    EXPECT_THROW(open->get_from_to_nominal_voltages(), std::invalid_argument);

    // Windings use the same rule through the base pointer.
    std::shared_ptr<BranchParent> w = std::make_shared<Winding>(1, bus(132), bus(33), "W", "", "", 138, 33);
    // The call goes through BranchParent, so this also checks that a Winding gets the rating rule
    // when it is handled as a plain branch.
    EXPECT_DOUBLE_EQ(w->get_virtual_taps().first, 138.0 / 132.0);
}

TEST(Transformer2WRatings, SetHvAndLv) {
    auto t = trafo(bus(20), bus(0.4), 0, 0);
    // A zero argument means "take it from the buses": HV gets the higher bus voltage and LV the
    // lower one. A nonzero argument is kept, as the 110 below shows.
    t->set_hv_and_lv(0, 0);
    EXPECT_DOUBLE_EQ(t->HV, 20.0);
    EXPECT_DOUBLE_EQ(t->LV, 0.4);
    t->set_hv_and_lv(110, 0);
    EXPECT_DOUBLE_EQ(t->HV, 110.0);
    EXPECT_DOUBLE_EQ(t->LV, 0.4);
    // With one bus gone the zeros can't be resolved, and both ratings become 1.0. The 110 set
    // before is overwritten, and the remaining 20 kV bus is not used.
    t->bus_to = nullptr;
    t->set_hv_and_lv(0, 0);
    EXPECT_DOUBLE_EQ(t->HV, 1.0);
    EXPECT_DOUBLE_EQ(t->LV, 1.0);
}

TEST(Transformer2WConstruction, DefaultsAndDesignRate) {
    Transformer2W t(3);
    EXPECT_EQ(t.device_type, DeviceType::Transformer2WDevice);
    EXPECT_EQ(t.tap_changer.get_total_positions(), 5);
    EXPECT_EQ(t.tap_changer.get_neutral_position(), 2);
    EXPECT_EQ(t.tap_changer.get_normal_position(), 2);
    EXPECT_DOUBLE_EQ(t.tap_changer.get_dV(), 0.01);
    EXPECT_EQ(t.tap_changer.get_tc_type(), TapChangerTypes::NoRegulation);
    EXPECT_EQ(t.possible_transformer_types.dtype, DeviceType::TransformerTypeDevice);
    // Step 2 is the last of the three steps requested, so this also shows that the profile covers
    // the full length.
    EXPECT_DOUBLE_EQ(t.design_rate.get(2), 9999.0);
    EXPECT_EQ(t.tap_module_control_mode.get(1), TapModuleControl::fixed);

    Transformer2W designed(3, "T", "", "", nullptr, nullptr, 0, 0, 0.001, 0, 0, 0, 0, true, 100.0, 1e-20, 1e-5,
                           1e-20, 1e-20, 1.0, 1.2, 0.5, 0.0, 6.28, -6.28, 0.0, 100.0, 0.0, 0.0, 1.0, 0.0, 0.0, 20.0,
                           20.0, 0.0033, TapModuleControl::fixed, TapPhaseControl::fixed, 1.0, 1.4, true, 1e-20,
                           1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, WindingsConnection::GG, 0.0, 0.0,
                           BuildStatus::Commissioned, 7, 3, 1, 0.02, 90.0, TapChangerTypes::VoltageRegulation,
                           nullptr, 150.0, false);
    // The expected 150.0 is the argument before the last one. It must win over the 100.0 passed
    // earlier, and a single number must fill all three steps.
    for (size_t s = 0; s < 3; ++s) EXPECT_DOUBLE_EQ(designed.design_rate.get(s), 150.0);
    EXPECT_FALSE(designed.contingency_enabled.get(0));
    EXPECT_EQ(designed.tap_changer.get_total_positions(), 7);
    // Position 6 is three steps of 0.02 past the neutral position 3, so the module is 1 / (1 - 3 *
    // 0.02) = 1/0.94.
    EXPECT_NEAR(designed.tap_changer.get_m_array()(6), 1.0 / 0.94, 1e-15);

    // Bad tap-changer settings refuse the transformer.
    EXPECT_THROW(Transformer2W(1, "T", "", "", nullptr, nullptr, 0, 0, 0.001, 0, 0, 0, 0, true, 100.0, 1e-20, 1e-5,
                               1e-20, 1e-20, 1.0, 1.2, 0.5, 0.0, 6.28, -6.28, 0.0, 100.0, 0.0, 0.0, 1.0, 0.0, 0.0,
                               20.0, 20.0, 0.0033, TapModuleControl::fixed, TapPhaseControl::fixed, 1.0, 1.4, true,
                               1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, WindingsConnection::GG, 0.0,
                               0.0, BuildStatus::Commissioned, 0),
                 std::invalid_argument);

    // A copied transformer has its own tap changer.
    Transformer2W copy = t;
    // Position moves from the neutral 2 to 3 in the copy. If the two objects shared tap state, the
    // original would move as well.
    copy.tap_changer.tap_up();
    EXPECT_EQ(t.tap_changer.get_tap_position(), 2);
    EXPECT_EQ(copy.tap_changer.get_tap_position(), 3);
}

TEST(TransformerTypeConstruction, Defaults) {
    TransformerType tt;
    EXPECT_EQ(tt.name, "TransformerType");
    // No identifier is passed in, so the 32 characters must come from the constructor itself.
    EXPECT_EQ(tt.idtag.size(), 32u);
    EXPECT_EQ(tt.device_type, DeviceType::TransformerTypeDevice);
    EXPECT_DOUBLE_EQ(tt.sn, 0.001);
    EXPECT_DOUBLE_EQ(tt.gr_hv1, 0.5);
    EXPECT_DOUBLE_EQ(tt.gx_hv1, 0.5);
    EXPECT_EQ(tt.tap_changer.get_total_positions(), 5);
    EXPECT_EQ(tt.tap_changer.get_neutral_position(), 2);
    // The normal position defaults to 0 here, whereas a Transformer2W built with defaults has 2.
    // The neutral position is 2 in both.
    EXPECT_EQ(tt.tap_changer.get_normal_position(), 0);
}

TEST(ShortCircuitTest, PerUnitValues) {
    // Sn 100 MVA, Pcu 300 kW, Vsc 10 %, on its own voltages.
    auto [R, X, G, B] = impedances_from_short_circuit_test(132, 33, 100, 132, 33, 300, 0, 0, 10, 100);
    // R is the copper loss over the rated power: 300 kW is 0.3 MW, and 0.3/100 = 0.003. The rated
    // power equals the 100 MVA base, so no change of base shows in the result.
    EXPECT_NEAR(R, 0.003, 1e-15);
    EXPECT_NEAR(X, 0.09995498987044119, 1e-15);  // sqrt(0.01 − 0.000009)
    EXPECT_EQ(G, 0.0);
    EXPECT_EQ(B, 0.0);

    // Magnetising branch: rfe = 2000, zm = 200, xm = 201.00756...
    std::tie(R, X, G, B) = impedances_from_short_circuit_test(132, 33, 100, 132, 33, 300, 50, 0.5, 10, 100);
    // Iron losses of 50 kW give rfe = 100/0.05 = 2000 and G = 1/2000. A no-load current of 0.5 %
    // gives zm = 1/0.005 = 200, and xm = 1/sqrt(1/200² - 1/2000²) = 201.0076. B is negative
    // because the branch is inductive.
    EXPECT_NEAR(G, 0.0005, 1e-15);
    EXPECT_NEAR(B, -1.0 / 201.00756305184242, 1e-15);

    // Ratings off the bus voltages: each half is referred to its side
    // (Sn 40, Pcu 120, Vsc 8, 115/21 kV on 110/20 kV buses).
    std::tie(R, X, G, B) = impedances_from_short_circuit_test(110, 20, 40, 115, 21, 120, 0, 0, 8, 100);
    // On its own base R is 0.12/40 = 0.003, which becomes 0.0075 on 100 MVA. Half of that,
    // 0.00375, is scaled by (115/110)² and the other half by (21/20)²: 0.0040987 + 0.0041344 =
    // 0.0082330.
    EXPECT_NEAR(R, 0.008233032024793389, 1e-15);
    // X follows the same path: sqrt(0.08² - 0.003²) * 2.5 = 0.199859, and each half is scaled by
    // its own squared voltage ratio.
    EXPECT_NEAR(X, 0.21939309700202486, 1e-14);

    // Degenerate data.
    EXPECT_EQ(impedances_from_short_circuit_test(132, 33, 0, 132, 33, 300, 50, 0.5, 10, 100),
              std::make_tuple(0.0, 0.0, 0.0, 0.0));
    // Copper losses of 20 MW on 100 MVA give a resistance of 0.2, above the 0.1 impedance from
    // Vsc. The square root would have a negative argument, so X is expected to be exactly 0.
    std::tie(R, X, G, B) = impedances_from_short_circuit_test(1, 1, 100, 1, 1, 20000, 0, 0, 10, 100);
    EXPECT_EQ(X, 0.0);  // Vsc not above the copper-loss resistance
    // Iron losses of 5 MW give rfe = 100/5 = 20, so G = 0.05 survives even though no magnetising
    // reactance can be derived and B is zero.
    std::tie(R, X, G, B) = impedances_from_short_circuit_test(1, 1, 100, 1, 1, 0, 5000, 0.5, 10, 100);
    EXPECT_NEAR(G, 0.05, 1e-15);
    EXPECT_EQ(B, 0.0);  // rfe = 20 is not above zm = 200

    // The closed form at the rated voltages is defined for a 0 kV rating too.
    std::tie(R, X, G, B) = impedances_at_rated_voltages(100, 300, 0, 0, 10, 100);
    EXPECT_NEAR(R, 0.003, 1e-15);
    EXPECT_NEAR(X, 0.09995498987044119, 1e-15);
}

// ---------------------------------------------------------------- three-phase blocks

TEST(ThreePhaseBlocks, VectorGroups) {
    const cx ys(0.99009900990099, -9.900990099009901);  // 1 / (0.01 + j0.1)
    struct Case {
        WindingsConnection conn;
        std::array<std::array<cx, 3>, 3> yff, yft, ytf, ytt;
    };
    // The transfer blocks carry -ys, so equal voltages at both ends of a star-star transformer
    // cancel out. In the GD row the two transfer blocks are transposes of each other, not equal,
    // because the coupling matrix is not symmetric.
    const Case cases[] = {
        {WindingsConnection::GG, star(ys), star(-ys), star(-ys), star(ys)},
        {WindingsConnection::SS, star(ys), star(-ys), star(-ys), star(ys)},
        {WindingsConnection::GD, star(ys), coupling(-ys), coupling_t(-ys), delta(ys)},
        {WindingsConnection::DD, delta(ys), delta(-ys), delta(-ys), delta(ys)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.conn));
        auto t = trafo(bus(10), bus(10), 10, 10);
        // The shunt is set to zero so that the blocks contain the series admittance alone and can
        // be compared with the plain star, delta and coupling patterns.
        t->R = 0.01;
        t->X = 0.1;
        t->G = 0.0;
        t->B = 0.0;
        t->set_conn(c.conn);
        Logger logger;
        const auto blocks = t->get_3ph_admittance(logger, 1.0, 1.0, 0);
        expect_block(blocks.Yff, c.yff);
        expect_block(blocks.Yft, c.yft);
        expect_block(blocks.Ytf, c.ytf);
        expect_block(blocks.Ytt, c.ytt);
        // These groups have an exact three-phase model, so building them must not leave a fallback
        // warning.
        EXPECT_TRUE(logger.entries.empty());
    }

    // Dy: the delta side's blocks are the ones a Yd has on its delta side.
    auto t = trafo(bus(10), bus(10), 10, 10);
    t->R = 0.01;
    t->X = 0.1;
    t->G = 0.0;
    t->B = 0.0;
    // The sides are written directly, without set_conn, which leaves the group unchanged. The
    // blocks must therefore follow conn_f and conn_t and not conn.
    t->conn_f = WindingType::Delta;
    t->conn_t = WindingType::GroundedStar;
    Logger logger;
    const auto dy = t->get_3ph_admittance(logger, 1.0, 1.0, 0);
    expect_block(dy.Yff, delta(ys));
    expect_block(dy.Yft, coupling(-ys));
    expect_block(dy.Ytf, coupling_t(-ys));
    expect_block(dy.Ytt, star(ys));
}

// An unloaded star-delta transformer: no current flows at either end when
// its to side lags the from side by 30° in positive sequence and leads it by
// 30° in negative sequence (Yd1, Dy1); a zero-sequence voltage on the star
// side drives the leakage current, which circulates in the delta.
TEST(ThreePhaseBlocks, StarDeltaPhaseDisplacement) {
    // A rotation by 120°. Positive sequence is 1, a², a over phases A, B, C, and negative sequence
    // swaps the last two. The leading 0 in each vector is the neutral.
    const cx a = std::polar(1.0, 2.0 * M_PI / 3.0);
    const cx lag = std::polar(1.0, -M_PI / 6.0);
    const arma::cx_vec4 positive{0.0, 1.0, a * a, a};
    const arma::cx_vec4 negative{0.0, 1.0, a, a * a};
    const std::pair<WindingType, WindingType> groups[] = {{WindingType::GroundedStar, WindingType::Delta},
                                                          {WindingType::Delta, WindingType::GroundedStar}};
    for (const auto& [f, tside] : groups) {
        SCOPED_TRACE(winding_type_to_text(f) + "-" + winding_type_to_text(tside));
        auto t = trafo(bus(10), bus(10), 10, 10);
        t->R = 0.01;
        t->X = 0.1;
        t->G = 0.0;
        t->B = 0.0;
        t->conn_f = f;
        t->conn_t = tside;
        Logger logger;
        const auto y = t->get_3ph_admittance(logger, 1.0, 1.0, 0);
        // Reciprocal: without a tap phase the pair of blocks is transposed.
        EXPECT_LT(arma::abs(y.Ytf - y.Yft.st()).max(), 1e-12);
        // For phase A in positive sequence the coupling row forms Vt_A - Vt_B, which is √3 times
        // Vt_A turned by +30°. The 30° lag cancels that turn and the 1/√3 cancels the √3, leaving
        // -ys, which balances the +ys from the other block. Negative sequence mirrors the angle,
        // hence the conjugate.
        for (const auto& [V, shift] : {std::pair{positive, lag}, std::pair{negative, std::conj(lag)}}) {
            const arma::cx_vec4 Vt = V * shift;
            EXPECT_LT(arma::abs(y.Yff * V + y.Yft * Vt).max(), 1e-12);
            EXPECT_LT(arma::abs(y.Ytf * V + y.Ytt * Vt).max(), 1e-12);
            // The opposite displacement does not balance.
            EXPECT_GT(arma::abs(y.Ytf * V + y.Ytt * (V * std::conj(shift))).max(), 1.0);
        }
        const arma::cx_vec4 zero{0.0, 1.0, 1.0, 1.0};
        const arma::cx_vec4 none(arma::fill::zeros);
        const bool star_from = f == WindingType::GroundedStar;
        // The delta side is held at zero volts while the star side gets equal phase voltages, so
        // the current read at the star side is the series admittance in each phase.
        const arma::cx_vec4 I = star_from ? arma::cx_vec4(y.Yff * zero + y.Yft * none)
                                          : arma::cx_vec4(y.Ytf * none + y.Ytt * zero);
        // The rows of the transfer block seen from the delta side sum to zero, so equal star-side
        // voltages cancel in every delta terminal.
        const arma::cx_vec4 I_delta = star_from ? arma::cx_vec4(y.Ytf * zero) : arma::cx_vec4(y.Yft * zero);
        for (arma::uword p = 1; p < 4; ++p) expect_cx(I(p), 1.0 / cx(0.01, 0.1));
        EXPECT_LT(arma::abs(I_delta).max(), 1e-12);  // no zero-sequence current leaves the delta side
    }
}

TEST(ThreePhaseBlocks, TapsAndShuntAtTheCompiledStep) {
    Transformer2W t(2, "T", "", "", bus(10), bus(10), 10, 10);
    t.R = 0.01;
    t.X = 0.1;
    t.G = 0.002;
    t.B = -0.004;
    t.tap_module = Profile<double>(2, 1.0);
    t.tap_module.set(1, 1.05);
    t.tap_phase = Profile<double>(2, 0.0);
    t.tap_phase.set(1, 0.1);
    Logger logger;
    const auto b1 = t.get_3ph_admittance(logger, 1.1, 0.95, 1);
    // Half the shunt is added to the series admittance, giving 0.991099 - j9.902990. The from side
    // divides this by (1.05 * 1.1)² = 1.334025, which gives 0.742939 - j7.423392.
    expect_block(b1.Yff, star(cx(0.7429388578932102, -7.423391689818332)));
    // The transfer term is -ys / (1.05 * 1.1 * 0.95), turned by +0.1 rad here and by -0.1 rad in
    // Ytf. The phase shift is why the two blocks no longer match.
    expect_block(b1.Yft, star(cx(-1.798680618509646, 8.88829475681411)));
    expect_block(b1.Ytf, star(cx(0.003004812833393833, 9.068463299948414)));
    // The to side is divided by 0.95² = 0.9025 alone, since the tap module acts on the from side.
    expect_block(b1.Ytt, star(cx(1.0981706480897395, -10.97284221496942)));

    // Step 0 holds the neutral values.
    const auto b0 = t.get_3ph_admittance(logger, 1.0, 1.0, 0);
    expect_block(b0.Yft, star(-1.0 / cx(0.01, 0.1)));

    // A dense tap profile is range checked.
    t.tap_module = Profile<double>(2, 1.0, false);
    // The profile holds steps 0 and 1, so step 2 must throw instead of reading past the end.
    EXPECT_THROW(t.get_3ph_admittance(logger, 1.0, 1.0, 2), std::out_of_range);

    // A zero impedance stays finite.
    t.R = 0.0;
    t.X = 0.0;
    const auto z = t.get_3ph_admittance(logger, 1.0, 1.0, 0);
    EXPECT_TRUE(z.Yff.is_finite());
    // The reactance is padded with 1e-20, so a zero impedance gives 1/(j1e-20) = -j1e20. The
    // tolerance of 1e8 is a relative error of 1e-12 at that size.
    EXPECT_NEAR(z.Yff(1, 1).imag(), -1e20, 1e8);
}

TEST(ThreePhaseBlocks, ZigZagWarnings) {
    auto t = trafo(bus(10), bus(10), 10, 10);
    t->conn_t = WindingType::ZigZag;
    Logger logger;
    const auto blocks = t->get_3ph_admittance(logger, 1.0, 1.0, 0);
    const auto phases = t->get_3ph_phases(logger);
    EXPECT_EQ(phases, (std::array<int32_t, 4>{0, 1, 1, 1}));
    // This is the default R of 1e-20 and X of 1e-5, with the same 1e-20 padding on the reactance.
    const cx ys = 1.0 / cx(1e-20, 1e-5 + 1e-20);
    expect_block(blocks.Ytf, star(-ys));
    // One warning comes from each of the two calls above, in call order, so entry 0 belongs to the
    // admittance and entry 1 to the phases. The ASSERT stops the test before the entries are
    // indexed.
    ASSERT_EQ(logger.entries.size(), 2u);
    const auto& a = logger.entries[0];
    EXPECT_EQ(a.severity, LogSeverity::Warning);
    EXPECT_EQ(a.msg, "Unsupported 3-phase transformer connection; falling back to grounded-star equivalent");
    EXPECT_EQ(a.device, "T");
    EXPECT_EQ(a.value, "GroundedStar-ZigZag");
    EXPECT_EQ(a.expected_value, "Yy/Yd/Dy/Dd");
    EXPECT_EQ(a.device_class, "Transformer2W");
    const auto& b = logger.entries[1];
    EXPECT_EQ(b.msg, "ZigZag transformer phases are approximated as three phase conductors");
    EXPECT_EQ(b.value, "GroundedStar-ZigZag");
    EXPECT_EQ(b.expected_value, "Detailed ZigZag phase model");

    // Supported groups log nothing from get_3ph_phases either.
    Logger quiet;
    trafo(bus(10), bus(10), 10, 10)->get_3ph_phases(quiet);
    EXPECT_TRUE(quiet.entries.empty());
}

// ---------------------------------------------------------------- windings

TEST(WindingConstruction, OwnArgumentOrder) {
    auto f = bus(110);
    auto s = bus(1);
    // Here the buses come before the name, whereas the Transformer2W constructor takes the name
    // first. The distinct numbers that follow would expose arguments landing in the wrong field.
    Winding w(2, f, s, "Winding", "", "", 110, 1, 40, 120, 0, 0, 8, 0.01, 0.05, 0.001, -0.002, 40);
    EXPECT_EQ(w.device_type, DeviceType::WindingDevice);
    EXPECT_EQ(w.bus_from, f);
    EXPECT_EQ(w.bus_to, s);
    EXPECT_DOUBLE_EQ(w.nominal_power, 40);
    EXPECT_DOUBLE_EQ(w.copper_losses, 120);
    EXPECT_DOUBLE_EQ(w.short_circuit_voltage, 8);
    EXPECT_DOUBLE_EQ(w.R, 0.01);
    EXPECT_DOUBLE_EQ(w.B, -0.002);
    EXPECT_DOUBLE_EQ(w.rate.get(1), 40);
    EXPECT_DOUBLE_EQ(w.tap_module.get(0), 1.0);
    EXPECT_DOUBLE_EQ(w.tap_module_max, 1.2);
    EXPECT_DOUBLE_EQ(w.tap_phase_min, -6.28);
    EXPECT_EQ(w.tap_changer.get_total_positions(), 5);
}

// ---------------------------------------------------------------- three-winding transformers

TEST(Transformer3WConstruction, StarBusAndWindings) {
    Transformer3W t(1, "", "", "T1");
    ASSERT_TRUE(t.bus0);
    EXPECT_EQ(t.bus0->name, "T1_bus");
    EXPECT_DOUBLE_EQ(t.bus0->Vnom, 1.0);
    EXPECT_DOUBLE_EQ(t.bus0->vmin, 0.9);
    EXPECT_DOUBLE_EQ(t.bus0->vmax, 1.1);
    // The star bus made here is an ordinary bus. The N-winding transformer marks its own as
    // internal, so code that filters on this flag treats the two differently.
    EXPECT_FALSE(t.bus0->is_internal);
    const std::shared_ptr<Winding> ws[] = {t.winding1, t.winding2, t.winding3};
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(ws[k]);
        EXPECT_EQ(ws[k]->name, "T1_W" + std::to_string(k + 1));
        EXPECT_EQ(ws[k]->device_type, DeviceType::WindingDevice);
        EXPECT_EQ(ws[k]->bus_to, t.bus0);
        EXPECT_DOUBLE_EQ(ws[k]->HV, 10.0);
        EXPECT_DOUBLE_EQ(ws[k]->LV, 1.0);
        // These are exact zeros, unlike the 1e-20 left in the windings of a default N-winding
        // transformer: the parent's pair values, all zero, have been written into the windings.
        EXPECT_EQ(ws[k]->R, 0.0);
        EXPECT_EQ(ws[k]->X, 0.0);
        EXPECT_EQ(ws[k]->G, 0.0);
        EXPECT_EQ(ws[k]->B, 0.0);
        EXPECT_DOUBLE_EQ(ws[k]->nominal_power, 0.001);
    }

    auto given = bus(33, "star");
    Transformer3W with_bus(1, "", "", "T2", given);
    EXPECT_EQ(with_bus.bus0, given);
    EXPECT_DOUBLE_EQ(given->Vnom, 33.0);  // used as it is
    EXPECT_FALSE(given->is_internal);
}

TEST(Transformer3WDeltaToStar, PairValuesAndRates) {
    Transformer3W t(3, "", "", "T", nullptr, bus(110), bus(20), bus(10));
    t.set_R12(0.02);
    t.set_R23(0.04);
    t.set_R31(0.03);
    // Each star value is half of the two pairs that touch the winding minus the third pair.
    // Winding 1 gets (0.02 + 0.03 - 0.04)/2 = 0.005, winding 2 gets (0.02 + 0.04 - 0.03)/2 = 0.015
    // and winding 3 gets (0.04 + 0.03 - 0.02)/2 = 0.025.
    EXPECT_NEAR(t.winding1->R, 0.005, 1e-15);
    EXPECT_NEAR(t.winding2->R, 0.015, 1e-15);
    EXPECT_NEAR(t.winding3->R, 0.025, 1e-15);

    t.set_X12(0.1);
    t.set_X23(0.5);
    t.set_X31(0.1);
    // (0.1 + 0.1 - 0.5)/2 = -0.15. Clamping this at zero would break the pair values, because
    // windings 1 and 2 together must still add up to X12.
    EXPECT_NEAR(t.winding1->X, -0.15, 1e-15);  // negative star values are kept

    t.set_rate2(50.0);
    for (size_t s = 0; s < 3; ++s) EXPECT_DOUBLE_EQ(t.winding2->rate.get(s), 50.0);
    EXPECT_DOUBLE_EQ(t.winding2->nominal_power, 50.0);
    // A rate of zero is ignored, so both the profile and the rated power keep the earlier 50.
    t.set_rate2(0.0);
    EXPECT_DOUBLE_EQ(t.winding2->rate.get(0), 50.0);
    EXPECT_DOUBLE_EQ(t.winding2->nominal_power, 50.0);

    // A missing winding is skipped.
    t.winding3 = nullptr;
    EXPECT_NO_THROW(t.set_R12(0.1));
}

TEST(Transformer3WLinks, BusesVoltagesAndWindings) {
    auto b2 = bus(110);
    Transformer3W t(1, "", "", "T", nullptr, bus(220), b2, bus(20));
    t.set_V2(0.0);
    EXPECT_DOUBLE_EQ(t.winding2->HV, 110.0);  // the higher of 110 kV and the 1 kV star bus
    EXPECT_DOUBLE_EQ(t.winding2->LV, 1.0);

    auto nb = bus(66);
    t.set_bus1(nb);
    EXPECT_EQ(t.winding1->bus_from, nb);
    EXPECT_EQ(t.winding1->bus_to, t.bus0);

    auto star = bus(1);
    // Replacing the star bus must move the to end of the windings along with it, or they would
    // stay tied to the old bus.
    t.set_bus0(star);
    EXPECT_EQ(t.winding3->bus_to, star);

    t.set_R12(0.02);
    auto w = std::make_shared<Winding>(1);
    // The incoming winding takes the links and impedances of the slot it fills. R12 is 0.02 and
    // the other pairs are 0, so its R becomes (0.02 + 0 - 0)/2 = 0.01 instead of its own default.
    t.set_winding1(w);
    EXPECT_EQ(w->bus_from, nb);
    EXPECT_EQ(w->bus_to, star);
    EXPECT_NEAR(w->R, 0.01, 1e-15);
    EXPECT_EQ(w->G, 0.0);

    t.Pcu12 = 300.0;  // a plain store changes no winding
    EXPECT_NEAR(w->R, 0.01, 1e-15);
}

TEST(Transformer3WRecompute, FromTestData) {
    Transformer3W t(1, "", "", "T", nullptr, nullptr, nullptr, nullptr, "", "", "", 132, 33, 11);
    // These are plain stores, so nothing reaches the pair values or the windings until recompute
    // is called.
    t.rate1 = 100.0;
    t.Pcu12 = 300.0;
    t.Vsc12 = 10.0;
    t.recompute(100.0);
    EXPECT_DOUBLE_EQ(t.R12, 0.003);
    // The raw value 0.09995499 is rounded to six decimals, unlike the result of the free function
    // tested above.
    EXPECT_DOUBLE_EQ(t.X12, 0.099955);
    EXPECT_EQ(t.R23, 0.0);  // no rating
    EXPECT_EQ(t.X31, 0.0);
    // Pairs 23 and 31 are zero, so winding 1 takes half of R12: 0.003/2.
    EXPECT_DOUBLE_EQ(t.winding1->R, 0.0015);
    EXPECT_DOUBLE_EQ(t.winding1->nominal_power, 100.0);

    // A rated voltage of 0 gives the same, finite values.
    t.set_V1(0.0);
    t.recompute(100.0);
    EXPECT_DOUBLE_EQ(t.R12, 0.003);
    EXPECT_DOUBLE_EQ(t.X12, 0.099955);
    EXPECT_EQ(t.R31, 0.0);
}

// ---------------------------------------------------------------- N-winding transformers

TEST(TransformerNWConstruction, DefaultWindings) {
    // With neither a count nor buses given, three unconnected windings are made. The winding list
    // and the bus list have the same length, with null standing for an open terminal.
    TransformerNW t(1, "", "", "TX");
    ASSERT_TRUE(t.bus0);
    EXPECT_EQ(t.bus0->name, "TX_bus");
    EXPECT_TRUE(t.bus0->is_internal);
    EXPECT_DOUBLE_EQ(t.bus0->Vnom, 1.0);
    ASSERT_EQ(t.get_winding_count(), 3u);
    ASSERT_EQ(t.buses.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const auto& w = t.windings[k];
        EXPECT_EQ(w->name, "TX_W" + std::to_string(k + 1));
        EXPECT_EQ(w->bus_from, nullptr);
        EXPECT_EQ(w->bus_to, t.bus0);
        EXPECT_DOUBLE_EQ(w->HV, 1.0);
        EXPECT_DOUBLE_EQ(w->LV, 1.0);
        EXPECT_DOUBLE_EQ(w->nominal_power, 9999.0);
        EXPECT_DOUBLE_EQ(w->rate.get(0), 9999.0);
        EXPECT_DOUBLE_EQ(w->tap_module_max, 1.2);
        EXPECT_DOUBLE_EQ(w->tap_phase_max, 6.28);
        EXPECT_EQ(w->R, 1e-20);
        EXPECT_EQ(t.buses[k], nullptr);
    }
    EXPECT_FALSE(t.all_connected());
    EXPECT_THROW(TransformerNW(1, "", "", "TX", nullptr, -1), std::invalid_argument);
}

TEST(TransformerNWConstruction, FromBuses) {
    auto b1 = bus(110);
    auto b2 = bus(20);
    // A count of 0 means "as many as there are buses". A larger count, as in the next case, pads
    // the bus list with nulls.
    TransformerNW two(1, "", "", "TX", nullptr, 0, {b1, b2});
    ASSERT_EQ(two.get_winding_count(), 2u);
    EXPECT_DOUBLE_EQ(two.windings[0]->HV, 110.0);
    EXPECT_DOUBLE_EQ(two.windings[1]->HV, 20.0);
    EXPECT_EQ(two.windings[1]->bus_from, b2);
    EXPECT_TRUE(two.all_connected());

    TransformerNW four(1, "", "", "TX", nullptr, 4, {b1, b2});
    ASSERT_EQ(four.get_winding_count(), 4u);
    EXPECT_EQ(four.buses[3], nullptr);
    EXPECT_FALSE(four.all_connected());

    auto star = bus(33);
    TransformerNW given(1, "", "", "TX", star);
    EXPECT_EQ(given.bus0, star);
    // The caller's own bus is changed: its 33 kV becomes 1.0 and it is marked internal.
    // Transformer3W leaves a given star bus untouched.
    EXPECT_DOUBLE_EQ(star->Vnom, 1.0);
    EXPECT_TRUE(star->is_internal);
}

TEST(TransformerNWWindings, AddNameAndCount) {
    TransformerNW t(1, "", "", "TX", nullptr, 0, {bus(110), bus(20)});
    EXPECT_EQ(t.add_winding()->name, "TX_W3");

    // Called "Winding": renamed by its position; no rated power: takes its rate.
    auto named = std::make_shared<Winding>(1, nullptr, nullptr, "Winding", "", "", 0.0, 0.0, 0.0);
    t.add_winding(bus(10), named);
    EXPECT_EQ(named->name, "TX_W4");
    EXPECT_EQ(named->bus_to, t.bus0);
    // The winding came with an HV of 0, so it takes the higher of the 10 kV terminal and the 1 kV
    // star bus.
    EXPECT_DOUBLE_EQ(named->HV, 10.0);
    EXPECT_DOUBLE_EQ(named->nominal_power, 1.0);  // from its rate

    auto kept = std::make_shared<Winding>(1, nullptr, nullptr, "Tertiary");
    t.add_winding(nullptr, kept);
    EXPECT_EQ(kept->name, "Tertiary");

    // nominal voltage and power given.
    auto w = t.add_winding(nullptr, nullptr, "", 66.0, 30.0);
    EXPECT_DOUBLE_EQ(w->HV, 66.0);
    EXPECT_DOUBLE_EQ(w->nominal_power, 30.0);
    EXPECT_DOUBLE_EQ(w->rate.get(0), 30.0);
    ASSERT_EQ(t.get_winding_count(), 6u);

    t.set_winding_count(8);
    EXPECT_EQ(t.windings.back()->name, "TX_W8");
    EXPECT_EQ(t.buses.size(), 8u);
    const auto first_bus = t.buses[0];
    const auto first = t.windings[0];
    // Shrinking drops entries from the end of both lists, so the first winding and its bus must
    // still be the same objects.
    t.set_winding_count(1);
    ASSERT_EQ(t.windings.size(), 1u);
    ASSERT_EQ(t.buses.size(), 1u);
    EXPECT_EQ(t.windings[0], first);
    EXPECT_EQ(t.buses[0], first_bus);

    // An impossible count, or one past 1000, fails before anything is added.
    EXPECT_THROW(t.set_winding_count(std::numeric_limits<size_t>::max()), std::invalid_argument);
    EXPECT_THROW(t.set_winding_count(1001), std::invalid_argument);
    EXPECT_EQ(t.get_winding_count(), 1u);
}

TEST(TransformerNWWindings, DeleteAndAccess) {
    auto b1 = bus(110);
    auto b2 = bus(20);
    auto b3 = bus(10);
    TransformerNW t(1, "", "", "TX", nullptr, 0, {b1, b2, b3});
    const auto w2 = t.windings[1];
    // A try block is used in place of EXPECT_THROW because the message text is checked too.
    try {
        t.delete_winding(7);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Index out of range for transformer windings.");
    }
    EXPECT_EQ(t.get_winding_count(), 3u);

    // The winding and the bus at the same index leave together, and the caller receives the
    // removed winding.
    EXPECT_EQ(t.delete_winding(1), w2);
    EXPECT_EQ(t.buses, (std::vector<std::shared_ptr<Bus>>{b1, b3}));
    EXPECT_EQ(t.windings.size(), 2u);
    EXPECT_EQ(w2->bus_from, b2);  // the removed winding keeps its links

    // A bus list shorter than the winding list is not erased past its end.
    t.buses.pop_back();
    EXPECT_THROW(t.delete_winding(1), std::out_of_range);
    EXPECT_EQ(t.windings.size(), 2u);

    EXPECT_EQ(t.get_bus(0), b1);
    EXPECT_THROW(t.get_bus(5), std::out_of_range);
    EXPECT_THROW(t.get_winding(5), std::out_of_range);
}

TEST(TransformerNWWindings, SetBusAndWinding) {
    auto b1 = bus(110);
    TransformerNW t(1, "", "", "TX", nullptr, 2, {b1});
    auto nb = bus(30);
    t.set_bus(1, nb);
    EXPECT_EQ(t.buses[1], nb);
    EXPECT_EQ(t.windings[1]->bus_from, nb);

    // Bad index: nothing changes.
    EXPECT_THROW(t.set_bus(2, bus(5)), std::out_of_range);
    EXPECT_EQ(t.buses.size(), 2u);

    auto w = std::make_shared<Winding>(1, bus(66), nullptr, "Winding");
    EXPECT_THROW(t.set_winding(2, w), std::out_of_range);
    EXPECT_EQ(w->name, "Winding");  // not linked
    EXPECT_EQ(w->bus_to, nullptr);
    EXPECT_THROW(t.set_winding(0, nullptr), std::invalid_argument);
    EXPECT_THROW(t.link_winding(nullptr, b1, 0), std::invalid_argument);
    EXPECT_EQ(t.windings[0]->bus_from, b1);

    // Saved before the call because linking may write bus_from. Comparing with the winding's field
    // afterwards could not show that the original bus was kept.
    const auto own_bus = w->bus_from;
    t.set_winding(0, w);
    EXPECT_EQ(t.windings[0], w);
    EXPECT_EQ(t.buses[0], own_bus);  // the winding's own from-bus
    EXPECT_EQ(w->name, "TX_W1");
    EXPECT_EQ(w->bus_to, t.bus0);
    EXPECT_DOUBLE_EQ(w->HV, 66.0);

    // A winding whose rate profile cannot be read is refused before linking.
    auto broken = std::make_shared<Winding>(1, nullptr, nullptr, "Winding");
    // A dense profile of length zero has no step to read. The failure must come before the rename,
    // so that the winding is left unlinked and the slot keeps its old content.
    broken->rate = Profile<double>(0, 1.0, false);
    EXPECT_THROW(t.set_winding(1, broken), std::out_of_range);
    EXPECT_EQ(broken->name, "Winding");
    EXPECT_NE(t.windings[1], broken);
}

TEST(TransformerNWState, StarBusAndActivity) {
    TransformerNW t(4, "", "", "TX");
    t.set_active(false);
    for (const auto& w : t.windings)
        for (size_t s = 0; s < 4; ++s) EXPECT_FALSE(w->active.get(s));
    // A winding added later takes over the inactive state, so a switched-off transformer does not
    // gain a live branch.
    EXPECT_FALSE(t.add_winding()->active.get(3));

    // Holding the old pointer keeps that bus alive. Without it a new bus might be allocated at the
    // same address and the comparison below could fail by chance.
    auto old_star = t.bus0;
    t.set_bus0(nullptr);
    EXPECT_NE(t.bus0, old_star);
    EXPECT_EQ(t.bus0->name, "TX_bus");
    for (const auto& w : t.windings) EXPECT_EQ(w->bus_to, t.bus0);
    auto b = bus(20);
    t.set_bus0(b);
    EXPECT_TRUE(b->is_internal);
    EXPECT_DOUBLE_EQ(b->Vnom, 1.0);
    EXPECT_EQ(t.windings[0]->bus_to, b);
}

TEST(TransformerNWRecalculation, FromNameplate) {
    TransformerNW t(1, "", "", "TX", nullptr, 0, {bus(110), bus(20)});
    // The references point at the winding objects, not at the slots of the list. They hold as long
    // as the transformer keeps these windings.
    auto& w1 = *t.windings[0];
    auto& w2 = *t.windings[1];
    w1.nominal_power = 100.0;
    w1.copper_losses = 300.0;
    w1.short_circuit_voltage = 10.0;
    // Both the rated power and its fallback, the rate, are cleared to reach the last resort of 1
    // MVA.
    w2.nominal_power = 0.0;
    w2.rate.fill(0.0);

    t.fill_from_design_values(50.0, 0.5, 100.0);
    EXPECT_DOUBLE_EQ(w1.R, 0.003);
    EXPECT_DOUBLE_EQ(w1.X, 0.099955);
    EXPECT_DOUBLE_EQ(w1.G, 0.0005);
    EXPECT_DOUBLE_EQ(w1.B, -0.004975);  // −1/201.00756 rounded
    EXPECT_DOUBLE_EQ(w1.HV, 110.0);
    // No rating at all: computed with 1 MVA, which becomes its rating.
    EXPECT_DOUBLE_EQ(w2.nominal_power, 1.0);
    EXPECT_DOUBLE_EQ(w2.rate.get(0), 1.0);
    // The iron losses and the no-load current are placed on the first winding, so the second one
    // has no shunt. Repeating them would count the losses twice.
    EXPECT_EQ(w2.G, 0.0);
    EXPECT_EQ(w2.B, 0.0);

    // Pfe is recomputed with a 100 MVA base whatever the last base was.
    t.fill_from_design_values(50.0, 0.5, 200.0);
    // The same winding on twice the base: 0.003 * 200/100 = 0.006.
    EXPECT_DOUBLE_EQ(w1.R, 0.006);
    t.set_Pfe(50.0);
    EXPECT_DOUBLE_EQ(w1.R, 0.003);
    EXPECT_DOUBLE_EQ(t.Pfe, 50.0);
}

TEST(TransformerNWRecalculation, EdgeCases) {
    // A terminal at 0 kV with no rated voltage gives finite values.
    TransformerNW t(1, "", "", "TX", nullptr, 0, {bus(0.0)});
    auto& w = *t.windings[0];
    w.nominal_power = 100.0;
    w.copper_losses = 300.0;
    w.short_circuit_voltage = 10.0;
    t.recalculate_windings_from_definition(100.0);
    EXPECT_DOUBLE_EQ(w.R, 0.003);
    EXPECT_DOUBLE_EQ(w.X, 0.099955);
    EXPECT_DOUBLE_EQ(w.HV, 1.0);  // the higher of 0 kV and the 1 kV star bus

    // A winding whose dense rate profile is empty stops it before any change.
    TransformerNW u(1, "", "", "TU", nullptr, 0, {bus(110), bus(20)});
    u.windings[0]->copper_losses = 300.0;
    u.windings[0]->short_circuit_voltage = 10.0;
    // The bad winding is the second one, so changing windings one after another would already have
    // altered the first when the error appears. The unchanged R and Pfe show that the check runs
    // ahead of the writes.
    u.windings[1]->rate = Profile<double>(0, 1.0, false);
    const double r_before = u.windings[0]->R;
    EXPECT_THROW(u.set_Pfe(40.0), std::out_of_range);
    EXPECT_EQ(u.windings[0]->R, r_before);
    EXPECT_DOUBLE_EQ(u.Pfe, 0.0);

    TransformerNW none(1, "", "", "TN", nullptr, 3);
    // With no windings left there is no first one to carry the shunt, and the recalculation must
    // cope with the empty list.
    none.set_winding_count(0);
    EXPECT_NO_THROW(none.recalculate_windings_from_definition(100.0));
}
