/*
 * Builds small grids in memory, compiles them at one time index into a NumericalCircuit, and
 * compares its arrays, bus control flags and log entries with values worked out by hand. The usual
 * path is: create a Grid, set device fields and profiles through the shared pointers it hands out,
 * compile with a Logger, then check rows by position. Row numbers follow device kind first and the
 * order of the add calls second, so moving an add call shifts the expected indices. Several tests
 * change the same grid and compile it again, so their later blocks depend on the state left by the
 * earlier ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <armadillo>

#include "test_support.h"

#include "engine/assets/all_devices.h"
#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/compile_steps.h"

using namespace mivo;
using cx = std::complex<double>;
using mivo::testing_support::error_text;

namespace {

// A grid of n buses named B0..B(n-1), time steps nt, Sbase 100.
struct Grid {
    // Devices added here are shared with the tests, so a field changed after the add call still
    // takes effect in the next compile.
    MultiCircuit grid;
    // Second handles to the buses, in creation order, so buses[i] sits at compiled position i. A
    // bus added straight through grid.add_bus, like the spare one in the deleted-bus test, does
    // not appear here.
    std::vector<std::shared_ptr<Bus>> buses;

    // The two strings become the name and the idtag: for i = 3 they are "B3" and "bus3", which the
    // Buses test reads back. The profiles of each bus get nt steps, so a test that sets values at
    // t = 1 must pass nt = 2 or more.
    explicit Grid(size_t n, uint64_t nt = 1) : grid(nt) {
        for (size_t i = 0; i < n; ++i) {
            const std::string index = std::to_string(i);
            auto b = std::make_shared<Bus>(static_cast<int64_t>(nt), std::string("B").append(index),
                                           std::string("bus").append(index));
            grid.add_bus(b);
            buses.push_back(b);
        }
    }
    // Uses at(), so a wrong index in a test throws std::out_of_range instead of reading past the
    // vector. The returned pointer refers to the grid's own bus, which is why
    // g[0]->is_slack.fill(true) changes what compile sees.
    std::shared_ptr<Bus> operator[](size_t i) const { return buses.at(i); }
    uint64_t nt() const { return grid.nt; }

    // The default impedance is deliberately not zero: a line with R = X = 0 is reducible and
    // merges its two buses (see BranchRowsAndImpedances), which would shift the bus references
    // that a test checks. The pointer is returned so that charging, ratings or tolerance can be
    // set after the line is in the grid.
    std::shared_ptr<Line> line(size_t f, size_t t, double r = 0.01, double x = 0.1) {
        auto l = std::make_shared<Line>(nt(), "L", "", "", buses.at(f), buses.at(t), r, x);
        grid.add_line(l);
        return l;
    }
    // The name is taken from the number of generators already present, before this one is added,
    // so "G0", "G1" and so on match the generator rows. Unless a test sets control_mode, the
    // generator regulates the voltage of its bus at vset; tests that want the bus to stay PQ have
    // to switch it to another mode.
    std::shared_ptr<Generator> generator(size_t b, double P, double vset = 1.0) {
        auto g = std::make_shared<Generator>(nt(), buses.at(b), "G" + std::to_string(grid.generators.size()), "", "",
                                             P, 0.0, vset);
        grid.add_generator(g);
        return g;
    }
};

// Matches the whole message text exactly and returns copies in log order. Callers assert the size
// before they index the result, because an empty vector would otherwise be read out of range.
std::vector<LogEntry> entries_with(const Logger& logger, const std::string& msg) {
    std::vector<LogEntry> out;
    for (const auto& e : logger.entries_snapshot())
        if (e.msg == msg) out.push_back(e);
    return out;
}

// The four flags are given in the order P, Q, voltage magnitude, voltage angle. Patterns used
// below are PQ = 1100, PV = 1010, Slack = 0011, PQV = 1110 and P = 1000; a DC bus has the angle
// flag set and the Q flag cleared, so DC PQ is 1001 and DC PV is 1011. Failures are reported at
// these lines and not at the caller, so the bus number is streamed into the message.
void expect_pattern(const BusData& bd, size_t b, BusMode type, bool p, bool q, bool vm, bool va) {
    EXPECT_EQ(bd.bus_types.at(b), type) << "bus " << b;
    EXPECT_EQ(bd.is_p_controlled.at(b), p) << "bus " << b;
    EXPECT_EQ(bd.is_q_controlled.at(b), q) << "bus " << b;
    EXPECT_EQ(bd.is_vm_controlled.at(b), vm) << "bus " << b;
    EXPECT_EQ(bd.is_va_controlled.at(b), va) << "bus " << b;
}

}  // namespace

// The bus lookup of compile: the first position of a bus wins, an unknown
// or empty bus has none, and the table keeps every bus as it grows.
TEST(Compile, BusIndexMapLookups) {
    // The map is keyed by raw pointer, so the buses must stay alive for the whole test. If they
    // were freed, a new bus could get an old address and be found by mistake.
    std::vector<std::shared_ptr<Bus>> buses;
    compile_steps::BusIndexMap map;
    for (int i = 0; i < 300; ++i) {
        buses.push_back(std::make_shared<Bus>(1, "b"));
        map.emplace(buses.back().get(), i);
    }
    // A second entry for a bus already present is ignored: position(buses[5]) must remain 5 and
    // not become 77. The null key on the next line must not be stored as a findable entry either,
    // or the lookup of an empty pointer below would return 3 instead of -1.
    map.emplace(buses[5].get(), 77);
    map.emplace(nullptr, 3);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(compile_steps::position(map, buses[i]), i);
    EXPECT_EQ(compile_steps::position(map, std::make_shared<Bus>(1, "other")), -1);
    EXPECT_EQ(compile_steps::position(map, std::shared_ptr<Bus>()), -1);
    // A table that has never been filled must answer -1 as well, without any entry to probe.
    EXPECT_EQ(compile_steps::BusIndexMap().find(buses[0].get()), -1);
}

// A grid without buses is valid input: compile returns blocks of size zero, does not throw and
// logs nothing. Sbase still carries the grid's default of 100, which the per-unit values in the
// transformer tests rely on.
TEST(Compile, EmptyGridAndDefaults) {
    MultiCircuit grid;
    Logger logger;
    const NumericalCircuit nc = compile(grid, logger);
    EXPECT_EQ(nc.bus_data.nbus, 0u);
    EXPECT_EQ(nc.passive_branch_data.nelm, 0u);
    EXPECT_EQ(nc.generator_data.nelm, 0u);
    EXPECT_FALSE(nc.active_branch_data.any_pf_control);
    EXPECT_FALSE(nc.is_reduced);
    EXPECT_EQ(nc.Sbase, 100.0);
    EXPECT_TRUE(logger.entries_snapshot().empty());
}

// Compiles the same four buses at t = 0 and t = 1 to separate what follows the time index (slack
// flag, active state, stored voltage) from what does not (limits, nominal voltage, costs, DC
// flag).
TEST(Compile, Buses) {
    // Two steps, because the slack flag of bus 0 and the active flag of bus 3 differ between them.
    Grid g(4, 2);
    auto sub = std::make_shared<Substation>(2, "S");
    auto area0 = std::make_shared<Area>("A0");
    auto area1 = std::make_shared<Area>("A1");
    g.grid.add_substation(sub);
    g.grid.add_area(area0);
    g.grid.add_area(area1);
    g[0]->is_slack.set(1, true);  // slack only at t = 1
    g[0]->substation = sub;
    g[0]->area = area1;
    g[1]->is_dc = true;
    g[2]->is_dc = true;
    g[2]->is_slack.fill(true);
    // Off at t = 0 alone; the profile keeps its default elsewhere, so the compile at t = 1 must
    // see bus 3 as active again.
    g[3]->active.set(0, false);
    g[3]->Vm0.fill(1.02);
    g[3]->Va0.fill(0.1);
    g[3]->vmin = 0.95;
    g[3]->vmax = 1.05;
    g[3]->Vnom = 132.0;
    g[3]->Vm_cost = 3.0;
    g[3]->angle_cost = 2.0;
    g[3]->angle_min = -1.0;

    Logger logger;
    // The stored guess is off by default. Bus 3 therefore starts at 1+0j here even though Vm0 and
    // Va0 have been filled with 1.02 and 0.1.
    const NumericalCircuit nc0 = compile(g.grid, logger, 0);
    const BusData& bd = nc0.bus_data;
    EXPECT_EQ(bd.names[3], "B3");
    EXPECT_EQ(bd.idtag[3], "bus3");
    expect_pattern(bd, 0, BusMode::PQ, true, true, false, false);   // AC PQ
    expect_pattern(bd, 1, BusMode::PQ, true, false, false, true);   // DC PQ
    expect_pattern(bd, 2, BusMode::Slack, false, false, true, true);  // DC slack: slack pattern
    // Substations and areas are stored as positions in the grid's lists. Bus 0 belongs to area1,
    // the second one added, so it gets 1; a bus without either gets -1, which keeps it apart from
    // position 0.
    EXPECT_EQ(bd.substations[0], 0);
    EXPECT_EQ(bd.areas[0], 1);
    EXPECT_EQ(bd.substations[1], -1);
    EXPECT_EQ(bd.areas[1], -1);
    EXPECT_EQ(bd.is_dc[1], 1);
    EXPECT_EQ(bd.is_dc[0], 0);
    EXPECT_EQ(bd.active[3], 0);
    EXPECT_EQ(bd.active[2], 1);
    EXPECT_EQ(bd.Vbus[3], cx(1.0, 0.0));  // no stored guess
    EXPECT_EQ(bd.Vmin[3], 0.95);
    EXPECT_EQ(bd.Vmax[3], 1.05);
    EXPECT_EQ(bd.Vnom[3], 132.0);
    EXPECT_EQ(bd.cost_v[3], 3.0);
    EXPECT_EQ(bd.cost_a[3], 2.0);
    EXPECT_EQ(bd.angle_min[3], -1.0);
    // The upper angle limit was not set above, so this is the bus's own default passing through.
    EXPECT_EQ(bd.angle_max[3], 6.28);

    // The fourth argument switches the stored guess on. Bus 3 becomes Vm0·(cos Va0 + j·sin Va0)
    // with the angle in radians: 1.02 at 0.1 rad is about 1.0149 + j0.1018. The same call at t = 1
    // also sees bus 0 as slack.
    const NumericalCircuit nc1 = compile(g.grid, logger, 1, true);
    expect_pattern(nc1.bus_data, 0, BusMode::Slack, false, false, true, true);
    EXPECT_EQ(nc1.bus_data.active[3], 1);
    EXPECT_NEAR(nc1.bus_data.Vbus[3].real(), 1.02 * std::cos(0.1), 1e-15);
    EXPECT_NEAR(nc1.bus_data.Vbus[3].imag(), 1.02 * std::sin(0.1), 1e-15);
    EXPECT_EQ(nc1.t_idx, 1u);

    // A densely stored profile read past its end.
    g[3]->active.init_dense({true, false});
    // Index 5 lies past the two stored values and also past the grid's two steps (0 and 1). An
    // index past the grid's steps is refused with this same exception type, as BadReferences shows
    // by its text.
    EXPECT_THROW(compile(g.grid, logger, 5), std::out_of_range);
}

// Four device kinds share one LoadData block, stacked in the order loads (rows 0 to 3), static
// generators (4), external grids (5 to 7) and current injections (8 and 9). The test follows the
// numbers of each kind into its row and into the per-bus sums, where a load counts negative and
// the other kinds count positive.
TEST(Compile, LoadLikeDevices) {
    Grid g(4);
    // The numbers after the strings are G, B, Ir, Ii, P and Q, so they land in Y = 2+3j, I = 4+5j
    // and S = 10+4j.
    auto load = std::make_shared<Load>(1, g[1], "load", "ld", "", 2.0, 3.0, 4.0, 5.0, 10.0, 4.0);
    auto load_kw = std::make_shared<Load>(1, g[2], "load kw", "", "", 0.0, 0.0, 0.0, 0.0, 1000.0, 200.0, 1.5);  // cost 1.5 per kW
    // Powers are divided by 1000 and the cost is multiplied by 1000: 1000 kW becomes 1 MW, 200
    // kvar becomes 0.2 Mvar and 1.5 per kW becomes 1500 per MW.
    load_kw->use_kw = true;
    // Shares bus 1 with the active load. Its power is still written to its row, but it must stay
    // out of the bus sums; otherwise q_fixed[1] would be -6 instead of 1.
    auto off = std::make_shared<Load>(1, g[1], "off", "", "", 0.0, 0.0, 0.0, 0.0, 7.0, 7.0);
    off->active.fill(false);
    // A device with no bus at all is accepted and keeps its row, so the rows of the devices after
    // it do not move. That differs from a device at a bus outside the grid, which is refused while
    // it is switched on.
    auto busless = std::make_shared<Load>(1, nullptr, "busless");
    auto sgen = std::make_shared<StaticGenerator>(1, g[1], "sgen", "", "", 10.0, 5.0);
    // The last four numbers are voltage magnitude, angle, P and Q. Even in VD mode the P and Q of
    // 1 and 2 are written to the row, and the Q is added to q_fixed of bus 3.
    auto ext_vd = std::make_shared<ExternalGrid>(1, g[3], "ext vd", "", "", true, "", 1.0, 0.0, 1.0, 2.0);
    ext_vd->mode = ExternalGridMode::VD;
    auto ext_pv = std::make_shared<ExternalGrid>(1, g[2], "ext pv", "", "", true, "", 1.03);
    ext_pv->mode = ExternalGridMode::PV;
    // The mode is left at its default, which holds no voltage: bus 0 must stay PQ although 1.07 is
    // given here.
    auto ext_pq = std::make_shared<ExternalGrid>(1, g[0], "ext pq", "", "", true, "", 1.07);
    auto cinj = std::make_shared<CurrentInjection>(1, g[0], "ci", "", "", 0.5, 0.25);
    // For a current injection the name is written even without a bus, while the row of the busless
    // load stays blank. Row 9 therefore expects "ci0" and row 3 expects an empty name, both with
    // bus index -1.
    auto cinj_busless = std::make_shared<CurrentInjection>(1, nullptr, "ci0", "", "", 0.5, 0.25);
    for (auto& l : {load, load_kw, off, busless}) g.grid.add_load(l);
    g.grid.add_static_generator(sgen);
    for (auto& e : {ext_vd, ext_pv, ext_pq}) g.grid.add_external_grid(e);
    g.grid.add_current_injection(cinj);
    g.grid.add_current_injection(cinj_busless);

    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger);
    const LoadData& ld = nc.load_data;
    const BusData& bd = nc.bus_data;
    ASSERT_EQ(ld.nelm, 10u);
    // Rows: loads, static generators, external grids, current injections.
    EXPECT_EQ(ld.names[0], "load");
    EXPECT_EQ(ld.idtag[0], "ld");
    EXPECT_EQ(ld.S[0], cx(10.0, 4.0));
    EXPECT_EQ(ld.I[0], cx(4.0, 5.0));
    EXPECT_EQ(ld.Y[0], cx(2.0, 3.0));
    EXPECT_EQ(ld.bus_idx[0], 1);
    EXPECT_EQ(ld.active[0], 1);
    // The load's default cost, since the constructor call gave none.
    EXPECT_EQ(ld.cost[0], 1200.0);
    // kW device: every value in MW, cost per MW, bus sums in MW too.
    EXPECT_EQ(ld.S[1], cx(1.0, 0.2));
    EXPECT_EQ(ld.Y[1], cx(0.0, 0.0));
    EXPECT_EQ(ld.cost[1], 1500.0);
    EXPECT_EQ(ld.active[2], 0);
    EXPECT_EQ(ld.S[2], cx(7.0, 7.0));
    EXPECT_EQ(ld.names[3], "");  // a busless load's row: inactive and at no bus (bus 0 may not exist)
    EXPECT_EQ(ld.bus_idx[3], -1);
    EXPECT_EQ(ld.active[3], 0);
    EXPECT_EQ(ld.names[4], "sgen");
    EXPECT_EQ(ld.S[4], cx(10.0, 5.0));
    EXPECT_EQ(ld.mttf[4], 0.0);
    EXPECT_EQ(ld.names[5], "ext vd");
    EXPECT_EQ(ld.S[5], cx(1.0, 2.0));
    EXPECT_EQ(ld.cost[5], 0.0);  // not written for external grids
    EXPECT_EQ(ld.names[8], "ci");
    EXPECT_EQ(ld.I[8], cx(0.5, 0.25));
    EXPECT_EQ(ld.S[8], cx(0.0, 0.0));
    EXPECT_EQ(ld.names[9], "ci0");
    EXPECT_EQ(ld.bus_idx[9], -1);

    // Bus sums: load -Q, -Ii, -B; static generator and external grid +Q;
    // current injection +Ii.
    EXPECT_DOUBLE_EQ(bd.q_fixed[1], -4.0 + 5.0);
    EXPECT_DOUBLE_EQ(bd.ii_fixed[1], -5.0);
    EXPECT_DOUBLE_EQ(bd.b_fixed[1], -3.0);
    // Only the kW load contributes here, with its 0.2 Mvar after conversion; a sum taken before
    // the conversion would give -200.
    EXPECT_DOUBLE_EQ(bd.q_fixed[2], -0.2);
    EXPECT_DOUBLE_EQ(bd.q_fixed[3], 2.0);
    EXPECT_DOUBLE_EQ(bd.ii_fixed[0], 0.25);

    // External grid modes.
    expect_pattern(bd, 3, BusMode::Slack, false, false, true, true);
    expect_pattern(bd, 2, BusMode::PV, true, false, true, false);
    EXPECT_EQ(bd.Vbus[2], cx(1.03, 0.0));
    expect_pattern(bd, 0, BusMode::PQ, true, true, false, false);
    EXPECT_TRUE(logger.entries_snapshot().empty());
}

// Checks the 4 by 4 and 4 by 1 phase blocks, where index 0 is the neutral and 1 to 3 are the
// phases. They depend on the connection of the load, and a quantity whose phase values are all
// zero falls back to a third of the balanced value.
TEST(Compile, LoadThreePhaseColumns) {
    Grid g(1);
    // Balanced Y is 3+6j and balanced S is 9+3j. Phase powers are given below, so the balanced S
    // must be ignored, while no phase admittance is given, so the balanced Y is used.
    auto star = std::make_shared<Load>(1, g[0], "star", "", "", 3.0, 6.0, 0.0, 0.0, 9.0, 3.0);
    star->P1.fill(1.0);
    star->Q1.fill(0.5);
    star->P2.fill(2.0);
    star->P3.fill(3.0);
    star->conn = ShuntConnectionType::NeutralStar;
    auto delta = std::make_shared<Load>(1, g[0], "delta");
    // The three values belong to the phase pairs 1-2, 2-3 and 3-1 in that order, as the
    // off-diagonal checks below show.
    delta->G1.fill(3.0);
    delta->G2.fill(6.0);
    delta->G3.fill(9.0);
    delta->conn = ShuntConnectionType::Delta;
    // The balanced values are passed as explicit zeros so that the one phase power set below is
    // the only power in this load.
    auto floating = std::make_shared<Load>(1, g[0], "floating", "", "", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    floating->conn = ShuntConnectionType::FloatingStar;
    floating->P1.fill(1000.0);
    floating->use_kw = true;
    for (auto& l : {star, delta, floating}) g.grid.add_load(l);

    Logger logger;
    const NumericalCircuit without = compile(g.grid, logger);
    EXPECT_TRUE(arma::all(arma::abs(without.load_data.S3_star[0]) == 0.0));

    // After the time index the arguments are: stored guess, remote voltage control, temperature
    // correction, impedance mode, the two tap control switches and, last, the three-phase blocks.
    // The last one is off by default, and the compile above shows the blocks staying at zero in
    // that case.
    const NumericalCircuit nc = compile(g.grid, logger, 0, false, true, false, BranchImpedanceMode::Specified, true,
                                        true, true);
    const LoadData& ld = nc.load_data;
    // Neutral star: neutral entry is minus the sum of the phases; the
    // admittance phases are all zero, so each takes Y / 3.
    EXPECT_EQ(ld.S3_star[0](1), cx(1.0, 0.5));
    // The phases add up to (1 + 2 + 3) + j0.5 = 6 + j0.5, and the neutral returns minus that sum.
    // Had the balanced power been used, it would be -(9 + j3).
    EXPECT_EQ(ld.S3_star[0](0), -cx(6.0, 0.5));
    // A third of the balanced 3+6j. Each phase has y3 on the diagonal and -y3 towards the neutral,
    // so the neutral's own entry is 3·y3 = 3+6j and the rows add up to zero.
    const cx y3 = cx(1.0, 2.0);
    EXPECT_EQ(ld.Y3[0](1, 1), y3);
    EXPECT_EQ(ld.Y3[0](0, 0), 3.0 * y3);
    EXPECT_EQ(ld.Y3[0](0, 2), -y3);
    // Zero currents with zero I: balanced share is 0 too.
    EXPECT_EQ(ld.I3_star[0](1), cx(0.0, 0.0));
    EXPECT_TRUE(arma::all(arma::abs(ld.S3_delta[0]) == 0.0));

    // Delta: same matrix in Y3_delta and Y3, phase-to-phase admittances.
    const arma::cx_mat44& D = ld.Y3_delta[1];
    EXPECT_TRUE(arma::approx_equal(D, ld.Y3[1], "absdiff", 0.0));
    // A diagonal entry is the sum of the two branches that meet at that phase, divided by 3: phase
    // 1 touches 1-2 (3) and 3-1 (9), giving 4. The off-diagonal entries are minus a third of the
    // single branch between the two phases: -1, -2 and -3.
    EXPECT_DOUBLE_EQ(D(1, 1).real(), (3.0 + 9.0) / 3.0);
    EXPECT_DOUBLE_EQ(D(2, 2).real(), (3.0 + 6.0) / 3.0);
    EXPECT_DOUBLE_EQ(D(3, 3).real(), (6.0 + 9.0) / 3.0);
    EXPECT_DOUBLE_EQ(D(1, 2).real(), -1.0);
    EXPECT_DOUBLE_EQ(D(2, 3).real(), -2.0);
    EXPECT_DOUBLE_EQ(D(3, 1).real(), -3.0);
    // A delta has no neutral connection, so its row and column 0 stay empty.
    EXPECT_EQ(D(0, 0), cx(0.0, 0.0));

    // Floating star in kW.
    EXPECT_EQ(ld.S3_floating[2](1), cx(1.0, 0.0));
    EXPECT_EQ(ld.S3_floating[2](2), cx(0.0, 0.0));

    // A NaN phase power is a given value, not an empty one: it stays, and
    // the other phases are not filled from the balanced power.
    auto nan_phase = std::make_shared<Load>(1, g[0], "nan", "", "", 0.0, 0.0, 0.0, 0.0, 9.0, 3.0);
    nan_phase->P1.fill(std::nan(""));
    g.grid.add_load(nan_phase);
    const NumericalCircuit with_nan = compile(g.grid, logger, 0, false, true, false, BranchImpedanceMode::Specified,
                                              true, true, true);
    EXPECT_TRUE(std::isnan(with_nan.load_data.S3_star[3](1).real()));
    // A fallback to thirds of the balanced 9+3j would have put 3+1j here. The test pins that a NaN
    // in one phase counts as data and blocks that fallback for the whole load.
    EXPECT_EQ(with_nan.load_data.S3_star[3](2), cx(0.0, 0.0));
}

// Fixed shunts take rows 0 and 1, and the controllable ones follow as rows 2 to 5. The control
// mode decides where the susceptance goes: a continuous shunt adds to the shared reactive power
// and regulates its bus, while locked and discrete ones are added to b_fixed like fixed shunts.
TEST(Compile, Shunts) {
    Grid g(3);
    auto fixed = std::make_shared<Shunt>(1, g[0], "sh", "", "", 1.0, 20.0);
    auto fixed_kw = std::make_shared<Shunt>(1, g[1], "sh kw", "", "", 0.0, 500.0);
    fixed_kw->use_kw = true;
    // The last number is the susceptance, 20, which becomes the shunt's share of reactive power.
    // The control mode is left at its default, which the row reports as Continuous.
    auto cont = std::make_shared<ControllableShunt>(1, g[1], "cs", "", "", 1, 1, 0.0, 0.0, 1200.0, true, 0.0, 20.0);
    cont->Vset.fill(1.04);
    auto locked = std::make_shared<ControllableShunt>(1, g[2], "locked", "", "", 3, 2, 0.0, 5.0, 1200.0, true, 0.0,
                                                      7.0);
    locked->control_mode = ShuntControlMode::Locked;
    locked->b_steps = {-10.0, 0.0, 15.0};
    // With both limits at 0, qmin and qmax are taken from the ends of the step table set above, so
    // the row gets -10 and 15.
    locked->bmin = 0.0;
    locked->bmax = 0.0;
    // Two steps of 100 kvar form a cumulative table whose second entry is 200, so b_steps[1] and
    // qmax both become 0.2 in MW terms. The present susceptance of 300 is a separate input and
    // becomes 0.3.
    auto cont_kw = std::make_shared<ControllableShunt>(1, g[0], "cs kw", "", "", 2, 1, 0.0, 100.0, 2.0, true, 0.0,
                                                       300.0);
    cont_kw->control_mode = ShuntControlMode::Discrete;
    cont_kw->use_kw = true;
    auto empty_steps = std::make_shared<ControllableShunt>(1, g[2], "nosteps");
    empty_steps->b_steps.clear();
    empty_steps->active.fill(false);
    g.grid.add_shunt(fixed);
    g.grid.add_shunt(fixed_kw);
    // The order of this list sets the rows: cont is 2, locked 3, empty_steps 4 and cont_kw 5.
    for (auto& c : {cont, locked, empty_steps, cont_kw}) g.grid.add_controllable_shunt(c);

    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger);
    const ShuntData& sd = nc.shunt_data;
    const BusData& bd = nc.bus_data;
    ASSERT_EQ(sd.nelm, 6u);
    EXPECT_EQ(sd.Y[0], cx(1.0, 20.0));
    EXPECT_DOUBLE_EQ(bd.b_fixed[0], 20.0 + 0.3);  // the kW controllable shunt in MW
    // Controllable shunt in kW: admittance, steps and limits in MW, cost per MW.
    EXPECT_DOUBLE_EQ(sd.Y[5].imag(), 0.3);
    EXPECT_DOUBLE_EQ(sd.b_steps[5][1], 0.2);
    EXPECT_DOUBLE_EQ(sd.qmax[5], 0.2);
    EXPECT_DOUBLE_EQ(sd.cost[5], 2000.0);
    EXPECT_DOUBLE_EQ(sd.Y[1].imag(), 0.5);
    // Continuous: shares reactive power and regulates its bus.
    EXPECT_EQ(sd.controllable[2], 1);
    EXPECT_EQ(sd.control_mode[2], ShuntControlMode::Continuous);
    EXPECT_DOUBLE_EQ(sd.q_share[2], 20.0);
    EXPECT_DOUBLE_EQ(bd.q_shared_total[1], 20.0);
    EXPECT_DOUBLE_EQ(bd.b_fixed[1], 0.5);  // only the kW shunt, in MW
    // An index of -1 means that the device regulates its own bus; a remote regulator stores the
    // position of the other bus.
    EXPECT_EQ(sd.controllable_bus_idx[2], -1);
    expect_pattern(bd, 1, BusMode::PV, true, false, true, false);
    EXPECT_EQ(bd.Vbus[1], cx(1.04, 0.0));
    EXPECT_DOUBLE_EQ(sd.vset[2], 1.04);
    // Locked: a fixed shunt for the bus sums, limits from its steps.
    EXPECT_EQ(sd.controllable[3], 0);
    EXPECT_DOUBLE_EQ(sd.qmin[3], -10.0);
    EXPECT_DOUBLE_EQ(sd.qmax[3], 15.0);
    EXPECT_EQ(sd.step[3], 2);
    EXPECT_EQ(sd.b_steps[3], (std::vector<double>{-10.0, 0.0, 15.0}));
    EXPECT_DOUBLE_EQ(bd.b_fixed[2], 7.0);
    expect_pattern(bd, 2, BusMode::PQ, true, true, false, false);
    // Empty step table and no limits; inactive: nothing added.
    EXPECT_DOUBLE_EQ(sd.qmin[4], -9999.0);
    EXPECT_DOUBLE_EQ(sd.qmax[4], 9999.0);
    EXPECT_EQ(sd.active[4], 0);

    // Per-phase shunt admittance with the balanced fallback.
    const NumericalCircuit nc3 = compile(g.grid, logger, 0, false, true, false, BranchImpedanceMode::Specified, true,
                                         true, true);
    // G = 1 and B = 20 are split evenly over the phases. The shunt's neutral entry stays 0, unlike
    // the neutral-star load in LoadThreePhaseColumns, whose neutral carries the sum of the phases.
    EXPECT_EQ(nc3.shunt_data.Y3[0](1, 1), cx(1.0 / 3.0, 20.0 / 3.0));
    EXPECT_EQ(nc3.shunt_data.Y3[0](0, 0), cx(0.0, 0.0));
}

// A controllable shunt in kW without steps or limits: the "no limit"
// fill-ins stay +-9999 MVAr; given limits are scaled to MW.
TEST(Compile, KwShuntLimitFillInsAreNotScaled) {
    Grid g(1);
    auto open_ended = std::make_shared<ControllableShunt>(1, g[0], "kw, no limits");
    // An empty step table leaves nothing to derive limits from, so the fill-ins are reached. If
    // the kW scaling were applied after the fill-in, the expected values would turn into -9.999
    // and 9.999. For generators it is the other way round: their default limits are scaled, see
    // pmax of the kW generator below.
    open_ended->b_steps.clear();
    open_ended->use_kw = true;
    auto limited = std::make_shared<ControllableShunt>(1, g[0], "kw, limits");
    limited->b_steps.clear();
    limited->bmin = -300.0;
    limited->bmax = 500.0;
    limited->use_kw = true;
    g.grid.add_controllable_shunt(open_ended);
    g.grid.add_controllable_shunt(limited);
    Logger logger;
    const ShuntData sd = compile(g.grid, logger).shunt_data;
    EXPECT_DOUBLE_EQ(sd.qmin[0], -9999.0);
    EXPECT_DOUBLE_EQ(sd.qmax[0], 9999.0);
    EXPECT_DOUBLE_EQ(sd.qmin[1], -0.3);
    EXPECT_DOUBLE_EQ(sd.qmax[1], 0.5);
}

// One generator row per control case, in creation order: two at one bus with different set points
// (0 and 1), Q mode (2), droop (3), switched off (4), remote control (5), capability curve (6) and
// kW units (7). Batteries go through the same generator columns and add storage columns of their
// own.
TEST(Compile, GeneratorsAndBatteries) {
    Grid g(8);
    g[7]->is_dc = false;
    auto v1 = g.generator(0, 50.0, 1.02);
    v1->Snom = 60.0;
    // Shares bus 0 with v1 but asks for 1.05 where v1 asks for 1.02. Its P of 0 also tests the
    // share of reactive power for a unit that produces nothing.
    auto v2 = g.generator(0, 0.0, 1.05);
    auto q_mode = g.generator(1, 5.0);
    q_mode->control_mode = GeneratorControlMode::Q;
    q_mode->Q.fill(12.0);
    auto droop = g.generator(1, 5.0);
    droop->control_mode = GeneratorControlMode::QVDroop;
    // In droop mode the given Q is not used: the row must show q = 0 and bus 1 must receive only
    // the 12 from the Q-mode generator. Passing 30 through would make q_fixed[1] equal to 42.
    droop->Q.fill(30.0);
    auto off = g.generator(2, 40.0);
    off->active.fill(false);
    off->Snom = 70.0;
    auto remote = g.generator(3, 10.0, 1.01);
    // The generator sits at bus 3 and regulates bus 7, so two buses change type because of one
    // device.
    remote->control_bus.fill(g[7]);
    auto curve = g.generator(4, 50.0);
    curve->control_mode = GeneratorControlMode::Q;
    // Points are (P, Qmin, Qmax). At P = 50, halfway from 0 to 100, Qmin is the middle of -10 and
    // -30, which is -20, and Qmax is the middle of 10 and 50, which is 30.
    curve->q_curve = GeneratorQCurve({{0.0, -10.0, 10.0}, {100.0, -30.0, 50.0}});
    curve->use_reactive_power_curve = true;
    auto kw = g.generator(5, 1000.0);
    kw->control_mode = GeneratorControlMode::Q;
    kw->Q.fill(300.0);
    kw->use_kw = true;
    // The linear cost scales by 1000 (2 per kW is 2000 per MW), the quadratic one by 1000 squared
    // (0.5 becomes 0.5e6), and the constant one does not scale because it has no power in its
    // unit.
    kw->cost.fill(2.0);
    kw->Cost2.fill(0.5);
    kw->Cost0.fill(7.0);
    kw->Snom = 2000.0;
    kw->srap_enabled.fill(true);

    auto batt = std::make_shared<Battery>(1, g[6], "batt", "", "", 5.0, 0.8, 1.0, true, -9999.0, 9999.0, 100.0,
                                          100.0);
    // The state-of-charge limits are fractions of Enom, which is 100 here, so the row stores
    // energies of 10 and 90.
    batt->min_soc = 0.1;
    batt->max_soc = 0.9;
    batt->charge_efficiency = 0.9;
    batt->discharge_efficiency = 0.8;
    g.grid.add_battery(batt);
    // Without a bus, the generator columns keep their initial values, yet the energy limits are
    // computed all the same: 0.5 · 10 = 5.
    auto batt_busless = std::make_shared<Battery>(1, nullptr, "batt0");
    batt_busless->Enom = 10.0;
    batt_busless->min_soc = 0.5;
    g.grid.add_battery(batt_busless);

    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger);
    const GeneratorData& gd = nc.generator_data;
    const BusData& bd = nc.bus_data;

    // Voltage control at bus 0: PV, first set point kept, conflict logged.
    expect_pattern(bd, 0, BusMode::PV, true, false, true, false);
    EXPECT_EQ(bd.Vbus[0], cx(1.02, 0.0));
    const auto conflicts = entries_with(logger, "Different control voltage set points");
    ASSERT_EQ(conflicts.size(), 1u);
    // In a conflict entry, value is the set point that was turned down and expected_value is the
    // one already held by the bus. Both are text with six decimals, so the comparison is against
    // strings.
    EXPECT_EQ(conflicts[0].severity, LogSeverity::Error);
    EXPECT_EQ(conflicts[0].device, "B0");
    EXPECT_EQ(conflicts[0].value, "1.050000");
    EXPECT_EQ(conflicts[0].expected_value, "1.020000");
    // The share is P plus 1e-14. The small term gives the unit with P = 0 a share that is not
    // zero, so the total at a bus with regulating generators does not vanish even when all of them
    // are at 0 MW.
    EXPECT_DOUBLE_EQ(gd.q_share[0], 50.0 + 1e-14);
    EXPECT_EQ(gd.q_share[1], 1e-14);
    EXPECT_DOUBLE_EQ(bd.q_shared_total[0], 50.0 + 2e-14);
    EXPECT_EQ(gd.controllable[0], 1);
    EXPECT_EQ(gd.controllable_bus_idx[0], -1);
    // The second generator has no Snom set and counts with its default of 9999.
    EXPECT_DOUBLE_EQ(bd.installed_power[0], 60.0 + 9999.0);
    EXPECT_DOUBLE_EQ(bd.srap_available_power[0], 50.0);  // P = 0 adds nothing

    // Q mode adds its Q to the bus; QVDroop has q 0 and adds nothing.
    EXPECT_DOUBLE_EQ(bd.q_fixed[1], 12.0);
    EXPECT_EQ(gd.q[3], 0.0);
    EXPECT_EQ(gd.q_share[3], 0.0);
    expect_pattern(bd, 1, BusMode::PQ, true, true, false, false);

    // Inactive: installed power counted, no share, no SRAP power.
    EXPECT_DOUBLE_EQ(bd.installed_power[2], 70.0);
    EXPECT_EQ(gd.q_share[4], 0.0);
    EXPECT_EQ(bd.srap_available_power[2], 0.0);

    // Remote control: bus 7 PQV, bus 3 P, set point at bus 7.
    EXPECT_EQ(gd.controllable_bus_idx[5], 7);
    // Seen together, the two patterns still fix four quantities for two buses: PQV fixes three at
    // the controlled bus and P fixes one at the generator's bus, whose Q is left free to hold the
    // remote voltage. Changing one pattern without the other would leave the number of equations
    // and unknowns unequal.
    expect_pattern(bd, 7, BusMode::PQV, true, true, true, false);
    expect_pattern(bd, 3, BusMode::P, true, false, false, false);
    EXPECT_EQ(bd.Vbus[7], cx(1.01, 0.0));

    // Capability curve at P = 50: halfway between its points.
    EXPECT_DOUBLE_EQ(gd.qmin[6], -20.0);
    EXPECT_DOUBLE_EQ(gd.qmax[6], 30.0);

    // kW generator: powers in MW (bus sums too), costs per MW.
    EXPECT_DOUBLE_EQ(gd.p[7], 1.0);
    EXPECT_DOUBLE_EQ(gd.q[7], 0.3);
    EXPECT_DOUBLE_EQ(gd.snom[7], 2.0);
    EXPECT_DOUBLE_EQ(gd.installed_p[7], 2.0);
    // The default limits of 9999 are scaled like given ones, so 9.999 is expected here.
    EXPECT_DOUBLE_EQ(gd.pmax[7], 9.999);
    EXPECT_DOUBLE_EQ(gd.qmin[7], -9.999);
    EXPECT_DOUBLE_EQ(gd.cost_1[7], 2000.0);
    EXPECT_DOUBLE_EQ(gd.cost_2[7], 0.5e6);
    EXPECT_DOUBLE_EQ(gd.cost_0[7], 7.0);
    EXPECT_DOUBLE_EQ(bd.q_fixed[5], 0.3);
    EXPECT_DOUBLE_EQ(bd.installed_power[5], 2.0);
    EXPECT_DOUBLE_EQ(bd.srap_available_power[5], 1.0);

    // Common columns.
    EXPECT_EQ(gd.names[0], "G0");
    EXPECT_EQ(gd.bus_idx[5], 3);
    EXPECT_EQ(gd.availability[2], 1.0);
    EXPECT_EQ(gd.enabled[2], 1);
    EXPECT_EQ(gd.dispatchable[2], 1);
    EXPECT_EQ(gd.shift_key[2], 1.0);
    EXPECT_EQ(gd.v[0], 1.02);
    EXPECT_EQ(gd.control_mode[2], GeneratorControlMode::Q);

    // Batteries: generator columns and storage columns.
    const BatteryData& bt = nc.battery_data;
    EXPECT_EQ(bt.names[0], "batt");
    EXPECT_DOUBLE_EQ(bt.p[0], 5.0);
    EXPECT_DOUBLE_EQ(bt.e_min[0], 10.0);
    EXPECT_DOUBLE_EQ(bt.e_max[0], 90.0);
    // The mean of the charge and discharge efficiencies: (0.9 + 0.8) / 2.
    EXPECT_DOUBLE_EQ(bt.efficiency[0], 0.85);
    EXPECT_DOUBLE_EQ(bd.installed_power[6], 100.0);
    expect_pattern(bd, 6, BusMode::PV, true, false, true, false);
    EXPECT_EQ(bt.names[1], "");  // busless: generator part as constructed
    EXPECT_DOUBLE_EQ(bt.e_min[1], 5.0);  // storage columns still written
}

// Covers the cases in which a set point meets a bus that is already special. A slack bus keeps its
// type but takes the magnitude, a DC bus becomes PV with its angle flag kept, and a control bus
// equal to the generator's own bus counts as local control and gives plain PV.
TEST(Compile, VoltageControlRules) {
    Grid g(4);
    g[1]->is_slack.fill(true);
    g[2]->is_dc = true;
    auto at_slack = g.generator(1, 10.0, 1.03);
    auto dc = g.generator(2, 10.0, 0.98);
    auto self = g.generator(3, 10.0, 1.01);
    self->control_bus.fill(g[3]);  // remote to itself: local
    Logger logger;
    NumericalCircuit nc = compile(g.grid, logger);
    expect_pattern(nc.bus_data, 1, BusMode::Slack, false, false, true, true);
    EXPECT_EQ(nc.bus_data.Vbus[1], cx(1.03, 0.0));
    expect_pattern(nc.bus_data, 2, BusMode::PV, true, false, true, true);
    expect_pattern(nc.bus_data, 3, BusMode::PV, true, false, true, false);

    // With a stored guess, types change but no voltage is written or compared.
    g.generator(3, 10.0, 1.09);
    // Bus 3 now has two generators asking for 1.01 and 1.09, which without the stored guess would
    // be logged as a conflict. A fresh logger is used below so that an empty log proves the
    // comparison was skipped.
    g[3]->Vm0.fill(0.97);
    Logger quiet;
    nc = compile(g.grid, quiet, 0, true);
    expect_pattern(nc.bus_data, 3, BusMode::PV, true, false, true, false);
    EXPECT_EQ(nc.bus_data.Vbus[3], cx(0.97, 0.0));
    EXPECT_TRUE(quiet.entries_snapshot().empty());

    // Remote control switched off: regulates its own bus.
    Grid r(3);
    auto gen = r.generator(0, 1.0, 1.02);
    gen->control_bus.fill(r[2]);
    // The fifth argument turns remote control off. Bus 2 then stays PQ and bus 0 is regulated
    // locally, but the row still records 2 as the controlled bus, so that index alone does not
    // tell whether remote control was applied.
    nc = compile(r.grid, logger, 0, false, false);
    expect_pattern(nc.bus_data, 0, BusMode::PV, true, false, true, false);
    expect_pattern(nc.bus_data, 2, BusMode::PQ, true, true, false, false);
    EXPECT_EQ(nc.generator_data.controllable_bus_idx[0], 2);
}

// An external grid in VD mode makes its bus the slack that holds the grid's
// voltage at the time index, as a PV grid holds its magnitude: the first set
// point at a bus stands and a different later one is logged; with a stored
// guess nothing is written.
TEST(Compile, ExternalGridInVdModeHoldsItsVoltage) {
    Grid g(2, 2);
    auto ext = std::make_shared<ExternalGrid>(2, g[0], "ext");
    ext->mode = ExternalGridMode::VD;
    // Set at t = 1 alone, so compiling at t = 0 further down must fall back to the default of 1 at
    // angle 0.
    ext->Vm.set(1, 1.05);
    ext->Va.set(1, 10.0);  // degrees
    g.grid.add_external_grid(ext);
    // compile meets external grids before generators, so the external grid's 1.05 is the value
    // that stands and the generator's 1.02 is the one reported.
    g.generator(0, 0.0, 1.02);  // a later set point at the same bus
    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger, 1);
    expect_pattern(nc.bus_data, 0, BusMode::Slack, false, false, true, true);
    // The angle of an external grid is in degrees, unlike the Va0 of a bus, which is in radians:
    // 10 degrees is about 0.1745 rad. acos(-1) supplies pi. The distance is compared with a tiny
    // tolerance because the two sides may round differently.
    EXPECT_LT(std::abs(nc.bus_data.Vbus[0] - std::polar(1.05, 10.0 * std::acos(-1.0) / 180.0)), 1e-15);
    const auto conflicts = entries_with(logger, "Different control voltage set points");
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].value, "1.020000");
    EXPECT_EQ(conflicts[0].expected_value, "1.050000");
    // At t = 0 the profiles give 1∠0.
    Logger at0;
    EXPECT_EQ(compile(g.grid, at0, 0).bus_data.Vbus[0], cx(1.0, 0.0));

    // With the stored guess on, bus 0 starts at 0.97 although the external grid asks for 1.05, and
    // the two competing set points at the bus produce no log entry.
    g[0]->Vm0.fill(0.97);
    Logger quiet;
    EXPECT_EQ(compile(g.grid, quiet, 1, true).bus_data.Vbus[0], cx(0.97, 0.0));
    EXPECT_TRUE(quiet.entries_snapshot().empty());
}

// A slack bus starts at its own angle (Va0 at the time index), with the
// module its unit holds; an external grid holding the bus keeps its own
// angle, other buses start at 0 and a stored guess is taken as it stands.
TEST(Compile, SlackBusStartsAtItsOwnAngle) {
    Grid g(4, 2);
    g[0]->is_slack.fill(true);
    // Radians, at t = 1 alone. The slack start must combine this angle with the generator's
    // magnitude, 1.02 at 0.5 rad, while the compile at t = 0 finds an angle of 0 and yields
    // exactly 1.02.
    g[0]->Va0.set(1, 0.5);
    g[1]->Va0.fill(0.2);  // not a slack: its stored angle is no start
    g[2]->is_slack.fill(true);
    // This angle must lose against the 10 degrees of the external grid at the same bus.
    g[2]->Va0.fill(-0.3);
    g.line(0, 1);
    g.line(1, 2);
    g.line(2, 3);
    g.generator(0, 0.0, 1.02);
    auto ext = std::make_shared<ExternalGrid>(2, g[2], "ext");
    ext->mode = ExternalGridMode::VD;
    ext->Vm.fill(1.01);
    ext->Va.fill(10.0);  // degrees
    g.grid.add_external_grid(ext);
    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger, 1);
    EXPECT_LT(std::abs(nc.bus_data.Vbus[0] - std::polar(1.02, 0.5)), 1e-15);
    EXPECT_EQ(nc.bus_data.Vbus[1], cx(1.0, 0.0));
    EXPECT_LT(std::abs(nc.bus_data.Vbus[2] - std::polar(1.01, 10.0 * std::acos(-1.0) / 180.0)), 1e-15);
    EXPECT_EQ(nc.bus_data.Vbus[3], cx(1.0, 0.0));
    // A slack angle of 0: the set point alone, exactly.
    EXPECT_EQ(compile(g.grid, logger, 0).bus_data.Vbus[0], cx(1.02, 0.0));
    // With the stored guess on, the angle 0.2 of bus 1, ignored in a flat start, is now used with
    // its default magnitude of 1. Bus 0 takes 0.98 from its stored magnitude and no longer 1.02
    // from the generator.
    g[0]->Vm0.fill(0.98);
    EXPECT_LT(std::abs(compile(g.grid, logger, 1, true).bus_data.Vbus[1] - std::polar(1.0, 0.2)), 1e-15);
    EXPECT_LT(std::abs(compile(g.grid, logger, 1, true).bus_data.Vbus[0] - std::polar(0.98, 0.5)), 1e-15);
    EXPECT_TRUE(logger.entries_snapshot().empty());
}

// Branch kinds are stacked into one table: four lines (rows 0 to 3), the DC line (4), the
// transformer (5), the UPFC (6), the series reactance (7) and the switch (8). The line without a
// bus is added to the grid last, yet it takes row 3 because the rows are grouped by kind.
TEST(Compile, BranchRowsAndImpedances) {
    Grid g(6);
    g[4]->is_dc = true;
    g[5]->is_dc = true;
    auto line = g.line(0, 1, 0.02, 0.2);
    line->B = 0.3;
    line->tolerance = 10.0;
    // Used by the temperature correction: 1 + 0.004 · (40 - 20) = 1.08, so R goes from 0.02 to
    // 0.0216. It is applied when compile is asked for it, and the first compile below leaves R at
    // 0.02.
    line->alpha = 0.004;
    line->temp_base = 20.0;
    line->temp_oper.fill(40.0);
    line->set_rate_val(50.0);
    // Both factors multiply the rate of 50, giving 60 for contingencies and 75 for protection.
    line->contingency_factor.fill(1.2);
    line->protection_rating_factor.fill(1.5);
    line->cost.fill(3.0);
    line->monitor_loading.fill(false);
    // With R and X both zero the line is reducible and, being in service, merges bus 2 into bus 1.
    // The next line joins the same buses with R = 0.01 and X = 0, which is enough to keep it from
    // being reducible.
    auto zero_line = g.line(1, 2, 0.0, 0.0);
    auto r_only = g.line(1, 2, 0.01, 0.0);
    auto dc = std::make_shared<DcLine>(1, "dc", "", "", g[4], g[5], 0.0);
    g.grid.add_dc_line(dc);
    auto tr = std::make_shared<Transformer2W>(1, "T", "", "", g[2], g[3], 20.0, 10.0);
    tr->R = 0.005;
    tr->X = 0.08;
    tr->G = 0.001;
    tr->B = 0.002;
    tr->tolerance = 10.0;
    g.grid.add_transformer(tr);
    auto upfc = std::make_shared<Upfc>(1, g[0], g[2], "upfc");
    // Reducible and merging are separate things: the row reports the flag even while the device is
    // off, but an inactive branch joins no buses. If this one did, buses 0 and 2 would become one
    // and bus 2 would no longer map to 1.
    upfc->reducible = true;
    upfc->active.fill(false);  // out of service: merges nothing
    g.grid.add_upfc(upfc);
    auto sr = std::make_shared<SeriesReactance>(1, "sr", "", "", g[0], g[3], 0.01, 0.05);
    g.grid.add_series_reactance(sr);
    // The 0.5 values show that a switch counts as reducible whatever its impedance.
    auto sw = std::make_shared<Switch>(1, g[2], g[3], "sw", "", "", 0.5, 0.5);
    sw->active.fill(false);  // an open switch merges nothing
    g.grid.add_switch(sw);
    // A missing end gives a blank, inactive row with no entries in the connection matrices. An end
    // at a bus outside the grid throws instead, see BadReferences.
    auto busless = std::make_shared<Line>(1, "orphan", "", "", g[0], nullptr);
    g.grid.add_line(busless);

    Logger logger;
    NumericalCircuit nc = compile(g.grid, logger);
    const PassiveBranchData& pd = nc.passive_branch_data;
    ASSERT_EQ(pd.nelm, 9u);
    // Rows: lines, DC lines, transformers, windings, UPFCs, series
    // reactances, switches.
    EXPECT_EQ(pd.names[4], "dc");
    EXPECT_EQ(pd.names[5], "T");
    EXPECT_EQ(pd.names[6], "upfc");
    EXPECT_EQ(pd.names[7], "sr");
    EXPECT_EQ(pd.names[8], "sw");
    EXPECT_EQ(pd.F[0], 0);
    EXPECT_EQ(pd.T[0], 1);
    EXPECT_EQ(pd.C_branch_bus_f(0, 0), 1);
    EXPECT_EQ(pd.C_branch_bus_t(0, 1), 1);
    EXPECT_EQ(pd.C_branch_bus_f(3, 0), 0);  // no row for the busless line
    // One entry per connected branch: nine rows less the line without a second bus.
    EXPECT_EQ(pd.C_branch_bus_f.n_nonzero, 8u);
    EXPECT_EQ(pd.rates[0], 50.0);
    EXPECT_DOUBLE_EQ(pd.contingency_rates[0], 60.0);
    EXPECT_DOUBLE_EQ(pd.protection_rates[0], 75.0);
    EXPECT_EQ(pd.overload_cost[0], 3.0);
    EXPECT_EQ(pd.monitor_loading[0], 0);
    EXPECT_EQ(pd.R[0], 0.02);
    EXPECT_EQ(pd.X[0], 0.2);
    EXPECT_EQ(pd.B[0], 0.3);
    EXPECT_EQ(pd.G[0], 0.0);
    EXPECT_EQ(pd.active[3], 0);
    EXPECT_EQ(pd.names[3], "");

    // Reducibility.
    EXPECT_FALSE(pd.reducible[0]);
    EXPECT_TRUE(pd.reducible[1]);
    EXPECT_FALSE(pd.reducible[2]);
    EXPECT_TRUE(pd.reducible[4]);   // DC line with R 0
    EXPECT_EQ(pd.dc[4], 0);
    EXPECT_TRUE(pd.reducible[6]);   // UPFC by its flag
    EXPECT_FALSE(pd.reducible[7]);
    EXPECT_TRUE(pd.reducible[8]);   // switch always

    // Transformer: impedances, connections and tap data.
    EXPECT_EQ(pd.R[5], 0.005);
    EXPECT_EQ(pd.G[5], 0.001);
    EXPECT_EQ(pd.B[5], 0.002);
    const ActiveBranchData& ad = nc.active_branch_data;
    EXPECT_EQ(ad.is_controlled[5], 1);
    EXPECT_EQ(ad.is_controlled[0], 0);
    // Fixed mode: its from bus 2, no warning; bus 2 was merged into bus 1 by
    // the zero-impedance line 1-2 and the reference follows it.
    EXPECT_EQ(ad.tap_controlled_buses[5], 1);
    ASSERT_TRUE(ad.m_tap_arrays.has(5));
    // Addresses are compared, not contents. The compiled table refers to the arrays of the
    // transformer's own tap changer, so they must not be treated as private copies of the circuit.
    EXPECT_EQ(&ad.m_tap_arrays.get(5), &tr->tap_changer.get_m_array());
    EXPECT_EQ(&ad.tau_tap_arrays.get(5), &tr->tap_changer.get_tau_array());
    EXPECT_EQ(ad.m_tap_arrays.count(), 1u);
    EXPECT_FALSE(ad.any_pf_control);
    EXPECT_TRUE(logger.entries_snapshot().empty());

    // The reducible zero-impedance line 1-2 merged buses 1 and 2.
    EXPECT_TRUE(nc.is_reduced);
    EXPECT_EQ(nc.bus_reduction_map[2], 1u);

    // Tolerance and temperature rules.
    auto R_of = [&](BranchImpedanceMode mode, bool temperature) {
        Logger l;
        // Each call compiles the whole grid again with one rule changed and returns R of the first
        // line (row 0) and of the transformer (row 5), both of which carry a tolerance of 10
        // percent.
        const NumericalCircuit c = compile(g.grid, l, 0, false, true, temperature, mode);
        return std::make_pair(c.passive_branch_data.R[0], c.passive_branch_data.R[5]);
    };
    // Upper adds the tolerance and Lower subtracts it: 0.02 becomes 0.022 or 0.018, and the
    // transformer's 0.005 becomes 0.0055.
    EXPECT_DOUBLE_EQ(R_of(BranchImpedanceMode::Upper, false).first, 0.02 * 1.1);
    EXPECT_DOUBLE_EQ(R_of(BranchImpedanceMode::Upper, false).second, 0.005 * 1.1);
    EXPECT_DOUBLE_EQ(R_of(BranchImpedanceMode::Lower, false).first, 0.02 * 0.9);
    EXPECT_DOUBLE_EQ(R_of(BranchImpedanceMode::Specified, true).first, 0.02 * 1.08);
    EXPECT_DOUBLE_EQ(R_of(BranchImpedanceMode::Specified, true).second, 0.005);  // temp_oper = temp_base
}

// When the two ends of a line have different nominal voltages, the ratio becomes a virtual tap and
// seeds the start voltage of the bus, unless a device already holds a set point there.
TEST(Compile, VirtualTapsSeedStartingVoltages) {
    Grid g(4);
    g[0]->Vnom = 10.0;
    g[1]->Vnom = 10.0;
    g[2]->Vnom = 10.5;
    g[3]->Vnom = 10.0;
    // Equal nominal voltages give a ratio of 1, so this line alone would leave bus 1 at 1.0. It
    // comes first so that the next line can show that the last one decides.
    g.line(0, 1);
    g.line(2, 1);  // (1, 10.5 / 10): bus 1 starts at 1.05, the last line decides
    g.generator(3, 1.0, 1.02);
    g.line(2, 3);  // bus 3 holds a set point: untouched
    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger);
    EXPECT_DOUBLE_EQ(nc.bus_data.Vbus[1].real(), 1.05);
    EXPECT_DOUBLE_EQ(nc.passive_branch_data.virtual_tap_t[1], 1.05);
    EXPECT_EQ(nc.bus_data.Vbus[3], cx(1.02, 0.0));
    EXPECT_EQ(nc.bus_data.Vbus[0], cx(1.0, 0.0));
}

// Four transformers with the same set points each exercise one control case, and with no other
// branches in the grid the transformer number is also the branch row. Poor regulation data leads
// to log entries and the compile goes on.
TEST(Compile, TransformerControls) {
    Grid g(5);
    // Name and row agree because the count is read before the transformer is added. The caller
    // gets the pointer back to change the control mode, the regulation bus or the set point of
    // that one transformer.
    auto make = [&](size_t f, size_t t) {
        auto tr = std::make_shared<Transformer2W>(1, "T" + std::to_string(g.grid.transformers.size()), "", "", g[f],
                                                  g[t]);
        tr->Pset.fill(50.0);
        tr->Qset.fill(10.0);
        tr->vset.fill(1.03);
        tr->tap_module.fill(1.05);
        tr->tap_phase.fill(0.1);
        g.grid.add_transformer(tr);
        return tr;
    };
    // Voltage control with no regulation bus: the from bus, 0, is used in its place, a warning
    // names the transformer, and the set point of 1.03 is written to that bus.
    auto vm_no_reg = make(0, 1);
    vm_no_reg->tap_module_control_mode.fill(TapModuleControl::Vm);
    auto pf = make(1, 2);
    pf->tap_phase_control_mode.fill(TapPhaseControl::Pf);
    auto vm_zero = make(2, 3);
    vm_zero->tap_module_control_mode.fill(TapModuleControl::Vm);
    vm_zero->regulation_bus = g[4];
    // A set point of zero is outside the accepted bounds. The reference to bus 4 is kept, but the
    // voltage is not written, so the bus does not start at 0.
    vm_zero->vset.fill(0.0);
    // This bus is never added to the grid. As a regulation bus it leads to a log entry and the
    // index -1, whereas an unknown bus at the end of a branch makes compile throw.
    auto stranger = std::make_shared<Bus>(1, "stranger");
    auto vm_stranger = make(3, 4);
    vm_stranger->tap_module_control_mode.fill(TapModuleControl::Vm);
    vm_stranger->regulation_bus = stranger;

    Logger logger;
    NumericalCircuit nc = compile(g.grid, logger);
    const ActiveBranchData& ad = nc.active_branch_data;
    EXPECT_TRUE(ad.any_pf_control);
    EXPECT_EQ(ad.tap_module_control_mode[0], TapModuleControl::Vm);
    EXPECT_EQ(ad.tap_controlled_buses[0], 0);  // from bus
    EXPECT_EQ(nc.bus_data.Vbus[0], cx(1.03, 0.0));
    // Set points are stored in per unit of Sbase: 50 / 100 = 0.5 and 10 / 100 = 0.1. Module and
    // angle of the tap are copied unchanged.
    EXPECT_DOUBLE_EQ(ad.Pset[0], 0.5);
    EXPECT_DOUBLE_EQ(ad.Qset[0], 0.1);
    EXPECT_DOUBLE_EQ(ad.vset[0], 1.03);
    EXPECT_DOUBLE_EQ(ad.tap_module[0], 1.05);
    EXPECT_DOUBLE_EQ(ad.tap_angle[0], 0.1);
    EXPECT_DOUBLE_EQ(ad.tap_module_min[0], 0.5);
    EXPECT_DOUBLE_EQ(ad.tap_module_max[0], 1.2);
    EXPECT_EQ(ad.tap_phase_control_mode[1], TapPhaseControl::Pf);
    EXPECT_EQ(ad.tap_controlled_buses[2], 4);
    EXPECT_EQ(ad.tap_controlled_buses[3], -1);

    const auto unspecified = entries_with(logger, "Unspecified regulation bus");
    ASSERT_EQ(unspecified.size(), 1u);
    EXPECT_EQ(unspecified[0].severity, LogSeverity::Warning);
    EXPECT_EQ(unspecified[0].device, "Transformer");
    EXPECT_EQ(unspecified[0].value, "T0");
    const auto bounds = entries_with(logger, "Branch control voltage out of bounds");
    ASSERT_EQ(bounds.size(), 1u);
    EXPECT_EQ(bounds[0].value, "T2");
    EXPECT_EQ(bounds[0].expected_value, "0.000000");
    EXPECT_EQ(nc.bus_data.Vbus[4].real(), 1.0);  // untouched by the zero set point
    const auto stranger_log = entries_with(logger, "Regulation bus not in the grid");
    ASSERT_EQ(stranger_log.size(), 1u);
    EXPECT_EQ(stranger_log[0].value, "T3");

    // Without tap controls: no flag, but every row still carries its data.
    Logger l2;
    // The two final switches turn the tap controls off. The modes then read fixed, no regulation
    // bus is looked up and none of the three messages above appears, while set points and the
    // is_controlled flag are still filled.
    nc = compile(g.grid, l2, 0, false, true, false, BranchImpedanceMode::Specified, false, false);
    EXPECT_FALSE(nc.active_branch_data.any_pf_control);
    EXPECT_EQ(nc.active_branch_data.tap_module_control_mode[0], TapModuleControl::fixed);
    EXPECT_EQ(nc.active_branch_data.tap_phase_control_mode[1], TapPhaseControl::fixed);
    // Neither its from bus (3) nor the -1 of the unknown bus: with the controls off the entry
    // reads 0 and refers to no chosen bus.
    EXPECT_EQ(nc.active_branch_data.tap_controlled_buses[3], 0);
    EXPECT_EQ(nc.active_branch_data.is_controlled[1], 1);
    EXPECT_DOUBLE_EQ(nc.active_branch_data.Pset[1], 0.5);
    EXPECT_TRUE(l2.entries_snapshot().empty());
}

TEST(Compile, TransformerSetPointConflicts) {
    // A generator set point at bus 1 conflicts with a transformer's; two
    // transformers at bus 2 overwrite each other silently.
    Grid g(3);
    // Generators are handled before transformers, so their 1.02 is the value held by bus 1 when
    // the first transformer asks for 1.04.
    g.generator(1, 1.0, 1.02);
    for (size_t reg : {1, 2, 2}) {
        auto tr = std::make_shared<Transformer2W>(1, "T", "", "", g[0], g[1]);
        tr->tap_module_control_mode.fill(TapModuleControl::Vm);
        tr->regulation_bus = g[reg];
        // The count is read before the transformer is added, so the two at bus 2 get 1.0 + 0.01 ·
        // 1 = 1.01 and 1.0 + 0.01 · 2 = 1.02. The final check on bus 2 therefore tells the later
        // one from the earlier one.
        tr->vset.fill(reg == 1 ? 1.04 : 1.0 + 0.01 * static_cast<double>(g.grid.transformers.size()));
        g.grid.add_transformer(tr);
    }
    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger);
    const auto conflicts = entries_with(logger, "Different control voltage set points");
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].device, "B1");
    EXPECT_EQ(conflicts[0].value, "1.040000");
    EXPECT_EQ(conflicts[0].expected_value, "1.020000");
    EXPECT_EQ(nc.bus_data.Vbus[1], cx(1.02, 0.0));
    EXPECT_DOUBLE_EQ(nc.bus_data.Vbus[2].real(), 1.02);  // the later transformer
}

// Compares the four end-to-end admittance blocks of each branch in three situations: a line
// without zero-sequence data, a line with it, and a transformer. Row and column 0 belong to the
// neutral and 1 to 3 to the phases.
TEST(Compile, ThreePhaseBranchBlocks) {
    Grid g(4);
    auto line = g.line(0, 1, 0.01, 0.1);
    line->B = 0.2;
    // A line with zero-sequence data keeps its own phase coupling.
    auto coupled = g.line(1, 3, 0.01, 0.1);
    coupled->B = 0.2;
    coupled->R0 = 0.03;
    coupled->X0 = 0.3;
    coupled->B0 = 0.1;
    auto tr = std::make_shared<Transformer2W>(1, "T", "", "", g[1], g[2], 10.0, 10.0);
    tr->R = 0.01;
    tr->X = 0.1;
    g.grid.add_transformer(tr);
    Logger logger;
    const NumericalCircuit off = compile(g.grid, logger);
    // Without the last compile switch the blocks exist but stay at zero.
    EXPECT_TRUE(arma::all(arma::vectorise(arma::abs(off.passive_branch_data.Yff_3ph[0])) == 0.0));

    const NumericalCircuit nc = compile(g.grid, logger, 0, false, true, false, BranchImpedanceMode::Specified, true,
                                        true, true);
    const PassiveBranchData& pd = nc.passive_branch_data;
    // Without zero-sequence data (the line's R0, X0 and B0 are the 1e-20
    // placeholders) the line is balanced: y1 = 1/(0.01 + j0.1) on each phase,
    // no mutual terms, and half its charging j0.2 at each end.
    const cx y1 = 1.0 / cx(0.01, 0.1);
    // Built by hand as the expected result. Index 0 is left at zero because the loop starts at
    // phase 1; the line has no neutral conductor, which phase_0 = 0 confirms below.
    arma::cx_mat Ys(4, 4, arma::fill::zeros);
    arma::cx_mat Yh(4, 4, arma::fill::zeros);
    for (arma::uword p = 1; p < 4; ++p) {
        Ys(p, p) = y1;
        Yh(p, p) = cx(0.0, 0.1);
    }
    EXPECT_TRUE(arma::approx_equal(arma::cx_mat(pd.Yff_3ph[0]), Ys + Yh, "absdiff", 1e-12));
    EXPECT_TRUE(arma::approx_equal(arma::cx_mat(pd.Yft_3ph[0]), -Ys, "absdiff", 1e-12));
    EXPECT_TRUE(arma::approx_equal(arma::cx_mat(pd.Ytf_3ph[0]), -Ys, "absdiff", 1e-12));
    EXPECT_TRUE(arma::approx_equal(arma::cx_mat(pd.Ytt_3ph[0]), Ys + Yh, "absdiff", 1e-12));
    EXPECT_EQ(pd.phase_0[0], 0);
    EXPECT_EQ(pd.phase_a[0], 1);
    EXPECT_EQ(pd.conn_f[0], WindingType::NeutralStar);
    // With zero-sequence data: the line's own blocks, charging in per unit.
    const arma::cx_mat Yc = coupled->ys_abc().Y;
    // Half of the charging belongs to each end, so the full shunt matrix is halved before it is
    // added to the series part.
    const arma::cx_mat Yhc = coupled->ysh_abc().Y * 0.5;
    // The coupling between two phases is a third of the difference between zero-sequence and
    // positive-sequence admittance, (y0 - y1) / 3. It vanishes when both are equal, which is why
    // the balanced line above has no off-diagonal terms.
    EXPECT_NEAR(std::abs(Yc(1, 2) - (1.0 / cx(0.03, 0.3) - y1) / 3.0), 0.0, 1e-12);
    EXPECT_TRUE(arma::approx_equal(arma::cx_mat(pd.Yff_3ph[1]), Yc + Yhc, "absdiff", 1e-12));
    EXPECT_TRUE(arma::approx_equal(arma::cx_mat(pd.Yft_3ph[1]), -Yc, "absdiff", 1e-12));
    // The charging follows the same rule, halved for one end: (0.1 - 0.2) / 3 / 2 = (0.1 - 0.2) /
    // 6.
    EXPECT_NEAR(std::abs(pd.Ytt_3ph[1](1, 2) - (Yc(1, 2) + cx(0.0, (0.1 - 0.2) / 6.0))), 0.0, 1e-12);
    Logger l2;
    // The transformer computes its own blocks, and compile must store them unchanged, hence the
    // tolerance of zero below.
    const ThreePhaseBlocks ref = tr->get_3ph_admittance(l2, 1.0, 1.0, 0);
    EXPECT_TRUE(arma::approx_equal(arma::cx_mat(pd.Yft_3ph[2]), ref.Yft, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(arma::cx_mat(pd.Ytt_3ph[2]), ref.Ytt, "absdiff", 0.0));
    EXPECT_EQ(pd.conn_f[2], tr->conn_f);
    EXPECT_EQ(pd.phase_0[2], 0);
}

// Each converter has a DC bus and an AC bus and two controls. A control that names no device acts
// on the converter itself: voltage and angle modes on its AC or DC bus, power modes on its own
// row. The test also checks that the first angle set at a bus stands and that a slack bus ignores
// such controls.
TEST(Compile, Converters) {
    Grid g(6);
    g[0]->is_dc = true;
    g[2]->is_dc = true;
    g[4]->is_dc = true;
    g[5]->is_slack.fill(true);
    auto vm_ac = std::make_shared<Vsc>(1, g[0], g[1], "vsc0", "", "", true, 100.0);
    vm_ac->control1.fill(ConverterControlType::Vm_ac);
    vm_ac->control1_val.fill(1.02);
    vm_ac->control2.fill(ConverterControlType::P_ac);
    vm_ac->control2_val.fill(30.0);
    auto angles = std::make_shared<Vsc>(1, g[2], g[3], "vsc1");
    // Converter angles are given in degrees: 10 becomes about 0.1745 rad in the start voltage of
    // bus 3.
    angles->control1.fill(ConverterControlType::Va_ac);
    angles->control1_val.fill(10.0);
    angles->control2.fill(ConverterControlType::Vm_dc);
    angles->control2_val.fill(0.99);
    auto line = g.line(1, 3);
    auto remote = std::make_shared<Vsc>(1, g[4], g[3], "vsc2");
    remote->control1.fill(ConverterControlType::Va_ac);
    // The third converter asks for 20 degrees at bus 3, where the second one has already set 10.
    // The bus must keep 10.
    remote->control1_val.fill(20.0);
    remote->control1_dev.fill(g[3]);
    remote->control2.fill(ConverterControlType::Q_ac);
    // Naming a line here makes compile print one notice to stderr. The index that is stored is the
    // converter's own row, 2, and not the line's branch row, 0.
    remote->control2_dev.fill(line);
    // The optional negative pole is stored as a bus position; a converter without one gets -1.
    remote->bus_dc_n = g[0];
    auto at_slack = std::make_shared<Vsc>(1, g[4], g[5], "vsc3");
    at_slack->control1.fill(ConverterControlType::Va_ac);
    at_slack->control1_val.fill(45.0);
    for (auto& v : {vm_ac, angles, remote, at_slack}) g.grid.add_vsc(v);

    Logger logger;
    // Capturing must start before compile and end right after it. The exact comparison also proves
    // that the notice is printed once, so the control that names a bus prints nothing.
    testing::internal::CaptureStderr();
    const NumericalCircuit nc = compile(g.grid, logger);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "the formulation does not allow for VSC remote control yet\n");

    const VscData& vd = nc.vsc_data;
    const BusData& bd = nc.bus_data;
    // There is no transformer in this grid: the converters alone raise the flag.
    EXPECT_TRUE(nc.active_branch_data.any_pf_control);
    EXPECT_EQ(vd.F[0], 0);
    EXPECT_EQ(vd.T[0], 1);
    EXPECT_EQ(vd.C_branch_bus_t(0, 1), 1);
    EXPECT_EQ(vd.rates[0], 100.0);
    // Vm_ac without device: the AC bus, set point stored, type kept.
    EXPECT_EQ(vd.control1_bus_idx[0], 1);
    EXPECT_EQ(vd.control1_branch_idx[0], -1);
    // The magnitude flag is set, but the bus type remains PQ, unlike with a generator or an
    // external grid, which would turn the bus into PV.
    expect_pattern(bd, 1, BusMode::PQ, true, true, true, false);
    EXPECT_EQ(bd.Vbus[1], cx(1.02, 0.0));
    // P_ac without device: the converter's own row.
    EXPECT_EQ(vd.control2_branch_idx[0], 0);
    EXPECT_EQ(vd.control2_bus_idx[0], -1);
    // Va_ac without device at the AC bus; first angle wins.
    EXPECT_EQ(vd.control1_bus_idx[1], 3);
    EXPECT_TRUE(bd.is_va_controlled[3]);
    EXPECT_TRUE(bd.is_p_controlled[3]);  // from the second, device-named control
    const double vm3 = std::abs(bd.Vbus[3]);
    EXPECT_NEAR(std::arg(bd.Vbus[3]), 10.0 * M_PI / 180.0, 1e-15);
    EXPECT_NEAR(vm3, 1.0, 1e-15);
    // Vm_dc without device: the DC bus.
    EXPECT_EQ(vd.control2_bus_idx[1], 2);
    EXPECT_EQ(bd.Vbus[2], cx(0.99, 0.0));
    // Device named controls: bus by idtag; a line prints and records the row.
    EXPECT_EQ(vd.control1_bus_idx[2], 3);
    EXPECT_EQ(vd.control2_branch_idx[2], 2);
    EXPECT_EQ(vd.control2_bus_idx[2], -1);
    EXPECT_EQ(vd.F_dcn[2], 0);
    EXPECT_EQ(vd.F_dcn[0], -1);
    // Angle at a slack bus: nothing changes.
    expect_pattern(bd, 5, BusMode::Slack, false, false, true, true);
    EXPECT_EQ(bd.Vbus[5], cx(1.0, 0.0));
    // Device values copied as stored.
    EXPECT_EQ(vd.Kdp[0], -0.05);
    EXPECT_EQ(vd.alpha3[0], 0.2);
    EXPECT_EQ(vd.control1_val_min[0], -9999.0);
    EXPECT_EQ(vd.control2_val[0], 30.0);
}

// Follows one active link and two inactive ones. Reactive limits are computed for all three, while
// voltage set points reach the buses of the active link alone.
TEST(Compile, HvdcLinks) {
    Grid g(5);
    g[0]->Vnom = 400.0;
    g[1]->Vnom = 220.0;
    // Of the numbers, 500 is the rate, 100 the power set point, 16 the resistance, and 1.01 and
    // 0.99 the voltage set points of the two ends.
    auto link = std::make_shared<HvdcLine>(1, g[0], g[1], "hvdc", "", true, "", 500.0, 100.0, 16.0, 0.0, 1.01, 0.99);
    link->min_firing_angle_f = 0.2;
    link->max_firing_angle_f = 1.0;
    link->min_firing_angle_t = -0.3;
    link->max_firing_angle_t = 0.0;
    link->contingency_factor.fill(1.2);
    link->control_mode = HvdcControlType::type_0_free;
    link->angle_droop.fill(3.0);
    // Switched off, but its set point of -50 still enters the limits, whose sign follows the
    // power. Its buses 2 and 3 must remain PQ.
    auto off = std::make_shared<HvdcLine>(1, g[2], g[3], "off", "", false, "", 500.0, -50.0);
    auto zero = std::make_shared<HvdcLine>(1, g[3], g[4], "zero", "", false);
    for (auto& l : {link, off, zero}) g.grid.add_hvdc_line(l);

    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger);
    const HvdcData& hd = nc.hvdc_data;
    EXPECT_EQ(hd.F[0], 0);
    EXPECT_EQ(hd.T[0], 1);
    EXPECT_EQ(hd.Pset[0], 100.0);
    EXPECT_EQ(hd.r[0], 16.0);
    EXPECT_EQ(hd.Vnf[0], 400.0);
    EXPECT_EQ(hd.Vnt[0], 220.0);
    EXPECT_EQ(hd.Vset_f[0], 1.01);
    EXPECT_DOUBLE_EQ(hd.contingency_rates[0], 600.0);
    // No protection factor is set above, so the default of 1.4 applies: 500 · 1.4 = 700. The
    // contingency rate uses the given 1.2 and becomes 600.
    EXPECT_DOUBLE_EQ(hd.protection_rates[0], 700.0);
    EXPECT_EQ(hd.angle_droop[0], 3.0);
    EXPECT_EQ(hd.control_mode[0], HvdcControlType::type_0_free);
    EXPECT_EQ(hd.dispatchable[0], 1);
    // Reactive limits from the firing angles (hand-computed).
    EXPECT_NEAR(hd.Qmin_f[0], 100.0 * std::tan(0.2), 1e-12);
    // The lower limit is P · tan(minimum angle) = 100 · tan(0.2), about 20.27. The upper limits
    // follow a different relation: 100 · tan(1.0) would be about 155.7, not 164.197, and the other
    // end gets 88.19 at a maximum angle of 0.
    EXPECT_NEAR(hd.Qmin_f[0], 20.271, 1e-3);
    EXPECT_NEAR(hd.Qmax_f[0], 164.197, 1e-3);
    EXPECT_NEAR(hd.Qmax_t[0], 88.19, 1e-2);
    EXPECT_NEAR(hd.Qmin_t[0], 100.0 * std::tan(-0.3), 1e-12);
    EXPECT_LT(hd.Qmax_f[1], 0.0);  // negative set point: opposite sign
    EXPECT_EQ(hd.Qmax_f[2], 0.0);
    // Active link: both ends under local voltage control.
    expect_pattern(nc.bus_data, 0, BusMode::PV, true, false, true, false);
    EXPECT_EQ(nc.bus_data.Vbus[0], cx(1.01, 0.0));
    EXPECT_EQ(nc.bus_data.Vbus[1], cx(0.99, 0.0));
    expect_pattern(nc.bus_data, 2, BusMode::PQ, true, true, false, false);

    // A link with a bus outside the grid cannot be connected.
    auto stranger = std::make_shared<Bus>(1, "stranger");
    g.grid.add_hvdc_line(std::make_shared<HvdcLine>(1, g[0], stranger));
    EXPECT_THROW(compile(g.grid, logger), std::out_of_range);
}

// Fluid devices refer to nodes and generators by position, with -1 and a log entry for a reference
// that is not in the grid. Reversed limits are repaired by raising the upper one to the lower one,
// and a warning is logged.
TEST(Compile, FluidDevices) {
    Grid g(1);
    auto gen = g.generator(0, 10.0);
    // Minimum level 5 exceeds maximum level 3, and minimum state of charge 0.6 exceeds 0.4, so
    // both pairs are corrected. Levels are multiplied by 1e6 in the compiled row: 5 becomes 5e6.
    auto n0 = std::make_shared<FluidNode>(1, "n0", "", "", 5.0, 3.0, 0.6, 0.4, 2.0, 100.0, 7.0);
    // Equal limits are valid. This node must not add a warning, which the entry counts of 1 below
    // confirm.
    auto n1 = std::make_shared<FluidNode>(1, "n1", "", "", 1.0, 1.0);
    // Left out of fluid_nodes on purpose, as is other_gen from the generators, to provoke the two
    // "not found" cases.
    auto outsider_node = std::make_shared<FluidNode>(1, "x");
    g.grid.fluid_nodes = {n0, n1};
    auto other_gen = std::make_shared<Generator>(1, g[0], "other");
    g.grid.fluid_turbines = {std::make_shared<FluidTurbine>(1, "t0", "", "", 0.9, 50.0, n1, gen),
                             std::make_shared<FluidTurbine>(1, "t1", "", "", 0.8, 20.0, n0, other_gen)};
    g.grid.fluid_pumps = {std::make_shared<FluidPump>(1, "p0", "", "", 0.7, 10.0, outsider_node, gen)};
    g.grid.fluid_p2xs = {std::make_shared<FluidP2x>(1, "x0", "", "", 0.5, 1.0, n0, gen)};
    g.grid.fluid_paths = {std::make_shared<FluidPath>("path", "", "", n0, n1, 10.0, 2.0),
                          std::make_shared<FluidPath>("loose", "", "", nullptr, n0, 1.0, 1.0)};

    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger);
    const FluidNodeData& nd = nc.fluid_node_data;
    EXPECT_EQ(nd.min_level[0], 5e6);
    EXPECT_EQ(nd.max_level[0], 5e6);
    EXPECT_EQ(nd.min_soc[0], 0.6);
    EXPECT_EQ(nd.max_soc[0], 0.6);
    EXPECT_EQ(nd.initial_level[0], 2e6);
    EXPECT_EQ(nd.inflow[0], 7.0);
    EXPECT_EQ(nd.spillage_cost[0], 100.0);
    const auto levels = entries_with(logger, "Fluid node max_level lower than min_level");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].severity, LogSeverity::Warning);
    EXPECT_EQ(levels[0].device, "n0");
    // The warning quotes the levels after scaling: the maximum as it was given, 3e6, and the
    // minimum that replaced it, 5e6.
    EXPECT_EQ(levels[0].value, "3000000.000000");
    EXPECT_EQ(levels[0].expected_value, "5000000.000000");
    EXPECT_EQ(entries_with(logger, "Fluid node max_soc lower than min_soc").size(), 1u);

    const FluidTurbineData& td = nc.fluid_turbine_data;
    EXPECT_EQ(td.plant[0], 1);
    EXPECT_EQ(td.generator[0], 0);
    EXPECT_EQ(td.efficiency[0], 0.9);
    EXPECT_EQ(td.generator[1], -1);
    EXPECT_EQ(td.names[1], "t1");
    const auto gen_missing = entries_with(logger, "Fluid injection generator not found");
    ASSERT_EQ(gen_missing.size(), 1u);
    EXPECT_EQ(gen_missing[0].severity, LogSeverity::Error);
    EXPECT_EQ(gen_missing[0].device, "t1");
    EXPECT_EQ(nc.fluid_pump_data.plant[0], -1);
    EXPECT_EQ(entries_with(logger, "Fluid injection plant not found").size(), 1u);
    EXPECT_EQ(nc.fluid_p2x_data.plant[0], 0);

    const FluidPathData& pd = nc.fluid_path_data;
    EXPECT_EQ(pd.source[0], 0);
    EXPECT_EQ(pd.target[0], 1);
    // The path was given a minimum of 10 and a maximum of 2; the minimum stays and the maximum is
    // raised to it.
    EXPECT_EQ(pd.min_flow[0], 10.0);
    EXPECT_EQ(pd.max_flow[0], 10.0);
    EXPECT_EQ(entries_with(logger, "Fluid path max_flow lower than min_flow").size(), 1u);
    EXPECT_EQ(pd.source[1], -1);
    EXPECT_EQ(entries_with(logger, "Fluid path source not found").size(), 1u);
    EXPECT_TRUE(entries_with(logger, "Fluid path target not found").empty());

    // Without fluid nodes nothing of the fluid blocks is filled.
    g.grid.fluid_nodes.clear();
    Logger quiet;
    const NumericalCircuit none = compile(g.grid, quiet);
    // The block is still sized for two turbines, but its rows keep their initial values. The
    // unknown generator and node are not looked up any more, so nothing is logged.
    EXPECT_EQ(none.fluid_turbine_data.nelm, 2u);
    EXPECT_EQ(none.fluid_turbine_data.names[0], "");
    EXPECT_EQ(none.fluid_turbine_data.plant[0], -1);
    EXPECT_TRUE(quiet.entries_snapshot().empty());
}

// Pins that compile_basic with a grid, a logger and a time index gives the same result as compile
// with its default arguments. A tolerance of zero is used because both must arrive at identical
// numbers, not merely close ones.
TEST(Compile, BasicEqualsDefaults) {
    Grid g(3);
    g[0]->is_slack.fill(true);
    g.line(0, 1);
    g.line(1, 2);
    g.generator(2, 20.0, 1.01);
    g.grid.add_load(std::make_shared<Load>(1, g[1], "l", "", "", 0.0, 0.0, 0.0, 0.0, 10.0, 2.0));
    Logger a;
    Logger b;
    const NumericalCircuit x = compile_basic(g.grid, a, 0);
    const NumericalCircuit y = compile(g.grid, b, 0);
    EXPECT_TRUE(arma::approx_equal(x.bus_data.Vbus, y.bus_data.Vbus, "absdiff", 0.0));
    EXPECT_EQ(x.bus_data.bus_types, y.bus_data.bus_types);
    EXPECT_TRUE(arma::all(x.passive_branch_data.F == y.passive_branch_data.F));
    EXPECT_TRUE(arma::approx_equal(x.load_data.S, y.load_data.S, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(x.generator_data.q_share, y.generator_data.q_share, "absdiff", 0.0));
}

// Each case leaves one bad reference in the grid and checks the full error text. The previous
// offender is cleared before the next is added, since compile stops at the first one it meets.
TEST(Compile, BadReferences) {
    Grid g(2);
    auto stranger = std::make_shared<Bus>(1, "stranger");
    // A branch to a bus that is not in the grid cannot be connected: the error names both.
    g.grid.add_line(std::make_shared<Line>(1, "L", "", "", g[0], stranger));
    Logger logger;
    EXPECT_THROW(compile(g.grid, logger), std::out_of_range);
    EXPECT_EQ(error_text([&] { compile(g.grid, logger); }),
              "Line 'L' connects a bus that is not one of the grid's buses: 'stranger'");
    // So is a time index past the grid's steps.
    g.grid.lines.clear();
    // The grid has a single step, so index 1 is already one too far.
    EXPECT_EQ(error_text([&] { compile(g.grid, logger, 1); }),
              "t_idx 1 is out of range: the grid has 1 time step (0 to 0)");
    EXPECT_THROW(compile(g.grid, logger, 1), std::out_of_range);

    // So is an injection at such a bus, by its own kind (a battery's, not its generator part's).
    Grid h(2);
    h.grid.add_load(std::make_shared<Load>(1, stranger, "l", "", "", 0.0, 0.0, 0.0, 0.0, 1.0, 1.0));
    EXPECT_EQ(error_text([&] { compile(h.grid, logger); }),
              "Load 'l' is at a bus that is not one of the grid's buses: 'stranger'");
    h.grid.loads.clear();
    // A battery is compiled through generator columns, yet the message must say "Battery" so that
    // the user can find the device.
    h.grid.add_battery(std::make_shared<Battery>(1, stranger, "B"));
    EXPECT_EQ(error_text([&] { compile(h.grid, logger); }),
              "Battery 'B' is at a bus that is not one of the grid's buses: 'stranger'");
    EXPECT_THROW(compile(h.grid, logger), std::out_of_range);
    // And a converter's negative DC pole.
    h.grid.batteries.clear();
    h[0]->is_dc = true;
    auto vsc = std::make_shared<Vsc>(1, h[0], h[1], "V");
    // Both regular ends are buses of the grid, so the negative pole is the one reference that can
    // cause the error.
    vsc->bus_dc_n = stranger;
    h.grid.add_vsc(vsc);
    EXPECT_EQ(error_text([&] { compile(h.grid, logger); }),
              "VSC 'V' connects a bus that is not one of the grid's buses: 'stranger'");
}

// Deleting a bus leaves its devices in the grid. One switched off at the
// compiled time index is left out as a device without a bus (the circuit is
// that of the grid without it); switched on there, it is refused by name.
TEST(Compile, InjectionsAtADeletedBusFollowTheirStateAtTheTimeIndex) {
    // Fills both grids with the same network, so that any difference in the results must come from
    // the devices at the deleted bus.
    auto build = [](Grid& g) {
        g[0]->is_slack.fill(true);
        g.line(0, 1);
        g.line(1, 2);
        g.generator(1, 20.0, 1.02);
        g.grid.add_load(std::make_shared<Load>(2, g[2], "l", "", "", 0.0, 0.0, 0.0, 0.0, 10.0, 2.0));
    };
    Grid plain(3, 2);
    build(plain);
    Grid g(3, 2);
    build(g);
    // Kept in a local pointer, so the bus object outlives its removal from the grid. It is added
    // after the three regular buses, so deleting it leaves their positions as they were.
    auto spare = std::make_shared<Bus>(2, "spare");
    g.grid.add_bus(spare);
    // In the order compile meets them.
    const std::vector<std::shared_ptr<InjectionParent>> devices = {
        std::make_shared<Load>(2, spare, "a"),         std::make_shared<StaticGenerator>(2, spare, "b"),
        std::make_shared<ExternalGrid>(2, spare, "c"), std::make_shared<CurrentInjection>(2, spare, "d"),
        std::make_shared<Shunt>(2, spare, "e"),        std::make_shared<ControllableShunt>(2, spare, "f"),
        std::make_shared<Generator>(2, spare, "g"),    std::make_shared<Battery>(2, spare, "h")};
    g.grid.add_load(std::static_pointer_cast<Load>(devices[0]));
    g.grid.add_static_generator(std::static_pointer_cast<StaticGenerator>(devices[1]));
    g.grid.add_external_grid(std::static_pointer_cast<ExternalGrid>(devices[2]));
    g.grid.add_current_injection(std::static_pointer_cast<CurrentInjection>(devices[3]));
    g.grid.add_shunt(std::static_pointer_cast<Shunt>(devices[4]));
    g.grid.add_controllable_shunt(std::static_pointer_cast<ControllableShunt>(devices[5]));
    g.grid.add_generator(std::static_pointer_cast<Generator>(devices[6]));
    g.grid.add_battery(std::static_pointer_cast<Battery>(devices[7]));
    // The same grid thus covers both outcomes: accepted when compiled at index 1 and refused at
    // index 0.
    for (const auto& d : devices) d->active.set(1, false);  // on at time index 0, off at 1
    g.grid.delete_bus(spare);

    Logger logger;
    const NumericalCircuit reference = compile(plain.grid, logger, 1);
    const NumericalCircuit nc = compile(g.grid, logger, 1);
    const BusData& a = nc.bus_data;
    const BusData& b = reference.bus_data;
    EXPECT_EQ(a.nbus, 3u);
    EXPECT_EQ(a.bus_types, b.bus_types);
    EXPECT_TRUE(arma::approx_equal(a.Vbus, b.Vbus, "absdiff", 0.0));
    // Walks over pointers to members, so the five bus sums are compared with one statement. An
    // exact match shows that the switched-off devices added nothing to them.
    for (arma::vec BusData::*column : {&BusData::q_fixed, &BusData::b_fixed, &BusData::ii_fixed,
                                       &BusData::q_shared_total, &BusData::installed_power})
        EXPECT_TRUE(arma::approx_equal(a.*column, b.*column, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(nc.get_power_injections(), reference.get_power_injections(), "absdiff", 0.0));
    // One regular load at bus 2, then the load, static generator, external grid and current
    // injection of the deleted bus. Their rows remain, with bus index -1.
    EXPECT_TRUE(arma::all(nc.load_data.bus_idx == arma::ivec({2, -1, -1, -1, -1})));
    EXPECT_TRUE(arma::all(nc.shunt_data.bus_idx == arma::ivec({-1, -1})));
    EXPECT_TRUE(arma::all(nc.generator_data.bus_idx == arma::ivec({1, -1})));
    EXPECT_TRUE(arma::all(nc.battery_data.bus_idx == arma::ivec({-1})));

    // Switched on at time index 0: each is named in turn until none is left on.
    const std::vector<std::string> kinds = {"Load",   "Static Generator",   "External grid", "Current injection",
                                            "Shunt",  "Controllable shunt", "Generator",     "Battery"};
    // Pass k must fail on device k, after which that device is switched off so that the next pass
    // gets as far as the next one. This works because the devices and the kinds are listed in the
    // order in which compile checks them; a change of that order breaks the expected texts.
    for (size_t k = 0; k < devices.size(); ++k) {
        EXPECT_EQ(error_text([&] { compile(g.grid, logger, 0); }),
                  kinds[k] + " '" + devices[k]->name + "' is at a bus that is not one of the grid's buses: 'spare'");
        devices[k]->active.set(0, false);
    }
    EXPECT_EQ(compile(g.grid, logger, 0).bus_data.bus_types, compile(plain.grid, logger, 0).bus_data.bus_types);
}

// Puts all device kinds into one grid to check that the row counts, the references after bus
// reduction and the split into islands fit together.
TEST(Compile, GridWithEveryDeviceKind) {
    Grid g(8);
    g[0]->is_slack.fill(true);
    g[6]->is_dc = true;
    g[7]->is_dc = true;
    g.line(0, 1);
    g.grid.add_dc_line(std::make_shared<DcLine>(1, "dc", "", "", g[6], g[7], 0.01));
    auto tr = std::make_shared<Transformer2W>(1, "T", "", "", g[1], g[2]);
    tr->tap_module_control_mode.fill(TapModuleControl::Vm);
    tr->regulation_bus = g[2];
    tr->vset.fill(1.01);
    g.grid.add_transformer(tr);
    g.grid.add_winding(std::make_shared<Winding>(1, g[2], g[3], "W", "", "", 0.0, 0.0, 0.001, 0.0, 0.0, 0.0, 0.0,
                                                 0.0, 0.05));
    g.grid.add_upfc(std::make_shared<Upfc>(1, g[3], g[4]));
    g.grid.add_series_reactance(std::make_shared<SeriesReactance>(1, "sr", "", "", g[4], g[5]));
    // Closed by default, unlike the open switch in BranchRowsAndImpedances, so it merges buses 5
    // and 1. The converter and the controllable shunt placed at bus 5 must therefore end up
    // referring to bus 1.
    g.grid.add_switch(std::make_shared<Switch>(1, g[5], g[1]));
    auto vsc = std::make_shared<Vsc>(1, g[6], g[5], "vsc");
    vsc->control1.fill(ConverterControlType::Vm_dc);
    vsc->control2.fill(ConverterControlType::P_ac);
    g.grid.add_vsc(vsc);
    g.grid.add_hvdc_line(std::make_shared<HvdcLine>(1, g[0], g[4], "hvdc", "", true, "", 100.0, 10.0));
    g.grid.add_load(std::make_shared<Load>(1, g[1], "load", "", "", 0.0, 0.0, 0.0, 0.0, 10.0, 3.0));
    g.grid.add_static_generator(std::make_shared<StaticGenerator>(1, g[2], "sgen", "", "", 2.0, 1.0));
    g.grid.add_external_grid(std::make_shared<ExternalGrid>(1, g[3], "ext"));
    g.grid.add_current_injection(std::make_shared<CurrentInjection>(1, g[3], "ci", "", "", 0.1, 0.2));
    g.grid.add_shunt(std::make_shared<Shunt>(1, g[4], "sh", "", "", 0.0, 5.0));
    g.grid.add_controllable_shunt(std::make_shared<ControllableShunt>(1, g[5], "cs"));
    auto gen = g.generator(2, 30.0, 1.02);
    g.grid.add_battery(std::make_shared<Battery>(1, g[7], "batt", "", "", 1.0));
    auto node = std::make_shared<FluidNode>(1, "node");
    g.grid.fluid_nodes = {node};
    g.grid.fluid_turbines = {std::make_shared<FluidTurbine>(1, "turbine", "", "", 0.9, 10.0, node, gen)};
    g.grid.fluid_pumps = {std::make_shared<FluidPump>(1, "pump", "", "", 0.8, 5.0, node, gen)};
    g.grid.fluid_p2xs = {std::make_shared<FluidP2x>(1, "p2x", "", "", 0.7, 2.0, node, gen)};
    g.grid.fluid_paths = {std::make_shared<FluidPath>("path", "", "", node, node, 0.0, 1.0)};

    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger);
    EXPECT_EQ(nc.bus_data.nbus, 8u);
    EXPECT_EQ(nc.passive_branch_data.nelm, 7u);
    EXPECT_EQ(nc.active_branch_data.nelm, 7u);
    EXPECT_EQ(nc.vsc_data.nelm, 1u);
    EXPECT_EQ(nc.hvdc_data.nelm, 1u);
    // Load, static generator, external grid and current injection share this block, one row each.
    EXPECT_EQ(nc.load_data.nelm, 4u);
    EXPECT_EQ(nc.shunt_data.nelm, 2u);
    EXPECT_EQ(nc.generator_data.nelm, 1u);
    EXPECT_EQ(nc.battery_data.nelm, 1u);
    EXPECT_EQ(nc.fluid_turbine_data.generator[0], 0);
    EXPECT_EQ(nc.fluid_pump_data.plant[0], 0);
    EXPECT_EQ(nc.fluid_p2x_data.plant[0], 0);
    EXPECT_EQ(nc.fluid_path_data.target[0], 0);
    EXPECT_TRUE(nc.active_branch_data.any_pf_control);
    EXPECT_EQ(nc.passive_branch_data.names[3], "W");
    // A winding is treated like a transformer here: it counts as controlled and has tap arrays of
    // its own.
    EXPECT_EQ(nc.active_branch_data.is_controlled[3], 1);
    EXPECT_TRUE(nc.active_branch_data.m_tap_arrays.has(3));
    // The generator's set point is stored first; the transformer's different
    // one at the same bus is reported.
    EXPECT_EQ(nc.bus_data.Vbus[2], cx(1.02, 0.0));
    EXPECT_EQ(entries_with(logger, "Different control voltage set points").size(), 1u);
    // The switch 5-1 merged bus 5 into bus 1.
    EXPECT_TRUE(nc.is_reduced);
    EXPECT_EQ(nc.bus_reduction_map[5], 1u);
    EXPECT_EQ(nc.vsc_data.T[0], 1);
    EXPECT_EQ(nc.shunt_data.bus_idx[1], 1);

    // The compiled circuit still lists eight buses after the merge; the island holds seven,
    // without the merged one. The DC buses 6 and 7 belong to the same island because the converter
    // ties them to the AC side.
    const IslandList islands = nc.split_into_islands(logger, true, true);
    ASSERT_EQ(islands.size(), 1u);
    EXPECT_EQ(islands[0].bus_data.nbus, 7u);
    EXPECT_EQ(islands[0].vsc_data.nelm, 1u);
    EXPECT_EQ(islands[0].hvdc_data.nelm, 1u);
}
