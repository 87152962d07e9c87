/*
 * Builds loads, static generators, external grids, current injections and shunts and checks what
 * their constructors and setters leave behind. Three helpers carry most checks: one recognises a
 * series stored as a single constant, one a series stored step by step, and one compares a shunt's
 * 4x4 phase block with a reference built from the sequence admittances. The shunt tests then
 * follow which writes rebuild that block and which leave it alone. The controllable shunt tests
 * cover the cumulative step tables and the limits derived from them. Several tests pass a
 * different number for each argument, so two swapped arguments show up as wrong values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <stdexcept>
#include <vector>

#include <armadillo>

#include "engine/devices/bus.h"
#include "engine/devices/controllable_shunt.h"
#include "engine/devices/current_injection.h"
#include "engine/devices/external_grid.h"
#include "engine/devices/load.h"
#include "engine/devices/shunt.h"
#include "engine/devices/static_generator.h"

using namespace mivo;
using cx = std::complex<double>;

namespace {

// A constant is a sparse profile with no stored exceptions, so its default value answers for all n
// steps. The empty-data check is what separates it from a sparse series with some deviating steps.
// A dense series that repeats one number fails at the first check.
void expect_constant(const Profile<double>& p, size_t n, double value) {
    EXPECT_TRUE(p.is_sparse());
    EXPECT_EQ(p.size(), n);
    EXPECT_TRUE(p.sparse_array().data().empty());
    EXPECT_DOUBLE_EQ(p.default_value(), value);
}

// The storage form is part of the expectation: a constant kept in sparse form fails even when its
// values agree. ASSERT_EQ returns from this helper only, so after a wrong length the calling test
// carries on with its next line.
void expect_dense(const Profile<double>& p, size_t n, double value) {
    EXPECT_FALSE(p.is_sparse());
    ASSERT_EQ(p.dense_array().size(), n);
    for (double v : p.dense_array()) EXPECT_DOUBLE_EQ(v, value);
}

// Phase-domain admittance by the symmetrical-components transform
// Y_abc = A · diag(y0, y1, y1) · A⁻¹, with A the Fortescue matrix.
arma::cx_mat fortescue_phase_admittance(cx y1, cx y0) {
    // A rotation by 120 degrees, about -0.5 + 0.866i; its square is the rotation by 240 degrees,
    // so the columns of A hold the three phase sequences.
    const cx a = std::polar(1.0, 2.0 * M_PI / 3.0);
    arma::cx_mat A = {{1.0, 1.0, 1.0}, {1.0, a * a, a}, {1.0, a, a * a}};
    arma::cx_mat D(3, 3, arma::fill::zeros);
    // The zero sequence comes first and the other two share y1. That makes the product symmetric
    // in the phases: each diagonal entry is (2*y1 + y0)/3 and each off-diagonal entry is (y0 -
    // y1)/3.
    D(0, 0) = y0;
    D(1, 1) = y1;
    D(2, 2) = y1;
    return A * D * arma::inv(A);
}

// Row and column 0 of the block carry the phase code 0 and must be exactly zero. The phases 1 to 3
// are compared with the 3x3 reference within 1e-9, because the reference passes through a matrix
// inverse and picks up rounding.
void expect_block(const PhaseAdmittance& block, cx y1, cx y0) {
    EXPECT_EQ(block.size, 4u);
    EXPECT_EQ(block.phases, (std::array<int32_t, 4>{0, 1, 1, 1}));
    const arma::cx_mat ref = fortescue_phase_admittance(y1, y0);
    for (arma::uword i = 0; i < 4; ++i) {
        EXPECT_EQ(block.Y(0, i), cx(0.0, 0.0));
        EXPECT_EQ(block.Y(i, 0), cx(0.0, 0.0));
    }
    // The block index runs one ahead of the reference index: block entry (1, 3) is compared with
    // reference entry (0, 2).
    for (arma::uword i = 1; i < 4; ++i)
        for (arma::uword j = 1; j < 4; ++j) {
            EXPECT_NEAR(block.Y(i, j).real(), ref(i - 1, j - 1).real(), 1e-9) << i << "," << j;
            EXPECT_NEAR(block.Y(i, j).imag(), ref(i - 1, j - 1).imag(), 1e-9) << i << "," << j;
        }
}

}  // namespace

// ---------------------------------------------------------------- injection bases

TEST(InjectionBases, NewInjectionStartsWithEmptyLinksAndUnitShiftKey) {
    const Load load(24);
    EXPECT_EQ(load.technologies.size(), 0u);
    EXPECT_EQ(load.technologies.dtype, DeviceType::Technology);
    EXPECT_EQ(load.facility, nullptr);
    EXPECT_EQ(load.bus, nullptr);
    EXPECT_FALSE(load.use_kw);
    expect_constant(load.shift_key, 24, 1.0);
    EXPECT_EQ(load.nt, 24u);
    EXPECT_EQ(load.comment, "");
    EXPECT_EQ(load.modelling_authority, nullptr);
}

// The load has a build_status member of its own that hides the one of its PhysicalDevice base. The
// constructor argument and the setter reach the load's member, while the base member stays
// Commissioned throughout, so code that reads the status through the base type gets a different
// answer.
TEST(InjectionBases, OwnBuildStatusBesideTheCommissionedPhysicalPart) {
    Load load(1, nullptr, "L", "", "", 0, 0, 0, 0, 0, 0, 1200, true, 0, 0, 0, 0, BuildStatus::Planned);
    EXPECT_EQ(load.build_status, BuildStatus::Planned);
    // Data members are picked by static type, so the cast to the base reference is needed to see
    // the hidden member.
    EXPECT_EQ(static_cast<const PhysicalDevice&>(load).build_status, BuildStatus::Commissioned);
    load.set_build_status(BuildStatus::Candidate);
    EXPECT_EQ(load.get_build_status(), BuildStatus::Candidate);
    EXPECT_EQ(static_cast<const PhysicalDevice&>(load).build_status, BuildStatus::Commissioned);
}

// A fill sets one value for all steps but keeps the length given to the constructor. Checking
// steps 0 and 23 covers both ends of the 24.
TEST(InjectionBases, FillsKeepTheLength) {
    Load load(24);
    load.set_active_val(false);
    EXPECT_EQ(load.active.size(), 24u);
    EXPECT_FALSE(load.active.get(0));
    EXPECT_FALSE(load.active.get(23));
    load.set_cost_val(3.5);
    expect_constant(load.cost, 24, 3.5);
    load.set_shift_key_val(0.25);
    expect_constant(load.shift_key, 24, 0.25);
}

// ---------------------------------------------------------------- loads and the like

TEST(Load, PowerIsDenseAndEveryOtherSeriesAConstant) {
    auto bus = std::make_shared<Bus>(24);
    const Load load(24, bus, "L", "", "", /*G=*/1, /*B=*/2, /*Ir=*/3, /*Ii=*/4, /*P=*/10, /*Q=*/5);
    EXPECT_EQ(load.name, "L");
    EXPECT_EQ(load.device_type, DeviceType::LoadDevice);
    EXPECT_EQ(load.bus, bus);
    // P and Q are stored step by step from the start although all steps are equal; G, B, Ir and Ii
    // get the constant form from the same constructor.
    expect_dense(load.P, 24, 10);
    expect_dense(load.Q, 24, 5);
    expect_constant(load.G, 24, 1);
    expect_constant(load.B, 24, 2);
    expect_constant(load.Ir, 24, 3);
    expect_constant(load.Ii, 24, 4);
    expect_constant(load.cost, 24, 1200);
    EXPECT_EQ(load.conn, ShuntConnectionType::GroundedStar);
    // Pointers to the members keep the loop from copying eighteen profiles.
    for (const auto* p : {&load.P1, &load.P2, &load.P3, &load.Q1, &load.Q2, &load.Q3, &load.Ir1, &load.Ir2, &load.Ir3,
                          &load.Ii1, &load.Ii2, &load.Ii3, &load.G1, &load.G2, &load.G3, &load.B1, &load.B2, &load.B3})
        expect_constant(*p, 24, 0.0);
    EXPECT_EQ(load.n_customers, 0);
    EXPECT_DOUBLE_EQ(load.contracted_power, 0.0);
}

