// The analytic Jacobian of the AC/DC formulation against central
// differences of its own mismatch, on random states of grids that hold
// every kind of unknown and equation; and the sparse derivative kernels on
// small cases worked by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <utility>
#include <vector>

#include "engine/simulations/power_flow/formulations/acdc_kernels.h"
#include "engine/simulations/power_flow/formulations/derivative_kernels.h"
#include "pf_acdc_grids.h"

namespace mivo {
namespace {

using namespace acdc_test;
using cx = std::complex<double>;
using C = ConverterControlType;

// Every unknown and equation kind: voltage, Q and phase-shifting taps (one
// with virtual taps), converters with every accepted control (a negative
// pole, a DC droop, a Q droop, a ysvs reactive law, a current limit) and
// HVDC links in both modes.
AcDcGrid full_grid() {
    AcDcGrid g(9);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    g.generator(2, 40.0, 1.01);
    for (const auto& [f, t] : std::vector<std::pair<size_t, size_t>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5},
                                                                      {5, 6}, {6, 0}, {2, 7}, {7, 8}, {8, 5}})
        g.line({f, t, 0.01, 0.06, 0.03});
    for (size_t b : {1, 3, 4, 5, 6, 7, 8}) g.load(b, 15.0 + 2.0 * b, 4.0 + b);
    // Constant-current and constant-admittance parts of a load.
    g.grid.add_load(std::make_shared<Load>(1, g.buses[3], "LI", "", "", 3.0, 1.0, 6.0, 2.0));

    g.buses[7]->Vnom = 20.0;  // the transformer to bus 7 gets virtual taps
    auto tv = g.transformer(3, 4, 0.002, 0.05);  // regulates bus 4
    tv->tap_module_control_mode.fill(TapModuleControl::Vm);
    tv->regulation_bus = g.buses[4];
    tv->vset.fill(1.01);
    auto tq = g.transformer(6, 5, 0.003, 0.06);
    tq->tap_module_control_mode.fill(TapModuleControl::Qf);
    tq->Qset.fill(3.0);
    tq->tap_phase_control_mode.fill(TapPhaseControl::Pt);
    tq->Pset.fill(-10.0);
    auto tp = g.transformer(1, 3, 0.002, 0.04);
    tp->tap_phase_control_mode.fill(TapPhaseControl::Pf);
    tp->Pset.fill(12.0);
    auto tt = g.transformer(2, 7, 0.002, 0.04);
    tt->HV = 11.0;
    tt->LV = 21.0;
    tt->tap_module_control_mode.fill(TapModuleControl::Qt);
    tt->Qset.fill(-2.0);
    tt->B = 0.01;
    tt->G = 0.002;

    const size_t d0 = g.dc_bus("D0");
    const size_t d1 = g.dc_bus("D1");
    const size_t d2 = g.dc_bus("D2");
    const size_t dn = g.dc_bus("DN");
    const size_t d3 = g.dc_bus("D3");
    g.dc_line(d0, d1, 0.02);
    g.dc_line(d1, d2, 0.03);
    g.dc_line(d2, d0, 0.025);
    g.dc_line(dn, d3, 0.02);
    g.dc_line(d3, d2, 0.05);
    // Droops of 50 % keep the droop slopes moderate (400 MW per unit of voltage).
    auto va = g.vsc(d0, 1, C::Vm_dc, 1.0, C::Q_droop, 0.05);
    va->control2_val_droop.fill(50.0);
    auto vb = g.vsc(d1, 3, C::P_dc_droop, 0.2, C::Q_ac, 5.0);
    vb->control1_val_droop.fill(50.0);
    vb->ysvs = 0.3;
    g.vsc(d2, 5, C::P_ac, 20.0, C::Imax, 0.5);
    auto vn = g.vsc(d3, 6, C::Vm_ac, 1.0, C::P_dc, 10.0);
    vn->bus_dc_n = g.buses[dn];
    g.hvdc(5, 8, 15.0, 2.0, HvdcControlType::type_0_free, 3.0);
    g.hvdc(1, 7, -5.0, 1.0);
    return g;
}

