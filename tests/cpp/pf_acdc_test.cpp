// The generalized AC/DC formulation solved by Newton-Raphson on mixed AC/DC
// grids, checked against solutions worked out independently (closed forms
// and the physical laws evaluated from the results), its agreement with the
// basic formulation on AC grids, its controls, and the linear AC/DC power
// flow.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <tuple>

#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/simulations/power_flow/numerical_methods/acdc_linear.h"
#include "engine/simulations/power_flow/device_powers.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "pf_acdc_grids.h"

namespace mivo {
namespace {

using namespace acdc_test;
using cx = std::complex<double>;
using C = ConverterControlType;

NumericPowerFlowResults solve(PfAcDcWithNegativePoles& f, const PowerFlowOptions& o, Logger& logger) {
    return newton_raphson(f, o.max_iter, logger, o.tolerance, o.trust_radius);
}

NumericPowerFlowResults solve(const MultiCircuit& grid, const PowerFlowOptions& o = PowerFlowOptions()) {
    const NumericalCircuit nc = compile_acdc_island(grid);
    PfAcDcWithNegativePoles f = make_acdc(nc, o);
    Logger logger;
    return solve(f, o, logger);
}

// Voltage at the receiving end of a line of impedance z fed at 1.0 p.u.,
// drawing S there: V = 1 − z·conj(S/V), by fixed-point iteration.
cx receiving_end(cx z, cx S) {
    cx V(1.0, 0.0);
    for (int i = 0; i < 500; ++i) V = 1.0 - z * std::conj(S / V);
    return V;
}

double converter_loss(double I) { return 0.001 + 0.015 * I + 0.02 * I * I; }

// Four buses of nominal voltage vnom (kV) in a ring, the slack at bus 0 and
// loads at buses 2 and 3: the AC side of the HVDC link tests.
AcDcGrid loaded_ring(double vnom) {
    AcDcGrid g(4);
    for (auto& b : g.buses) b->Vnom = vnom;
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    for (const auto& [f, t] : std::vector<std::pair<size_t, size_t>>{{0, 1}, {1, 2}, {2, 3}, {3, 0}})
        g.line({f, t, 0.01, 0.05, 0.02});
    g.load(2, 40.0, 10.0);
    g.load(3, 60.0, 20.0);
    return g;
}

TEST(PfAcDc, PointToPointLinkMatchesTheHandSolution) {
    // Reference, per unit: side A, converter 0 (50 MW taken at bus 1), the DC
    // line (bus 5 held at 1.0), converter 1, side B.
    const cx z(0.01, 0.05);
    const double R = 0.02;
    const cx V1 = receiving_end(z, cx(0.2 + 0.5, 0.05));
    const double P_dc = 0.5 - converter_loss(0.5 / std::abs(V1));  // into DC bus 4
    const double Vd4 = (1.0 + std::sqrt(1.0 + 4.0 * P_dc * R)) / 2.0;
    const double Pfp1 = (Vd4 - 1.0) / R;  // from DC bus 5 into converter 1
    double Pt1 = -Pfp1;
    cx V3;
    for (int i = 0; i < 200; ++i) {
        V3 = receiving_end(z, cx(0.3 + Pt1, 0.1));
        Pt1 = converter_loss(std::abs(Pt1) / std::abs(V3)) - Pfp1;
    }

    for (bool autodiff : {false, true}) {
        PowerFlowOptions o;
        o.use_autodiff_jacobian = autodiff;
        const NumericPowerFlowResults r = solve(point_to_point().grid, o);
        ASSERT_TRUE(r.converged) << "autodiff " << autodiff;
        EXPECT_LT(r.norm_f, 1e-6);
        EXPECT_NEAR(std::abs(r.V[1] - V1), 0.0, 1e-8);
        EXPECT_NEAR(std::abs(r.V[3] - V3), 0.0, 1e-8);
        EXPECT_NEAR(std::abs(r.V[4]), Vd4, 1e-8);
        EXPECT_NEAR(std::abs(r.V[5]), 1.0, 1e-12);
        EXPECT_NEAR(r.Pfp_vsc[0], -100.0 * P_dc, 1e-6);
        EXPECT_NEAR(r.Pfp_vsc[1], 100.0 * Pfp1, 1e-6);
        EXPECT_NEAR(r.St_vsc[0].real(), 50.0, 1e-6);
        EXPECT_NEAR(r.St_vsc[1].real(), 100.0 * Pt1, 1e-6);
        EXPECT_NEAR(std::abs(r.St_vsc[0].imag()) + std::abs(r.St_vsc[1].imag()), 0.0, 1e-9);
        EXPECT_NEAR(r.losses_vsc[0], 100.0 * converter_loss(0.5 / std::abs(V1)), 1e-6);
        // The DC line carries what converter 0 puts in; Scalc of a load bus
        // is minus its load.
        EXPECT_NEAR(r.Sf[2].real(), 100.0 * P_dc, 1e-6);
        EXPECT_NEAR(std::abs(r.Scalc[3] - cx(-30.0, -10.0)), 0.0, 1e-6);
    }
}

// A lone slack bus beside the converter grid is an island with nothing to
// solve: the generalized path keeps its result (the converters modelled,
// the hand solution at bus 1) instead of falling back to the limited one.
TEST(PfAcDc, ALoneSlackBusLeavesTheGeneralizedSolution) {
    AcDcGrid g = point_to_point();
    auto lone = std::make_shared<Bus>(1, "lone");
    g.grid.add_bus(lone);
    g.buses.push_back(lone);
    g.generator(6, 10.0, 1.02);
    g.slack(6);
    Logger logger;
    const NumericPowerFlowResults r = multi_island_pf_nc(compile(g.grid, logger), PowerFlowOptions());
    ASSERT_TRUE(r.converged);
    EXPECT_NEAR(std::abs(r.V[1] - receiving_end(cx(0.01, 0.05), cx(0.2 + 0.5, 0.05))), 0.0, 1e-8);
    EXPECT_EQ(r.V[6], cx(1.02, 0.0));
    // Its report, as in the limited path: one NoSolver entry, converged.
    ASSERT_EQ(r.reports.size(), 2u);
    ASSERT_EQ(r.reports[1].size(), 1u);
    EXPECT_EQ(r.reports[1].methods[0], SolverType::NoSolver);
    EXPECT_TRUE(r.reports[1].converged[0]);
}

TEST(PfAcDc, AgreesWithTheBasicFormulationOnAcGrids) {
    const pf_test::MeshedCase c = pf_test::meshed_case(40, 3);
    const pf_test::TestGrid g = pf_test::manufactured_grid(c.V, c.kinds, c.lines);
    const NumericalCircuit nc = pf_test::compile_island(g.grid);
    PowerFlowOptions o;
    o.tolerance = 1e-10;
    PfBasicFormulation basic = pf_test::make_formulation(nc, o);
    PfAcDcWithNegativePoles acdc = make_acdc(nc, o);
    EXPECT_EQ(acdc.size(), basic.size());
    for (const std::string& n : acdc.get_x_names()) EXPECT_TRUE(n.rfind("dVa_", 0) == 0 || n.rfind("dVm_", 0) == 0);
    for (const std::string& n : acdc.get_fx_names()) EXPECT_TRUE(n.rfind("dP_", 0) == 0 || n.rfind("dQ_", 0) == 0);

    Logger logger;
    const NumericPowerFlowResults rb = newton_raphson(basic, o.max_iter, logger, o.tolerance, o.trust_radius);
    const NumericPowerFlowResults ra = solve(acdc, o, logger);
    ASSERT_TRUE(rb.converged);
    ASSERT_TRUE(ra.converged);
    EXPECT_LT(arma::abs(ra.V - c.V).max(), 1e-8);
    EXPECT_LT(arma::abs(ra.V - rb.V).max(), 1e-8);
    EXPECT_LT(arma::abs(ra.Sf - rb.Sf).max(), 1e-5);
    EXPECT_LT(arma::abs(ra.St - rb.St).max(), 1e-5);
    EXPECT_EQ(ra.Pfp_vsc.n_elem, 0u);
    EXPECT_EQ(ra.Sf_hvdc.n_elem, 0u);
}

TEST(PfAcDc, BusAndDevicePowersWithShuntsAgreeWithTheBasicFormulation) {
    // Shunts at the slack, a PV and a PQ bus: both formulations report a
    // bus's power as the sum of what leaves it over its branches, and the
    // generators' powers derived from it are the same.
    const pf_test::MeshedCase c = pf_test::meshed_case(40, 3);
    pf_test::TestGrid g = pf_test::manufactured_grid(c.V, c.kinds, c.lines);
    for (const size_t b : {0, 10, 5})
        g.grid.add_shunt(std::make_shared<Shunt>(1, g.buses[b], "sh", "", "", 2.0, 15.0));
    const NumericalCircuit nc = pf_test::compile_island(g.grid);
    PowerFlowOptions o;
    o.tolerance = 1e-10;
    PfBasicFormulation basic = pf_test::make_formulation(nc, o);
    PfAcDcWithNegativePoles acdc = make_acdc(nc, o);
    Logger logger;
    NumericPowerFlowResults rb = newton_raphson(basic, o.max_iter, logger, o.tolerance, o.trust_radius);
    NumericPowerFlowResults ra = solve(acdc, o, logger);
    ASSERT_TRUE(rb.converged);
    ASSERT_TRUE(ra.converged);
    const PassiveBranchData& br = nc.passive_branch_data;
    arma::cx_vec flows(nc.bus_data.nbus, arma::fill::zeros);
    for (arma::uword k = 0; k < br.nelm; ++k) {
        flows[static_cast<arma::uword>(br.F[k])] += rb.Sf[k];
        flows[static_cast<arma::uword>(br.T[k])] += rb.St[k];
    }
    EXPECT_LT(arma::abs(rb.Scalc - flows).max(), 1e-6);
    EXPECT_LT(arma::abs(ra.Scalc - flows).max(), 1e-6);
    compute_device_powers(nc, arma::imag(rb.Scalc), rb);
    compute_device_powers(nc, arma::imag(ra.Scalc), ra);
    EXPECT_LT(arma::abs(ra.gen_p - rb.gen_p).max(), 1e-6);
    EXPECT_LT(arma::abs(ra.gen_q - rb.gen_q).max(), 1e-6);
    // The slack unit gives what leaves its bus plus its shunt's draw.
    const double Vm0 = std::abs(rb.V[0]);
    EXPECT_NEAR(rb.gen_p[0], flows[0].real() + 2.0 * Vm0 * Vm0, 1e-6);
    EXPECT_NEAR(rb.gen_q[0], flows[0].imag() - 15.0 * Vm0 * Vm0, 1e-6);
}

TEST(PfAcDc, MeshedDcGridWithDroopSatisfiesItsLaws) {
    AcDcGrid g(4);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    for (const auto& [f, t] : std::vector<std::pair<size_t, size_t>>{{0, 1}, {1, 2}, {2, 3}, {3, 0}})
        g.line({f, t, 0.01, 0.05, 0.02});
    g.load(1, 30.0, 10.0);
    g.load(2, 20.0, 5.0);
    g.load(3, 25.0, 8.0);
    const size_t d0 = g.dc_bus("D0"), d1 = g.dc_bus("D1"), d2 = g.dc_bus("D2");
    const double R01 = 0.02, R12 = 0.03, R20 = 0.025;
    g.dc_line(d0, d1, R01);
    g.dc_line(d1, d2, R12);
    g.dc_line(d2, d0, R20);
    g.vsc(d0, 1, C::Vm_dc, 1.0, C::Q_ac, 0.0);
    auto droop = g.vsc(d1, 2, C::P_dc_droop, 0.3, C::Q_ac, 0.0);
    droop->control1_val_droop.fill(50.0);  // 100·200 MVA/50 % = 400 MW per unit of voltage
    g.vsc(d2, 3, C::P_ac, 40.0, C::Q_ac, 0.0);

    const NumericPowerFlowResults r = solve(g.grid);
    ASSERT_TRUE(r.converged);
    const double v0 = std::abs(r.V[d0]), v1 = std::abs(r.V[d1]), v2 = std::abs(r.V[d2]);
    EXPECT_NEAR(v0, 1.0, 1e-12);
    // DC bus balances: what the converter draws plus what the DC lines carry
    // away is zero at every DC bus.
    const double p0 = v0 * ((v0 - v1) / R01 + (v0 - v2) / R20);
    const double p1 = v1 * ((v1 - v0) / R01 + (v1 - v2) / R12);
    const double p2 = v2 * ((v2 - v1) / R12 + (v2 - v0) / R20);
    EXPECT_NEAR(p0 + r.Pfp_vsc[0] / 100.0, 0.0, 1e-8);
    EXPECT_NEAR(p1 + r.Pfp_vsc[1] / 100.0, 0.0, 1e-8);
    EXPECT_NEAR(p2 + r.Pfp_vsc[2] / 100.0, 0.0, 1e-8);
    // The droop: 0.3 p.u. at 1.0, 4 p.u. less per unit of voltage below it.
    ASSERT_GT(v1, 0.9);
    ASSERT_LT(v1, 1.1);
    EXPECT_NEAR(r.Pfp_vsc[1] / 100.0, 0.3 - 4.0 * (1.0 - v1), 1e-8);
    EXPECT_NEAR(r.St_vsc[2].real(), 40.0, 1e-6);
    // Every converter's losses are what enters it.
    for (size_t k = 0; k < 3; ++k) {
        const double I = std::abs(r.St_vsc[k] / 100.0) / std::abs(r.V[k + 1]);
        EXPECT_NEAR((r.St_vsc[k].real() + r.Pfp_vsc[k]) / 100.0, converter_loss(I), 1e-8) << k;
    }
}

// Three AC buses: 0 slack, loads at 1 and 2; lines 0-2 and 1-2, and a
// transformer 0 -> 1 (branch 2).
AcDcGrid shifter_grid() {
    AcDcGrid g(3);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    g.line({0, 2, 0.01, 0.05, 0.0});
    g.line({1, 2, 0.01, 0.05, 0.0});
    g.load(1, 30.0, 10.0);
    g.load(2, 40.0, 15.0);
    return g;
}

TEST(PfAcDc, PhaseShifterAndVoltageTapReachTheirSetPoints) {
    AcDcGrid g = shifter_grid();
    auto tr = g.transformer(0, 1, 0.002, 0.04);
    tr->tap_phase_control_mode.fill(TapPhaseControl::Pf);
    tr->Pset.fill(50.0);
    tr->tap_module_control_mode.fill(TapModuleControl::Vm);
    tr->regulation_bus = g.buses[1];
    tr->vset.fill(1.02);
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    PowerFlowOptions o;
    PfAcDcWithNegativePoles f = make_acdc(nc, o);
    EXPECT_TRUE(arma::all(f.i_u_tap == arma::uvec({2, 2})));
    Logger logger;
    const NumericPowerFlowResults r = solve(f, o, logger);
    ASSERT_TRUE(r.converged);
    EXPECT_NEAR(r.Sf[2].real(), 50.0, 1e-6);
    EXPECT_NEAR(std::abs(r.V[1]), 1.02, 1e-9);
    EXPECT_GT(std::abs(r.tap_angle[2]), 1e-3);
    EXPECT_NE(r.tap_module[2], 1.0);
    EXPECT_NEAR(std::abs(r.Scalc[1] - cx(-30.0, -10.0)), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(r.Scalc[2] - cx(-40.0, -15.0)), 0.0, 1e-6);
    // The flow control of the to side, and a reactive control, likewise.
    tr->tap_phase_control_mode.fill(TapPhaseControl::Pt);
    tr->Pset.fill(-45.0);
    tr->tap_module_control_mode.fill(TapModuleControl::Qf);
    tr->Qset.fill(12.0);
    const NumericPowerFlowResults r2 = solve(g.grid);
    ASSERT_TRUE(r2.converged);
    EXPECT_NEAR(r2.St[2].real(), -45.0, 1e-6);
    EXPECT_NEAR(r2.Sf[2].imag(), 12.0, 1e-6);
}

TEST(PfAcDc, TapDrivenPastItsLimitStaysThere) {
    AcDcGrid g = shifter_grid();
    auto tr = g.transformer(0, 1, 0.002, 0.04);
    tr->tap_module_control_mode.fill(TapModuleControl::Vm);
    tr->regulation_bus = g.buses[1];
    tr->vset.fill(1.15);  // out of reach within [0.9, 1.1]
    tr->tap_module_min = 0.9;
    tr->tap_module_max = 1.1;
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    PowerFlowOptions o;
    PfAcDcWithNegativePoles f = make_acdc(nc, o);
    Logger logger;
    const NumericPowerFlowResults r = solve(f, o, logger);
    ASSERT_TRUE(r.converged);
    EXPECT_EQ(f.i_u_m.n_elem, 0u);
    EXPECT_EQ(f.tap_module_control_mode[2], TapModuleControl::fixed);
    const double m = r.tap_module[2];
    EXPECT_TRUE(m == 0.9 || m == 1.1) << m;
    EXPECT_LT(std::abs(r.V[1]), 1.15);
    // The admittances were patched at the clamped value: the flows agree with
    // a fresh assembly at that tap.
    NumericalCircuit at_limit = nc;
    at_limit.active_branch_data.tap_module(2) = m;
    const AdmittanceMatrices a = at_limit.get_admittance_matrices();
    const arma::cx_vec If = a.Yf * r.V;
    EXPECT_LT(std::abs(r.If[2] - If[2]), 1e-9);
}

// Discrete taps: a transformer holds bus 1 at 1.02 with a tap changer of
// 1 % voltage steps. Continuous, the module hits the set point exactly;
// with orthogonalize_controls it ends on the table step nearest to that
// module, fixed there, and the bus voltages are those of that step.
TEST(PfAcDc, ControlledTapEndsOnATableStep) {
    AcDcGrid g = shifter_grid();
    auto tr = g.transformer(0, 1, 0.002, 0.04);
    tr->tap_module_control_mode.fill(TapModuleControl::Vm);
    tr->regulation_bus = g.buses[1];
    tr->vset.fill(1.02);
    tr->tap_changer = TapChanger(21, 10, 10, TapChangerTypes::VoltageRegulation, 0.01);
    const arma::vec steps = tr->tap_changer.get_m_array();
    Logger logger;
    const NumericalCircuit nc = compile(g.grid, logger);

    PowerFlowOptions continuous;
    continuous.orthogonalize_controls = false;
    const NumericPowerFlowResults c = multi_island_pf_nc(nc, continuous);
    ASSERT_TRUE(c.converged);
    EXPECT_NEAR(std::abs(c.V[1]), 1.02, 1e-9);
    const double m_continuous = c.tap_module[2];
    EXPECT_GT(arma::min(arma::abs(steps - m_continuous)), 1e-4);  // not on a step by chance

    const NumericPowerFlowResults d = multi_island_pf_nc(nc, PowerFlowOptions());
    ASSERT_TRUE(d.converged);
    const double m = d.tap_module[2];
    EXPECT_EQ(arma::min(arma::abs(steps - m)), 0.0) << m;  // a table entry
    EXPECT_LE(std::abs(m - m_continuous), 0.0051);         // the nearest one: within half a step
    EXPECT_LT(std::abs(std::abs(d.V[1]) - 1.02), 0.005);   // within half a step of the set point
    EXPECT_GT(std::abs(std::abs(d.V[1]) - 1.02), 1e-6);

    // The voltages are those of the grid with the tap fixed at that step.
    tr->tap_module_control_mode.fill(TapModuleControl::fixed);
    tr->tap_module.fill(m);
    const NumericPowerFlowResults fixed = multi_island_pf_nc(compile(g.grid, logger), continuous);
    ASSERT_TRUE(fixed.converged);
    EXPECT_LT(arma::max(arma::abs(fixed.V - d.V)), 1e-8);

    // A controlled tap whose changer has no regulation table stays continuous.
    tr->tap_module_control_mode.fill(TapModuleControl::Vm);
    tr->tap_changer = TapChanger();
    const NumericPowerFlowResults plain = multi_island_pf_nc(compile(g.grid, logger), PowerFlowOptions());
    ASSERT_TRUE(plain.converged);
    EXPECT_NEAR(std::abs(plain.V[1]), 1.02, 1e-9);
}

TEST(PfAcDc, ConverterOverItsRatingSwitchesToCurrentLimiting) {
    AcDcGrid g = point_to_point();
    g.grid.vscs[0]->control1_val.fill(150.0);  // P_ac 150 MW
    g.grid.vscs[0]->rate.fill(100.0);           // 1.0 p.u. of current
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    for (bool limit : {false, true}) {
        PowerFlowOptions o;
        o.limit_i_vsc = limit;
        PfAcDcWithNegativePoles f = make_acdc(nc, o);
        Logger logger;
        const NumericPowerFlowResults r = solve(f, o, logger);
        ASSERT_TRUE(r.converged) << limit;
        if (!limit) {
            EXPECT_GT(r.loading_vsc[0], 1.4);
            continue;
        }
        EXPECT_EQ(f.nc.vsc_data.control1[0], C::Imax);
        EXPECT_EQ(f.i_vsc_imax.n_elem, 1u);
        EXPECT_NEAR(r.loading_vsc[0], 1.0, 1e-6);
        EXPECT_NEAR(std::abs(r.St_vsc[0]) / 100.0 / std::abs(r.V[1]), 1.0, 1e-6);
        // The caller's circuit keeps its controls.
        EXPECT_EQ(nc.vsc_data.control1[0], C::P_ac);
    }
}

TEST(PfAcDc, ReactiveLimitSwitchesABusOnce) {
    // The generator at bus 1 cannot give the reactive power that 1.05 p.u.
    // needs.
    AcDcGrid g(3);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    g.line({0, 1, 0.01, 0.05, 0.0});
    g.line({1, 2, 0.01, 0.05, 0.0});
    g.generator(1, 50.0, 1.05, -9999.0, 5.0);
    g.load(2, 50.0, 30.0);
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    PowerFlowOptions o;
    o.control_Q = true;
    PfAcDcWithNegativePoles f = make_acdc(nc, o);
    Logger logger;
    const NumericPowerFlowResults r = solve(f, o, logger);
    ASSERT_TRUE(r.converged);
    EXPECT_NEAR(r.Scalc[1].imag(), 5.0, 1e-6);
    EXPECT_LT(std::abs(r.V[1]), 1.05);
    // Further qualifying updates do not add the bus again.
    const arma::uword nq = f.i_k_q.n_elem;
    f.update(f.get_x(), o.controls_start_tolerance);
    f.update(f.get_x(), o.controls_start_tolerance);
    EXPECT_EQ(f.i_k_q.n_elem, nq);
    EXPECT_EQ(f.size(), f.n_equations());
}

TEST(PfAcDc, HvdcLinksCarryTheirSetPointPlusTheAngleDroop) {
    for (HvdcControlType mode : {HvdcControlType::type_1_Pset, HvdcControlType::type_0_free}) {
        AcDcGrid g = loaded_ring(200.0);  // Zbase 400 ohm
        g.hvdc(1, 3, 40.0, 10.0, mode, 2.0);
        const NumericPowerFlowResults r = solve(g.grid);
        ASSERT_TRUE(r.converged);
        const double droop = mode == HvdcControlType::type_0_free
                                 ? 2.0 * (std::arg(r.V[1]) - std::arg(r.V[3])) * 180.0 / 3.14159265358979323846
                                 : 0.0;
        const double P = 40.0 + droop;
        EXPECT_NEAR(r.Sf_hvdc[0].real(), P, 1e-6);
        const double loss = std::pow(P / 100.0 / std::abs(r.V[1]), 2) * (10.0 / 400.0) * 100.0;
        EXPECT_NEAR(r.St_hvdc[0].real(), -(P - loss), 1e-6);
        EXPECT_NEAR(r.losses_hvdc[0].real(), loss, 1e-6);
        EXPECT_NEAR(std::abs(r.V[1]), 1.0, 1e-12);  // both ends at their set points
        EXPECT_NEAR(std::abs(r.V[3]), 1.0, 1e-12);
        if (mode == HvdcControlType::type_0_free) {
            EXPECT_GT(std::abs(droop), 0.1);
        }
    }

    // An HVDC link out of service has no unknowns and carries nothing (an
    // island cut from the circuit leaves it out anyway).
    AcDcGrid g(2);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    g.line({0, 1, 0.01, 0.05, 0.0});
    g.load(1, 20.0, 5.0);
    auto h = g.hvdc(0, 1, 40.0, 1.0);
    h->active.fill(false);
    Logger compile_log;
    const NumericalCircuit nc = compile(g.grid, compile_log);  // the whole circuit keeps the link
    ASSERT_EQ(nc.hvdc_data.nelm, 1u);
    PfAcDcWithNegativePoles f = make_acdc(nc, PowerFlowOptions());
    EXPECT_EQ(f.i_hvdc.n_elem, 0u);
    Logger logger;
    const NumericPowerFlowResults r = solve(f, PowerFlowOptions(), logger);
    ASSERT_TRUE(r.converged);
    EXPECT_EQ(std::abs(r.Sf_hvdc[0]), 0.0);
}

TEST(PfAcDc, LosslessHvdcLinkOnBusesOfNominalVoltageZero) {
    // A link without resistance loses nothing whatever its buses' nominal
    // voltage: at 0 kV (a base impedance of 0) it carries its set point
    // whole, and the grid solves as at 200 kV.
    std::vector<arma::cx_vec> voltages;
    for (const double vnom : {0.0, 200.0}) {
        AcDcGrid g = loaded_ring(vnom);
        g.hvdc(1, 3, 40.0, 0.0);
        const NumericPowerFlowResults r = solve(g.grid);
        ASSERT_TRUE(r.converged) << vnom;
        EXPECT_NEAR(r.Sf_hvdc[0].real(), 40.0, 1e-9);
        EXPECT_NEAR(r.St_hvdc[0].real(), -40.0, 1e-9);
        EXPECT_EQ(r.losses_hvdc[0].real(), 0.0);
        voltages.push_back(r.V);
    }
    EXPECT_LT(arma::abs(voltages[0] - voltages[1]).max(), 1e-12);
}

TEST(PfAcDc, RejectedConverterControlsAreSkippedWithTheirRows) {
    AcDcGrid g = point_to_point();
    g.grid.vscs[0]->control1.fill(C::P_droop);
    testing::internal::CaptureStderr();
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    PfAcDcWithNegativePoles f = make_acdc(nc, PowerFlowOptions());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Unsupported VSC control pair in PfAcDcWithNegativePoles for VSC indexed at 0: P_droop, Q_ac\n"),
              std::string::npos);
    EXPECT_TRUE(arma::all(f.i_vsc_loss == arma::uvec({1})));
    EXPECT_EQ(f.size(), f.n_equations());
    for (const std::string& n : f.get_fx_names()) EXPECT_NE(n, "dloss_vsc_0");
    Logger logger;
    const NumericPowerFlowResults r = solve(f, PowerFlowOptions(), logger);
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.Pfp_vsc[0], 0.0);

