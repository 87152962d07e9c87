/*
 * Checks the device containers Assets and MultiCircuit: adding with time-step checks, deleting,
 * cascades of N-winding transformers, printed statistics, default devices, labels and topology
 * indices. Each test builds its own containers and feeds them small devices, many from the helpers
 * bus and line, whose default single time step fits a container made with one. The containers hold
 * shared pointers, so a test keeps its own handle to a device, can change it from outside and can
 * compare entries by address through ids. Where an operation must fail, error_text yields the
 * message, and several tests then check that the lists are unchanged.
 */
#include <gtest/gtest.h>

#include "test_support.h"

#include "engine/assets/all_devices.h"
#include "engine/assets/label_rows.h"
#include "engine/assets/multi_circuit.h"

using namespace mivo;
using mivo::testing_support::error_text;

namespace {
std::shared_ptr<Bus> bus(const std::string& name, int64_t nt = 1) { return std::make_shared<Bus>(nt, name); }

// Both ends may be null, which the deletion tests use. All lines made here are named "line", so
// tests tell them apart by pointer or idtag.
std::shared_ptr<Line> line(const std::shared_ptr<Bus>& f, const std::shared_ptr<Bus>& t, uint64_t nt = 1) {
    return std::make_shared<Line>(nt, "line", "", "", f, t);
}

// Reduces a list of shared pointers to plain addresses, so that one EXPECT_EQ checks identity,
// order and length at once; equal copies of a device count as different.
template <typename L>
std::vector<const void*> ids(const L& list) {
    std::vector<const void*> out;
    for (const auto& d : list) out.push_back(d.get());
    return out;
}
}  // namespace