TEST(Load, PerPhaseArgumentsLandInTheirOwnSeries) {
    // p1 ... b3 take the values 1 ... 18 in the argument order.
    const Load load(2, nullptr, "L", "", "", 0, 0, 0, 0, 0, 0, 1200, true, 0, 0, 0, 0, BuildStatus::Commissioned, 1, 2,
                    3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 42, 3.5);
    // This table must stay in the constructor's argument order: P, Q, Ir, Ii, G, B, three phases
    // each. Entry 0 is P1 and expects 1, entry 17 is B3 and expects 18.
    const Profile<double>* series[] = {&load.P1,  &load.P2,  &load.P3,  &load.Q1,  &load.Q2, &load.Q3,
                                       &load.Ir1, &load.Ir2, &load.Ir3, &load.Ii1, &load.Ii2, &load.Ii3,
                                       &load.G1,  &load.G2,  &load.G3,  &load.B1,  &load.B2, &load.B3};
    for (size_t k = 0; k < 18; ++k) expect_constant(*series[k], 2, static_cast<double>(k + 1));
    EXPECT_EQ(load.n_customers, 42);
    EXPECT_DOUBLE_EQ(load.contracted_power, 3.5);
}

// The three-phase totals and the per-phase series are not derived from each other in either
// direction: writing P1 leaves P at 10, and writing P leaves P1 at 3.
TEST(Load, BalancedAndPerPhaseSeriesAreIndependent) {
    Load load(24, nullptr, "L", "", "", 0, 0, 0, 0, /*P=*/10);
    load.set_P1_val(3);
    expect_constant(load.P1, 24, 3);
    expect_dense(load.P, 24, 10);
    expect_constant(load.P2, 24, 0);

    // The fill also changes the storage form: P was dense with 10 and is now a constant 7 over the
    // same 24 steps.
    load.set_P_val(7);
    expect_constant(load.P, 24, 7);
    expect_constant(load.P1, 24, 3);

    load.set_B3_val(-1);
    expect_constant(load.B3, 24, -1);
    expect_constant(load.B, 24, 0);
}

