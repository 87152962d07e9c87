/*
 * Checks how fluid nodes, paths and machines are built, filled and linked. A node or machine made
 * with a step count holds profiles of that length, and a fill changes the values but not the
 * length. Links to buses, nodes and generators are shared pointers, compared by identity. Paths
 * also carry a route object of their own, which a copy goes on sharing.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/devices/bus.h"
#include "engine/devices/fluid_injection_template.h"
#include "engine/devices/fluid_node.h"
#include "engine/devices/fluid_path.h"
#include "engine/devices/generator.h"
#include "engine/devices/line_locations.h"

using namespace mivo;

namespace {

// A sparse profile reads its default where no step was set, so checking the default along with
// step 0 covers a constant series without a loop over the steps.
void expect_constant(const Profile<double>& p, size_t n, double value) {
    EXPECT_TRUE(p.is_sparse());
    EXPECT_EQ(p.size(), n);
    EXPECT_DOUBLE_EQ(p.get(0), value);
    EXPECT_DOUBLE_EQ(p.default_value(), value);
}

}  // namespace

TEST(FluidNode, Defaults) {
    const FluidNode node;
    EXPECT_EQ(node.device_type, DeviceType::FluidNodeDevice);
    EXPECT_EQ(node.idtag.size(), 32u);
    // Without a step count the profiles have one step, not none, so step 0 can be read on a
    // default node.
    expect_constant(node.min_soc, 1, 0.0);
    expect_constant(node.max_soc, 1, 1.0);
    expect_constant(node.spillage_cost, 1, 1000.0);
    expect_constant(node.inflow, 1, 0.0);
    EXPECT_DOUBLE_EQ(node.initial_level, 0.0);
    EXPECT_EQ(node.bus, nullptr);
    EXPECT_EQ(node.color, "#00aad4");
    EXPECT_EQ(node.build_status, BuildStatus::Commissioned);
    EXPECT_EQ(node.comment, "");
}

TEST(FluidNode, ArgumentsAndFills) {
    auto bus = std::make_shared<Bus>(24);
    FluidNode node(24, "res", "", "", 10, 50, 0.1, 0.9, /*current_level=*/30, 500, 2, bus, BuildStatus::Planned,
                   "#ffffff");
    EXPECT_DOUBLE_EQ(node.min_level, 10);
    EXPECT_DOUBLE_EQ(node.max_level, 50);
    // The argument for the current level ends up in initial_level; the test reads it nowhere else.
    EXPECT_DOUBLE_EQ(node.initial_level, 30);
    EXPECT_EQ(node.bus, bus);
    EXPECT_EQ(node.build_status, BuildStatus::Planned);
    expect_constant(node.min_soc, 24, 0.1);

    node.set_inflow(5);
    // The fill receives just a value, so the 24 steps must come from the profile already there.
    // The two checks that follow show that neighbouring series keep their constructor values.
    expect_constant(node.inflow, 24, 5);
    expect_constant(node.spillage_cost, 24, 500);
    expect_constant(node.max_soc, 24, 0.9);
    node.set_min_soc(0.2);
    node.set_max_soc(0.8);
    node.set_spillage_cost(7);
    expect_constant(node.min_soc, 24, 0.2);
    expect_constant(node.max_soc, 24, 0.8);
    expect_constant(node.spillage_cost, 24, 7);

    // Limits are stored as given, even when inverted.
    const FluidNode inverted(1, "x", "", "", 50, 10);
    EXPECT_DOUBLE_EQ(inverted.max_level, 10);
}

