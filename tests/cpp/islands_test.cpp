/*
 * Checks how a numerical circuit is searched for islands, split into one circuit per island, and
 * reduced by merging buses joined through reducible branches. Small circuits are written by hand
 * for the search and the merging, while a two-area grid is compiled for the splitting. Much of the
 * checking concerns index bookkeeping: a split renumbers buses and rows and a merge redirects
 * them, so references to buses, converters and controlled buses must follow or become -1. The last
 * tests join the stages by splitting a reduced circuit and by solving a power flow across a closed
 * switch.
 */
#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <armadillo>

#include "engine/assets/all_devices.h"
#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/islands.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/multi_island_pf.h"

using namespace mivo;
using cx = std::complex<double>;

namespace {

using Edges = std::vector<std::pair<int64_t, int64_t>>;

// Circuit of nbus PQ buses and one active branch per edge; vsc and hvdc
// edges give the converters and links.
NumericalCircuit make_circuit(uint64_t nbus, const Edges& branches, const Edges& vscs = {}, const Edges& hvdcs = {},
                              uint64_t ngen = 0) {
    // The sizes go in by position, HVDC links before converters, although this helper takes the
    // converters first.
    NumericalCircuit nc(nbus, branches.size(), hvdcs.size(), vscs.size(), 0, ngen, 0, 0, 0, 0, 0, 0, 0, 100.0, 0);
    for (uint64_t b = 0; b < nbus; ++b) {
        // Type and control flags are set together: a PQ bus has its active and reactive power
        // fixed, and the tests rely on that as the neutral starting state.
        nc.bus_data.bus_types[b] = BusMode::PQ;
        nc.bus_data.is_p_controlled[b] = true;
        nc.bus_data.is_q_controlled[b] = true;
        nc.bus_data.Vbus[b] = cx(1.0, 0.0);
        nc.bus_data.names[b] = std::string("B").append(std::to_string(b));
    }
    // The three kinds of branch share one parent block, so one function fills them all.
    auto fill = [](BranchParentData& block, const Edges& edges) {
        for (size_t k = 0; k < edges.size(); ++k) {
            block.F[k] = edges[k].first;
            block.T[k] = edges[k].second;
            block.idtag[k] = std::string("e").append(std::to_string(k));
        }
        // Called last, once F and T hold their final buses, with every edge marked as active.
        block.build_connectivity(std::vector<bool>(edges.size(), true));
    };
    fill(nc.passive_branch_data, branches);
    fill(nc.vsc_data, vscs);
    fill(nc.hvdc_data, hvdcs);
    return nc;
}

// Keeps the order of the islands and of the buses within each, so that comparisons check both.
std::vector<std::vector<arma::uword>> as_lists(const std::deque<arma::uvec>& islands) {
    std::vector<std::vector<arma::uword>> out;
    for (const auto& i : islands) out.emplace_back(i.begin(), i.end());
    return out;
}

using Lists = std::vector<std::vector<arma::uword>>;

// Writes the type and all four flags at once, so that nothing remains of the PQ state that
// make_circuit gave the bus.
void set_flags(BusData& bd, arma::uword b, BusMode type, bool p, bool q, bool vm, bool va, double v = 1.0) {
    bd.bus_types[b] = type;
    bd.is_p_controlled[b] = p;
    bd.is_q_controlled[b] = q;
    bd.is_vm_controlled[b] = vm;
    bd.is_va_controlled[b] = va;
    bd.Vbus[b] = cx(v, 0.0);
}

}  // namespace

// ------------------------------------------------------------ island search

TEST(Islands, FindIslands) {
    // Edges 3-0, 4-3, 1-2 with bus 2 inactive; bus 5 alone.
    NumericalCircuit nc = make_circuit(6, {{3, 0}, {4, 3}, {1, 2}});
    nc.bus_data.active[2] = 0;
    const arma::SpMat<int> A = nc.get_adjacency(false);
    // Islands are listed by their lowest bus. Inactive bus 2 is in none of them, and bus 1, whose
    // only branch led there, is left on its own.
    EXPECT_EQ(as_lists(find_islands(A, nc.bus_data.active)), (Lists{{0, 3, 4}, {1}, {5}}));

    // An empty matrix is a valid circuit without islands, but a matrix that is not square or an
    // activity vector of another length is refused.
    EXPECT_TRUE(find_islands(arma::SpMat<int>(0, 0), arma::Col<int>()).empty());
    EXPECT_THROW(find_islands(arma::SpMat<int>(3, 2), arma::Col<int>(3, arma::fill::ones)), std::invalid_argument);
    EXPECT_THROW(find_islands(arma::SpMat<int>(3, 3), arma::Col<int>(2, arma::fill::ones)), std::invalid_argument);
}