    g.grid.vscs[0]->control1.fill(C::Q_ac);  // the same as control 2
    testing::internal::CaptureStderr();
    PfAcDcWithNegativePoles f2 = make_acdc(compile_acdc_island(g.grid), PowerFlowOptions());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "VSC control1 and control2 are the same for VSC indexed at 0\n"),
              std::string::npos);
    EXPECT_EQ(f2.i_vsc_loss.n_elem, 1u);
}

TEST(PfAcDc, ConverterSetsFollowTheirControls) {
    AcDcGrid g(3);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    g.line({0, 1, 0.01, 0.05, 0.0});
    g.line({0, 2, 0.01, 0.05, 0.0});
    const size_t dp = g.dc_bus("D+"), dn = g.dc_bus("D-");
    g.dc_line(dp, dn, 0.1);
    auto fault = g.vsc(dp, 1, C::Fault1, 0.0, C::Fault2, 0.0);
    fault->bus_dc_n = g.buses[dn];
    g.vsc(dp, 2, C::P_dc, 30.0, C::P_dc_droop, 0.2);
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    const PfAcDcWithNegativePoles f = make_acdc(nc, PowerFlowOptions());
    // The fault pair: every AC and DC-positive power free, a pole balance row
    // but no negative-pole unknown.
    EXPECT_TRUE(arma::all(f.i_vsc_neg == arma::uvec({0})));
    EXPECT_EQ(f.i_u_pfn_vsc.n_elem, 0u);
    EXPECT_TRUE(arma::all(f.i_u_pt_vsc == arma::uvec({0, 1})));
    EXPECT_TRUE(arma::all(f.i_u_pfp_vsc == arma::uvec({0})));
    // (P_dc, P_dc_droop): control 1's value is the DC set point, no droop.
    EXPECT_TRUE(arma::all(f.i_vsc_pdc == arma::uvec({1})));
    EXPECT_EQ(f.i_vsc_droop.n_elem, 0u);
    EXPECT_DOUBLE_EQ(f.Pfp_vsc[1], 0.3);
}