TEST(FluidPath, EachPathHasItsOwnRoute) {
    auto a = std::make_shared<FluidNode>();
    auto b = std::make_shared<FluidNode>();
    const FluidPath p1("p1", "", "", a, b, 1, 5);
    const FluidPath p2("p2");
    EXPECT_EQ(p1.device_type, DeviceType::FluidPathDevice);
    EXPECT_EQ(p1.source, a);
    EXPECT_EQ(p1.target, b);
    EXPECT_DOUBLE_EQ(p1.min_flow, 1);
    EXPECT_DOUBLE_EQ(p1.max_flow, 5);
    EXPECT_EQ(p1.color, "#00aad4");
    ASSERT_NE(p1.locations, nullptr);
    ASSERT_NE(p2.locations, nullptr);
    // The route is made anew for each path. One shared default object would let an edit of p1's
    // route show up in p2.
    EXPECT_NE(p1.locations, p2.locations);
    EXPECT_EQ(p1.locations->size(), 0u);
    EXPECT_EQ(p1.locations->idtag.size(), 32u);
    EXPECT_NE(p1.locations->idtag, p2.locations->idtag);
    EXPECT_EQ(p2.source, nullptr);

    // A copy shares the route, as it shares every link.
    const FluidPath copy(p1);
    EXPECT_EQ(copy.locations, p1.locations);
    // Copying does not create a new identity: the tag is taken over, so the tag alone cannot tell
    // a copy from its source.
    EXPECT_EQ(copy.idtag, p1.idtag);
}

TEST(FluidMachines, KindsAndLinks) {
    auto node = std::make_shared<FluidNode>(24);
    auto gen = std::make_shared<Generator>(24);
    const FluidTurbine turbine(24, "t", "", "", 0.9, 100, node, gen);
    // The pump names its link reservoir, but it is stored in the same plant field as for the other
    // machines, as the loop below checks.
    const FluidPump pump(24, "p", "", "", 0.8, 50, /*reservoir=*/node, gen);
    const FluidP2x p2x(24, "x", "", "", 0.7, 10, node, gen);

    // The table points to the common base, so one loop can check the three kinds. The machines are
    // locals declared before it and outlive it.
    const struct {
        const FluidInjectionTemplate* machine;
        DeviceType type;
        double efficiency;
    } cases[] = {{&turbine, DeviceType::FluidTurbineDevice, 0.9},
                 {&pump, DeviceType::FluidPumpDevice, 0.8},
                 {&p2x, DeviceType::FluidP2XDevice, 0.7}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.machine->device_type, c.type);
        EXPECT_EQ(c.machine->plant, node);
        EXPECT_EQ(c.machine->generator, gen);
        EXPECT_EQ(c.machine->facility, nullptr);
        EXPECT_DOUBLE_EQ(c.machine->efficiency, c.efficiency);
        EXPECT_EQ(c.machine->build_status, BuildStatus::Commissioned);
        EXPECT_EQ(c.machine->active.size(), 24u);
        // Step 23 is the last of 24, so this also shows that the default reaches the end of the
        // series.
        EXPECT_TRUE(c.machine->active.get(23));
    }
    EXPECT_DOUBLE_EQ(pump.max_flow_rate, 50);

    // With no arguments a turbine gets one step, full efficiency, zero flow and no links, so users
    // of a bare machine must expect null pointers.
    const FluidTurbine bare;
    EXPECT_EQ(bare.active.size(), 1u);
    EXPECT_DOUBLE_EQ(bare.efficiency, 1.0);
    EXPECT_DOUBLE_EQ(bare.max_flow_rate, 0.0);
    EXPECT_EQ(bare.plant, nullptr);
    EXPECT_EQ(bare.generator, nullptr);
}

TEST(FluidMachines, SetActiveFillsEveryStep) {
    FluidTurbine turbine(24);
    // A single bool overwrites the whole series and keeps its length, while the overload used
    // below takes a complete schedule with differing steps.
    turbine.set_active(false);
    EXPECT_EQ(turbine.active.size(), 24u);
    EXPECT_FALSE(turbine.active.get(0));
    EXPECT_FALSE(turbine.active.get(23));

    Profile<bool> schedule(24, true);
    schedule.set(5, false);
    turbine.set_active(schedule);
    EXPECT_TRUE(turbine.active.get(0));
    EXPECT_FALSE(turbine.active.get(5));
}