// Central-difference Jacobian of compute_f at x (no commit).
arma::mat central_jacobian(PfAcDcWithNegativePoles& f, const arma::vec& x) {
    const double h = 1e-6;
    const arma::vec f0 = f.compute_f(x, false);
    arma::mat J(f0.n_elem, x.n_elem);
    for (arma::uword j = 0; j < x.n_elem; ++j) {
        arma::vec xp = x, xm = x;
        xp[j] += h;
        xm[j] -= h;
        J.col(j) = (f.compute_f(xp, false) - f.compute_f(xm, false)) / (2.0 * h);
    }
    return J;
}

// Relative agreement of two Jacobians, entry by entry, scaled by the largest
// entry of the reference.
double relative_gap(const arma::mat& A, const arma::mat& B) {
    return arma::abs(A - B).max() / std::max(1.0, arma::abs(B).max());
}

TEST(PfAcDcJacobian, GridHoldsEveryBlockKind) {
    AcDcGrid g = full_grid();
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    PfAcDcWithNegativePoles f = make_acdc(nc, PowerFlowOptions());
    EXPECT_EQ(f.size(), f.n_equations());
    EXPECT_EQ(f.i_u_m.n_elem, 3u);
    EXPECT_EQ(f.i_u_tau.n_elem, 2u);
    EXPECT_EQ(f.i_k_pf.n_elem, 1u);
    EXPECT_EQ(f.i_k_pt.n_elem, 1u);
    EXPECT_EQ(f.i_k_qf.n_elem, 1u);
    EXPECT_EQ(f.i_k_qt.n_elem, 1u);
    EXPECT_EQ(f.i_vsc_neg.n_elem, 1u);
    EXPECT_EQ(f.i_vsc_droop.n_elem, 1u);
    EXPECT_EQ(f.i_vsc_imax.n_elem, 1u);
    EXPECT_EQ(f.i_vsc_q.n_elem, 2u);
    EXPECT_EQ(f.i_hvdc.n_elem, 2u);
    EXPECT_EQ(f.i_hvdc_free.n_elem, 1u);
    // The droop converter starts at its droop set point at 1.0 p.u.: 0.2.
    EXPECT_DOUBLE_EQ(f.Pfp_vsc[1], 0.2);
    EXPECT_EQ(f.get_x_names().size(), f.size());
    EXPECT_EQ(f.get_fx_names().size(), f.n_equations());
    EXPECT_EQ(f.get_x_names()[f.size() - 1], "dtau_17");  // the last tap angle: transformer tp, branch 17
    // The names fit the vectors and the Jacobian, so the debug printing works.
    testing::internal::CaptureStdout();
    f.print_J(f.get_J(), "J");
    f.print_fx(f.get_fx(), "f");
    f.print_x(f.get_x(), "x");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ddroop_vsc_1\t"), std::string::npos);
    EXPECT_NE(out.find("dPf_hvdc_0\t"), std::string::npos);
}

// A meshed grid of 40 buses (a ring through every third one, and chords)
// with a phase shifter; units behind step-up transformers hold its buses from
// afar, one unit per entry of held (a bus listed twice is held by two). The
// step-up buses sit among the grid's buses in the bus list, as a file lists
// them, so that neighbours in the list are not neighbours in the grid.
struct HeldGrid {
    AcDcGrid g;
    std::vector<size_t> bus;  // list positions of the meshed grid's buses
};

HeldGrid held_grid(const std::vector<size_t>& held) {
    const size_t n = 40;
    HeldGrid h{AcDcGrid(n + held.size()), {}};
    AcDcGrid& g = h.g;
    std::vector<size_t> step_up;
    for (size_t i = 0; i < g.buses.size(); ++i)
        (step_up.size() < held.size() && i % 9 == 8 ? step_up : h.bus).push_back(i);
    const std::vector<size_t>& bus = h.bus;
    g.slack(bus[0]);
    g.generator(bus[0], 0.0, 1.0);
    for (size_t i = 0; i < n; ++i) g.line({bus[i], bus[(i + 3) % n], 0.01, 0.08, 0.02});
    for (size_t i = 0; i + 7 < n; i += 4) g.line({bus[i], bus[i + 7], 0.02, 0.12, 0.01});
    for (size_t i = 1; i < n; ++i) g.load(bus[i], 10.0, 3.0);
    auto shifter = g.transformer(bus[0], bus[20], 0.002, 0.04);
    shifter->tap_phase_control_mode.fill(TapPhaseControl::Pf);
    shifter->Pset.fill(30.0);
    for (size_t j = 0; j < held.size(); ++j) {
        g.transformer(bus[held[j]], step_up[j], 0.001, 0.05);
        g.generator(step_up[j], 40.0, 1.03, -100.0, 100.0)->control_bus.fill(g.buses[bus[held[j]]]);
    }
    return h;
}