// Each island comes out ascending whatever order the search meets its buses
// in: a small island among many buses, and one that holds a large share of
// the buses left.
TEST(Islands, IslandsAscendWhateverTheSearchOrder) {
    const Edges small{{0, 99}, {99, 7}, {7, 50}};
    Edges large{{1, 98}, {98, 60}, {60, 2}, {2, 97}, {97, 3}, {3, 96}, {96, 4}};
    Edges both = small;
    both.insert(both.end(), large.begin(), large.end());
    const NumericalCircuit nc = make_circuit(100, both);
    const Lists islands = as_lists(find_islands(nc.get_adjacency(false), nc.bus_data.active));
    // The two chains hold 4 and 8 of the 100 buses, which leaves 88 single buses and 90 islands in
    // all.
    ASSERT_EQ(islands.size(), 90u);
    EXPECT_EQ(islands[0], (std::vector<arma::uword>{0, 7, 50, 99}));
    EXPECT_EQ(islands[1], (std::vector<arma::uword>{1, 2, 3, 4, 60, 96, 97, 98}));
    // Buses 0 to 4 belong to the chains, so 5 is the first single bus; at the other end 96 to 99
    // are taken as well, which makes 95 the last.
    EXPECT_EQ(islands[2], (std::vector<arma::uword>{5}));
    EXPECT_EQ(islands[89], (std::vector<arma::uword>{95}));
}

// Off the diagonal an entry counts the active connections between two buses, and on the diagonal
// those that end at the bus. Connections with an inactive end or an inactive branch add nothing
// anywhere.
TEST(Islands, Adjacency) {
    // Two parallel branches 0-1, a self loop at 2, a branch to inactive bus 3,
    // an inactive branch 0-2, a converter 1-2 and an HVDC link 0-4.
    NumericalCircuit nc = make_circuit(5, {{0, 1}, {1, 0}, {2, 2}, {1, 3}, {0, 2}}, {{2, 1}}, {{0, 4}});
    nc.bus_data.active[3] = 0;
    nc.passive_branch_data.active[4] = 0;
    const arma::SpMat<int> A = nc.get_adjacency(false);
    ASSERT_EQ(A.n_rows, 5u);
    ASSERT_EQ(A.n_cols, 5u);
    EXPECT_EQ(A(0, 1), 2);
    EXPECT_EQ(A(1, 0), 2);
    EXPECT_EQ(A(0, 0), 2);
    // The two parallel branches and the converter end at bus 1; the branch to inactive bus 3 is
    // not counted.
    EXPECT_EQ(A(1, 1), 3);
    EXPECT_EQ(A(1, 2), 1);
    // Only the converter is counted, so the self loop leaves no trace on the diagonal.
    EXPECT_EQ(A(2, 2), 1);
    EXPECT_EQ(A(1, 3), 0);
    EXPECT_EQ(A(0, 2), 0);
    // An HVDC link does not tie its two ends together unless the flag asks for it; with the flag
    // it appears both off and on the diagonal.
    EXPECT_EQ(A(0, 4), 0);
    const arma::SpMat<int> Ah = nc.get_adjacency(true);
    EXPECT_EQ(Ah(0, 4), 1);
    EXPECT_EQ(Ah(4, 4), 1);

    EXPECT_EQ(nc.get_adjacency(false).n_rows, 5u);
    NumericalCircuit empty = make_circuit(0, {});
    EXPECT_EQ(empty.get_adjacency(true).n_rows, 0u);
    // The temporary logger lives until the end of the full expression, which is long enough for
    // the call.
    EXPECT_TRUE(empty.split_into_islands(*std::make_unique<Logger>()).empty());

    // A position written from outside is checked before it is used.
    nc.passive_branch_data.T[0] = 5;
    // Bus 5 is one past the end of a circuit with buses 0 to 4.
    EXPECT_THROW(nc.get_adjacency(false), std::out_of_range);
}

// ---------------------------------------------------------------- splitting

namespace {

// Two AC areas (buses 0-2 and 3-4) joined only by an HVDC link 2-3, and a
// lone bus 5.
struct TwoAreas {
    MultiCircuit grid;
    // Keeps the buses in order of creation, so that position i here is also bus i of the compiled
    // circuit.
    std::vector<std::shared_ptr<Bus>> b;
    TwoAreas() : grid(1) {
        for (int i = 0; i < 6; ++i) {
            b.push_back(std::make_shared<Bus>(1, std::string("B").append(std::to_string(i))));
            grid.add_bus(b.back());
        }
        // Each area gets a slack bus of its own; the lone bus 5 has none.
        b[0]->is_slack.fill(true);
        b[3]->is_slack.fill(true);
        // Returns the line so that the caller can still change it, as is done for the inactive
        // one.
        auto line = [&](int f, int t) {
            auto l = std::make_shared<Line>(1, "L", "", "", b[f], b[t], 0.01, 0.1);
            grid.add_line(l);
            return l;
        };
        // The order of these calls fixes the branch rows that the test expects: the lines take
        // rows 0 to 3 and the transformer row 4.
        line(0, 1);
        line(1, 2);
        line(3, 4);
        line(0, 2)->active.fill(false);
        auto tr = std::make_shared<Transformer2W>(1, "T", "", "", b[4], b[3]);
        grid.add_transformer(tr);
        grid.add_hvdc_line(std::make_shared<HvdcLine>(1, b[2], b[3], "link"));
        grid.add_load(std::make_shared<Load>(1, b[1], "l1", "", "", 0.0, 0.0, 0.0, 0.0, 10.0, 1.0));
        grid.add_load(std::make_shared<Load>(1, b[4], "l4", "", "", 0.0, 0.0, 0.0, 0.0, 20.0, 2.0));
        // Shares bus 4 with the active load "l4", so dropping it has to happen by row and not by
        // bus.
        auto off = std::make_shared<Load>(1, b[4], "off");
        off->active.fill(false);
        grid.add_load(off);
        grid.add_load(std::make_shared<Load>(1, b[5], "l5"));
        grid.add_generator(std::make_shared<Generator>(1, b[4], "g4", "", "", 5.0));
        grid.add_shunt(std::make_shared<Shunt>(1, b[2], "s2", "", "", 0.0, 3.0));
        grid.add_battery(std::make_shared<Battery>(1, b[0], "bt0"));
        grid.fluid_nodes.push_back(std::make_shared<FluidNode>(1, "node"));
    }
};

}  // namespace

