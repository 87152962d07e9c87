#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/simulations/opf/linear_opf_group.h"
#include "pf_test_grids.h"
#include "test_support.h"

using namespace mivo;
using mivo::testing_support::error_text;

// Two buses, a 0.1 p.u. line rated 100 MW, a 10 per MWh generator with a
// no-load cost of 100 per hour at bus 0 and 50 MW of load at bus 1:
// the generator serves 50 MW at 600 per hour; the angle of bus 1 is -0.05.
TEST(LinearOpfGroup, TwoBusDispatch) {
    pf_test::TestGrid tg(2);
    tg.slack(0);
    tg.line({0, 1, 0.01, 0.1, 0.0});
    tg.grid.lines[0]->rate.fill(100.0);
    auto g = tg.generator(0, 0.0, 1.0);
    g->cost.fill(10.0);
    g->Cost0.fill(100.0);
    g->Pmax.fill(80.0);
    tg.load(1, 50.0, 0.0);

    OptimalPowerFlowOptions options;
    Logger logger;
    const LinearOpfGroupResults r = run_linear_opf_group(tg.grid, {0}, options, logger);
    ASSERT_TRUE(r.converged);
    EXPECT_NEAR(r.gen.gen_p(0, 0), 50.0, 1e-7);
    EXPECT_NEAR(r.gen.gen_cost(0, 0), 600.0, 1e-6);
    EXPECT_NEAR(r.branch.flow(0, 0), 50.0, 1e-7);
    EXPECT_NEAR(r.branch.loading(0, 0), 0.5, 1e-9);
    EXPECT_NEAR(r.bus.Va(0, 1), -0.05, 1e-9);
    EXPECT_NEAR(r.load.load_power(0, 0), 50.0, 1e-7);
    EXPECT_NEAR(r.system.total_energy_cost(0, 0), 600.0, 1e-6);
    EXPECT_NEAR(std::abs(r.bus.shadow_price(0, 1)), 10.0, 1e-6);  // the marginal price per p.u.-MWh

    // With the loss estimate: losses = R * rate / Sbase * |flow| = 0.01 * flow.
    options.add_losses_approximation = true;
    const LinearOpfGroupResults l = run_linear_opf_group(tg.grid, {0}, options, logger);
    ASSERT_TRUE(l.converged);
    EXPECT_NEAR(l.branch.losses(0, 0), 0.01 * l.branch.flow(0, 0), 1e-7);
    EXPECT_GT(l.branch.losses(0, 0), 0.4);

    options.dispatch_mode = static_cast<OpfDispatchMode>(6);
    EXPECT_EQ(error_text([&] { run_linear_opf_group(tg.grid, {0}, options, logger); }),
              "Unsupported dispatch mode");
    options.dispatch_mode = OpfDispatchMode::InterAreaRedispatch;
    EXPECT_EQ(error_text([&] { run_linear_opf_group(tg.grid, {0}, options, logger); }),
              "inter_aggregation_info has to be provided");
    options.dispatch_mode = OpfDispatchMode::Normal;
    EXPECT_THROW(run_linear_opf_group(tg.grid, {1}, options, logger), std::out_of_range);
}