TEST(PfAcDc, TapVoltageControlsClaimEachBusOnce) {
    // Two transformers regulate bus 1; a third regulates the generator bus 2.
    AcDcGrid g(3);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    g.generator(2, 10.0, 1.0);
    for (const auto& [f, t, bus] : std::vector<std::tuple<size_t, size_t, size_t>>{{0, 1, 1}, {0, 1, 1}, {1, 2, 2}}) {
        auto tr = g.transformer(f, t, 0.002, 0.04);
        tr->tap_module_control_mode.fill(TapModuleControl::Vm);
        tr->regulation_bus = g.buses[bus];
        tr->vset.fill(1.0);
    }
    PfAcDcWithNegativePoles f = make_acdc(compile_acdc_island(g.grid), PowerFlowOptions());
    EXPECT_TRUE(arma::all(f.i_u_m == arma::uvec({0})));
    EXPECT_EQ(f.size(), f.n_equations());
}

// ---------------------------------------------------------------- linear AC/DC power flow

NumericPowerFlowResults linear(const NumericalCircuit& nc, Logger& logger) {
    const ConnectivityMatrices conn = nc.get_connectivity_matrices();
    const LinearAdmittanceMatrices lin =
        compute_linear_admittances(nc.passive_branch_data.X, nc.active_branch_data.tap_module, conn.Cf, conn.Ct);
    NumericPowerFlowResults initial(nc.bus_data.nbus, 0, 0, 0);
    initial.V = nc.bus_data.Vbus;
    const SimulationIndices idx = nc.get_simulation_indices();
    return acdc_linear_power_flow(nc, lin.Bbus, lin.Bf, nc.get_power_injections_pu(), nc.get_current_injections_pu(),
                                  nc.get_admittance_injections_pu(), initial, nc.active_branch_data.tap_angle, idx.vd,
                                  logger);
}