TEST(Assets, ConstructionAndTimeAxis) {
    Assets a(3);
    EXPECT_EQ(a.nt, 3u);
    EXPECT_TRUE(arma::approx_equal(a.time_array, arma::vec{0, 3600, 7200}, "absdiff", 0));
    EXPECT_EQ(a.all_time_indices(), (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_TRUE(a.buses.empty() && a.fluid_p2xs.empty());
    a.set_time_at(2, 5.0);
    EXPECT_EQ(a.time_array[2], 5.0);
    EXPECT_EQ(error_text([&] { a.set_time_at(3, 1.0); }), "Time index out of range.");
    Assets empty(0);
    EXPECT_EQ(empty.time_array.n_elem, 0u);
    EXPECT_TRUE(empty.all_time_indices().empty());
}

TEST(MultiCircuit, IdentityAndCopies) {
    MultiCircuit a(1, "");
    MultiCircuit b(1, "grid", "123e4567-e89b-12d3-a456-426614174000");
    EXPECT_EQ(a.idtag.size(), 32u);
    EXPECT_NE(a.idtag, MultiCircuit().idtag);
    EXPECT_EQ(a.name, "");
    EXPECT_EQ(b.idtag, "123e4567e89b12d3a456426614174000");
    // The dashed text above loses its four dashes and comes to 32 characters; "a_b" does not have
    // that form and is kept as given.
    EXPECT_EQ(MultiCircuit(1, "", "a_b").idtag, "a_b");
    EXPECT_EQ(b.Sbase, 100.0);
    EXPECT_EQ(b.fBase, 50.0);

    auto b1 = bus("b1");
    auto l1 = line(b1, b1);
    b.add_bus(b1);
    b.add_line(l1);
    MultiCircuit copy = b;  // shares the devices
    copy.buses[0]->name = "renamed";
    EXPECT_EQ(b1->name, "renamed");
    // The lists themselves belong to each copy: removing the line here leaves it in b, although
    // both lists pointed at the same object.
    copy.delete_line(l1);
    EXPECT_EQ(b.lines.size(), 1u);
    copy.set_time_at(0, 9.0);
    EXPECT_EQ(b.time_array[0], 0.0);

    MultiCircuit moved = std::move(b);
    EXPECT_EQ(b.buses.size(), 1u);  // the source keeps its list entries
    EXPECT_TRUE(b.idtag.empty());
    EXPECT_EQ(moved.name, "grid");
}

TEST(Assets, AddChecksTimeStepsOfTimedKinds) {
    Assets a(24);
    a.add_bus(bus("ok", 24));
    EXPECT_EQ(error_text([&] { a.add_bus(bus("short", 1)); }), "The number of time steps must match the circuit.");
    EXPECT_THROW(a.add_generator(std::make_shared<Generator>(1)), std::out_of_range);
    EXPECT_THROW(a.add_line(line(nullptr, nullptr, 2)), std::out_of_range);
    EXPECT_EQ(a.buses.size(), 1u);
    EXPECT_TRUE(a.generators.empty());

    // Groupings and catalogue objects carry no time steps.
    a.add_area(std::make_shared<Area>());
    a.add_fuel(std::make_shared<Fuel>());
    a.add_transformer_type(std::make_shared<TransformerType>());
    auto g = std::make_shared<Generator>(24);
    a.add_generator(g);
    // The same pointer may be added twice; the list does not refuse duplicates.
    a.add_generator(g);
    EXPECT_EQ(a.generators.size(), 2u);

    EXPECT_THROW(a.add_bus(nullptr), std::invalid_argument);
    EXPECT_THROW(a.add_area(nullptr), std::invalid_argument);
    EXPECT_EQ(a.areas.size(), 1u);
}

TEST(Assets, DeleteByIdentityAndByPosition) {
    Assets a(1);
    auto l1 = line(nullptr, nullptr), l2 = line(nullptr, nullptr), l3 = line(nullptr, nullptr);
    a.set_lines({l1, l2, l1, l3});
    // Deletion by pointer removes each entry of l1, here positions 0 and 2, so l2 and l3 remain in
    // their order.
    a.delete_line(l1);
    EXPECT_EQ(ids(a.lines), (std::vector<const void*>{l2.get(), l3.get()}));
    a.delete_line(std::make_shared<Line>(*l2));  // an equal copy is another device
    EXPECT_EQ(a.lines.size(), 2u);

    auto b0 = bus("b0"), b1 = bus("b1"), b2 = bus("b2");
    a.set_buses({b0, b1, b2});
    a.delete_bus_at(1);
    EXPECT_EQ(ids(a.buses), (std::vector<const void*>{b0.get(), b2.get()}));
    EXPECT_EQ(error_text([&] { a.delete_bus_at(2); }), "Index out of range for buses.");

    // On an empty list position 0 is already out of range. The pairs fix the wording for each
    // kind, including upper case and plurals such as "transformer 3Ws".
    const std::pair<std::function<void()>, const char*> empty_lists[] = {
        {[&] { a.delete_area_at(0); }, "Index out of range for areas."},
        {[&] { a.delete_dc_line_at(0); }, "Index out of range for DC lines."},
        {[&] { a.delete_transformer_3w_at(0); }, "Index out of range for transformer 3Ws."},
        {[&] { a.delete_transformer_nw_at(0); }, "Index out of range for transformer NWs."},
        {[&] { a.delete_upfc_at(0); }, "Index out of range for UPFCs."},
        {[&] { a.delete_static_generator_at(0); }, "Index out of range for static generators."},
        {[&] { a.get_substation_at(0); }, "Index out of range for substations."},
    };
    for (const auto& [op, message] : empty_lists) EXPECT_EQ(error_text(op), message);

    auto area = std::make_shared<Area>();
    a.set_areas({area, std::make_shared<Area>(), area});
    a.delete_area_at(0);  // only the entry at the position goes
    EXPECT_EQ(a.areas.size(), 2u);
    EXPECT_EQ(a.get_area_at(1), area);
}

TEST(Assets, NWindingTransformerCascades) {
    Assets a(1);
    auto b1 = bus("b1"), b2 = bus("b2"), b3 = bus("b3");
    auto t = std::make_shared<TransformerNW>(1, "", "", "T", nullptr, 3, std::vector<std::shared_ptr<Bus>>{b1, b2, b3});
    a.add_transformer_nw(t);
    EXPECT_EQ(a.transformers_nw.size(), 1u);
    // Only the star bus bus0 is appended along with the windings; b1, b2 and b3 are not, so adding
    // the outer buses is left to the caller.
    ASSERT_EQ(a.buses.size(), 1u);
    EXPECT_EQ(a.buses[0], t->bus0);
    EXPECT_EQ(ids(a.windings), ids(t->windings));

    Assets b(1);
    b.add_transformer_nw(t, false);
    EXPECT_TRUE(b.buses.empty());
    EXPECT_EQ(b.windings.size(), 3u);

    // A mismatching winding is found before anything is appended: the
    // transformer and its star bus have the grid's two steps, one winding
    // has one step.
    Assets c(2);
    auto two_steps = [](const std::string& name) { return std::make_shared<Bus>(2, name); };
    auto t2 = std::make_shared<TransformerNW>(2, "", "", "T2", nullptr, 3,
                                              std::vector<std::shared_ptr<Bus>>{two_steps("c1"), two_steps("c2"),
                                                                                two_steps("c3")});
    Assets fits(2);
    EXPECT_NO_THROW(fits.add_transformer_nw(std::make_shared<TransformerNW>(*t2)));  // all two steps: accepted
    t2->windings[1] = std::make_shared<Winding>(1, t2->buses[1], t2->bus0);
    EXPECT_THROW(c.add_transformer_nw(t2), std::out_of_range);
    EXPECT_TRUE(c.transformers_nw.empty() && c.buses.empty() && c.windings.empty());
    // So is a winding profile of another length, named with its winding; then every part is a device of the
    // grid, whose profiles take its length.
    t2->windings[1] = std::make_shared<Winding>(2, t2->buses[1], t2->bus0, "W2");
    // The winding itself has two steps, so the step count alone would pass; the length of its
    // profile is checked separately.
    t2->windings[1]->tap_module = Profile<double>(3, 1.0);
    EXPECT_EQ(error_text([&] { c.add_transformer_nw(t2); }),
              "Profile tap_module of Winding 'W2' has 3 time steps, 2 expected (the grid's time steps)");
    EXPECT_TRUE(c.transformers_nw.empty() && c.buses.empty() && c.windings.empty());
    t2->windings[1]->tap_module = Profile<double>(2, 1.0);
    c.add_transformer_nw(t2);
    for (const EditableDevice* d : {static_cast<const EditableDevice*>(t2.get()), static_cast<const EditableDevice*>(t2->bus0.get()),
                                    static_cast<const EditableDevice*>(t2->windings[1].get())})
        EXPECT_EQ(d->grid_nt, std::optional<uint64_t>(2));

    auto u = std::make_shared<TransformerNW>(1, "", "", "U", nullptr, 2);
    a.transformers_nw.push_back(u);
    // t is now at positions 0 and 2 with u between them. Both were pushed directly, which skips
    // the cascade, so the windings are not listed a second time.
    a.transformers_nw.push_back(t);
    a.delete_transformer_nw_at(0);  // removes every entry of t, its windings and its star bus
    EXPECT_EQ(ids(a.transformers_nw), (std::vector<const void*>{u.get()}));
    EXPECT_TRUE(a.windings.empty());
    EXPECT_TRUE(a.buses.empty());
    // The transformer's own lists are emptied too. Other holders of t see this as well, here the
    // container b.
    EXPECT_EQ(t->windings.size(), 0u);
    EXPECT_EQ(t->buses.size(), 0u);
}

TEST(Assets, PrintedStatistics) {
    MultiCircuit grid(24, "g", "0123456789abcdef0123456789abcdef");
    testing::internal::CaptureStdout();
    grid.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Grid stats: \n\tidtag: 0123456789abcdef0123456789abcdef\n\ttime steps: 24\n");

    Assets a(1);
    auto b1 = bus("b1"), b2 = bus("b2");
    a.add_bus(b1);
    a.add_bus(b2);
    a.add_line(line(b1, b2));
    a.add_wire(std::make_shared<Wire>());
    a.fluid_nodes.push_back(nullptr);
    a.transformers_nw.push_back(std::make_shared<TransformerNW>());
    testing::internal::CaptureStdout();
    a.print();
    // The wire and the empty fluid node entry do not show up in the text, and kinds without
    // entries print no line either.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Grid stats: \n\ttime steps: 1\n\tbuses: 2\n\tlines: 1\n\ttransformer_nws: 1\n");
}

TEST(Assets, CountsDefaultDevicesAndLabels) {
    Assets a(1);
    auto b1 = bus("b1"), b2 = bus("b2");
    for (int i = 0; i < 3; ++i) a.add_line(line(b1, b2));
    a.add_winding(std::make_shared<Winding>(1));
    a.add_winding(std::make_shared<Winding>(1));
    a.add_transformer_3w(std::make_shared<Transformer3W>());
    a.add_hvdc_line(std::make_shared<HvdcLine>(1));
    // Three lines and two windings give 5; the three-winding transformer and the HVDC line are not
    // counted as branches here.
    EXPECT_EQ(a.count_branches(), 5u);

    a.add_load(std::make_shared<Load>(1));
    a.add_load(std::make_shared<Load>(1));
    a.add_generator(std::make_shared<Generator>(1));
    a.add_battery(std::make_shared<Battery>(1));
    EXPECT_EQ(a.count_load_injections(), 2u);

    auto s1 = std::make_shared<Shunt>(1, b1), s2 = std::make_shared<Shunt>(1);
    auto cs = std::make_shared<ControllableShunt>(1, b2);
    // Added first, yet its label and row come last: plain shunts precede controllable ones
    // whatever the order of adding.
    a.add_controllable_shunt(cs);
    a.add_shunt(s1);
    a.add_shunt(s2);
    EXPECT_EQ(a.count_shunts(), 3u);
    EXPECT_EQ(a.shunt_labels(), (std::vector<std::string>{s1->idtag, s2->idtag, cs->idtag}));
    const auto rows = a.shunt_label_rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].bus_idtag, b1->idtag);
    EXPECT_EQ(rows[1].bus_idtag, "");  // no bus
    EXPECT_EQ(rows[2].bus_name, "b2");

    Assets d(2);
    EXPECT_EQ(d.create_bus()->name, "Bus1");
    EXPECT_EQ(d.create_bus()->name, "Bus2");
    d.delete_bus_at(0);
    // One bus is left after the deletion, so the next number is 1 + 1 = 2 and both buses are now
    // named Bus2; default names do not identify a device.
    EXPECT_EQ(d.create_bus()->name, "Bus2");  // ordinal from the list length
    EXPECT_EQ(d.buses.back()->nt, 2);
    EXPECT_EQ(d.create_winding()->name, "Winding");
    EXPECT_EQ(d.create_winding()->device_type, DeviceType::WindingDevice);
    auto batt = d.create_battery();
    EXPECT_EQ(batt->name, "Battery1");
    EXPECT_DOUBLE_EQ(batt->min_energy, 2999.7);
    EXPECT_DOUBLE_EQ(batt->energy, 7999.2);
    EXPECT_EQ(d.create_dc_line()->name, "DcLine1");
    EXPECT_EQ(d.create_contingency_group()->name, "ContingencyGroup1");
    EXPECT_EQ(d.create_investment_group()->name, "InvestmentGroup1");
    EXPECT_EQ(d.create_bus_bar()->name, "BusBar1");
    auto cshunt = d.create_controllable_shunt();
    cshunt->name = "changed";
    EXPECT_EQ(d.controllable_shunts.back()->name, "changed");
}

