/*
 * Pins the construction defaults, copying and slicing of the data blocks that make up a numerical
 * circuit. Blocks are sized by element count and mostly by bus count too, and the tests check the
 * values each column holds before anything fills it in. Copies must own their columns, while tap
 * tables are shared by pointer and compared by address. Slicing tests give rows in ascending and
 * in mixed order, since each row has to carry its tables, connectivity and three-phase matrices to
 * its new position. The last test joins the blocks into whole circuits.
 */
#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <stdexcept>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"

using namespace mivo;
using cx = std::complex<double>;

namespace {

template <typename T>
void expect_col(const arma::Col<T>& col, const std::vector<T>& expected) {
    // ASSERT returns from this helper when lengths differ, so the loop can't read past the end;
    // the calling test still goes on. Values are compared exactly, which suits defaults that are
    // assigned and not computed.
    ASSERT_EQ(col.n_elem, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(col[i], expected[i]) << "entry " << i;
}

}  // namespace

TEST(NumericalCircuitBlocks, BusDataConstruction) {
    // A size of zero is valid and gives empty columns, so callers need no special case for a grid
    // without buses.
    BusData empty(0);
    EXPECT_EQ(empty.nbus, 0u);
    EXPECT_EQ(empty.Vbus.n_elem, 0u);
    EXPECT_TRUE(empty.names.empty());
    EXPECT_EQ(empty.original_idx.n_elem, 0u);

    BusData b(3);
    EXPECT_EQ(b.nbus, 3u);
    // The angle limits are the rounded literals 3.14, not pi, so an exact comparison has to use
    // the same literals.
    expect_col<double>(b.angle_min, {-3.14, -3.14, -3.14});
    expect_col<double>(b.angle_max, {3.14, 3.14, 3.14});
    expect_col<int>(b.active, {1, 1, 1});
    // original_idx starts as the identity, each row pointing to itself.
    expect_col<arma::uword>(b.original_idx, {0, 1, 2});
    for (size_t i = 0; i < 3; ++i) {
        // The cast checks the raw number behind the default bus mode.
        EXPECT_EQ(static_cast<int>(b.bus_types[i]), 0);
        EXPECT_FALSE(b.is_p_controlled[i]);
        EXPECT_FALSE(b.is_q_controlled[i]);
        EXPECT_FALSE(b.is_va_controlled[i]);
        EXPECT_FALSE(b.is_vm_controlled[i]);
        EXPECT_EQ(b.Vbus[i], cx(0.0, 0.0));
        EXPECT_EQ(b.names[i], "");
    }
    EXPECT_EQ(b.idtag.size(), 3u);
    EXPECT_EQ(b.b_fixed.n_elem, 3u);
}

TEST(NumericalCircuitBlocks, BusDataSlackAndCopies) {
    BusData b(2);
    b.set_bus_as_slack(1);
    // Making a bus slack fixes its voltage magnitude and angle and leaves P and Q free, so the
    // mode and the four flags must change together.
    EXPECT_EQ(b.bus_types[1], BusMode::Slack);
    EXPECT_TRUE(b.is_vm_controlled[1]);
    EXPECT_TRUE(b.is_va_controlled[1]);
    EXPECT_FALSE(b.is_p_controlled[1]);
    EXPECT_FALSE(b.is_q_controlled[1]);

    const BusData before = b;
    // With two buses, index 2 is the first invalid one. The range check must come before any
    // write, which is why the mode and flag columns are compared with the snapshot afterwards.
    EXPECT_THROW(b.set_bus_as_slack(2), std::out_of_range);
    EXPECT_EQ(b.bus_types, before.bus_types);
    EXPECT_EQ(b.is_vm_controlled, before.is_vm_controlled);

    BusData copy = b;
    // Writing to the copy must leave b alone: a block copy owns its columns.
    copy.Vbus[0] = cx(1.0, 0.5);
    EXPECT_EQ(b.Vbus[0], cx(0.0, 0.0));

    b.clear_vm_controlled(1);
    EXPECT_FALSE(b.is_vm_controlled[1]);
    EXPECT_THROW(b.clear_vm_controlled(5), std::out_of_range);
}

TEST(NumericalCircuitBlocks, BranchBlocksConstruction) {
    PassiveBranchData p(2, 3);
    EXPECT_EQ(p.nelm, 2u);
    EXPECT_EQ(p.nbus, 3u);
    // Branches start active and monitored, with neutral virtual taps of 1.0 and phases a, b and c
    // present but no neutral.
    expect_col<int>(p.active, {1, 1});
    expect_col<int>(p.monitor_loading, {1, 1});
    expect_col<double>(p.virtual_tap_f, {1.0, 1.0});
    expect_col<double>(p.virtual_tap_t, {1.0, 1.0});
    expect_col<arma::sword>(p.phase_0, {0, 0});
    expect_col<arma::sword>(p.phase_a, {1, 1});
    expect_col<arma::sword>(p.phase_b, {1, 1});
    expect_col<arma::sword>(p.phase_c, {1, 1});
    expect_col<arma::uword>(p.original_idx, {0, 1});
    expect_col<arma::sword>(p.dc, {0, 0});
    // The connectivity matrices get their full branch by bus shape at construction but hold no
    // entries until the connections are built.
    EXPECT_EQ(p.C_branch_bus_f.n_rows, 2u);
    EXPECT_EQ(p.C_branch_bus_f.n_cols, 3u);
    EXPECT_EQ(p.C_branch_bus_f.n_nonzero, 0u);
    EXPECT_EQ(p.C_branch_bus_t.n_nonzero, 0u);
    ASSERT_EQ(p.Yff_3ph.size(), 2u);
    // vectorise flattens the matrix first, because arma::all on a matrix works column by column
    // and would not give a single truth value.
    EXPECT_TRUE(arma::all(arma::vectorise(arma::abs(p.Ytt_3ph[1])) == 0.0));
    EXPECT_EQ(p.conn[0], WindingsConnection::GG);
    EXPECT_EQ(p.conn_f[1], WindingType::GroundedStar);
    EXPECT_EQ(p.reducible, std::vector<bool>({false, false}));

    // The active block starts with neutral taps, fixed control modes and wide limits, so a branch
    // left untouched regulates nothing.
    ActiveBranchData a(2, 3);
    expect_col<double>(a.tap_module, {1.0, 1.0});
    expect_col<double>(a.tap_module_min, {0.1, 0.1});
    expect_col<double>(a.tap_module_max, {1.5, 1.5});
    expect_col<double>(a.tap_angle_min, {-6.28, -6.28});
    expect_col<double>(a.tap_angle_max, {6.28, 6.28});
    expect_col<double>(a.vset, {1.0, 1.0});
    EXPECT_EQ(a.tap_module_control_mode[1], TapModuleControl::fixed);
    EXPECT_EQ(a.tap_phase_control_mode[1], TapPhaseControl::fixed);
    EXPECT_FALSE(a.any_pf_control);
    // The tap table sets know their row count from the start although no table is stored, so size
    // and count differ.
    EXPECT_EQ(a.m_tap_arrays.size, 2u);
    EXPECT_EQ(a.m_tap_arrays.count(), 0u);
    EXPECT_EQ(a.tau_tap_arrays.size, 2u);

    // No branches but four buses: the connectivity keeps its 4 columns, so its width still matches
    // the bus count.
    PassiveBranchData none(0, 4);
    EXPECT_EQ(none.R.n_elem, 0u);
    EXPECT_EQ(none.C_branch_bus_f.n_rows, 0u);
    EXPECT_EQ(none.C_branch_bus_f.n_cols, 4u);
}

// An island slice keeps the tables of the rows it takes, keyed by their new
// positions, for rows in ascending order (an island's) and in any order.
TEST(NumericalCircuitBlocks, TapTablesFollowTheSlicedRows) {
    ActiveBranchData a(6, 2);
    std::vector<std::shared_ptr<const arma::vec>> tables;
    // The two sets get the same tables on different rows: tables[0] sits on row 1 of the m set and
    // row 4 of the tau set. Mixing up the sets or the rows would therefore show.
    for (const arma::uword k : {1, 3, 4}) {
        tables.push_back(std::make_shared<const arma::vec>(arma::vec{0.9, 1.0 + 0.01 * k}));
        a.m_tap_arrays.set(k, tables.back());
        a.tau_tap_arrays.set(5 - k, tables.back());  // rows 4, 2, 1
    }
    // Old rows 3 and 4 move to positions 1 and 2 in the m set. In the tau set, row 4 alone has a
    // table among the rows taken, and it lands on position 2.
    const ActiveBranchData up(a, arma::uvec{0, 3, 4, 5}, 2);
    EXPECT_EQ(up.m_tap_arrays.count(), 2u);
    // Comparing addresses proves that the slice shares the table and does not copy its values.
    EXPECT_EQ(&up.m_tap_arrays.get(1), tables[1].get());
    EXPECT_EQ(&up.m_tap_arrays.get(2), tables[2].get());
    EXPECT_EQ(up.tau_tap_arrays.count(), 1u);
    EXPECT_EQ(&up.tau_tap_arrays.get(2), tables[0].get());
    // Row 1 is taken twice, so both new positions must point to its table. The tau set then counts
    // 3 tables, although two distinct ones are involved.
    const ActiveBranchData mixed(a, arma::uvec{4, 1, 1}, 2);
    EXPECT_EQ(&mixed.m_tap_arrays.get(0), tables[2].get());
    EXPECT_EQ(&mixed.m_tap_arrays.get(1), tables[0].get());
    EXPECT_EQ(&mixed.m_tap_arrays.get(2), tables[0].get());
    EXPECT_EQ(&mixed.tau_tap_arrays.get(0), tables[0].get());
    EXPECT_EQ(&mixed.tau_tap_arrays.get(1), tables[2].get());
    EXPECT_EQ(mixed.tau_tap_arrays.count(), 3u);
}

// The count follows stores, replacements and removals; a slice of a set
// without tables has none.
TEST(NumericalCircuitBlocks, TapTableCountFollowsSetAndRemove) {
    TapTableSet set(3);
    const auto table = std::make_shared<const arma::vec>(arma::vec{0.95, 1.05});
    EXPECT_FALSE(set.has(1));
    set.set(1, table);
    // Storing on an occupied row replaces the table and must not raise the count: rows 0 and 1
    // make 2.
    set.set(1, table);
    set.set(0, table);
    EXPECT_EQ(set.count(), 2u);
    set.set(1, nullptr);
    // Removing from a row that is already empty, and from row 2 which had no table, must not lower
    // the count. Only row 0 remains.
    set.set(1, nullptr);
    set.set(2, nullptr);
    EXPECT_EQ(set.count(), 1u);
    EXPECT_FALSE(set.has(1));
    // Outside the range, has answers false while get throws, so has can be asked about any row
    // first.
    EXPECT_FALSE(set.has(7));
    EXPECT_THROW(set.get(7), std::out_of_range);
    // The new size comes from the number of rows taken, 2, and not from the source size of 4.
    const TapTableSet none(TapTableSet(4), arma::uvec{3, 0});
    EXPECT_EQ(none.size, 2u);
    EXPECT_EQ(none.count(), 0u);
    EXPECT_FALSE(none.has(0));
}

// Island slice of the connectivity: rows 0, 2, 3 of a ring 0-1-2-3 on buses
// 0, 2, 3 (bus 1 dropped), taken in ascending order and shuffled; each
// entry follows its row, an end on the dropped bus has none.
TEST(NumericalCircuitBlocks, SlicedConnectivityFollowsTheRows) {
    PassiveBranchData p(4, 4);
    // Row k runs from bus k to bus k + 1, and the modulo closes the ring: row 3 runs from bus 3
    // back to bus 0.
    for (arma::uword k = 0; k < 4; ++k) p.connect(k, static_cast<int64_t>(k), static_cast<int64_t>((k + 1) % 4));
    p.build_connectivity(std::vector<bool>(4, true));
    const arma::uvec buses{0, 2, 3};
    // bus_map is the inverse of buses: indexed by the old bus, it gives the island position or -1
    // for a dropped bus. Old bus 2 becomes column 1 and old bus 3 column 2, so the two arrays must
    // agree.
    const arma::ivec bus_map{0, -1, 1, 2};
    struct Case {
        arma::uvec rows;
        arma::imat Cf;  // expected dense, rows x island buses
        arma::imat Ct;
    };
    // In the first case, row 0 runs from bus 0 to dropped bus 1, so its Ct row is all zeros. Row 2
    // runs from bus 2 to 3, columns 1 and 2; row 3 runs from bus 3 to 0, columns 2 and 0. The
    // second case holds the same rows shuffled.
    const std::vector<Case> cases = {
        {{0, 2, 3}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}},
        {{3, 0, 2}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        const PassiveBranchData s(p, c.rows, buses, bus_map);
        // The sparse slice is made dense and converted to the signed integer type of the expected
        // matrix so that both can be compared entry by entry.
        const arma::imat Cf(arma::conv_to<arma::imat>::from(arma::Mat<int>(s.C_branch_bus_f)));
        const arma::imat Ct(arma::conv_to<arma::imat>::from(arma::Mat<int>(s.C_branch_bus_t)));
        EXPECT_TRUE(arma::all(arma::vectorise(Cf == c.Cf))) << c.rows.t();
        EXPECT_TRUE(arma::all(arma::vectorise(Ct == c.Ct))) << c.rows.t();
        EXPECT_EQ(s.C_branch_bus_f.n_nonzero, 3u);
        // Three from ends lie in the island but just two to ends, since row 0 leads to the dropped
        // bus.
        EXPECT_EQ(s.C_branch_bus_t.n_nonzero, 2u);
    }
}

// Three-phase columns: zeros without storage until a row is written; the
// first write stores every row (the others zeros); island slices keep the
// rows they take, and an unwritten column stays unwritten.
TEST(NumericalCircuitBlocks, ThreePhaseColumnsStoredOnFirstWrite) {
    PassiveBranchData p(3, 2);
    EXPECT_FALSE(p.Yft_3ph.allocated());
    // The column reports its logical size of 3 without storage, and reading it gives zero
    // matrices.
    EXPECT_EQ(p.Yft_3ph.size(), 3u);
    for (const arma::cx_mat44& m : p.Yft_3ph) EXPECT_TRUE(arma::all(arma::vectorise(arma::abs(m)) == 0.0));

    const std::complex<double> y(1.0, -2.0);
    // Writing one entry of row 1 through the non-const access makes the column allocate; the
    // values are then read through a const reference.
    p.Yft_3ph[1](2, 3) = y;
    ASSERT_TRUE(p.Yft_3ph.allocated());
    const PassiveBranchData& cp = p;
    EXPECT_EQ(cp.Yft_3ph[1](2, 3), y);
    EXPECT_EQ(arma::accu(arma::abs(cp.Yft_3ph[0])) + arma::accu(arma::abs(cp.Yft_3ph[2])), 0.0);
    // The mirrored entry stays zero, so the write is not applied symmetrically.
    EXPECT_EQ(std::abs(cp.Yft_3ph[1](3, 2)), 0.0);

    // Position 1 of the result is old row 1, which holds y; position 0 is old row 2, still zero.
    const ZeroRows<arma::cx_mat44> taken = cp.Yft_3ph.take(arma::uvec{2, 1});
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1](2, 3), y);
    EXPECT_EQ(arma::accu(arma::abs(taken[0])), 0.0);
    // Ytt_3ph was not written, so taking rows from it must not allocate either.
    EXPECT_FALSE(cp.Ytt_3ph.take(arma::uvec{0, 2}).allocated());
    EXPECT_THROW((void)cp.Yft_3ph.take(arma::uvec{3}), std::out_of_range);
    // The range check has to hold for a column without storage too, where there is no array whose
    // bounds could catch index 3.
    EXPECT_THROW((void)cp.Ytt_3ph.take(arma::uvec{3}), std::out_of_range);
}

