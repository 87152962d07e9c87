// The linear flows (DC, linear AC, AC/DC linear): every non-slack bus
// balances its active power whatever holds its voltage, voltage-dependent
// loads and shunt conductances draw their 1 p.u. power, and the bus and unit
// powers are those of the flows themselves.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/sparse_helpers.h"
#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/numerical_methods/acdc_linear.h"
#include "engine/simulations/power_flow/numerical_methods/dc_power_flow.h"
#include "engine/simulations/power_flow/numerical_methods/linear_ac.h"
#include "pf_acdc_grids.h"
#include "pf_method_cases.h"
#include "pf_test_grids.h"
#include "utils/enumerations.h"
#include "utils/math_extra.h"

namespace mivo::linear_flow_test {
namespace {

using cx = std::complex<double>;
using pf_cases::build_circuit;
using pf_cases::IslandData;

NumericPowerFlowResults dc(const IslandData& d) {
    const arma::uvec& ns = d.idx.no_slack;
    const arma::uvec& vd = d.idx.vd;
    return dc_power_flow(d.nc, d.adm.Ybus, sp_submatrix(d.lin.Bbus, ns, ns), sp_submatrix(d.lin.Bbus, ns, vd),
                         d.lin.Bf, d.S, d.I, d.Y, d.V0(), d.nc.active_branch_data.tap_angle, vd, ns, d.idx.pq,
                         d.idx.pv, 0);
}

NumericPowerFlowResults lac(const IslandData& d) {
    return linear_ac_pf(d.nc, d.adm.Ybus, d.adm.Yf, d.adm.Yt, d.series.Yseries, d.adm.Yshunt_bus, d.S, d.I, d.Y,
                        d.V0(), d.idx.vd, d.idx.pq, d.idx.pv, d.idx.pqv, d.idx.p, 0, 1e-6);
}

// Slack 0 - bus 1 - bus 2 (r 0.01; x 0.1 and 0.2), loads of 20 + j5 and
// 30 + j10 MW at buses 1 and 2. DC: 50 MW and 30 MW flow down the chain,
// θ1 = −0.05, θ2 = −0.05 − 0.06.
NumericalCircuit chain(BusMode t1, BusMode t2) {
    return build_circuit({{BusMode::Slack}, {t1, 20.0, 5.0}, {t2, 30.0, 10.0}},
                         {{0, 1, 0.01, 0.1, 0.0}, {1, 2, 0.01, 0.2, 0.0}}, {{0, 0.0, 1.0}});
}

// The power leaving each bus over its branches (MVA).
arma::cx_vec flows_leaving(const NumericalCircuit& nc, const NumericPowerFlowResults& r) {
    arma::cx_vec S(nc.bus_data.nbus, arma::fill::zeros);
    for (arma::uword k = 0; k < r.Sf.n_elem; ++k) {
        S[static_cast<arma::uword>(nc.passive_branch_data.F[k])] += r.Sf[k];
        S[static_cast<arma::uword>(nc.passive_branch_data.T[k])] += r.St[k];
    }
    return S;
}

// Held from afar (PQV) or a remote regulator (P) counts as a voltage-held bus.
BusMode as_pv(BusMode t) { return t == BusMode::PQV || t == BusMode::P ? BusMode::PV : t; }

TEST(LinearFlows, EveryNonSlackBusBalancesItsActivePower) {
    const arma::vec theta = {0.0, -0.05, -0.11};
    const std::vector<std::pair<BusMode, BusMode>> types = {
        {BusMode::PQ, BusMode::PQ},  {BusMode::PV, BusMode::PQ}, {BusMode::PQ, BusMode::PV},
        {BusMode::PV, BusMode::PV},  {BusMode::PQV, BusMode::P}, {BusMode::P, BusMode::PQV},
        {BusMode::PQV, BusMode::PQ}, {BusMode::PQ, BusMode::P}};
    for (const auto& [t1, t2] : types) {
        SCOPED_TRACE(bus_mode_to_text(t1) + " " + bus_mode_to_text(t2));
        const IslandData d(chain(t1, t2));
        const NumericPowerFlowResults r = dc(d);
        EXPECT_TRUE(r.converged);
        EXPECT_LT(arma::abs(angles(r.V) - theta).max(), 1e-12);
        EXPECT_LT(arma::abs(r.Sf - arma::cx_vec{cx(50.0, 0.0), cx(30.0, 0.0)}).max(), 1e-9);
        // The DC bus powers: the flows leaving each bus, the reactive part as
        // specified.
        EXPECT_LT(arma::abs(r.Scalc - arma::cx_vec{cx(50.0, 0.0), cx(-20.0, -5.0), cx(-30.0, -10.0)}).max(), 1e-9);

        // The linear AC flow treats a bus held from afar and its regulator
        // as voltage-held buses: each keeps its active balance.
        const NumericPowerFlowResults l = lac(d);
        const NumericPowerFlowResults pv = lac(IslandData(chain(as_pv(t1), as_pv(t2))));
        EXPECT_LT(arma::abs(l.V - pv.V).max(), 1e-12);
        EXPECT_GT(std::abs(std::arg(l.V[2])), 0.1);
        // Its bus powers are the flows of the linear voltages at every bus.
        EXPECT_LT(arma::abs(l.Scalc - flows_leaving(d.nc, l)).max(), 1e-9);
    }
}

TEST(LinearFlows, VoltageDependentLoadsAndShuntConductanceDrawTheirPowerAt1pu) {
    // Bus 2's 30 MW as a constant power, current or impedance load, or (DC)
    // as a shunt conductance: the same linear flow, unlike the grid without it.
    enum class As { Power, Current, Impedance, Shunt, Nothing };
    auto grid = [](As as) {
        NumericalCircuit nc = chain(BusMode::PQ, BusMode::PQ);
        nc.load_data.S[2] = as == As::Power ? cx(30.0, 10.0) : cx(0.0, 10.0);
        if (as == As::Current) nc.load_data.I[2] = 30.0;
        if (as == As::Impedance) nc.load_data.Y[2] = 30.0;
        if (as == As::Shunt) nc.shunt_data.Y[2] = 30.0;
        return IslandData(nc);
    };
    const IslandData base = grid(As::Power);
    const NumericPowerFlowResults dc_base = dc(base);
    const NumericPowerFlowResults lac_base = lac(base);
    for (const As as : {As::Current, As::Impedance, As::Shunt}) {
        SCOPED_TRACE(static_cast<int>(as));
        const IslandData d = grid(as);
        EXPECT_LT(arma::abs(dc(d).V - dc_base.V).max(), 1e-12);
        EXPECT_LT(arma::abs(dc(d).Scalc - dc_base.Scalc).max(), 1e-9);
        if (as != As::Shunt) {
            EXPECT_LT(arma::abs(lac(d).V - lac_base.V).max(), 1e-12);
        }
    }
    const IslandData none = grid(As::Nothing);
    EXPECT_GT(arma::abs(dc(none).V - dc_base.V).max(), 0.01);
    EXPECT_GT(arma::abs(lac(none).V - lac_base.V).max(), 0.01);
}

TEST(LinearFlows, TheDcFlowDoesNotDependOnTheSlackAngle) {
    // The slack at 1.05∠0.2 and bus 1 starting at 1.1: the same flows, the
    // angles turned by 0.2, the start modules kept.
    NumericalCircuit nc = chain(BusMode::PQ, BusMode::PQ);
    nc.bus_data.Vbus[0] = std::polar(1.05, 0.2);
    nc.bus_data.Vbus[1] = 1.1;
    const NumericPowerFlowResults r = dc(IslandData(nc));
    EXPECT_LT(arma::abs(r.Sf - arma::cx_vec{cx(50.0, 0.0), cx(30.0, 0.0)}).max(), 1e-9);
    EXPECT_LT(arma::abs(angles(r.V) - arma::vec{0.2, 0.15, 0.09}).max(), 1e-12);
    EXPECT_LT(arma::abs(modules(r.V) - arma::vec{1.05, 1.1, 1.0}).max(), 1e-15);
}

TEST(LinearFlows, TheLinearAcFlowTurnsWithTheSlackAngle) {
    // The same chain with its slack at 1.05∠0 and at 1.05∠θ, every other bus
    // starting at 1∠0 (PV bus 1 at 1.02): the voltages of the second are those
    // of the first turned by θ, the flows, powers and error the same.
    for (const auto& [t1, t2] : {std::pair{BusMode::PQ, BusMode::PQ}, std::pair{BusMode::PV, BusMode::PQ}}) {
        NumericalCircuit nc = chain(t1, t2);
        nc.bus_data.Vbus[0] = 1.05;
        nc.bus_data.Vbus[1] = 1.02;
        const NumericPowerFlowResults plain = lac(IslandData(nc));
        ASSERT_EQ(angles(plain.V)[0], 0.0);
        for (const double theta : {0.2, -2.5}) {
            SCOPED_TRACE(bus_mode_to_text(t1) + " " + std::to_string(theta));
            nc.bus_data.Vbus[0] = std::polar(1.05, theta);
            const NumericPowerFlowResults r = lac(IslandData(nc));
            EXPECT_EQ(r.converged, plain.converged);
            EXPECT_NEAR(r.norm_f, plain.norm_f, 1e-12);
            EXPECT_LT(arma::abs(r.V - plain.V * std::polar(1.0, theta)).max(), 1e-14);
            EXPECT_LT(arma::abs(r.Sf - plain.Sf).max(), 1e-11);
            EXPECT_LT(arma::abs(r.Scalc - plain.Scalc).max(), 1e-11);
        }
    }
}

TEST(LinearFlows, AcDcBusPowersAreTheFlowsLeavingEachBus) {
    // Converter 0 sends 50 MW from DC bus 4 to AC bus 1 (20 MW load),
    // converter 1 takes them from AC bus 3 (30 MW load): slack 0 receives
    // 30 MW, slack 2 gives 80 MW; the DC buses balance to zero.
    acdc_test::AcDcGrid g = acdc_test::point_to_point();
    g.grid.vscs[0]->control1.fill(ConverterControlType::P_dc);
    const NumericalCircuit nc = acdc_test::compile_acdc_island(g.grid);
    const ConnectivityMatrices conn = nc.get_connectivity_matrices();
    const LinearAdmittanceMatrices lin =
        compute_linear_admittances(nc.passive_branch_data.X, nc.active_branch_data.tap_module, conn.Cf, conn.Ct);
    NumericPowerFlowResults initial(nc.bus_data.nbus, 0, 0, 0);
    initial.V = nc.bus_data.Vbus;
    Logger logger;
    const NumericPowerFlowResults r = acdc_linear_power_flow(
        nc, lin.Bbus, lin.Bf, nc.get_power_injections_pu(), nc.get_current_injections_pu(),
        nc.get_admittance_injections_pu(), initial, nc.active_branch_data.tap_angle, nc.get_simulation_indices().vd,
        logger);
    ASSERT_TRUE(r.converged);
    const arma::cx_vec S = {cx(-30.0, 0.0), cx(-20.0, -5.0), cx(80.0, 0.0), cx(-30.0, -10.0), 0.0, 0.0};
    EXPECT_LT(arma::abs(r.Scalc - S).max(), 1e-9);

    // Through the driver the slack units give what their buses give.
    PowerFlowOptions options;
    options.solver_type = SolverType::DC;
    Logger compile_logger;
    const NumericPowerFlowResults all = multi_island_pf_nc(compile(g.grid, compile_logger), options);
    EXPECT_LT(arma::abs(all.gen_p - arma::vec{-30.0, 80.0}).max(), 1e-9);
}

TEST(LinearFlows, SlackUnitsServeTheDcDemandAt1pu) {
    // The slack held at 1.06 p.u. with a 10 MW impedance load and a 5 MW
    // shunt conductance, bus 1 with a 20 MW current load and a 3 MW shunt
    // conductance: the DC model draws them all at 1 p.u., 38 MW. In the
    // converter grid bus 1 also has 20 MW of load and its converter takes
    // 50 MW into the DC link: 108 MW.
    struct Case {
        acdc_test::AcDcGrid g;
        double gen_p, line_flow;
    };
    acdc_test::AcDcGrid basic(2);
    basic.slack(0);
    basic.generator(0, 0.0, 1.0);
    basic.line({0, 1, 0.01, 0.1, 0.02});
    for (Case& c : std::vector<Case>{{basic, 38.0, 23.0}, {acdc_test::point_to_point(), 108.0, 93.0}}) {
        SCOPED_TRACE(c.g.grid.vscs.size());
        c.g.grid.generators[0]->set_vset_val(1.06);
        c.g.grid.add_load(std::make_shared<Load>(1, c.g.buses[0], "Z", "", "", 10.0, 0.0, 0.0, 0.0, 0.0, 0.0));
        c.g.grid.add_load(std::make_shared<Load>(1, c.g.buses[1], "I", "", "", 0.0, 0.0, 20.0, 0.0, 0.0, 0.0));
        c.g.grid.add_shunt(std::make_shared<Shunt>(1, c.g.buses[0], "G0", "", "", 5.0, 0.0));
        c.g.grid.add_shunt(std::make_shared<Shunt>(1, c.g.buses[1], "G1", "", "", 3.0, 0.0));
        PowerFlowOptions options;
        options.solver_type = SolverType::DC;
        Logger logger;
        const NumericPowerFlowResults r = multi_island_pf_nc(compile(c.g.grid, logger), options);
        ASSERT_TRUE(r.converged);
        EXPECT_NEAR(r.gen_p[0], c.gen_p, 1e-9);
        EXPECT_NEAR(r.gen_q[0], 0.0, 1e-9);
        EXPECT_NEAR(r.Sf[0].real(), c.line_flow, 1e-9);
    }
}

}  // namespace
}  // namespace mivo::linear_flow_test