// Splits the same compiled circuit three times: with the defaults, with single-bus islands kept,
// and with HVDC links joining islands. Expected rows and buses are those of TwoAreas, renumbered
// from 0 within each island.
TEST(Islands, SplitIntoIslands) {
    TwoAreas t;
    Logger logger;
    const NumericalCircuit nc = compile(t.grid, logger);
    ASSERT_EQ(nc.fluid_node_data.nelm, 1u);

    IslandList islands = nc.split_into_islands(logger);
    // By default the lone bus 5 is left out, so only the two areas remain.
    ASSERT_EQ(islands.size(), 2u);
    // Held as circuits of their own, because the list is assigned anew further down while b is
    // still used at the end.
    const NumericalCircuit a = islands[0];
    const NumericalCircuit b = islands[1];
    EXPECT_TRUE(arma::all(a.bus_data.original_idx == arma::uvec({0, 1, 2})));
    EXPECT_TRUE(arma::all(b.bus_data.original_idx == arma::uvec({3, 4})));
    EXPECT_EQ(a.bus_data.names[2], "B2");
    // Branches: the inactive line 0-2 is in no island.
    EXPECT_EQ(a.passive_branch_data.nelm, 2u);
    EXPECT_TRUE(arma::all(a.passive_branch_data.original_idx == arma::uvec({0, 1})));
    EXPECT_EQ(a.active_branch_data.nelm, 2u);
    EXPECT_EQ(b.passive_branch_data.nelm, 2u);
    EXPECT_TRUE(arma::all(b.passive_branch_data.original_idx == arma::uvec({2, 4})));
    // Buses 3 and 4 become 0 and 1, so the line runs from 0 to 1 and the transformer from 1 to 0.
    EXPECT_TRUE(arma::all(b.passive_branch_data.F == arma::ivec({0, 1})));
    EXPECT_TRUE(arma::all(b.passive_branch_data.T == arma::ivec({1, 0})));
    EXPECT_EQ(b.passive_branch_data.C_branch_bus_f(1, 1), 1);
    EXPECT_EQ(b.passive_branch_data.C_branch_bus_t(1, 0), 1);
    EXPECT_EQ(b.passive_branch_data.C_branch_bus_f.n_cols, 2u);
    // Each branch has one entry in the from-matrix, so two branches over two columns give exactly
    // two.
    EXPECT_EQ(b.passive_branch_data.C_branch_bus_f.n_nonzero, 2u);
    // The transformer's tap tables follow it to its island row.
    EXPECT_TRUE(b.active_branch_data.m_tap_arrays.has(1));
    // The addresses are compared: the island points at the table inside the grid's transformer and
    // has no copy, so the grid must outlive its islands.
    EXPECT_EQ(&b.active_branch_data.m_tap_arrays.get(1), &t.grid.transformers[0]->tap_changer.get_m_array());
    EXPECT_EQ(b.active_branch_data.m_tap_arrays.size, 2u);
    EXPECT_EQ(b.active_branch_data.is_controlled[1], 1);
    // The HVDC link joins no island without the flag.
    EXPECT_EQ(a.hvdc_data.nelm, 0u);
    EXPECT_EQ(b.hvdc_data.nelm, 0u);
    // Devices: inactive ones dropped, buses renumbered.
    EXPECT_EQ(a.load_data.nelm, 1u);
    EXPECT_EQ(a.load_data.bus_idx[0], 1);
    // The inactive load at bus 4 is gone and "l4" remains, at island bus 1 and coming from row 1
    // of the full circuit.
    EXPECT_EQ(b.load_data.nelm, 1u);
    EXPECT_EQ(b.load_data.names[0], "l4");
    EXPECT_EQ(b.load_data.bus_idx[0], 1);
    EXPECT_EQ(b.load_data.original_idx[0], 1u);
    EXPECT_EQ(b.generator_data.nelm, 1u);
    EXPECT_EQ(b.generator_data.bus_idx[0], 1);
    EXPECT_EQ(a.shunt_data.bus_idx[0], 2);
    EXPECT_EQ(a.battery_data.nelm, 1u);
    EXPECT_EQ(a.battery_data.bus_idx[0], 0);
    EXPECT_EQ(a.battery_data.efficiency[0], 0.9);
    // Fresh circuit state.
    EXPECT_EQ(a.fluid_node_data.nelm, 0u);
    EXPECT_FALSE(a.is_reduced);
    EXPECT_TRUE(a.branch_index.empty());
    EXPECT_EQ(a.Sbase, nc.Sbase);

    // Single-bus islands on request.
    islands = nc.split_into_islands(logger, false);
    ASSERT_EQ(islands.size(), 3u);
    EXPECT_TRUE(arma::all(islands[2].bus_data.original_idx == arma::uvec(std::vector<arma::uword>{5})));
    EXPECT_EQ(islands[2].load_data.nelm, 1u);
    // The only bus of the island has position 0, whatever its number was before.
    EXPECT_EQ(islands[2].load_data.bus_idx[0], 0);

    // HVDC links as island links: one island holding the link.
    islands = nc.split_into_islands(logger, true, true);
    // The link 2-3 ties the two areas into one island of five buses. Bus 5 is still dropped, since
    // the second argument asks for that.
    ASSERT_EQ(islands.size(), 1u);
    EXPECT_EQ(islands[0].bus_data.nbus, 5u);
    ASSERT_EQ(islands[0].hvdc_data.nelm, 1u);
    // The island holds buses 0 to 4 in order, so here the numbers happen to stay the same.
    EXPECT_EQ(islands[0].hvdc_data.F[0], 2);
    EXPECT_EQ(islands[0].hvdc_data.T[0], 3);
    EXPECT_EQ(islands[0].hvdc_data.Vset_f[0], 1.0);
    // The same logger was used for the compilation and all three splits, so this covers the log of
    // all of them.
    EXPECT_TRUE(logger.entries_snapshot().empty());

    // An island of an island points into the first island.
    const NumericalCircuit sub = b.get_island(arma::uvec(std::vector<arma::uword>{1}), logger);
    // Position 1 is counted within b, not within the full circuit, where the same bus is 4. Going
    // back to the full circuit takes one lookup per level.
    EXPECT_EQ(sub.bus_data.original_idx[0], 1u);
    EXPECT_EQ(sub.load_data.original_idx[0], 0u);
}