TEST(AcDcLinearPowerFlow, PointToPointLinkByHand) {
    // Converter 0 sends 50 MW from DC bus 4 to AC bus 1 (P_dc); converter 1
    // holds DC bus 5 and takes the same 50 MW from AC bus 3.
    AcDcGrid g = point_to_point();
    g.grid.vscs[0]->control1.fill(C::P_dc);
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    Logger logger;
    const NumericPowerFlowResults r = linear(nc, logger);
    ASSERT_TRUE(r.converged);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_EQ(r.norm_f, 0.0);
    EXPECT_NEAR(std::arg(r.V[1]), (0.5 - 0.2) * 0.05, 1e-12);
    EXPECT_NEAR(std::arg(r.V[3]), (-0.5 - 0.3) * 0.05, 1e-12);
    EXPECT_NEAR(std::arg(r.V[4]), -0.5 * 0.02, 1e-12);  // the DC quantity of bus 4
    EXPECT_NEAR(r.Pfp_vsc[0], 50.0, 1e-9);
    EXPECT_NEAR(r.Pfp_vsc[1], -50.0, 1e-9);
    EXPECT_NEAR(r.Sf[0].real(), -30.0, 1e-9);   // line 0-1
    EXPECT_NEAR(r.Sf[2].real(), -50.0, 1e-9);   // DC line 4-5 carries 50 MW towards bus 4
    EXPECT_EQ(r.St[2], -r.Sf[2]);
    EXPECT_EQ(r.Pfn_vsc[0], 0.0);
    EXPECT_EQ(std::abs(r.St_vsc[0]), 0.0);
}