TEST(NumericalCircuitBlocks, TapTablesAreSharedByCopies) {
    ActiveBranchData a(2, 2);
    auto table = std::make_shared<const arma::vec>(arma::vec{0.9, 1.0, 1.1});
    a.m_tap_arrays.set(1, table);
    // Two different failures: row 2 is outside a block of two rows, while row 0 is valid but holds
    // no table.
    EXPECT_THROW(a.m_tap_arrays.set(2, table), std::out_of_range);
    EXPECT_THROW(a.m_tap_arrays.get(0), std::out_of_range);
    const ActiveBranchData copy = a;
    ASSERT_TRUE(copy.m_tap_arrays.has(1));
    // The copy points to the same table, which stays valid because both sets hold shared ownership
    // and the table is const.
    EXPECT_EQ(&copy.m_tap_arrays.get(1), table.get());
    // Removing the table changes the slots of a alone; the copy has its own slots and keeps the
    // table alive.
    a.m_tap_arrays.set(1, nullptr);
    EXPECT_FALSE(a.m_tap_arrays.has(1));
    EXPECT_TRUE(copy.m_tap_arrays.has(1));
}

TEST(NumericalCircuitBlocks, HvdcAndVscConstruction) {
    VscData v(2, 4);
    // -1 marks an index that is not set, as 0 would be a real position. These columns are signed
    // for that reason.
    expect_col<arma::sword>(v.F_dcn, {-1, -1});
    expect_col<arma::sword>(v.control1_bus_idx, {-1, -1});
    expect_col<arma::sword>(v.control2_bus_idx, {-1, -1});
    expect_col<arma::sword>(v.control1_branch_idx, {-1, -1});
    expect_col<arma::sword>(v.control2_branch_idx, {-1, -1});
    expect_col<double>(v.Kdp, {1.0, 1.0});
    expect_col<double>(v.control1_val, {1.0, 1.0});
    expect_col<double>(v.control2_val, {1.0, 1.0});
    expect_col<double>(v.control1_droop_val, {1.0, 1.0});
    expect_col<double>(v.control2_droop_val, {1.0, 1.0});
    expect_col<double>(v.control1_val_max, {9999.0, 9999.0});
    expect_col<double>(v.control2_val_min, {0.0, 0.0});
    // control1_val_droop and control1_droop_val are different fields with different defaults, 0.1
    // and 1.0, so a swap of the two would show here.
    expect_col<double>(v.control1_val_droop, {0.1, 0.1});
    expect_col<double>(v.control1_droop_val_min, {0.9, 0.9});
    expect_col<double>(v.control1_droop_val_max, {1.1, 1.1});
    expect_col<double>(v.min_ac_voltage, {0.1, 0.1});
    EXPECT_EQ(v.control1, std::vector<ConverterControlType>(2, ConverterControlType::Vm_ac));
    EXPECT_EQ(v.control2, std::vector<ConverterControlType>(2, ConverterControlType::P_ac));
    expect_col<int>(v.active, {1, 1});

    HvdcData h(3, 2);
    EXPECT_EQ(h.control_mode, std::vector<HvdcControlType>(3, HvdcControlType::type_1_Pset));
    expect_col<int>(h.dispatchable, {0, 0, 0});
    // The loop goes over pointers to the columns, so the message of a failure gives the entry but
    // not which column it was.
    for (const arma::vec* c : {&h.r, &h.Pset, &h.Pt, &h.Vset_f, &h.Vset_t, &h.Vnf, &h.Vnt, &h.angle_droop, &h.Qmin_f,
                               &h.Qmax_f, &h.Qmin_t, &h.Qmax_t})
        expect_col<double>(*c, {0.0, 0.0, 0.0});

    VscData none(0, 3);
    EXPECT_TRUE(none.control1.empty());
    EXPECT_EQ(none.F_dcn.n_elem, 0u);
}