// References that leave the island become -1, and those that stay inside are renumbered. A
// converter's lost control bus also leaves a log entry, while a lost converter reference or a
// generator's lost control bus does not.
TEST(Islands, ConverterAndControlReferences) {
    // Buses 0-1 (converter 0), 2-3 (branch, converters 1 and 2).
    NumericalCircuit nc = make_circuit(4, {{2, 3}}, {{0, 1}, {2, 3}, {3, 2}}, {}, 2);
    VscData& v = nc.vsc_data;
    v.control1_bus_idx[0] = 3;  // outside its island
    v.F_dcn[0] = 0;
    v.control2_bus_idx[0] = 1;
    v.control2_branch_idx[1] = 1;  // itself
    v.control2_branch_idx[2] = 2;  // itself
    v.control1_branch_idx[2] = 0;  // a converter of the other island
    GeneratorData& g = nc.generator_data;
    // Only active devices enter an island, so the generators are switched on first.
    g.active.fill(1);
    // Generator 0 sits at bus 2 and controls bus 0, generator 1 sits at bus 1 and controls bus 3,
    // so both controls reach across to the other island.
    g.bus_idx = arma::ivec({2, 1});
    g.controllable_bus_idx = arma::ivec({0, 3});

    Logger logger;
    const IslandList islands = nc.split_into_islands(logger);
    ASSERT_EQ(islands.size(), 2u);
    const VscData& v0 = islands[0].vsc_data;
    ASSERT_EQ(v0.nelm, 1u);
    EXPECT_EQ(v0.control1_bus_idx[0], -1);
    EXPECT_EQ(v0.F_dcn[0], 0);
    EXPECT_EQ(v0.control2_bus_idx[0], 1);
    // Losing its control bus does not switch the converter off.
    EXPECT_EQ(v0.active[0], 1);
    const auto entries = logger.entries_snapshot();
    // Three more references were lost in this split, yet only the converter's bus reference is
    // reported.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].msg, "Branch 0 is connected to a disconnected node");
    EXPECT_EQ(entries[0].device, "-1");
    EXPECT_EQ(entries[0].severity, LogSeverity::Error);
    EXPECT_EQ(entries[0].value, "");

    // Converter rows renumbered into the island's own rows.
    const VscData& v1 = islands[1].vsc_data;
    ASSERT_EQ(v1.nelm, 2u);
    // Converters 1 and 2 become rows 0 and 1, so a converter that pointed at itself still does.
    EXPECT_EQ(v1.control2_branch_idx[0], 0);
    EXPECT_EQ(v1.control2_branch_idx[1], 1);
    // Converter 0 is in the other island. Keeping the 0 would silently point at this island's
    // first converter, which is why it has to become -1.
    EXPECT_EQ(v1.control1_branch_idx[1], -1);
    EXPECT_TRUE(arma::all(v1.original_idx == arma::uvec({1, 2})));

    // Generator whose controlled bus is outside: -1, no log entry.
    const GeneratorData& g0 = islands[0].generator_data;
    ASSERT_EQ(g0.nelm, 1u);
    EXPECT_EQ(g0.bus_idx[0], 1);
    EXPECT_EQ(g0.controllable_bus_idx[0], -1);
    const GeneratorData& g1 = islands[1].generator_data;
    EXPECT_EQ(g1.controllable_bus_idx[0], -1);
    EXPECT_EQ(g1.original_idx[0], 0u);
}

