#include <gtest/gtest.h>

#include <complex>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

#include <armadillo>

#include "engine/devices/contingency.h"
#include "engine/devices/remedial_action.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/status_changes.h"

using namespace mivo;
using cx = std::complex<double>;

namespace {

using Op = ContingencyOperationTypes;
using Contingencies = std::deque<std::shared_ptr<Contingency>>;

std::shared_ptr<Contingency> cont(const std::string& device, Op prop, double value) {
    return std::make_shared<Contingency>("", device, "", "", prop, value);
}

// 4 buses, one device of each kind (two loads).
NumericalCircuit make_circuit() {
    NumericalCircuit nc(4, 1, 1, 1, 2, 1, 1, 1, 0, 0, 0, 0, 0, 100.0, 0);
    nc.bus_data.idtag = {"bus0", "bus1", "bus2", "bus3"};
    nc.passive_branch_data.idtag = {"br0"};
    nc.hvdc_data.idtag = {"hvdc0"};
    nc.hvdc_data.F = {1};
    nc.hvdc_data.T = {2};
    nc.hvdc_data.Pset = {100};
    nc.vsc_data.idtag = {"vsc0"};
    nc.generator_data.idtag = {"gen0"};
    nc.generator_data.active = {1};
    nc.generator_data.bus_idx = {0};
    nc.generator_data.p = {40};
    nc.battery_data.idtag = {"bat0"};
    nc.battery_data.active = {1};
    nc.battery_data.bus_idx = {1};
    nc.battery_data.p = {-8};
    nc.load_data.idtag = {"load0", "load1"};
    nc.load_data.active = {1, 0};
    nc.load_data.bus_idx = {3, -1};
    nc.load_data.S = {cx(10, 4), cx(6, 2)};
    nc.shunt_data.idtag = {"sh0"};
    nc.shunt_data.active = {1};
    nc.shunt_data.bus_idx = {2};
    nc.shunt_data.Y = {cx(2, 30)};
    return nc;
}

void expect_d(const arma::vec& d, const std::vector<double>& expected) {
    ASSERT_EQ(d.n_elem, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(d[i], expected[i]) << "bus " << i;
}

}  // namespace

TEST(DeviceLookup, FindsEveryKind) {
    NumericalCircuit nc = make_circuit();
    const std::vector<std::tuple<std::string, int64_t, int>> expected = {
        {"bus2", 2, device_kind::kBus},   {"br0", 0, device_kind::kBranch},     {"hvdc0", 0, device_kind::kHvdc},
        {"gen0", 0, device_kind::kGenerator}, {"bat0", 0, device_kind::kBattery}, {"load1", 1, device_kind::kLoad},
        {"sh0", 0, device_kind::kShunt},  {"vsc0", 0, device_kind::kVsc},       {"nothing", 0, device_kind::kNotFound}};
    for (const auto& [tag, row, kind] : expected) EXPECT_EQ(nc.find_branch(tag), std::make_pair(row, kind)) << tag;
    EXPECT_EQ(nc.branch_index.size(), 12u);
}

TEST(DeviceLookup, PrecedenceAndRebuilds) {
    NumericalCircuit nc = make_circuit();
    nc.bus_data.idtag[3] = "gen0";
    // A generator hides a bus of the same idtag.
    EXPECT_EQ(nc.find_branch("gen0"), std::make_pair(int64_t{0}, device_kind::kGenerator));

    // A copy answers from its own map.
    NumericalCircuit copy = nc;
    EXPECT_EQ(copy.branch_index.size(), nc.branch_index.size());
    EXPECT_EQ(copy.find_branch("load0"), std::make_pair(int64_t{0}, device_kind::kLoad));

    // The generator's idtag rewritten: the stale entry is noticed and the
    // map rebuilt, so the bus is found now.
    nc.generator_data.idtag[0] = "genX";
    EXPECT_EQ(nc.find_branch("gen0"), std::make_pair(int64_t{3}, device_kind::kBus));
    EXPECT_EQ(nc.find_branch("genX"), std::make_pair(int64_t{0}, device_kind::kGenerator));

    // A block resized: rebuilt on the next lookup.
    nc.shunt_data = ShuntData(2, 4);
    nc.shunt_data.idtag = {"shA", "shB"};
    EXPECT_EQ(nc.find_branch("shB"), std::make_pair(int64_t{1}, device_kind::kShunt));
    EXPECT_EQ(nc.find_branch("sh0").second, device_kind::kNotFound);
}

TEST(StatusChanges, ActiveStatus) {
    NumericalCircuit nc = make_circuit();
    const Contingencies off = {cont("gen0", Op::Active, 0), cont("br0", Op::Active, 0), cont("bus1", Op::Active, 0)};
    expect_d(nc.set_contingencies_status(off, false), {0, 0, 0, 0});
    EXPECT_EQ(nc.generator_data.active[0], 0);
    EXPECT_EQ(nc.passive_branch_data.active[0], 0);
    EXPECT_EQ(nc.bus_data.active[1], 0);
    nc.set_contingencies_status(off, true);
    EXPECT_EQ(nc.generator_data.active[0], 1);
    EXPECT_EQ(nc.passive_branch_data.active[0], 1);
    EXPECT_EQ(nc.bus_data.active[1], 1);

    // Reverting ("active", 1) that was never applied switches the device off.
    nc.set_contingencies_status({cont("vsc0", Op::Active, 1)}, true);
    EXPECT_EQ(nc.vsc_data.active[0], 0);

    // A device out of service before the contingency stays out after its
    // reversal: the overwritten value is restored, not a fixed 1.
    const Contingencies load1_off = {cont("load1", Op::Active, 0)};
    nc.set_contingencies_status(load1_off, false);
    nc.set_contingencies_status(load1_off, true);
    EXPECT_EQ(nc.load_data.active[1], 0);

    // Unknown idtags are skipped.
    const NumericalCircuit before = nc;
    nc.set_contingencies_status({cont("nobody", Op::Active, 0)}, false);
    EXPECT_TRUE(arma::all(nc.generator_data.active == before.generator_data.active));
}

TEST(StatusChanges, PercentChanges) {
    NumericalCircuit nc = make_circuit();
    // A load at 50 %: S = 5 + j2, its bus loses 5 MW of consumption.
    const Contingencies half_load = {cont("load0", Op::PowerPercentage, 50)};
    expect_d(nc.set_contingencies_status(half_load, false), {0, 0, 0, -5});
    EXPECT_EQ(nc.load_data.S[0], cx(5, 2));
    expect_d(nc.set_contingencies_status(half_load, true), {0, 0, 0, 5});
    EXPECT_EQ(nc.load_data.S[0], cx(10, 4));

    // An HVDC link at 200 %: Pset 200, from bus -100, to bus +100.
    const Contingencies link = {cont("hvdc0", Op::PowerPercentage, 200)};
    expect_d(nc.set_contingencies_status(link, false), {0, -100, 100, 0});
    EXPECT_EQ(nc.hvdc_data.Pset[0], 200.0);
    nc.set_contingencies_status(link, true);
    EXPECT_EQ(nc.hvdc_data.Pset[0], 100.0);

    // Generator, battery and shunt (conductance) together.
    const Contingencies mix = {cont("gen0", Op::PowerPercentage, 25), cont("bat0", Op::PowerPercentage, 50),
                               cont("sh0", Op::PowerPercentage, 10)};
    expect_d(nc.set_contingencies_status(mix, false), {-30, 4, -1.8, 0});
    EXPECT_EQ(nc.shunt_data.Y[0], cx(0.2, 3.0));

    // Percentages do nothing to a bus, a branch or a converter.
    const NumericalCircuit before = nc;
    expect_d(nc.set_contingencies_status({cont("bus0", Op::PowerPercentage, 50), cont("br0", Op::PowerPercentage, 50),
                                          cont("vsc0", Op::PowerPercentage, 50)},
                                         false),
             {0, 0, 0, 0});
    EXPECT_TRUE(arma::all(nc.bus_data.active == before.bus_data.active));

    // A device without a bus is changed but recorded nowhere.
    expect_d(nc.set_contingencies_status({cont("load1", Op::PowerPercentage, 50)}, false), {0, 0, 0, 0});
    EXPECT_EQ(nc.load_data.S[1], cx(3, 1));
}

TEST(StatusChanges, RevertRestoresExactly) {
    NumericalCircuit nc = make_circuit();
    // A change to 0 % is undone from the saved value, not by dividing by 0.
    const Contingencies zero = {cont("gen0", Op::PowerPercentage, 0)};
    expect_d(nc.set_contingencies_status(zero, false), {-40, 0, 0, 0});
    expect_d(nc.set_contingencies_status(zero, true), {40, 0, 0, 0});
    EXPECT_EQ(nc.generator_data.p[0], 40.0);

    // Values that do not survive a multiply-divide round trip come back bit
    // for bit.
    nc.load_data.S[0] = cx(0.1, 0.7);
    const Contingencies odd = {cont("load0", Op::PowerPercentage, 33.3)};
    nc.set_contingencies_status(odd, false);
    nc.set_contingencies_status(odd, true);
    EXPECT_EQ(nc.load_data.S[0], cx(0.1, 0.7));

    // Nested lists unwind in reverse, and a device named twice in one list
    // comes back to its value before the list.
    const Contingencies a = {cont("gen0", Op::PowerPercentage, 50)};
    const Contingencies b = {cont("gen0", Op::PowerPercentage, 300), cont("gen0", Op::Active, 0)};
    nc.set_contingencies_status(a, false);
    nc.set_contingencies_status(b, false);
    EXPECT_EQ(nc.generator_data.p[0], 60.0);
    nc.set_contingencies_status(b, true);
    EXPECT_EQ(nc.generator_data.p[0], 20.0);
    EXPECT_EQ(nc.generator_data.active[0], 1);
    nc.set_contingencies_status(a, true);
    EXPECT_EQ(nc.generator_data.p[0], 40.0);

    const Contingencies twice = {cont("bat0", Op::PowerPercentage, 50), cont("bat0", Op::PowerPercentage, 50)};
    nc.set_contingencies_status(twice, false);
    EXPECT_EQ(nc.battery_data.p[0], -2.0);
    expect_d(nc.set_contingencies_status(twice, true), {0, -6, 0, 0});
    EXPECT_EQ(nc.battery_data.p[0], -8.0);
    EXPECT_TRUE(nc.status_memory.saved.empty());
}

TEST(StatusChanges, RemedialActions) {
    NumericalCircuit nc = make_circuit();
    const std::deque<std::shared_ptr<RemedialAction>> actions = {
        std::make_shared<RemedialAction>("", "gen0", "", "", Op::PowerPercentage, 0.0),
        std::make_shared<RemedialAction>("", "sh0", "", "", Op::Active, 0.0)};
    nc.set_remedial_actions_status(actions, false);
    EXPECT_EQ(nc.generator_data.p[0], 0.0);
    EXPECT_EQ(nc.shunt_data.active[0], 0);
    nc.set_remedial_actions_status(actions, true);
    EXPECT_EQ(nc.generator_data.p[0], 40.0);
    EXPECT_EQ(nc.shunt_data.active[0], 1);
}

TEST(StatusChanges, BadListsChangeNothing) {
    NumericalCircuit nc = make_circuit();
    EXPECT_THROW(nc.set_contingencies_status({cont("gen0", Op::Active, 0), nullptr}, false), std::invalid_argument);
    EXPECT_EQ(nc.generator_data.active[0], 1);
    EXPECT_THROW(nc.set_remedial_actions_status({nullptr}, false), std::invalid_argument);

    // A bus position outside the circuit, behind a valid change.
    nc.battery_data.bus_idx[0] = 9;
    try {
        nc.set_contingencies_status({cont("gen0", Op::PowerPercentage, 50), cont("bat0", Op::PowerPercentage, 50)},
                                    false);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "Mat::operator(): index out of bounds");
    }
    EXPECT_EQ(nc.generator_data.p[0], 40.0);
    EXPECT_TRUE(nc.status_memory.saved.empty());