TEST(NumericalCircuitBlocks, GeneratorAndBatteryConstruction) {
    GeneratorData g(2, 5);
    // Generators start inactive, unlike buses, branches and converters. Their bus index starts at
    // 0, a real bus, so this default can't be told from a deliberate choice of bus 0.
    expect_col<int>(g.active, {0, 0});
    EXPECT_EQ(g.control_mode, std::vector<GeneratorControlMode>(2, GeneratorControlMode::V));
    expect_col<arma::sword>(g.bus_idx, {0, 0});
    expect_col<arma::sword>(g.controllable_bus_idx, {0, 0});
    expect_col<arma::uword>(g.original_idx, {0, 1});
    EXPECT_TRUE(g.name_to_idx.empty());

    BatteryData b(1, 1);
    // A new battery is full and lossless, with state of charge and efficiencies at 1, but its
    // energy values are 0.
    expect_col<double>(b.max_soc, {1.0});
    expect_col<double>(b.soc_0, {1.0});
    expect_col<double>(b.charge_efficiency, {1.0});
    expect_col<double>(b.discharge_efficiency, {1.0});
    expect_col<double>(b.efficiency, {1.0});
    expect_col<double>(b.enom, {0.0});
    expect_col<double>(b.e_min, {0.0});
    expect_col<double>(b.e_max, {0.0});
    expect_col<double>(b.min_soc, {0.0});
    expect_col<int>(b.active, {0});
    EXPECT_EQ(b.control_mode[0], GeneratorControlMode::V);

    g.name_to_idx["a"] = 1;
    // The name map is copied by value, so a changed entry in the copy must not reach g.
    GeneratorData copy = g;
    copy.name_to_idx["a"] = 7;
    EXPECT_EQ(g.name_to_idx.at("a"), 1);
}