// Bad bus lists and bad device positions must throw and leave the log empty, while an empty list
// is valid and gives an empty circuit.
TEST(Islands, GetIslandInputChecks) {
    NumericalCircuit nc = make_circuit(3, {{0, 1}});
    Logger logger;
    try {
        (void)nc.get_island(arma::uvec({0, 3}), logger);
        FAIL();
    } catch (const std::out_of_range& e) {
        // The exact text is compared, so a check with another message would fail here even if it
        // threw the same type.
        EXPECT_STREQ(e.what(), "Mat::operator(): index out of bounds");
    }
    // A bus listed twice would have two positions in the island, so the list is refused.
    EXPECT_THROW(nc.get_island(arma::uvec({1, 1}), logger), std::invalid_argument);
    const NumericalCircuit none = nc.get_island(arma::uvec(), logger);
    EXPECT_EQ(none.bus_data.nbus, 0u);
    EXPECT_EQ(none.passive_branch_data.nelm, 0u);

    // Unordered lists keep their order: position i is island bus i.
    const NumericalCircuit rev = nc.get_island(arma::uvec({1, 0}), logger);
    // Bus 1 takes position 0 and bus 0 takes position 1, so the branch 0-1 now runs from 1 to 0.
    EXPECT_EQ(rev.passive_branch_data.F[0], 1);
    EXPECT_EQ(rev.passive_branch_data.T[0], 0);

    // A device bus written from outside past the end.
    nc.load_data = LoadData(1, 3);
    // The load is made active, so its bus is needed when the island is built; 7 lies past the
    // three buses.
    nc.load_data.active[0] = 1;
    nc.load_data.bus_idx[0] = 7;
    EXPECT_THROW(nc.get_island(arma::uvec({0, 1}), logger), std::out_of_range);
    EXPECT_TRUE(logger.entries_snapshot().empty());
}

// ------------------------------------------------------- reducible branches

TEST(ReducibleBranches, NothingToReduce) {
    NumericalCircuit nc = make_circuit(3, {{0, 1}, {1, 1}});
    nc.passive_branch_data.reducible[1] = true;  // same bus at both ends
    // Branch 1 is marked reducible but starts and ends at bus 1, so there is nothing to merge and
    // the circuit is not flagged as reduced.
    EXPECT_EQ(nc.process_reducible_branches(), 0u);
    EXPECT_FALSE(nc.is_reduced);
    EXPECT_TRUE(arma::all(nc.bus_data.active == 1));
}

// Merges bus 4 into bus 2, the lower number, and checks that devices, branch ends and connectivity
// move along. Bus 2 is the PV bus, and its control and voltage must survive the merge.
TEST(ReducibleBranches, SwitchIntoPvBus) {
    NumericalCircuit nc = make_circuit(5, {{4, 2}, {0, 1}}, {}, {}, 1);
    nc.passive_branch_data.reducible[0] = true;
    set_flags(nc.bus_data, 2, BusMode::PV, true, false, true, false, 1.03);
    nc.load_data = LoadData(1, 5);
    nc.load_data.bus_idx[0] = 4;
    nc.generator_data.bus_idx[0] = 4;
    nc.generator_data.controllable_bus_idx[0] = 4;
    nc.shunt_data = ShuntData(1, 5);
    nc.shunt_data.bus_idx[0] = 4;

    EXPECT_EQ(nc.process_reducible_branches(), 1u);
    EXPECT_TRUE(nc.is_reduced);
    // Entry i names the bus that now stands for bus i; buses outside a merge map to themselves.
    EXPECT_TRUE(arma::all(nc.bus_reduction_map == arma::uvec({0, 1, 2, 3, 2})));
    // A merged bus is not removed, only made inactive, so the other bus numbers stay valid.
    EXPECT_EQ(nc.bus_data.active[4], 0);
    EXPECT_EQ(nc.bus_data.active[2], 1);
    EXPECT_EQ(nc.bus_data.bus_types[2], BusMode::PV);
    EXPECT_EQ(nc.bus_data.Vbus[2], cx(1.03, 0.0));
    EXPECT_EQ(nc.load_data.bus_idx[0], 2);
    EXPECT_EQ(nc.generator_data.bus_idx[0], 2);
    // The generator moved and so did the bus it controls, so its control is still a local one.
    EXPECT_EQ(nc.generator_data.controllable_bus_idx[0], 2);
    EXPECT_EQ(nc.shunt_data.bus_idx[0], 2);
    // The switch now starts and ends at bus 2; the other branch is unchanged.
    EXPECT_EQ(nc.passive_branch_data.F[0], 2);
    EXPECT_EQ(nc.passive_branch_data.T[0], 2);
    // The connectivity matrix has to change together with F and T, or the branch would still be
    // tied to the old bus.
    EXPECT_EQ(nc.passive_branch_data.C_branch_bus_f(0, 2), 1);
    EXPECT_EQ(nc.passive_branch_data.C_branch_bus_f(0, 4), 0);
    EXPECT_EQ(nc.passive_branch_data.T[1], 1);

    // A second call finds nothing between different buses.
    EXPECT_EQ(nc.process_reducible_branches(), 0u);
    // The switch now runs from bus 2 to itself and counts for nothing, but the flag from the first
    // call is kept.
    EXPECT_TRUE(nc.is_reduced);
}