// The defaults include the name "Load" and a cost of 1200, so a static generator cannot be told
// from a load by its name; the device type is what differs.
TEST(StaticGenerator, DefaultsAreThoseOfALoadLikeInjection) {
    const StaticGenerator sg(24);
    EXPECT_EQ(sg.name, "Load");
    EXPECT_EQ(sg.device_type, DeviceType::StaticGeneratorDevice);
    expect_constant(sg.cost, 24, 1200);
    expect_dense(sg.P, 24, 0);
    expect_dense(sg.Q, 24, 0);
    EXPECT_TRUE(sg.active.get(0));
}

TEST(ExternalGrid, DefaultsAndFills) {
    ExternalGrid eg(24);
    EXPECT_EQ(eg.name, "External grid");
    EXPECT_EQ(eg.device_type, DeviceType::ExternalGridDevice);
    EXPECT_EQ(eg.mode, ExternalGridMode::PQ);
    EXPECT_EQ(eg.substituted_device_id, "");
    expect_constant(eg.Vm, 24, 1.0);
    expect_constant(eg.Va, 24, 0.0);
    expect_constant(eg.cost, 24, 1200);
    expect_dense(eg.P, 24, 0);
    expect_dense(eg.Q, 24, 0);

    eg.set_mode(ExternalGridMode::VD);
    EXPECT_EQ(eg.mode, ExternalGridMode::VD);
    expect_constant(eg.Vm, 24, 1.0);  // the mode changes nothing else
    eg.set_vm_val(1.05);
    eg.set_va_val(-3);
    expect_constant(eg.Vm, 24, 1.05);
    expect_constant(eg.Va, 24, -3);
}