TEST(AcDcLinearPowerFlow, AngleDroopConverterIsClampedToItsRating) {
    // Converter 0 runs an angle droop against bus 0: 10 MW/deg around a set
    // point of 20 MW from AC to DC, rated 30 MVA.
    AcDcGrid g = point_to_point();
    auto v = g.grid.vscs[0];
    v->control1.fill(C::P_dc_angle_droop);
    v->control1_val.fill(10.0);
    v->control1_dev.fill(g.buses[0]);
    v->control2.fill(C::Q_ac);
    v->control2_val.fill(20.0);
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    Logger logger;
    const NumericPowerFlowResults free_r = linear(nc, logger);
    ASSERT_TRUE(free_r.converged);
    // Unclamped: P = -0.2 + k·(θ0 − θ1), θ1 = 0.05·(P − 0.2), θ0 = 0.
    const double k = 10.0 * 57.295779513 / 100.0;
    const double P = (-0.2 + k * 0.05 * 0.2) / (1.0 + k * 0.05);
    EXPECT_NEAR(free_r.Pfp_vsc[0], 100.0 * P, 1e-9);
    ASSERT_GT(std::abs(P), 0.1);

    v->rate.fill(10.0);
    const NumericPowerFlowResults r = linear(compile_acdc_island(g.grid), logger);
    ASSERT_TRUE(r.converged);
    EXPECT_NEAR(r.Pfp_vsc[0], P > 0 ? 10.0 : -10.0, 1e-9);
    EXPECT_NEAR(std::abs(r.loading_vsc[0]), 1.0, 1e-9);
    EXPECT_NEAR(r.Pfp_vsc[1], -r.Pfp_vsc[0], 1e-9);
}