// The merged bus takes type, flags and voltage from one member as a whole and does not mix them.
// The cases show the ranking: slack, then a fixed angle, PV, PQV, P and last PQ. Between two PV
// members the higher voltage wins, and between two members with a fixed angle the earlier one
// does.
TEST(ReducibleBranches, RepresentativeTakesTheStrongestControl) {
    struct Case {
        const char* name;
        // Each entry is type, then the control flags for P, Q, Vm and Va, then the voltage.
        std::vector<std::tuple<BusMode, bool, bool, bool, bool, double>> buses;  // members 0, 1, 2
        BusMode type;
        double v;
    };
    const std::vector<Case> cases = {
        {"PQ takes the slack",
         {{BusMode::PQ, true, true, false, false, 1.0}, {BusMode::Slack, false, false, true, true, 1.05},
          {BusMode::PQ, true, true, false, false, 1.0}},
         BusMode::Slack,
         1.05},
        {"higher of two PV",
         {{BusMode::PV, true, false, true, false, 1.02}, {BusMode::PV, true, false, true, false, 1.04},
          {BusMode::PQ, true, true, false, false, 1.0}},
         BusMode::PV,
         1.04},
        {"equal PV: the earlier",
         {{BusMode::PQ, true, true, false, false, 1.0}, {BusMode::PV, true, false, true, false, 1.03},
          {BusMode::PQV, true, true, true, false, 1.03}},
         BusMode::PV,
         1.03},
        {"PV above PQV",
         {{BusMode::PQV, true, true, true, false, 1.06}, {BusMode::PV, true, false, true, false, 1.01},
          {BusMode::PQ, true, true, false, false, 1.0}},
         BusMode::PV,
         1.01},
        {"angle above PV, first angle wins",
         {{BusMode::PV, true, false, true, false, 1.02}, {BusMode::PQ, true, false, false, true, 0.99},
          {BusMode::PQ, true, true, false, true, 0.98}},
         BusMode::PQ,
         0.99},
        {"P type above PQ",
         {{BusMode::PQ, true, true, false, false, 1.0}, {BusMode::P, true, false, false, false, 0.97},
          {BusMode::PQ, true, true, false, false, 1.0}},
         BusMode::P,
         0.97},
    };
    for (const Case& c : cases) {
        // Chain of switches 1-2, 2-3 merges buses 1, 2 and 3 into bus 1.
        NumericalCircuit nc = make_circuit(4, {{1, 2}, {3, 2}});
        // Both switches point at bus 2 from either side, so bus 3 reaches bus 1 only through
        // another merged bus.
        nc.passive_branch_data.reducible = {true, true};
        for (size_t m = 0; m < 3; ++m) {
            const auto& [type, p, q, vm, va, v] = c.buses[m];
            // Member m sits at bus m + 1; bus 0 stays outside the merge and has to keep its own
            // entry in the map.
            set_flags(nc.bus_data, m + 1, type, p, q, vm, va, v);
        }
        // Looks up the member that should win, by type and voltage, to get the flags it brings. A
        // new case must therefore give a type and voltage that one of its members really has.
        const auto& [type, p, q, vm, va, v] =
            *std::find_if(c.buses.begin(), c.buses.end(), [&](const auto& bus) {
                return std::get<0>(bus) == c.type && std::get<5>(bus) == c.v;
            });
        EXPECT_EQ(nc.process_reducible_branches(), 2u) << c.name;
        EXPECT_TRUE(arma::all(nc.bus_reduction_map == arma::uvec({0, 1, 1, 1}))) << c.name;
        EXPECT_EQ(nc.bus_data.bus_types[1], type) << c.name;
        EXPECT_EQ(nc.bus_data.is_p_controlled[1], p) << c.name;
        EXPECT_EQ(nc.bus_data.is_q_controlled[1], q) << c.name;
        EXPECT_EQ(nc.bus_data.is_vm_controlled[1], vm) << c.name;
        EXPECT_EQ(nc.bus_data.is_va_controlled[1], va) << c.name;
        EXPECT_EQ(nc.bus_data.Vbus[1], cx(v, 0.0)) << c.name;
        // Both absorbed buses must be inactive for the sum to be 0.
        EXPECT_EQ(nc.bus_data.active[2] + nc.bus_data.active[3], 0) << c.name;
    }
}