// Ir and Ii start dense here, unlike the series of the same names in Load, which start as
// constants. Filling Ir turns only Ir into a constant and leaves Ii dense.
TEST(CurrentInjection, CurrentsAreDenseUntilFilled) {
    CurrentInjection ci(24, nullptr, "CI", "", "", /*Ir=*/0.5, /*Ii=*/-0.1);
    EXPECT_EQ(ci.device_type, DeviceType::CurrentInjectionDevice);
    expect_dense(ci.Ir, 24, 0.5);
    expect_dense(ci.Ii, 24, -0.1);
    expect_constant(ci.cost, 24, 1200);
    ci.set_ir_val(0.2);
    expect_constant(ci.Ir, 24, 0.2);
    expect_dense(ci.Ii, 24, -0.1);
    EXPECT_EQ(CurrentInjection(1).name, "CurrentInjection");
}

// ---------------------------------------------------------------- shunts

TEST(Shunt, DefaultsOfAFixedShunt) {
    // A fixed shunt differs from the other injections tested here in its default cost, which is 0
    // and not 1200. Its default name is "Load" too.
    const Shunt sh(24, nullptr, "Load", "", "", /*G=*/1, /*B=*/20);
    EXPECT_EQ(Shunt(1).name, "Load");
    EXPECT_EQ(sh.device_type, DeviceType::ShuntDevice);
    expect_constant(sh.cost, 24, 0.0);
    expect_constant(sh.G, 24, 1);
    expect_constant(sh.B, 24, 20);
    expect_constant(sh.G0, 24, 0);
    EXPECT_EQ(sh.conn, ShuntConnectionType::GroundedStar);
    for (const auto* p : {&sh.Ga, &sh.Gb, &sh.Gc, &sh.Ba, &sh.Bb, &sh.Bc}) expect_constant(*p, 24, 0);
}

// Checks the block in two independent ways: against the full matrix transform, and against two
// entries worked by hand, so that a mistake in the reference helper would not pass unseen.
TEST(Shunt, PhaseBlockMatchesTheSymmetricalComponentsTransform) {
    struct Case {
        double G, B, G0, B0;
        cx diag, mutual;  // worked by hand: (2y1 + y0)/3 and (y0 - y1)/3
    };
    // Equal sequence values give no coupling between phases, as in the first row. In the second,
    // y1 = 30i and y0 = 0 give (60i + 0)/3 = 20i on the diagonal and (0 - 30i)/3 = -10i beside it.
    const Case cases[] = {
        {0, 30, 0, 30, {0, 30}, {0, 0}},
        {0, 30, 0, 0, {0, 20}, {0, -10}},
        {3, -6, 0, 0, {2, -4}, {-1, 2}},
        {1, 2, 4, 8, {2, 4}, {1, 2}},
    };
    for (const auto& c : cases) {
        const Shunt sh(3, nullptr, "s", "", "", c.G, c.B, true, 0, 0, c.G0, c.B0);
        expect_block(sh.ysh_abc, {c.G, c.B}, {c.G0, c.B0});
        EXPECT_NEAR(std::abs(sh.ysh_abc.Y(2, 2) - c.diag), 0.0, 1e-12);
        EXPECT_NEAR(std::abs(sh.ysh_abc.Y(1, 3) - c.mutual), 0.0, 1e-12);
    }
}