TEST(PfAcDcJacobian, BusRowsFaceColumnsTheyDependOn) {
    // The sparse factorisation orders for fill on the diagonal: bus rows that
    // do not depend on the unknowns they face, over a run of buses, make it
    // pivot off the diagonal with heavy fill (a solve many times slower).
    // Whatever holds the bus voltages, at most a few rows at the ends of the
    // blocks miss their diagonal entry; with a shifted layout most would.
    const std::vector<std::pair<const char*, std::function<AcDcGrid()>>> cases = {
        {"one unit held from afar", [] { return held_grid({12}).g; }},
        {"one unit per bus", [] { return held_grid({3, 12, 25, 31}).g; }},
        {"two units on one bus", [] { return held_grid({3, 12, 12, 25}).g; }},
        {"tap holding a bus",
         [] {
             HeldGrid h = held_grid({});
             auto tap = h.g.transformer(h.bus[5], h.bus[11], 0.002, 0.05);
             tap->tap_module_control_mode.fill(TapModuleControl::Vm);
             tap->regulation_bus = h.g.buses[h.bus[11]];
             tap->vset.fill(1.0);
             return h.g;
         }},
        {"converter link",
         [] {
             HeldGrid h = held_grid({});
             const size_t d0 = h.g.dc_bus("D0");
             const size_t d1 = h.g.dc_bus("D1");
             h.g.dc_line(d0, d1, 0.02);
             h.g.vsc(d0, h.bus[7], C::Vm_dc, 1.0, C::Q_ac, 0.0);
             h.g.vsc(d1, h.bus[30], C::P_dc, 20.0, C::Q_ac, 0.0);
             return h.g;
         }},
    };
    for (const auto& [name, grid] : cases) {
        const NumericalCircuit nc = compile_acdc_island(grid().grid);
        PfAcDcWithNegativePoles f = make_acdc(nc, PowerFlowOptions());
        const arma::sp_mat J = f.get_J();
        ASSERT_EQ(J.n_rows, J.n_cols) << name;
        arma::uword missing = 0;
        for (arma::uword k = 0; k < f.i_k_p.n_elem + f.i_k_q.n_elem; ++k)
            if (J(k, k) == 0.0) ++missing;
        EXPECT_LE(missing, 2u) << name;
    }
}

TEST(PfAcDcJacobian, AnalyticMatchesDifferencesOnRandomStates) {
    AcDcGrid g = full_grid();
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    PfAcDcWithNegativePoles f = make_acdc(nc, PowerFlowOptions());
    arma::arma_rng::set_seed(7);
    const arma::vec x_flat = f.get_x();
    for (int trial = 0; trial < 5; ++trial) {
        arma::vec x = x_flat;
        const arma::vec noise = arma::randu(x.n_elem) - 0.5;
        arma::uword a = 0;
        for (arma::uword i = 0; i < f.i_u_va.n_elem; ++i, ++a) x[a] += 0.2 * noise[a];
        for (arma::uword i = 0; i < f.i_u_vm.n_elem; ++i, ++a) x[a] += 0.08 * noise[a];
        const arma::uword n_pow = f.size() - a - f.m.n_elem - f.tau.n_elem;
        for (arma::uword i = 0; i < n_pow; ++i, ++a) x[a] += 0.6 * noise[a];
        for (arma::uword i = 0; i < f.m.n_elem; ++i, ++a) x[a] += 0.1 * noise[a];
        for (arma::uword i = 0; i < f.tau.n_elem; ++i, ++a) x[a] += 0.2 * noise[a];

        f.set_x(x);
        f.get_fx();  // commits the state, its converter set points and admittances
        const arma::mat J(f.get_J_analytic());
        const arma::mat Jc = central_jacobian(f, f.get_x());
        ASSERT_EQ(J.n_rows, Jc.n_rows);
        ASSERT_EQ(J.n_cols, Jc.n_cols);
        EXPECT_LT(relative_gap(J, Jc), 1e-6) << "trial " << trial;

        // The forward-difference mode agrees to its own accuracy.
        const arma::mat Jf(f.get_J_forward_difference());
        EXPECT_LT(relative_gap(Jf, Jc), 1e-5) << "trial " << trial;
    }
}