// An inactive switch merges nothing, and an inactive bus is never merged into another, here bus 4.
TEST(ReducibleBranches, InactiveSwitchesAndBuses) {
    NumericalCircuit nc = make_circuit(5, {{0, 1}, {2, 3}, {3, 4}});
    nc.passive_branch_data.reducible = {true, true, true};
    nc.passive_branch_data.active[0] = 0;
    nc.bus_data.active[4] = 0;
    // The switch 3-4 is still counted although its far end is inactive; only the map shows that
    // bus 4 was left alone.
    EXPECT_EQ(nc.process_reducible_branches(), 2u);
    EXPECT_TRUE(arma::all(nc.bus_reduction_map == arma::uvec({0, 1, 2, 2, 4})));
    EXPECT_EQ(nc.bus_data.active[0], 1);
    EXPECT_EQ(nc.bus_data.active[1], 1);
}

// Merging bus 3 into bus 1 has to redirect each reference to bus 3, not just the branch ends: tap
// control, the converter's control buses and the shunt's controlled bus.
TEST(ReducibleBranches, ControlReferencesFollowTheMergedBus) {
    NumericalCircuit nc = make_circuit(4, {{1, 3}, {0, 1}}, {{0, 3}});
    nc.passive_branch_data.reducible[0] = true;
    nc.active_branch_data.tap_controlled_buses[1] = 3;
    nc.vsc_data.F_dcn[0] = 3;
    nc.vsc_data.control1_bus_idx[0] = 3;
    // A value of -1 means no bus and must pass through unchanged, without being used as a position
    // in the map.
    nc.vsc_data.control2_bus_idx[0] = -1;
    nc.shunt_data = ShuntData(1, 4);
    nc.shunt_data.controllable_bus_idx[0] = 3;
    nc.process_reducible_branches();
    EXPECT_EQ(nc.active_branch_data.tap_controlled_buses[1], 1);
    EXPECT_EQ(nc.vsc_data.F_dcn[0], 1);
    EXPECT_EQ(nc.vsc_data.control1_bus_idx[0], 1);
    EXPECT_EQ(nc.vsc_data.control2_bus_idx[0], -1);
    EXPECT_EQ(nc.vsc_data.T[0], 1);
    EXPECT_EQ(nc.vsc_data.C_branch_bus_t(0, 1), 1);
    EXPECT_EQ(nc.shunt_data.controllable_bus_idx[0], 1);

    // A reference past the buses is refused before anything changes.
    NumericalCircuit bad = make_circuit(3, {{0, 1}});
    bad.passive_branch_data.reducible[0] = true;
    bad.load_data = LoadData(1, 3);
    bad.load_data.bus_idx[0] = 9;
    // Position 9 is past the three buses. The merge must be refused as a whole, since a
    // half-redirected circuit would mix old and new bus numbers.
    EXPECT_THROW(bad.process_reducible_branches(), std::out_of_range);
    EXPECT_FALSE(bad.is_reduced);
    EXPECT_EQ(bad.bus_data.active[1], 1);
    EXPECT_EQ(bad.passive_branch_data.T[0], 1);
}