// The block is derived from G, B, G0 and B0. The setters of B and G0 rebuild it here, while writes
// to the per-phase series or to the connection type leave it as it was.
TEST(Shunt, SequenceWritesRebuildTheBlockPerPhaseWritesDoNot) {
    Shunt sh(24, nullptr, "s", "", "", 0, 30, true, 0, 0, 0, 30);
    sh.set_B_val(10);
    expect_block(sh.ysh_abc, {0, 10}, {0, 30});
    sh.set_G0_val(2);
    expect_block(sh.ysh_abc, {0, 10}, {2, 30});

    // A copy, not a reference, so the later comparisons are with the values of this moment; the
    // tolerance of 0.0 asks for exact equality.
    const arma::cx_mat before = sh.ysh_abc.Y;
    sh.set_Ba_val(10);
    sh.set_Gc_val(4);
    sh.set_conn(ShuntConnectionType::Delta);
    EXPECT_TRUE(arma::approx_equal(sh.ysh_abc.Y, before, "absdiff", 0.0));
    expect_constant(sh.Ba, 24, 10);

    // Editing one step in place is not a write of the series.
    sh.get_B().set(0, 99);
    // get_B hands out the live series, so step 0 already reads 99 while the block still stands for
    // 10.
    EXPECT_TRUE(arma::approx_equal(sh.ysh_abc.Y, before, "absdiff", 0.0));
    // After edits in place the caller has to ask for the rebuild; it then reads step 0, here 99,
    // even though the other steps still hold 10.
    sh.update_phase_admittance();
    expect_block(sh.ysh_abc, {0, 99}, {2, 30});

    // A whole series written: the block follows its first step.
    Profile<double> B(24, 0.0, false);
    B.set(0, 5);
    B.set(1, 7);
    sh.set_B(B);
    expect_block(sh.ysh_abc, {0, 5}, {2, 30});
    EXPECT_DOUBLE_EQ(sh.B.get(1), 7);
}

// A dense series of length zero has no first step to build the block from. Each of the four
// sequence setters must throw and keep both the old series and the old block, so a failed write
// never leaves the two out of step.
TEST(Shunt, UnreadableSeriesLeavesSeriesAndBlockAsTheyWere) {
    Shunt sh(4, nullptr, "s", "", "", 1, 2, true, 0, 0, 3, 4);
    const arma::cx_mat before = sh.ysh_abc.Y;
    const Profile<double> empty_dense(0, 0.0, false);
    EXPECT_THROW(sh.set_G(empty_dense), std::out_of_range);
    EXPECT_THROW(sh.set_B(empty_dense), std::out_of_range);
    EXPECT_THROW(sh.set_G0(empty_dense), std::out_of_range);
    EXPECT_THROW(sh.set_B0(empty_dense), std::out_of_range);
    expect_constant(sh.G, 4, 1);
    expect_constant(sh.B, 4, 2);
    expect_constant(sh.G0, 4, 3);
    expect_constant(sh.B0, 4, 4);
    EXPECT_TRUE(arma::approx_equal(sh.ysh_abc.Y, before, "absdiff", 0.0));
}

// A constant series of length zero still has its default value, so the block is built from B = 30.
// This is the counterpart of the empty dense series, which is refused.
TEST(Shunt, NoTimeStepsStillBuildsFromTheDefaults) {
    const Shunt sh(0, nullptr, "s", "", "", 0, 30, true, 0, 0, 0, 0);
    EXPECT_EQ(sh.B.size(), 0u);
    expect_block(sh.ysh_abc, {0, 30}, {0, 0});
}

// The copy shares the bus pointer and the idtag, but its series and block are its own: filling the
// original with 50 leaves the copy at 2 and its block at the old admittance.
TEST(Shunt, CopyKeepsTheBlockAndOwnsItsSeries) {
    auto bus = std::make_shared<Bus>(2);
    Shunt sh(2, bus, "s", "", "", 1, 2);
    const Shunt copy(sh);
    sh.set_B_val(50);
    EXPECT_EQ(copy.bus, bus);
    EXPECT_EQ(copy.idtag, sh.idtag);
    expect_constant(copy.B, 2, 2);
    expect_block(copy.ysh_abc, {1, 2}, {0, 0});
}

// ---------------------------------------------------------------- controllable shunts