    // A status column shorter than the idtags.
    nc.battery_data.bus_idx[0] = 1;
    nc.vsc_data.active.reset();
    EXPECT_THROW(nc.set_contingencies_status({cont("vsc0", Op::Active, 0)}, false), std::out_of_range);
}

TEST(StatusChanges, LoadPowerAndResultsMatrix) {
    NumericalCircuit nc = make_circuit();
    nc.load_data.set_power(1, 7, -3);
    EXPECT_EQ(nc.load_data.S[1], cx(7, -3));
    EXPECT_THROW(nc.load_data.set_power(2, 1, 1), std::out_of_range);

    nc.bus_reduction_map = {0, 0, 2, 1};
    const arma::cx_mat M = {{cx(1, 0), cx(2, 0), cx(3, 0)}, {cx(0, 1), cx(0, 2), cx(0, 3)}};
    const arma::cx_mat R = nc.results_matrix(M);
    ASSERT_EQ(R.n_rows, 2u);
    ASSERT_EQ(R.n_cols, 4u);
    EXPECT_EQ(R(0, 1), cx(1, 0));
    EXPECT_EQ(R(1, 2), cx(0, 3));
    EXPECT_EQ(R(0, 3), cx(2, 0));
    nc.bus_reduction_map[3] = 3;
    EXPECT_THROW(nc.results_matrix(M), std::out_of_range);
}