TEST(Assets, BranchLabelsAndRowsInBranchOrder) {
    Assets a(1);
    auto b1 = bus("b1"), b2 = bus("b2");
    auto l1 = line(b1, b2), l2 = line(b2, b1);
    auto dc = std::make_shared<DcLine>(1, "dc", "", "", b1, b2);
    auto w = std::make_shared<Winding>(1, b1, nullptr);
    auto sw = std::make_shared<Switch>(1);
    // The kinds are added in reverse; the labels still come out as lines, DC lines, windings and
    // switches.
    a.add_switch(sw);
    a.add_winding(w);
    a.add_dc_line(dc);
    a.add_line(l1);
    a.add_line(l2);
    EXPECT_EQ(a.branch_labels(), (std::vector<std::string>{l1->idtag, l2->idtag, dc->idtag, w->idtag, sw->idtag}));

    l1->rate.init_sparse(9999.0, {{0, 120.0}, {3, 50.0}});
    l1->contingency_factor.fill(1.5);
    std::vector<BranchLabelRow> rows;
    // Appends to what rows already holds, so the two lines take positions 0 and 1 and the winding
    // takes 2.
    append_branch_label_rows(rows, a.lines);
    append_branch_label_rows(rows, a.windings);
    ASSERT_EQ(rows.size(), 3u);
    // The row takes step 0: the rate there is 120.0, not the default 9999.0, and the contingency
    // rate is 120.0 * 1.5 = 180.0.
    EXPECT_EQ(rows[0].rate, 120.0);
    EXPECT_EQ(rows[0].contingency_rate, 180.0);
    EXPECT_EQ(rows[0].bus_from_name, "b1");
    EXPECT_EQ(rows[2].bus_to_idtag, "");  // winding without a to-bus
    EXPECT_EQ(device_label_rows(a.lines)[0].device_type, "Line");
}