TEST(NumericalCircuitBlocks, LoadAndShuntConstruction) {
    LoadData l(2, 3);
    expect_col<int>(l.active, {0, 0});
    expect_col<arma::uword>(l.original_idx, {0, 1});
    // Each list has one entry per load, even before any three-phase data is set, so code can index
    // by load number without a size check.
    for (const auto* list : {&l.S3_delta, &l.S3_star, &l.S3_floating, &l.I3_delta, &l.I3_star, &l.I3_floating}) {
        ASSERT_EQ(list->size(), 2u);
        for (const auto& v : *list) EXPECT_TRUE(arma::all(arma::abs(v) == 0.0));
    }
    for (const auto* list : {&l.Y3_delta, &l.Y3}) {
        ASSERT_EQ(list->size(), 2u);
        for (const auto& m : *list) EXPECT_TRUE(arma::all(arma::vectorise(arma::abs(m)) == 0.0));
    }
    EXPECT_TRUE(arma::all(arma::abs(l.S) == 0.0));

    ShuntData s(2, 3);
    EXPECT_EQ(s.control_mode, std::vector<ShuntControlMode>(2, ShuntControlMode::Locked));
    // The outer lists have one entry per shunt, while the step lists inside start empty.
    ASSERT_EQ(s.g_steps.size(), 2u);
    EXPECT_TRUE(s.g_steps[0].empty());
    EXPECT_TRUE(s.b_steps[1].empty());
    expect_col<double>(s.vset, {0.0, 0.0});
    expect_col<double>(s.Vmin, {0.0, 0.0});
    expect_col<double>(s.Vmax, {0.0, 0.0});

    s.b_steps[0] = {1.0, 2.0};
    ShuntData copy = s;
    // Changing an inner element tests that the nested lists are copied in depth and not just the
    // outer one.
    copy.b_steps[0][1] = 5.0;
    EXPECT_EQ(s.b_steps[0][1], 2.0);
}