TEST(ControllableShunt, StepTablesAreCumulative) {
    // Entry k of a table is (k + 1) times the amount per step, so 10 per step over three steps
    // gives 10, 20, 30. With no explicit limits, the range is read off that table.
    ControllableShunt cs(24, nullptr, "cs", "", "", /*number_of_steps=*/3, /*step=*/1, /*g_per_step=*/0,
                         /*b_per_step=*/10);
    EXPECT_EQ(cs.b_steps, (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(cs.g_steps, (std::vector<double>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(cs.get_bmin(), 10);
    EXPECT_DOUBLE_EQ(cs.get_bmax(), 30);
    cs.set_bmin(5);
    EXPECT_DOUBLE_EQ(cs.get_bmin(), 5);
    EXPECT_DOUBLE_EQ(cs.bmin, 5);
}

// Limits of 0 and 0 count as unset, and the smallest and largest table entries are used whatever
// their order or sign. An empty table gives -9999 and 9999. NaN is not equal to 0, so it counts as
// an explicit limit and is returned.
TEST(ControllableShunt, SusceptanceLimitsFallBackToTheStepRange) {
    struct Case {
        std::vector<double> b_steps;
        double bmin, bmax;
        double expected_min, expected_max;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{10, 20, 30}, 0, 0, 10, 30},      // capacitor bank
        {{-10, -20, -30}, 0, 0, -30, -10},  // reactor bank: smallest is the last step
        {{-5, 15, 5}, 0, 0, -5, 15},        // mixed, unordered
        {{0.0}, 0, 0, 0, 0},
        {{}, 0, 0, -9999, 9999},
        {{10, 20}, -3, 7, -3, 7},  // explicit limits win
        {{10, 20}, nan, nan, nan, nan},
    };
    for (const auto& c : cases) {
        ControllableShunt cs(1);
        cs.set_b_steps(c.b_steps);
        // The limits are written straight to the fields after the steps, so each case tests
        // exactly its own pair.
        cs.bmin = c.bmin;
        cs.bmax = c.bmax;
        // NaN is unequal even to itself, so an equality check could not confirm it.
        if (std::isnan(c.expected_min)) {
            EXPECT_TRUE(std::isnan(cs.get_bmin()));
            EXPECT_TRUE(std::isnan(cs.get_bmax()));
        } else {
            EXPECT_DOUBLE_EQ(cs.get_bmin(), c.expected_min);
            EXPECT_DOUBLE_EQ(cs.get_bmax(), c.expected_max);
        }
    }
}

TEST(ControllableShunt, DefaultsAndFills) {
    ControllableShunt cs(24);
    EXPECT_EQ(cs.name, "Controllable Shunt");
    EXPECT_EQ(cs.device_type, DeviceType::ControllableShuntDevice);
    EXPECT_EQ(cs.step.size(), 24u);
    EXPECT_EQ(cs.step.get(0), 1);
    EXPECT_EQ(cs.step.get(23), 1);
    expect_constant(cs.Vset, 24, 1.0);
    EXPECT_DOUBLE_EQ(cs.Vmin, 0.9);
    EXPECT_DOUBLE_EQ(cs.Vmax, 1.1);
    EXPECT_EQ(cs.control_mode, ShuntControlMode::Continuous);
    expect_constant(cs.cost, 24, 1200);
    // The default susceptance is tiny but not zero; the comparison is relative, so a plain 0 would
    // fail here.
    expect_constant(cs.B, 24, 1e-20);
    EXPECT_EQ(cs.b_steps, std::vector<double>{0.0});
    for (const auto* p : {&cs.G1, &cs.G2, &cs.G3, &cs.B1, &cs.B2, &cs.B3}) expect_constant(*p, 24, 0.0);

    cs.set_step_val(3);
    EXPECT_EQ(cs.step.size(), 24u);
    EXPECT_EQ(cs.step.get(0), 3);
    EXPECT_EQ(cs.step.get(23), 3);
    auto bus = std::make_shared<Bus>(24);
    cs.set_control_bus_val(bus);
    EXPECT_EQ(cs.control_bus.get(23), bus);
    cs.set_vset_val(1.03);
    expect_constant(cs.Vset, 24, 1.03);
}

// This shorter constructor yields one step of size zero, not an empty table. The limits are
// therefore 0 and 0, where an empty table would give -9999 and 9999.
TEST(ControllableShunt, BasicConstructorStartsFromOneEmptyStep) {
    auto bus = std::make_shared<Bus>(24);
    auto regulated = std::make_shared<Bus>(24);
    const ControllableShunt cs(24, bus, "sw", "", "C1", regulated);
    EXPECT_EQ(cs.name, "sw");
    EXPECT_EQ(cs.code, "C1");
    EXPECT_EQ(cs.bus, bus);
    EXPECT_EQ(cs.control_bus.size(), 24u);
    EXPECT_EQ(cs.control_bus.get(5), regulated);
    EXPECT_EQ(cs.g_steps, std::vector<double>{0.0});
    EXPECT_EQ(cs.b_steps, std::vector<double>{0.0});
    EXPECT_DOUBLE_EQ(cs.get_bmin(), 0.0);
    EXPECT_DOUBLE_EQ(cs.get_bmax(), 0.0);
    EXPECT_EQ(cs.step.get(0), 1);
    EXPECT_EQ(cs.control_mode, ShuntControlMode::Continuous);
    expect_constant(cs.G, 24, 1e-20);
    expect_constant(cs.B0, 24, 1e-20);
    expect_constant(cs.cost, 24, 1200);
    EXPECT_TRUE(cs.active.get(0));
    EXPECT_DOUBLE_EQ(cs.Vmin, 0.9);
    EXPECT_DOUBLE_EQ(cs.Vmax, 1.1);
    EXPECT_DOUBLE_EQ(cs.gmax, 0.0);
}

// Zero steps is legal and leaves empty tables with the wide fallback limits. A negative count
// throws, and the message text is checked as well, so changing it breaks this test.
TEST(ControllableShunt, NumberOfStepsZeroOrNegative) {
    const ControllableShunt none(1, nullptr, "cs", "", "", 0);
    EXPECT_TRUE(none.g_steps.empty());
    EXPECT_TRUE(none.b_steps.empty());
    EXPECT_DOUBLE_EQ(none.get_bmin(), -9999);
    EXPECT_DOUBLE_EQ(none.get_bmax(), 9999);

    try {
        ControllableShunt bad(1, nullptr, "cs", "", "", -1);
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below does not run for it.
        FAIL() << "a negative number of steps was accepted";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "cannot create std::vector larger than max_size()");
    }
}

// Nearly all arguments differ from the defaults and from each other, so a misplaced one lands in a
// visibly wrong field.
TEST(ControllableShunt, FullConstructorArgumentOrder) {
    auto regulated = std::make_shared<Bus>(2);
    const ControllableShunt cs(2, nullptr, "cs", "", "", 2, 2, 0.5, -4, 7.0, false, 0.1, 0.2, 0.3, 0.4, 1.02, 0.95,
                               1.05, 1, 2, 3, 4, regulated, ShuntControlMode::Discrete, BuildStatus::Planned, 11, 12,
                               13, 14, 15, 16, -1, 1, -8, 8);
    EXPECT_EQ(cs.g_steps, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(cs.b_steps, (std::vector<double>{-4, -8}));
    EXPECT_EQ(cs.step.get(1), 2);
    expect_constant(cs.cost, 2, 7.0);
    EXPECT_FALSE(cs.active.get(0));
    expect_constant(cs.G, 2, 0.1);
    expect_constant(cs.B0, 2, 0.4);
    expect_constant(cs.Vset, 2, 1.02);
    EXPECT_DOUBLE_EQ(cs.Vmin, 0.95);
    EXPECT_DOUBLE_EQ(cs.Vmax, 1.05);
    EXPECT_DOUBLE_EQ(cs.mttf, 1);
    EXPECT_DOUBLE_EQ(cs.opex, 4);
    EXPECT_EQ(cs.control_bus.get(0), regulated);
    EXPECT_EQ(cs.control_mode, ShuntControlMode::Discrete);
    EXPECT_EQ(cs.build_status, BuildStatus::Planned);
    expect_constant(cs.G1, 2, 11);
    expect_constant(cs.B3, 2, 16);
    EXPECT_DOUBLE_EQ(cs.gmin, -1);
    EXPECT_DOUBLE_EQ(cs.gmax, 1);
    EXPECT_DOUBLE_EQ(cs.get_bmin(), -8);
    // The tables alone would give an upper limit of -4, so the 8 shows that the explicit limit was
    // used.
    EXPECT_DOUBLE_EQ(cs.get_bmax(), 8);
    expect_block(cs.ysh_abc, {0.1, 0.2}, {0.3, 0.4});
}