TEST(MultiCircuit, BuildTopology) {
    MultiCircuit g(1);
    auto a0 = std::make_shared<Area>("A0"), a1 = std::make_shared<Area>("A1");
    g.add_area(a0);
    g.add_area(a1);
    auto b0 = bus("b0"), b1 = bus("b1"), b2 = bus("b2");
    b0->area = a1;
    b2->area = a0;
    for (auto& b : {b0, b1, b2}) g.add_bus(b);
    g.add_line(line(b2, b0));
    g.add_dc_line(std::make_shared<DcLine>(1, "dc", "", "", b1, b2));
    auto h = std::make_shared<HvdcLine>(1);
    h->bus_from = b0;
    h->bus_to = b1;
    g.add_hvdc_line(h);
    g.add_switch(std::make_shared<Switch>(1));  // no buses: both ends read 0

    const BranchAreaInfo info = g.build_topology();
    EXPECT_EQ(info.area_names, (std::deque<std::string>{"A0", "A1"}));
    // b0 is in A1 and reads 1, b2 is in A0 and reads 0. b1 has no area and reads 0 too, so the
    // index alone cannot tell it from a bus in the first area.
    EXPECT_TRUE(arma::all(info.bus_area_indices == arma::uvec{1, 0, 0}));
    // Entries run over line, DC line and switch: the line goes from b2 to b0, hence 2 and 0, the
    // DC line from b1 to b2. The HVDC line is absent here and has its own vectors.
    EXPECT_TRUE(arma::all(info.F == arma::Col<int64_t>{2, 1, 0}));
    EXPECT_TRUE(arma::all(info.T == arma::Col<int64_t>{0, 2, 0}));
    EXPECT_TRUE(arma::all(info.hvdc_F == arma::Col<int64_t>{0}));
    EXPECT_TRUE(arma::all(info.hvdc_T == arma::Col<int64_t>{1}));

    auto dup = std::make_shared<Bus>(*b0);  // same idtag at another position
    g.add_bus(dup);
    // Four buses but three keys: the copy at position 3 has the idtag of b0, and the map keeps the
    // first position, 0.
    EXPECT_EQ(g.get_bus_index_map().at(b0->idtag), 0u);
    EXPECT_EQ(g.get_bus_index_map().size(), 3u);
}
