// Data written into a circuit's blocks from outside (Python) is not checked
// when it is stored: every operation on a circuit checks the columns and
// positions it reads. Table-driven: each block column made too short, and
// each bus or row position column pointed past the circuit, against each
// operation. An operation may succeed (it does not read the column) or throw
// a standard exception; it must never read or write past an array (the
// sanitizer build runs this test).

#include <gtest/gtest.h>

#include <complex>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/devices/contingency.h"
#include "engine/devices/remedial_action.h"
#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "test_support.h"

namespace mivo {
namespace {

using cx = std::complex<double>;

// kBus buses and kElm elements in every block (both above the vectors'
// in-object storage, so that a read past a column reaches the heap checks),
// every element with an idtag.
constexpr uint64_t kBus = 20;
// One more than the 16 elements Armadillo keeps inside the object. It is also below kBus, so each
// element of a block can start at a different bus.
constexpr uint64_t kElm = 17;

// Returns a new, consistent circuit on each call, because the table's changes and some operations
// alter it. Every position column has to hold valid values here: if this baseline failed by
// itself, a refusal would say nothing about the column that was changed.
NumericalCircuit make_full_circuit() {
    NumericalCircuit nc(kBus, kElm, kElm, kElm, kElm, kElm, kElm, kElm, 0, 0, 0, 0, 0, 100.0, 0);
    auto& bus = nc.bus_data;
    for (uint64_t b = 0; b < kBus; ++b) {
        // Bus 0 is the slack. Buses 2, 5, 8, 11, 14 and 17 are PV, and the other 13 are PQ, so all
        // three kinds are present.
        bus.bus_types[b] = b == 0 ? BusMode::Slack : (b % 3 == 2 ? BusMode::PV : BusMode::PQ);
        bus.Vbus[b] = cx(1.0, 0.0);
        bus.idtag[b] = "bus" + std::to_string(b);
        bus.names[b] = bus.idtag[b];
    }
    // Element k runs from bus k to bus (k + shift) modulo 20. The shifts used are 1, 5 and 7, so
    // no element has both ends on the same bus. With shift 7, element 16 ends at bus 23 - 20 = 3.
    auto wire = [](BranchParentData& block, const std::string& prefix, uint64_t shift) {
        for (uint64_t k = 0; k < kElm; ++k) {
            block.connect(k, static_cast<int64_t>(k), static_cast<int64_t>((k + shift) % kBus));
            block.idtag[k] = prefix + std::to_string(k);
        }
        // Built last, after every row has received its two ends, with all 17 elements marked
        // active.
        block.build_connectivity(std::vector<bool>(kElm, true));
    };
    auto& br = nc.passive_branch_data;
    // Shift 1 makes the passive branches a chain from bus 0 to bus 17. Buses 18 and 19 are reached
    // only by HVDC elements 13 and 14 and VSC elements 11 and 12, so the island operations have
    // more than one plain chain to deal with.
    wire(br, "br", 1);
    br.R.fill(0.01);
    br.X.fill(0.1);
    br.B.fill(0.02);
    // One reducible branch, between buses 2 and 3, gives process_reducible_branches something to
    // work on.
    br.reducible[2] = true;
    wire(nc.hvdc_data, "hvdc", 5);
    nc.hvdc_data.Pset.fill(10.0);
    auto& v = nc.vsc_data;
    wire(v, "vsc", 7);
    // Valid positions: bus 3 here and for F_dcn, and branch 0 for the second control. The table
    // replaces them with 999 to see who reads them.
    v.control1_bus_idx.fill(3);
    v.control2_branch_idx.fill(0);
    v.F_dcn.fill(3);
    auto& ld = nc.load_data;
    for (uint64_t k = 0; k < kElm; ++k) {
        ld.bus_idx[k] = static_cast<int64_t>(k % kBus);
        ld.idtag[k] = "load" + std::to_string(k);
    }
    ld.active.fill(1);
    ld.S.fill(cx(20.0, 5.0));
    ld.I.fill(cx(1.0, 0.0));
    ld.Y.fill(cx(0.5, 0.0));
    // Both blocks are handled through their common GeneratorData type, and the casts give the list
    // one pointer type. The idtags need different prefixes, so they are written separately in the
    // shunt loop below.
    for (GeneratorData* g : {static_cast<GeneratorData*>(&nc.generator_data),
                             static_cast<GeneratorData*>(&nc.battery_data)}) {
        // Shifted by two buses from the loads: element 0 sits at bus 2 and element 16 at bus 18.
        for (uint64_t k = 0; k < kElm; ++k) g->bus_idx[k] = static_cast<int64_t>((k + 2) % kBus);
        g->controllable_bus_idx.fill(3);
        g->active.fill(1);
        g->controllable.fill(1);
        g->p.fill(15.0);
        g->qmin.fill(-10.0);
        g->qmax.fill(10.0);
    }
    auto& s = nc.shunt_data;
    for (uint64_t k = 0; k < kElm; ++k) {
        nc.generator_data.idtag[k] = "gen" + std::to_string(k);
        nc.battery_data.idtag[k] = "batt" + std::to_string(k);
        s.idtag[k] = "shunt" + std::to_string(k);
        // Offset by one bus, so element 16 sits at bus 17. The modulo keeps the position valid
        // should kElm grow past kBus.
        s.bus_idx[k] = static_cast<int64_t>((k + 1) % kBus);
    }
    s.controllable_bus_idx.fill(3);
    s.active.fill(1);
    s.controllable.fill(1);
    s.Y.fill(cx(0.0, 5.0));
    // -1 is not a bus position, and the unchanged circuit must still run with it. The table later
    // puts 999 in the same column.
    nc.active_branch_data.tap_controlled_buses.fill(-1);
    return nc;
}

using Change = std::function<void(NumericalCircuit&)>;
// One table row: a label for the changed data and a function that makes the change on a circuit
// just built.
struct Case {
    std::string name;
    Change change;
};

// Column emptied; position column pointed past the buses (or rows).
#define MIVO_SHORT_(block, col) \
    Case{#block "." #col " short", [](NumericalCircuit& nc) { nc.block.col = decltype(nc.block.col)(); }}
// A macro is used because the block and column are member names, which a function cannot take as
// text and as code at once. The whole column is filled, so whichever row an operation reads first
// is already bad. The label is made from the same tokens, for example "hvdc_data.F = 999".
#define MIVO_BAD_(block, col, value) \
    Case{#block "." #col " = " #value, [](NumericalCircuit& nc) { nc.block.col.fill(value); }}

// Each row changes a single column, count or matrix, so a failure points at one cause. A new
// column that some operation reads should get a row here. Position columns need a bad-value row
// too, since a column of the right length can still point past the circuit.
std::vector<Case> cases() {
    std::vector<Case> out = {
        // buses
        MIVO_SHORT_(bus_data, idtag), MIVO_SHORT_(bus_data, names), MIVO_SHORT_(bus_data, active),
        MIVO_SHORT_(bus_data, Vbus), MIVO_SHORT_(bus_data, Vmin), MIVO_SHORT_(bus_data, Vmax),
        MIVO_SHORT_(bus_data, Vnom), MIVO_SHORT_(bus_data, bus_types), MIVO_SHORT_(bus_data, is_p_controlled),
        MIVO_SHORT_(bus_data, is_q_controlled), MIVO_SHORT_(bus_data, is_va_controlled),
        MIVO_SHORT_(bus_data, is_vm_controlled), MIVO_SHORT_(bus_data, installed_power),
        MIVO_SHORT_(bus_data, is_dc), MIVO_SHORT_(bus_data, areas), MIVO_SHORT_(bus_data, substations),
        MIVO_SHORT_(bus_data, q_fixed), MIVO_SHORT_(bus_data, b_fixed), MIVO_SHORT_(bus_data, original_idx),
        MIVO_SHORT_(bus_data, angle_min), MIVO_SHORT_(bus_data, cost_v),
        // passive branches
        MIVO_SHORT_(passive_branch_data, names), MIVO_SHORT_(passive_branch_data, idtag),
        MIVO_SHORT_(passive_branch_data, active), MIVO_SHORT_(passive_branch_data, F),
        MIVO_SHORT_(passive_branch_data, T), MIVO_SHORT_(passive_branch_data, rates),
        MIVO_SHORT_(passive_branch_data, original_idx), MIVO_SHORT_(passive_branch_data, reducible),
        MIVO_SHORT_(passive_branch_data, R), MIVO_SHORT_(passive_branch_data, X),
        MIVO_SHORT_(passive_branch_data, G), MIVO_SHORT_(passive_branch_data, B),
        MIVO_SHORT_(passive_branch_data, conn), MIVO_SHORT_(passive_branch_data, virtual_tap_f),
        MIVO_SHORT_(passive_branch_data, virtual_tap_t), MIVO_SHORT_(passive_branch_data, mttf),
        MIVO_SHORT_(passive_branch_data, dc), MIVO_SHORT_(passive_branch_data, monitor_loading),
        MIVO_BAD_(passive_branch_data, F, 999), MIVO_BAD_(passive_branch_data, T, 999),
        MIVO_BAD_(passive_branch_data, F, -2), MIVO_BAD_(passive_branch_data, T, -999),
        // active branches
        MIVO_SHORT_(active_branch_data, tap_module), MIVO_SHORT_(active_branch_data, tap_angle),
        MIVO_SHORT_(active_branch_data, is_controlled), MIVO_SHORT_(active_branch_data, tap_module_control_mode),
        MIVO_SHORT_(active_branch_data, tap_phase_control_mode),
        MIVO_SHORT_(active_branch_data, tap_controlled_buses), MIVO_SHORT_(active_branch_data, Pset),
        MIVO_SHORT_(active_branch_data, vset), MIVO_SHORT_(active_branch_data, m_taps),
        MIVO_BAD_(active_branch_data, tap_controlled_buses, 999),
        // HVDC
        MIVO_SHORT_(hvdc_data, active), MIVO_SHORT_(hvdc_data, F), MIVO_SHORT_(hvdc_data, T),
        MIVO_SHORT_(hvdc_data, idtag), MIVO_SHORT_(hvdc_data, Pset), MIVO_SHORT_(hvdc_data, Qmin_f),
        MIVO_SHORT_(hvdc_data, Qmax_f), MIVO_SHORT_(hvdc_data, Qmin_t), MIVO_SHORT_(hvdc_data, Qmax_t),
        MIVO_SHORT_(hvdc_data, control_mode), MIVO_SHORT_(hvdc_data, original_idx), MIVO_SHORT_(hvdc_data, names),
        MIVO_BAD_(hvdc_data, F, 999), MIVO_BAD_(hvdc_data, T, 999),
        // VSC
        MIVO_SHORT_(vsc_data, active), MIVO_SHORT_(vsc_data, F), MIVO_SHORT_(vsc_data, T),
        MIVO_SHORT_(vsc_data, idtag), MIVO_SHORT_(vsc_data, F_dcn), MIVO_SHORT_(vsc_data, control1),
        MIVO_SHORT_(vsc_data, control2), MIVO_SHORT_(vsc_data, control1_bus_idx),
        MIVO_SHORT_(vsc_data, control2_bus_idx), MIVO_SHORT_(vsc_data, control1_branch_idx),
        MIVO_SHORT_(vsc_data, control2_branch_idx), MIVO_SHORT_(vsc_data, Kdp), MIVO_SHORT_(vsc_data, alpha1),
        MIVO_SHORT_(vsc_data, control1_val), MIVO_SHORT_(vsc_data, original_idx),
        MIVO_BAD_(vsc_data, F, 999), MIVO_BAD_(vsc_data, T, 999), MIVO_BAD_(vsc_data, F_dcn, 999),
        MIVO_BAD_(vsc_data, control1_bus_idx, 999), MIVO_BAD_(vsc_data, control2_branch_idx, 999),
        // generators and batteries
        MIVO_SHORT_(generator_data, active), MIVO_SHORT_(generator_data, bus_idx), MIVO_SHORT_(generator_data, p),
        MIVO_SHORT_(generator_data, q), MIVO_SHORT_(generator_data, v), MIVO_SHORT_(generator_data, qmin),
        MIVO_SHORT_(generator_data, qmax), MIVO_SHORT_(generator_data, controllable),
        MIVO_SHORT_(generator_data, controllable_bus_idx), MIVO_SHORT_(generator_data, idtag),
        MIVO_SHORT_(generator_data, control_mode), MIVO_SHORT_(generator_data, original_idx),
        MIVO_SHORT_(generator_data, q_share), MIVO_SHORT_(generator_data, names),
        MIVO_SHORT_(generator_data, snom), MIVO_SHORT_(generator_data, pmax),
        MIVO_BAD_(generator_data, bus_idx, 999), MIVO_BAD_(generator_data, controllable_bus_idx, 999),
        MIVO_SHORT_(battery_data, active), MIVO_SHORT_(battery_data, bus_idx), MIVO_SHORT_(battery_data, p),
        MIVO_SHORT_(battery_data, qmin), MIVO_SHORT_(battery_data, enom), MIVO_SHORT_(battery_data, soc_0),
        MIVO_SHORT_(battery_data, idtag), MIVO_SHORT_(battery_data, efficiency),
        MIVO_BAD_(battery_data, bus_idx, 999),
        // loads
        MIVO_SHORT_(load_data, active), MIVO_SHORT_(load_data, S), MIVO_SHORT_(load_data, I),
        MIVO_SHORT_(load_data, Y), MIVO_SHORT_(load_data, bus_idx), MIVO_SHORT_(load_data, idtag),
        MIVO_SHORT_(load_data, names), MIVO_SHORT_(load_data, original_idx), MIVO_SHORT_(load_data, cost),
        MIVO_BAD_(load_data, bus_idx, 999),
        // shunts
        MIVO_SHORT_(shunt_data, active), MIVO_SHORT_(shunt_data, Y), MIVO_SHORT_(shunt_data, bus_idx),
        MIVO_SHORT_(shunt_data, controllable), MIVO_SHORT_(shunt_data, controllable_bus_idx),
        MIVO_SHORT_(shunt_data, qmin), MIVO_SHORT_(shunt_data, qmax), MIVO_SHORT_(shunt_data, idtag),
        MIVO_SHORT_(shunt_data, control_mode), MIVO_SHORT_(shunt_data, vset), MIVO_SHORT_(shunt_data, original_idx),
        MIVO_BAD_(shunt_data, bus_idx, 999), MIVO_BAD_(shunt_data, controllable_bus_idx, 999),
    };
    // Sizes that disagree with the columns.
    out.push_back({"bus_data.nbus + 2", [](NumericalCircuit& nc) { nc.bus_data.nbus += 2; }});
    // The count says 19 while the columns still hold 17, so a loop that trusts nelm would reach
    // rows 17 and 18. The rows below do the same for the other blocks.
    out.push_back({"passive nelm + 2", [](NumericalCircuit& nc) { nc.passive_branch_data.nelm += 2; }});
    out.push_back({"active nelm + 2", [](NumericalCircuit& nc) { nc.active_branch_data.nelm += 2; }});
    out.push_back({"hvdc nelm + 2", [](NumericalCircuit& nc) { nc.hvdc_data.nelm += 2; }});
    out.push_back({"vsc nelm + 2", [](NumericalCircuit& nc) { nc.vsc_data.nelm += 2; }});
    out.push_back({"generator nelm + 2", [](NumericalCircuit& nc) { nc.generator_data.nelm += 2; }});
    out.push_back({"battery nelm + 2", [](NumericalCircuit& nc) { nc.battery_data.nelm += 2; }});
    out.push_back({"load nelm + 2", [](NumericalCircuit& nc) { nc.load_data.nelm += 2; }});
    out.push_back({"shunt nelm + 2", [](NumericalCircuit& nc) { nc.shunt_data.nelm += 2; }});
    // The columns keep their proper lengths and only the stored matrix no longer fits. This
    // reaches code that uses the matrix instead of the F and T columns.
    out.push_back({"connectivity too small", [](NumericalCircuit& nc) {
                       nc.passive_branch_data.C_branch_bus_f = arma::SpMat<int>(1, 1);
                   }});
    out.push_back({"vsc connectivity too small", [](NumericalCircuit& nc) {
                       nc.vsc_data.C_branch_bus_t = arma::SpMat<int>(1, 1);
                   }});
    return out;
}

#undef MIVO_SHORT_
#undef MIVO_BAD_

// Two contingencies for each of eight devices, 16 in all: one that sets the active state and one
// that scales power by percentage. Together they reach every block a contingency here can name.
std::deque<std::shared_ptr<Contingency>> every_kind_contingencies() {
    std::deque<std::shared_ptr<Contingency>> out;
    // These ids must match the idtags written by make_full_circuit. An id that matched nothing
    // would leave the columns of its block unread and the table rows for them without effect.
    for (const char* id : {"bus1", "br0", "hvdc0", "vsc0", "gen0", "batt0", "load0", "shunt0"}) {
        out.push_back(std::make_shared<Contingency>("", id, "", "", ContingencyOperationTypes::Active, 0.0));
        out.push_back(std::make_shared<Contingency>("", id, "", "", ContingencyOperationTypes::PowerPercentage, 50.0));
    }
    return out;
}

// One action per device, eight in all, each of the percentage kind. The ids follow the same idtags
// as the contingencies.
std::deque<std::shared_ptr<RemedialAction>> every_kind_actions() {
    std::deque<std::shared_ptr<RemedialAction>> out;
    for (const char* id : {"bus1", "br0", "hvdc0", "vsc0", "gen0", "batt0", "load0", "shunt0"}) {
        out.push_back(std::make_shared<RemedialAction>("", id, "", "", ContingencyOperationTypes::PowerPercentage,
                                                       50.0));
    }
    return out;
}

// An operation under test. Its result is dropped, because only the way it ends matters: normally
// or with an exception.
struct Operation {
    std::string name;
    std::function<void(NumericalCircuit&)> run;
};

// Each entry makes its own inputs, so entries do not depend on one another or on their order. An
// operation added to the circuit needs an entry here to be run against the whole table.
std::vector<Operation> operations() {
    return {
        {"get_adjacency", [](NumericalCircuit& nc) { (void)nc.get_adjacency(false); }},
        {"get_adjacency hvdc", [](NumericalCircuit& nc) { (void)nc.get_adjacency(true); }},
        {"process_reducible_branches", [](NumericalCircuit& nc) { (void)nc.process_reducible_branches(); }},
        {"get_island",
         [](NumericalCircuit& nc) {
             // The positions 0 to 19 select every bus, so the island covers the whole circuit and
             // each bus is visited.
             Logger logger;
             (void)nc.get_island(arma::regspace<arma::uvec>(0, kBus - 1), logger);
         }},
        {"split_into_islands",
         [](NumericalCircuit& nc) {
             Logger logger;
             (void)nc.split_into_islands(logger, false, true);
         }},
        {"get_power_injections", [](NumericalCircuit& nc) { (void)nc.get_power_injections(); }},
        {"get_power_injections_pu", [](NumericalCircuit& nc) { (void)nc.get_power_injections_pu(); }},
        {"get_current_injections", [](NumericalCircuit& nc) { (void)nc.get_current_injections(); }},
        {"get_current_injections_pu", [](NumericalCircuit& nc) { (void)nc.get_current_injections_pu(); }},
        {"get_admittance_injections", [](NumericalCircuit& nc) { (void)nc.get_admittance_injections(); }},
        {"get_admittance_injections_pu", [](NumericalCircuit& nc) { (void)nc.get_admittance_injections_pu(); }},
        {"get_yshunt_bus_pu", [](NumericalCircuit& nc) { (void)nc.get_yshunt_bus_pu(); }},
        {"get_reactive_power_limits", [](NumericalCircuit& nc) { (void)nc.get_reactive_power_limits(); }},
        {"get_simulation_indices", [](NumericalCircuit& nc) { (void)nc.get_simulation_indices(); }},
        {"get_simulation_indices P",
         [](NumericalCircuit& nc) { (void)nc.get_simulation_indices(arma::vec(kBus, arma::fill::ones)); }},
        {"get_connectivity_matrices", [](NumericalCircuit& nc) { (void)nc.get_connectivity_matrices(); }},
        {"get_admittance_matrices", [](NumericalCircuit& nc) { (void)nc.get_admittance_matrices(); }},
        {"get_series_admittances", [](NumericalCircuit& nc) { (void)nc.get_series_admittances(); }},
        {"get_fast_decoupled_admittances", [](NumericalCircuit& nc) { (void)nc.get_fast_decoupled_admittances(); }},
        {"set_contingencies_status",
         [](NumericalCircuit& nc) {
             // The list is kept in a variable because both calls use it. The second call works on
             // the state the first one left, so both values of the flag run on one circuit.
             const auto list = every_kind_contingencies();
             (void)nc.set_contingencies_status(list, false);
             (void)nc.set_contingencies_status(list, true);
         }},
        {"set_remedial_actions_status",
         [](NumericalCircuit& nc) {
             // Same pattern as for contingencies: both values of the flag are run, one after the
             // other, on the same circuit.
             const auto list = every_kind_actions();
             nc.set_remedial_actions_status(list, false);
             nc.set_remedial_actions_status(list, true);
         }},
    };
}

// The control for the table test. It proves that the circuit itself raises nothing, so an
// exception in the next test comes from the change that was made.
TEST(CircuitInputChecks, UnchangedCircuitRunsEveryOperation) {
    for (const Operation& op : operations()) {
        // Built inside the loop, so an operation that modifies the circuit cannot affect the next
        // one.
        NumericalCircuit nc = make_full_circuit();
        EXPECT_EQ(testing_support::error_text([&] { op.run(nc); }), "") << op.name;
    }
}

// Runs every change against every operation. Neither success nor a standard exception fails a pair
// by itself; the count at the end is the only expectation, and reads past an array are left to the
// sanitizer build.
TEST(CircuitInputChecks, EveryOperationChecksWhatItReads) {
    size_t refused = 0;
    for (const Case& c : cases()) {
        for (const Operation& op : operations()) {
            // A new circuit for each pair: an earlier operation may have altered it, and a change
            // such as nbus + 2 would otherwise add up from one pass to the next.
            NumericalCircuit nc = make_full_circuit();
            c.change(nc);
            // Refused with a standard exception, or done without reading past an array.
            if (!testing_support::error_text([&] { op.run(nc); }).empty()) ++refused;
        }
    }
    // The table reaches the checks, not only columns nobody reads.
    EXPECT_GT(refused, 200u);
}

TEST(CircuitInputChecks, ShortColumnsAndBadBusesRaiseIndexErrors) {
    // The texts Python sees for the common cases.
    const std::string kIndex = "Mat::operator(): index out of bounds";
    {
        NumericalCircuit nc = make_full_circuit();
        // The column has its full length but points past the 20 buses. The next block empties a
        // column instead, and both must end in the same text.
        nc.load_data.bus_idx.fill(999);
        EXPECT_EQ(testing_support::error_text([&] { (void)nc.get_power_injections(); }), kIndex);
    }
    {
        NumericalCircuit nc = make_full_circuit();
        // After the reset the column has no elements, so even row 0 is out of range.
        nc.load_data.S.reset();
        EXPECT_EQ(testing_support::error_text([&] { (void)nc.get_power_injections(); }), kIndex);
    }
    {
        NumericalCircuit nc = make_full_circuit();
        nc.shunt_data.Y.reset();
        EXPECT_EQ(testing_support::error_text([&] { (void)nc.get_yshunt_bus_pu(); }), kIndex);
    }
    {
        NumericalCircuit nc = make_full_circuit();
        nc.generator_data.qmax.reset();
        EXPECT_EQ(testing_support::error_text([&] { (void)nc.get_reactive_power_limits(); }), kIndex);
    }
    {
        NumericalCircuit nc = make_full_circuit();
        nc.passive_branch_data.R.reset();
        // Only the presence of an error is required here; the text is left open, unlike in the
        // blocks above.
        EXPECT_FALSE(testing_support::error_text([&] { (void)nc.get_admittance_matrices(); }).empty());
    }
}

TEST(CircuitInputChecks, ConnectivityEntrySetters) {
    // Two branches and three buses, so rows 0 to 1 and columns 0 to 2 are valid. (1, 2) is the
    // last valid entry, while (2, 0) and (0, 3) each go one past the end in a single direction.
    BranchParentData d(2, 3);
    d.set_C_branch_bus_f(1, 2);
    d.set_C_branch_bus_t(0, 0);
    d.set_C_branch_bus_f(1, 2);  // overwriting keeps a single 1
    EXPECT_EQ(d.C_branch_bus_f.n_nonzero, 1u);
    EXPECT_EQ(d.C_branch_bus_f(1, 2), 1);
    EXPECT_EQ(d.C_branch_bus_t(0, 0), 1);
    const std::string kSp = "SpMat::operator(): out of bounds";
    EXPECT_EQ(testing_support::error_text([&] { d.set_C_branch_bus_f(2, 0); }), kSp);
    EXPECT_EQ(testing_support::error_text([&] { d.set_C_branch_bus_t(0, 3); }), kSp);
    // The refused call must not have grown the matrix or stored anything: the entry at (0, 0) is
    // still the only one.
    EXPECT_EQ(d.C_branch_bus_t.n_nonzero, 1u);
    // The texts above do not show the exception type, so it is checked separately.
    EXPECT_THROW(d.set_C_branch_bus_f(5, 5), std::out_of_range);
}

TEST(CircuitInputChecks, ReducedBMatrixPositions) {
    // Bbus(i, j) = 10 i + j + 1 on a 3 x 3 matrix.
    arma::mat dense(3, 3);
    // Every entry tells its own position: the rows are 1 2 3, 11 12 13 and 21 22 23. A result
    // therefore shows which rows and columns were picked, and in which order.
    for (arma::uword i = 0; i < 3; ++i)
        for (arma::uword j = 0; j < 3; ++j) dense(i, j) = 10.0 * i + j + 1.0;
    const LinearAdmittanceMatrices lin{arma::sp_mat(dense), arma::sp_mat(2, 3)};
    // The requested order is kept and not sorted. Positions {2, 0} pick (2,2) = 23 and (2,0) = 21
    // for the first row, then (0,2) = 3 and (0,0) = 1 for the second.
    const arma::mat red(lin.get_Bred(arma::uvec({2, 0})));
    EXPECT_TRUE(arma::approx_equal(red, arma::mat({{23.0, 21.0}, {3.0, 1.0}}), "absdiff", 0.0));
    // Rows and columns are chosen independently: rows 1 and 2 of column 0 hold 11 and 21.
    const arma::mat slack(lin.get_Bslack(arma::uvec({1, 2}), arma::uvec({0})));
    EXPECT_TRUE(arma::approx_equal(slack, arma::mat(arma::vec({11.0, 21.0})), "absdiff", 0.0));
    // An empty column list is valid input and gives a matrix without columns, not an error.
    EXPECT_EQ(lin.get_Bslack(arma::uvec({1}), arma::uvec()).n_cols, 0u);

    const std::string kIndex = "Mat::operator(): index out of bounds";
    // The slack flag selects the function to call. When it is false, cols is not used and stays
    // empty.
    struct Bad {
        arma::uvec rows, cols;
        bool slack;
        std::string error;
    };
    // Position 3 is the first one past a 3 x 3 matrix. Repeats are refused in rows and in columns,
    // and they need not be adjacent: {0, 2, 0} reports position 0.
    const std::vector<Bad> bad = {
        {{0, 3}, {}, false, kIndex},
        {{0, 2, 0}, {}, false, "Repeated bus position 0"},
        {{1}, {3}, true, kIndex},
        {{5}, {0}, true, kIndex},
        {{1, 1}, {0}, true, "Repeated bus position 1"},
        {{1}, {0, 2, 2}, true, "Repeated bus position 2"},
    };
    for (const Bad& b : bad) {
        // Both arms are cast to void, so the conditional has a single type and the returned
        // matrices are dropped.
        const std::string text = testing_support::error_text(
            [&] { b.slack ? (void)lin.get_Bslack(b.rows, b.cols) : (void)lin.get_Bred(b.rows); });
        EXPECT_EQ(text, b.error);
    }
    // The table compares only texts. These two lines fix the types: a repeated position is an
    // invalid argument, while a position past the end is out of range.
    EXPECT_THROW(lin.get_Bred(arma::uvec({1, 1})), std::invalid_argument);
    EXPECT_THROW(lin.get_Bred(arma::uvec({4})), std::out_of_range);
}

}  // namespace
}  // namespace mivo