TEST(ReducibleBranches, IslandsOfAReducedCircuitKeepTheirVoltageControls) {
    // Slack 0 - line - 1 = switch = 2, generator at 3 (line 2-3) regulating
    // bus 2 remotely: bus 2 is PQV, merged into bus 1; the generator's bus 3
    // is P. A remote control keeps that pair in the island (a PV bus 1 would
    // leave bus 3's voltage without an equation); a control that the merge
    // made local (switch 2 = 3 instead) gives a PV bus.
    struct Case {
        const char* what;
        int switch_to;            // bus 2 or 3: the bus switched to bus 1
        BusMode regulated, own;   // island types of the regulated bus and of the generator's bus
    };
    // Both rows merge into bus 1 and both end up with bus 1 as the controlled bus; what differs is
    // whether the generator's own bus was part of the merge.
    const Case cases[] = {{"remote", 2, BusMode::PQV, BusMode::P}, {"made local", 3, BusMode::PV, BusMode::PV}};
    for (const auto& c : cases) {
        MultiCircuit grid(1);
        std::vector<std::shared_ptr<Bus>> b;
        for (int i = 0; i < 4; ++i) {
            b.push_back(std::make_shared<Bus>(1, std::string("B").append(std::to_string(i))));
            grid.add_bus(b.back());
        }
        b[0]->is_slack.fill(true);
        grid.add_line(std::make_shared<Line>(1, "L01", "", "", b[0], b[1], 0.01, 0.1));
        grid.add_line(std::make_shared<Line>(1, "L23", "", "", b[2], b[3], 0.01, 0.1));
        grid.add_switch(std::make_shared<Switch>(1, b[1], b[c.switch_to]));
        auto gen = std::make_shared<Generator>(1, b[3], "G", "", "", 10.0, 0.0, 1.02);
        // The generator always controls a bus of the merged pair: bus 2 when the switch joins 1
        // and 2, and bus 1 when it joins 1 and 3.
        gen->control_bus.fill(c.switch_to == 2 ? b[2] : b[1]);
        grid.add_generator(gen);

        Logger logger;
        const NumericalCircuit nc = compile(grid, logger);
        ASSERT_TRUE(nc.is_reduced) << c.what;
        EXPECT_EQ(nc.generator_data.controllable_bus_idx[0], 1) << c.what;
        const IslandList islands = nc.split_into_islands(logger);
        ASSERT_EQ(islands.size(), 1u) << c.what;
        const NumericalCircuit& island = islands[0];
        // The island starts as a fresh circuit, although the one it was cut from is flagged as
        // reduced.
        EXPECT_FALSE(island.is_reduced);
        // Read from the island because the number differs by case: with bus 2 merged away, bus 3
        // becomes island bus 2, while in the local case the generator itself moved to bus 1.
        const auto own = static_cast<arma::uword>(island.generator_data.bus_idx[0]);
        EXPECT_EQ(island.generator_data.controllable_bus_idx[0], 1) << c.what;
        EXPECT_EQ(island.bus_data.bus_types[1], c.regulated) << c.what;
        EXPECT_EQ(island.bus_data.bus_types[own], c.own) << c.what;
        EXPECT_TRUE(island.bus_data.is_vm_controlled[1]) << c.what;
        // With remote control bus 1 keeps its reactive power fixed, and the generator's bus gives
        // up its own voltage control instead.
        EXPECT_EQ(island.bus_data.is_q_controlled[1], c.regulated == BusMode::PQV) << c.what;
        EXPECT_FALSE(island.bus_data.is_va_controlled[1]) << c.what;
    }
}

TEST(ReducibleBranches, RemoteControlAcrossAClosedSwitchSolvesAsTheMergedBus) {
    // The remote case above with a load, solved: the same voltages as the
    // grid in which buses 1 and 2 are one bus.
    const auto solve = [](bool with_switch) {
        // One grid in two forms: four buses with a closed switch 1-2, or three buses where that
        // pair is a single bus.
        MultiCircuit grid(1);
        std::vector<std::shared_ptr<Bus>> b;
        for (int i = 0; i < (with_switch ? 4 : 3); ++i) {
            b.push_back(std::make_shared<Bus>(1, std::string("B").append(std::to_string(i))));
            grid.add_bus(b.back());
        }
        // These are references into the vector, so no bus may be added to it after this point.
        const auto& regulated = with_switch ? b[2] : b[1];
        const auto& own = b.back();
        b[0]->is_slack.fill(true);
        grid.add_line(std::make_shared<Line>(1, "L01", "", "", b[0], b[1], 0.01, 0.1));
        grid.add_line(std::make_shared<Line>(1, "L23", "", "", regulated, own, 0.01, 0.1));
        if (with_switch) grid.add_switch(std::make_shared<Switch>(1, b[1], b[2]));
        grid.add_generator(std::make_shared<Generator>(1, b[0], "S", "", "", 0.0, 0.0, 1.0));
        auto gen = std::make_shared<Generator>(1, own, "G", "", "", 10.0, 0.0, 1.02);
        gen->control_bus.fill(regulated);
        grid.add_generator(gen);
        grid.add_load(std::make_shared<Load>(1, b[1], "L", "", "", 0.0, 0.0, 0.0, 0.0, 20.0, 5.0));
        PowerFlowOptions options;
        // Ten times tighter than the 1e-9 allowed between the two solutions, so the solver's own
        // error does not decide the comparison.
        options.tolerance = 1e-10;
        const PowerFlowResults r = multi_island_pf(grid, options, 1);
        // An ASSERT would not compile here, because it returns without a value and this lambda
        // returns a vector.
        EXPECT_EQ(r.converged_values[0], 1) << with_switch;
        // The plain transpose matters: the conjugating one would flip the sign of each voltage
        // angle.
        return arma::cx_vec(r.voltage.row(0).st());
    };
    const arma::cx_vec merged = solve(false);
    const arma::cx_vec switched = solve(true);
    ASSERT_EQ(switched.n_elem, 4u);
    // Bus of the switched grid to bus of the merged grid: 1 and 2 both read bus 1, and bus 3 reads
    // bus 2. This also checks that the absorbed bus reports the voltage of the bus that stands for
    // it.
    const arma::uvec as_merged{0, 1, 1, 2};
    for (arma::uword b = 0; b < 4; ++b) EXPECT_LT(std::abs(switched[b] - merged[as_merged[b]]), 1e-9) << b;
    // The regulated bus is set to 1.02, so a generator bus above 1.03 shows that the control
    // really is remote and not held at its own terminals.
    EXPECT_GT(std::abs(merged[2]), 1.03);  // the generator's bus rises above its regulated bus
}
