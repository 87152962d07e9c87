#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "engine/numerical_circuit/bus_data.h"
#include "engine/numerical_circuit/load_data.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "engine/simulations/opf/opf_load_block.h"
#include "engine/simulations/opf/opf_nodal_balance.h"
#include "utils/logger.h"

using namespace mivo;

namespace {

// Three loads on two buses at Sbase 100: 50 MW at bus 0 (shedding cost
// 1000), -20 MW at bus 0 (a fixed injection) and an inactive one at bus 1.
LoadData three_loads() {
    LoadData d(3, 2);
    d.active = arma::Col<int>{1, 1, 0};
    d.bus_idx = arma::ivec{0, 0, 1};
    d.S = arma::cx_vec{{50.0, 10.0}, {-20.0, 0.0}, {30.0, 0.0}};
    d.cost = arma::vec{1000.0, 5.0, 7.0};
    return d;
}

}  // namespace

TEST(LinearOpfBlocks, LoadSheddingAndNodalBalanceOnOneStep) {
    const LoadData loads = three_loads();
    BusData buses(2);
    buses.names = {"B0", "B1"};
    buses.Vbus = arma::cx_vec{std::polar(1.0, 0.1), {1.0, 0.0}};
    LinearOpfVars v(2, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LpModel model;
    const uint64_t i = 1;
    for (uint64_t k = 0; k < 2; ++k) {
        v.bus.Va.at(i, k) = LpAtom(model.add_var("Va_1_" + std::to_string(k), -10, 10));
    }
    LpExp objective = add_load_shedding(i, v.bus, loads, v.load, model, 100.0);

    ASSERT_EQ(model.n_cols(), 3u);  // one shedding column, for the positive load only
    const LpVarPtr shed = v.load.load_shedding.at(i, 0).asVar();
    EXPECT_EQ(shed->name, "load_shedding_1_0");
    EXPECT_EQ(shed->lb, 0.0);
    EXPECT_DOUBLE_EQ(shed->ub, 0.5);
    EXPECT_TRUE(v.load.load_shedding.at(i, 1).isNumber());
    EXPECT_TRUE(v.load.load_power.at(i, 1).isNumber());
    EXPECT_TRUE(v.load.load_power.at(i, 2).isNumber());  // inactive: nothing written
    EXPECT_EQ(objective.coefficients.at(shed->column()), 1000.0);
    // Pinj(bus 0) = -(0.5 - shed) - (-0.2) = -0.3 + shed
    const LpExp pinj = v.bus.Pinj.at(i, 0).toExp();
    EXPECT_NEAR(pinj.offset, -0.3, 1e-15);
    EXPECT_EQ(pinj.coefficients.at(shed->column()), 1.0);
    EXPECT_TRUE(v.bus.Pbalance.at(i, 1).isNumber());

    // A generator of at most 0.1 p.u. at bus 0: 0.2 p.u. must be shed.
    const LpVarPtr g = model.add_var("gen_p_1_0", 0.0, 0.1);
    v.bus.Pbalance.at(i, 0).add_exp(LpExp(g));
    Logger logger;
    add_nodal_balance(i, arma::uvec{0}, buses, v.bus, model, logger);
    ASSERT_EQ(model.n_rows(), 2u);
    EXPECT_EQ(model.constraints()[0]->name, "kirchhoff_1_0");
    EXPECT_EQ(model.constraints()[1]->name, "island_bus_1_1");
    EXPECT_EQ(v.bus.kirchhoff.at(i, 0).value().index(), 3u);
    EXPECT_EQ(std::get<3>(v.bus.kirchhoff.at(i, 0).value()).get(), model.constraints()[0].get());
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].msg, "bus isolated");
    EXPECT_EQ(logger.entries[0].device, "B1@t=1");
    EXPECT_DOUBLE_EQ(v.bus.Va.at(i, 0).asVar()->lb, 0.1);  // slack angle fixed
    EXPECT_DOUBLE_EQ(v.bus.Va.at(i, 0).asVar()->ub, 0.1);

    model.minimize(objective);
    const LpResult r = model.solve(MIPSolvers::HIGHS, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.getPrimal(shed), 0.2, 1e-9);
    EXPECT_NEAR(r.objective, 200.0, 1e-6);
    EXPECT_NEAR(v.load.load_power.at(i, 0).eval(r), 0.3, 1e-9);
    EXPECT_NEAR(std::abs(v.bus.kirchhoff.at(i, 0).evalDual(r)), 1000.0, 1e-6);  // the shedding price
}