TEST(NumericalCircuitBlocks, FluidConstruction) {
    FluidNodeData n(2);
    // Of the columns checked here, max_soc alone starts at 1; a zero default would leave a node no
    // usable range.
    expect_col<double>(n.max_soc, {1.0, 1.0});
    for (const arma::vec* c : {&n.min_level, &n.max_level, &n.min_soc, &n.initial_level, &n.inflow, &n.spillage_cost})
        expect_col<double>(*c, {0.0, 0.0});
    FluidPathData p(2);
    // Paths and turbines start unconnected, with -1 in each link.
    expect_col<arma::sword>(p.source, {-1, -1});
    expect_col<arma::sword>(p.target, {-1, -1});
    FluidTurbineData t(1);
    expect_col<arma::sword>(t.plant, {-1});
    expect_col<arma::sword>(t.generator, {-1});
}

TEST(NumericalCircuitBlocks, CircuitConstructionAndCopies) {
    // Thirteen element counts come first, then the base power and the time index. A circuit with
    // no elements at all is valid.
    NumericalCircuit empty(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100.0, 0);
    EXPECT_EQ(empty.bus_data.nbus, 0u);
    EXPECT_EQ(empty.fluid_node_data.nelm, 0u);
    EXPECT_EQ(empty.fluid_p2x_data.nelm, 0u);
    EXPECT_FALSE(empty.is_reduced);

    // The counts bind by position, so a swapped pair would still compile. The differing values,
    // such as 5 loads and 2 generators, let the checks below catch many such swaps.
    NumericalCircuit nc(4, 3, 1, 2, 5, 2, 1, 1, 1, 2, 0, 0, 1, 50.0, 7);
    EXPECT_EQ(nc.Sbase, 50.0);
    EXPECT_EQ(nc.t_idx, 7u);
    EXPECT_EQ(nc.bus_data.nbus, 4u);
    EXPECT_EQ(nc.passive_branch_data.nelm, 3u);
    // One branch count sizes both the passive and the active block, which describe the same
    // branches row by row.
    EXPECT_EQ(nc.active_branch_data.nelm, 3u);
    EXPECT_EQ(nc.passive_branch_data.nbus, 4u);
    EXPECT_EQ(nc.hvdc_data.nelm, 1u);
    EXPECT_EQ(nc.vsc_data.nelm, 2u);
    EXPECT_EQ(nc.load_data.nelm, 5u);
    EXPECT_EQ(nc.load_data.nbus, 4u);
    EXPECT_EQ(nc.generator_data.nelm, 2u);
    EXPECT_EQ(nc.battery_data.nelm, 1u);
    EXPECT_EQ(nc.shunt_data.nelm, 1u);
    EXPECT_EQ(nc.fluid_node_data.nelm, 1u);
    EXPECT_EQ(nc.fluid_path_data.nelm, 2u);
    EXPECT_EQ(nc.fluid_p2x_data.nelm, 1u);
    // The reduction map has one entry per bus.
    EXPECT_EQ(nc.bus_reduction_map.n_elem, 4u);
    EXPECT_TRUE(nc.branch_index.empty());

    nc.is_reduced = true;
    // Buses 0 and 1 share the entry 0, so the copy is tested with a map that is not the identity.
    nc.bus_reduction_map = {0, 0, 2, 3};
    nc.branch_index["x"] = {1, 3};
    NumericalCircuit copy(nc);
    EXPECT_TRUE(copy.is_reduced);
    EXPECT_TRUE(arma::all(copy.bus_reduction_map == nc.bus_reduction_map));
    // The extra parentheses keep the commas of the pair type from being read as separate macro
    // arguments.
    EXPECT_EQ(copy.branch_index.at("x"), (std::pair<int64_t, int>(1, 3)));
    copy.bus_data.Vbus[0] = cx(2.0, 0.0);
    EXPECT_EQ(nc.bus_data.Vbus[0], cx(0.0, 0.0));

    // Assigning through a reference to itself must leave the circuit intact; an assignment that
    // cleared its target first would lose the data.
    NumericalCircuit& self = nc;
    nc = self;
    EXPECT_TRUE(nc.is_reduced);
    EXPECT_EQ(nc.bus_data.nbus, 4u);

    // The active block is passed before the passive one. The fluid blocks are not passed and come
    // out empty, and the reduction map takes its length from the bus block.
    NumericalCircuit from_blocks(100.0, 3, BusData(2), ActiveBranchData(1, 2), PassiveBranchData(1, 2), HvdcData(0, 2),
                                 VscData(0, 2), GeneratorData(1, 2), BatteryData(0, 2), LoadData(0, 2),
                                 ShuntData(0, 2));
    EXPECT_EQ(from_blocks.bus_reduction_map.n_elem, 2u);
    EXPECT_EQ(from_blocks.fluid_node_data.nelm, 0u);
    EXPECT_FALSE(from_blocks.is_reduced);

    IslandList islands;
    // Circuits of different sizes can sit in one list, here 4 buses and 2.
    islands.push_back(nc);
    islands.push_back(from_blocks);
    EXPECT_EQ(islands.size(), 2u);
}