TEST(AcDcLinearPowerFlow, MixedBranchAndSingularSystemAreReported) {
    AcDcGrid g = point_to_point();
    g.line({1, 4, 0.01, 0.05, 0.0});  // AC bus to DC bus: branch 2 (the lines come first)
    Logger logger;
    const NumericPowerFlowResults r = linear(compile_acdc_island(g.grid), logger);
    EXPECT_TRUE(r.converged);
    const auto entries = logger.entries_snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].msg, kMixedBranch);
    EXPECT_EQ(entries[0].device, "2");
    EXPECT_EQ(r.Sf[2], cx(0.0, 0.0));
    EXPECT_NEAR(r.Sf[3].real(), 50.0, 1e-9);  // the DC line still carries the 50 MW of converter 0

    // Without its slack, side B has no angle reference.
    AcDcGrid s = point_to_point();
    s.buses[2]->is_slack.fill(false);
    s.grid.generators[1]->active.fill(false);
    const NumericalCircuit nc = compile_acdc_island(s.grid);
    Logger log2;
    const NumericPowerFlowResults f = linear(nc, log2);
    EXPECT_FALSE(f.converged);
    EXPECT_TRUE(std::isinf(f.norm_f));
    EXPECT_EQ(f.iterations, 1);
    EXPECT_TRUE(arma::approx_equal(f.V, nc.bus_data.Vbus, "absdiff", 0.0));
    const auto e2 = log2.entries_snapshot();
    ASSERT_EQ(e2.size(), 1u);
    EXPECT_EQ(e2[0].msg, kFailedLinearSolution);
    EXPECT_EQ(e2[0].device, kAcDcLinearDevice);
}

}  // namespace
}  // namespace mivo