TEST(PfAcDcJacobian, EvaluationWithoutCommitLeavesTheStateAlone) {
    AcDcGrid g = full_grid();
    const NumericalCircuit nc = compile_acdc_island(g.grid);
    PfAcDcWithNegativePoles f = make_acdc(nc, PowerFlowOptions());
    const arma::vec x0 = f.get_x();
    const arma::vec f0 = f.compute_f(x0, false);
    const arma::sp_cx_mat Y0 = f.admittances.Ybus;
    arma::vec x1 = x0 + 0.05;
    const arma::vec f1 = f.compute_f(x1, false);
    EXPECT_TRUE(arma::approx_equal(f.get_x(), x0, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(f.compute_f(x1, false), f1, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(arma::cx_mat(f.admittances.Ybus), arma::cx_mat(Y0), "absdiff", 0.0));
    // A commit followed by get_fx at the same x returns the same mismatch.
    const arma::vec fc = f.compute_f(x1, true);
    EXPECT_TRUE(arma::approx_equal(fc, f1, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(f.get_fx(), f1, "absdiff", 1e-14));
    EXPECT_THROW(f.compute_f(arma::vec(f.size() - 1, arma::fill::zeros), false), std::out_of_range);
}

TEST(PfAcDcJacobian, TapAdmittanceUpdateEqualsFreshAssembly) {
    AcDcGrid g = full_grid();
    NumericalCircuit nc = compile_acdc_island(g.grid);
    AdmittanceMatrices a = nc.get_admittance_matrices();
    const arma::uvec br = {15, 18, 15};
    const arma::vec m = {1.07, 0.95, 1.04};
    const arma::vec tau = {0.1, -0.05, 0.2};
    update_tap_admittances(a, br, m, tau);
    // The branch listed twice keeps its last values.
    nc.active_branch_data.tap_module(15) = 1.04;
    nc.active_branch_data.tap_angle(15) = 0.2;
    nc.active_branch_data.tap_module(18) = 0.95;
    nc.active_branch_data.tap_angle(18) = -0.05;
    const AdmittanceMatrices fresh = nc.get_admittance_matrices();
    EXPECT_LT(arma::abs(arma::cx_mat(a.Ybus - fresh.Ybus)).max(), 1e-12);
    EXPECT_LT(arma::abs(arma::cx_mat(a.Yf - fresh.Yf)).max(), 1e-12);
    EXPECT_LT(arma::abs(arma::cx_mat(a.Yt - fresh.Yt)).max(), 1e-12);
    EXPECT_LT(arma::abs(a.yft - fresh.yft).max(), 1e-12);
    EXPECT_EQ(a.Ybus.n_nonzero, fresh.Ybus.n_nonzero);

    // tau = 0, m = 1 and no virtual taps (branch 15): yff = ytt = ys + ysh/2, yft = ytf = -ys.
    AdmittanceMatrices b = nc.get_admittance_matrices();
    update_tap_admittances(b, arma::uvec{15}, arma::vec{1.0}, arma::vec{0.0});
    EXPECT_LT(std::abs(b.yff[15] - (b.ys[15] + b.ysh2[15])), 1e-12);
    EXPECT_LT(std::abs(b.yft[15] + b.ys[15]), 1e-12);
    EXPECT_LT(std::abs(b.ytf[15] + b.ys[15]), 1e-12);

    EXPECT_THROW(update_tap_admittances(b, arma::uvec{99}, arma::vec{1.0}, arma::vec{0.0}), std::out_of_range);
    EXPECT_THROW(update_tap_admittances(b, arma::uvec{15}, arma::vec{1.0, 1.0}, arma::vec{0.0}), std::logic_error);
}

TEST(SparseDerivativeKernels, SelectionBlocks) {
    // Buses 0..3; elements 0..2 at buses 2, -1, 0.
    const arma::ivec elm_bus = {2, -1, 0};
    const arma::mat I(bus_element_incidence(4, 3, arma::uvec{0, 2}, arma::uvec{2, 1, 0}, elm_bus));
    EXPECT_TRUE(arma::approx_equal(I, arma::mat({{1, 0, 0}, {0, 0, 1}}), "absdiff", 0.0));
    EXPECT_EQ(bus_element_incidence(4, 3, arma::uvec(), arma::uvec{0}, elm_bus).n_rows, 0u);
    const arma::mat N(negative_unit_block(3, arma::uvec{0, 1, 2}, arma::uvec{2, 0}));
    EXPECT_TRUE(arma::approx_equal(N, arma::mat({{0, -1}, {0, 0}, {-1, 0}}), "absdiff", 0.0));
    EXPECT_THROW(inverse_index_map(3, arma::uvec{3}), std::out_of_range);

    // Converter losses at Pt = Qt = 0 stay finite.
    const arma::vec a2 = {0.02}, a3 = {0.5}, Vm = {1.0, 0.9}, Z = {0.0};
    const arma::mat dvm(vsc_loss_vm_derivative(1, 2, arma::uvec{0}, arma::uvec{1}, a2, a3, Vm, Z, Z, arma::ivec{1}));
    EXPECT_NEAR(dvm(0, 0), -0.02 * 1e-20 / 0.81, 1e-30);
    const arma::mat dpt(vsc_loss_pt_derivative(1, arma::uvec{0}, arma::uvec{0}, a2, a3, Vm, Z, Z, arma::ivec{1}));
    EXPECT_DOUBLE_EQ(dpt(0, 0), -1.0);
    // A converter without an AC bus adds nothing.
    EXPECT_EQ(vsc_loss_pt_derivative(1, arma::uvec{0}, arma::uvec{0}, a2, a3, Vm, Z, Z, arma::ivec{-1}).n_nonzero, 0u);
}

TEST(SparseDerivativeKernels, BranchWithOneEndOutsideTheSetKeepsItsOtherEnd) {
    // One branch 0 -> 1; only bus 1 has an equation: its tap column still
    // gets the to-end entry, Vt·conj(dytf/dm·Vf) = Vt·conj(-ytf/m·Vf).
    const arma::ivec F = {0}, T = {1};
    const cx y = 1.0 / cx(0.01, 0.1);
    const double m = 1.05;
    const arma::cx_vec yff = {y / (m * m)}, yft = {-y / m}, ytf = {-y / m};
    const arma::cx_vec V = {std::polar(1.0, 0.0), std::polar(0.97, -0.05)};
    const arma::cx_mat D(bus_power_tap_module_derivative(2, arma::uvec{1}, arma::uvec{0}, F, T, yff, yft, ytf,
                                                         arma::vec{m}, V));
    ASSERT_EQ(D.n_rows, 1u);
    EXPECT_LT(std::abs(D(0, 0) - V[1] * std::conj(y / (m * m) * V[0])), 1e-12);
    // The same for a branch flow row against a bus with no angle unknown.
    const arma::cx_mat A(from_power_va_derivative(2, arma::uvec{0}, arma::uvec{1}, yft, arma::abs(V), arma::arg(V),
                                                  F, T));
    EXPECT_LT(std::abs(A(0, 0) + cx(0, 1) * V[0] * std::conj(V[1]) * std::conj(yft[0])), 1e-12);
}

TEST(AcDcKernels, RemovePositions) {
    EXPECT_TRUE(arma::all(remove_positions(arma::uvec{10, 20, 30, 40}, {3, 1}) == arma::uvec({10, 30})));
    EXPECT_TRUE(arma::all(remove_positions(arma::uvec{10, 20}, {}) == arma::uvec({10, 20})));
    EXPECT_EQ(remove_positions(arma::uvec{10, 20}, {0, 1}).n_elem, 0u);
    EXPECT_THROW(remove_positions(arma::uvec{10, 20}, {2}), std::out_of_range);
    EXPECT_THROW(remove_positions(arma::uvec{10, 20}, {1, 1}), std::out_of_range);
}

}  // namespace
}  // namespace mivo
