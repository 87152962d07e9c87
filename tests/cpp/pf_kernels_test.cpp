#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/pf_controls.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "engine/simulations/power_flow/results_from_voltage.h"

using namespace mivo;
using cx = std::complex<double>;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A 4-bus meshed admittance matrix with line charging and one bus shunt.
arma::sp_cx_mat four_bus_ybus() {
    const arma::uvec F = {0, 0, 1, 2};
    const arma::uvec T = {1, 2, 2, 3};
    const arma::cx_vec z = {{0.01, 0.1}, {0.02, 0.15}, {0.015, 0.12}, {0.0, 0.08}};
    const arma::vec b = {0.02, 0.03, 0.0, 0.01};
    arma::cx_mat Y(4, 4, arma::fill::zeros);
    for (arma::uword k = 0; k < F.n_elem; ++k) {
        const cx y = 1.0 / z[k];
        const cx sh(0.0, b[k] / 2.0);
        Y(F[k], F[k]) += y + sh;
        Y(T[k], T[k]) += y + sh;
        Y(F[k], T[k]) -= y;
        Y(T[k], F[k]) -= y;
    }
    Y(3, 3) += cx(0.05, -0.2);
    return arma::sp_cx_mat(Y);
}

arma::cx_vec polar(const arma::vec& Vm, const arma::vec& Va) {
    arma::cx_vec V(Vm.n_elem);
    for (arma::uword i = 0; i < Vm.n_elem; ++i) V[i] = std::polar(Vm[i], Va[i]);
    return V;
}

}  // namespace

TEST(PfKernels, SpecifiedPowerHasConstantCurrentAndAdmittanceParts) {
    const arma::cx_vec S0 = {{1.0, 0.5}, {-0.3, 0.1}};
    const arma::cx_vec I0 = {{0.2, -0.1}, {0.0, 0.0}};
    const arma::cx_vec Y0 = {{0.1, 0.05}, {0.4, -0.2}};
    const arma::cx_vec zero(2, arma::fill::zeros);
    // No current or admittance part: S0 itself.
    EXPECT_LT(arma::abs(compute_specified_power(S0, zero, zero, arma::vec{0.9, 1.1}) - S0).max(), 1e-15);
    // At Vm = 1: S0 + conj(I0) + conj(Y0).
    EXPECT_LT(arma::abs(compute_specified_power(S0, I0, Y0, arma::ones(2)) - (S0 + arma::conj(I0) + arma::conj(Y0)))
                  .max(),
              1e-15);
    // Worked at Vm = 0.9 for bus 0: S0 + conj(I0)·0.9 + conj(Y0)·0.81.
    const arma::cx_vec s = compute_specified_power(S0, I0, Y0, arma::vec{0.9, 1.0});
    EXPECT_NEAR(s[0].real(), 1.0 + 0.18 + 0.081, 1e-15);
    EXPECT_NEAR(s[0].imag(), 0.5 + 0.09 - 0.0405, 1e-15);
    EXPECT_THROW(compute_specified_power(S0, I0, Y0, arma::ones(3)), std::logic_error);
}

TEST(PfKernels, ComputedPowerAndSparseRowSelection) {
    const arma::sp_cx_mat Y = four_bus_ybus();
    // Flat voltage: the conjugate of the row sums.
    const arma::cx_vec flat(4, arma::fill::ones);
    const arma::cx_vec rowsum = arma::sum(arma::cx_mat(Y), 1);
    EXPECT_LT(arma::abs(compute_power(Y, flat) - arma::conj(rowsum)).max(), 1e-12);

    const arma::cx_vec V = polar(arma::vec{1.02, 0.98, 0.97, 1.01}, arma::vec{0.0, -0.05, -0.08, 0.02});
    const arma::cx_vec S = compute_power(Y, V);
    EXPECT_LT(arma::abs(S - V % arma::conj(arma::cx_mat(Y) * V)).max(), 1e-12);
    EXPECT_THROW(compute_power(Y, arma::cx_vec(3, arma::fill::ones)), std::logic_error);

    // Rows 2 and 0 in that order, and a row listed twice.
    const arma::cx_mat D(Y);
    const arma::cx_mat R20(select_sparse_rows(Y, arma::uvec{2, 0}));
    ASSERT_EQ(R20.n_rows, 2u);
    EXPECT_LT(arma::abs(R20.row(0) - D.row(2)).max(), 1e-15);
    EXPECT_LT(arma::abs(R20.row(1) - D.row(0)).max(), 1e-15);
    const arma::cx_mat R11(select_sparse_rows(Y, arma::uvec{1, 1}));
    EXPECT_EQ(arma::abs(R11.row(0)).max(), 0.0);
    EXPECT_LT(arma::abs(R11.row(1) - D.row(1)).max(), 1e-15);
    // The selected rows reproduce the computed power of those buses.
    const arma::cx_vec I = sp_times_cx_vec(select_sparse_rows(Y, arma::uvec{3, 1}), V);
    EXPECT_LT(std::abs(V[3] * std::conj(I[0]) - S[3]), 1e-12);
    EXPECT_LT(std::abs(V[1] * std::conj(I[1]) - S[1]), 1e-12);
    EXPECT_THROW(select_sparse_rows(Y, arma::uvec{4}), std::out_of_range);
}

// A row of Y·V rebuilt from the products of the stored entries, with one
// entry's voltage changed, is the entry of the full product at the changed
// voltage to the last bit.
TEST(PfKernels, RowsFromEntryProductsEqualTheFullProduct) {
    const arma::sp_cx_mat Y = four_bus_ybus();
    const arma::sp_cx_mat Yt = Y.st();
    const arma::cx_vec V = polar(arma::vec{1.02, 0.98, 0.97, 1.01}, arma::vec{0.0, -0.05, -0.08, 0.02});
    arma::cx_vec prod;
    sp_entry_products(Yt, V, prod);
    ASSERT_EQ(prod.n_elem, Yt.n_nonzero);
    const arma::cx_vec I = sp_times_cx_vec(Y, V);
    for (arma::uword r = 0; r < 4; ++r) EXPECT_EQ(sp_row_from_products(Yt, prod, r, Yt.n_nonzero, 0.0), I[r]);
    for (arma::uword e = 0; e < Yt.n_nonzero; ++e) {
        arma::cx_vec W = V;
        const arma::uword c = Yt.row_indices[e];
        W[c] *= cx(1.0 + 1e-6, 1e-6);
        arma::uword r = 0;
        while (Yt.col_ptrs[r + 1] <= e) ++r;
        EXPECT_EQ(sp_row_from_products(Yt, prod, r, e, W[c]), sp_times_cx_vec(Y, W)[r]) << e;
    }
    EXPECT_THROW(sp_entry_products(Yt, arma::cx_vec(3), prod), std::logic_error);
    EXPECT_THROW(sp_row_from_products(Yt, prod, 4, 0, 0.0), std::out_of_range);
}

TEST(PfKernels, MismatchGathersAndErrorMeasure) {
    const arma::cx_vec A = {{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}};
    const arma::cx_vec B = {{0.5, 0.5}, {1.0, 1.0}, {2.0, 2.0}};
    EXPECT_TRUE(stack_mismatch(A, B, arma::uvec(), arma::uvec()).is_empty());
    const arma::vec p_only = stack_mismatch(A, B, arma::uvec{2, 0}, arma::uvec());
    EXPECT_TRUE(arma::approx_equal(p_only, arma::vec{3.0, 0.5}, "absdiff", 0.0));
    const arma::vec m = stack_mismatch(A, B, arma::uvec{1}, arma::uvec{0, 2});
    EXPECT_TRUE(arma::approx_equal(m, arma::vec{2.0, 1.5, 4.0}, "absdiff", 0.0));
    EXPECT_THROW(stack_mismatch(A, B, arma::uvec{3}, arma::uvec()), std::out_of_range);

    EXPECT_TRUE(arma::approx_equal(arma::abs(gather_cx(A, arma::ivec{-1, -1})), arma::zeros(2), "absdiff", 0.0));
    const arma::cx_vec g = gather_cx(A, arma::ivec{2, -1, 0});
    EXPECT_EQ(g[0], A[2]);
    EXPECT_EQ(g[1], cx(0.0, 0.0));
    EXPECT_EQ(g[2], A[0]);
    EXPECT_THROW(gather_cx(A, arma::ivec{3}), std::out_of_range);
    EXPECT_TRUE(arma::approx_equal(gather_signed(arma::vec{7, 8}, arma::ivec{1, -1, 0}), arma::vec{8, 0, 7},
                                   "absdiff", 0.0));
    EXPECT_THROW(gather_signed(arma::vec{7, 8}, arma::ivec{2}), std::out_of_range);

    EXPECT_EQ(infinity_norm(arma::vec{-3.0, 2.0}), 3.0);
    EXPECT_EQ(infinity_norm(arma::vec()), 0.0);
    EXPECT_EQ(infinity_norm(arma::vec{-0.5}), 0.5);
    // A NaN anywhere makes the error NaN, so no tolerance test passes.
    EXPECT_TRUE(std::isnan(infinity_norm(arma::vec{kNaN, 1.0})));
    EXPECT_TRUE(std::isnan(infinity_norm(arma::vec{1.0, kNaN})));
    EXPECT_FALSE(infinity_norm(arma::vec{1e-9, kNaN}) < 1e-6);

    EXPECT_TRUE(arma::approx_equal(shed_positions(arma::vec{1, 2, 3, 4}, arma::uvec{3, 1}), arma::vec{1, 3},
                                   "absdiff", 0.0));
    EXPECT_THROW(shed_positions(arma::vec{1, 2}, arma::uvec{2}), std::out_of_range);
}

TEST(PfKernels, BusPowerDerivativesMatchFiniteDifferences) {
    const arma::sp_cx_mat Y = four_bus_ybus();
    const arma::vec Vm = {1.02, 0.98, 0.97, 1.01};
    const arma::vec Va = {0.0, -0.05, -0.08, 0.02};
    const auto [dVa, dVm] = bus_power_voltage_derivatives(Y, polar(Vm, Va), Vm);
    ASSERT_EQ(dVa.n_elem, Y.n_nonzero);
    ASSERT_EQ(dVm.n_elem, Y.n_nonzero);

    const double h = 1e-7;
    for (arma::uword c = 0; c < 4; ++c) {
        arma::vec Va2 = Va;
        Va2[c] += h;
        const arma::cx_vec dSa = (compute_power(Y, polar(Vm, Va2)) - compute_power(Y, polar(Vm, Va))) / h;
        arma::vec Vm2 = Vm;
        Vm2[c] += h;
        const arma::cx_vec dSm = (compute_power(Y, polar(Vm2, Va)) - compute_power(Y, polar(Vm, Va))) / h;
        for (arma::uword e = Y.col_ptrs[c]; e < Y.col_ptrs[c + 1]; ++e) {
            const arma::uword i = Y.row_indices[e];
            EXPECT_NEAR(std::abs(dVa[e] - dSa[i]), 0.0, 1e-5) << "dVa " << i << "," << c;
            EXPECT_NEAR(std::abs(dVm[e] - dSm[i]), 0.0, 1e-5) << "dVm " << i << "," << c;
        }
    }

    // A bus at zero voltage module keeps E = V (no division by zero).
    arma::vec Vm0 = Vm;
    Vm0[2] = 0.0;
    arma::cx_vec V0 = polar(Vm0, Va);
    const auto [a0, m0] = bus_power_voltage_derivatives(Y, V0, Vm0);
    EXPECT_TRUE(a0.is_finite());
    EXPECT_TRUE(m0.is_finite());
}

TEST(PfKernels, BranchEndPowers) {
    // One branch 0 -> 1 with yff = ytt = y, yft = ytf = -y.
    const cx y = 1.0 / cx(0.01, 0.1);
    const arma::cx_vec yff = {y}, yft = {-y}, ytf = {-y}, ytt = {y};
    const arma::cx_vec V = {std::polar(1.0, 0.0), std::polar(0.95, -0.1)};
    const arma::vec Vm = arma::abs(V);
    const arma::ivec F = {0}, T = {1};
    const cx If = y * (V[0] - V[1]);
    const cx Sf = V[0] * std::conj(If);
    const cx St = V[1] * std::conj(-If);
    const cx sf = branch_power_from(0, Vm, V, yff, yft, F, T);
    const cx st = branch_power_to(0, Vm, V, ytf, ytt, F, T);
    EXPECT_NEAR(sf.real(), Sf.real(), 1e-12);
    EXPECT_NEAR(sf.imag(), Sf.imag(), 1e-12);
    EXPECT_NEAR(st.real(), St.real(), 1e-12);
    EXPECT_NEAR(st.imag(), St.imag(), 1e-12);
}

namespace {

// No current or admittance loads, and modules of 1, on six buses.
const arma::cx_vec kNone(6, arma::fill::zeros);
const arma::vec kOnes(6, arma::fill::ones);

}  // namespace

TEST(PfControls, ReactiveLimitsSwitchViolatingPvBuses) {
    arma::uvec pq = {0, 4};
    arma::uvec pv = {5, 3, 1};
    arma::cx_vec S(6, arma::fill::zeros);
    S[3] = cx(0.7, 0.1);
    arma::cx_vec Scalc(6, arma::fill::zeros);
    Scalc[5] = cx(0.0, 0.5);    // exactly at its upper limit: stays PV
    Scalc[3] = cx(0.0, 0.51);   // just above: becomes PQ at the limit
    Scalc[1] = cx(0.0, -0.31);  // below its lower limit
    const arma::vec Qmax = arma::vec(6, arma::fill::value(0.5));
    const arma::vec Qmin = arma::vec(6, arma::fill::value(-0.3));
    EXPECT_EQ(apply_reactive_limits(pq, pv, Scalc, S, Qmin, Qmax, kNone, kNone, kOnes), 2u);
    EXPECT_TRUE(arma::all(pq == arma::uvec({0, 1, 3, 4})));
    EXPECT_TRUE(arma::all(pv == arma::uvec({5})));
    EXPECT_EQ(S[3], cx(0.7, 0.5));  // real part untouched
    EXPECT_EQ(S[1], cx(0.0, -0.3));
    EXPECT_EQ(S[5], cx(0.0, 0.0));

    // Nothing to switch, and an empty PV list.
    EXPECT_EQ(apply_reactive_limits(pq, pv, Scalc, S, Qmin, Qmax, kNone, kNone, kOnes), 0u);
    arma::uvec none;
    EXPECT_EQ(apply_reactive_limits(pq, none, Scalc, S, Qmin, Qmax, kNone, kNone, kOnes), 0u);
    EXPECT_EQ(pq.n_elem, 4u);

    // A bus outside the vectors is refused before anything changes.
    arma::uvec bad_pv = {3, 9};
    const arma::cx_vec S_before = S;
    EXPECT_THROW(apply_reactive_limits(pq, bad_pv, Scalc, S, Qmin, Qmax, kNone, kNone, kOnes), std::out_of_range);
    EXPECT_EQ(bad_pv.n_elem, 2u);
    EXPECT_TRUE(arma::approx_equal(S, S_before, "absdiff", 0.0));
}

TEST(PfControls, ReactiveLimitsJudgeTheDevicesWithoutTheVoltageDependentLoads) {
    // PV bus 1 with limits [−0.3, 0.5] gives Im(Scalc) to the network; its
    // devices give that less the injection of its current (I) and
    // admittance (Y) loads at the module vm, −(Im I + Im Y·vm)·vm.
    struct Case {
        const char* name;
        double q;
        cx I, Y;
        double vm;
        double switched_to;  // 0: stays PV
    };
    for (const Case& c : {Case{"within", 0.45, {}, {}, 1.0, 0.0},
                          Case{"current load drawing 0.2", 0.45, cx(0, 0.2), {}, 1.0, 0.5},
                          Case{"admittance load drawing 0.2 at 1.1", 0.45, {}, cx(0, 0.2), 1.1, 0.5},
                          Case{"current injecting 0.2", 0.6, cx(0, -0.2), {}, 1.0, 0.0},
                          Case{"below", -0.25, cx(0, -0.1), {}, 1.0, -0.3}}) {
        arma::uvec pq = {0};
        arma::uvec pv = {1};
        arma::cx_vec S = {cx(0, 0), cx(0.4, 0.1)};
        const arma::cx_vec Scalc = {cx(0, 0), cx(0.4, c.q)};
        const arma::cx_vec I = {cx(0, 0), c.I};
        const arma::cx_vec Y = {cx(0, 0), c.Y};
        const arma::vec Vm = {1.0, c.vm};
        const uint64_t n = apply_reactive_limits(pq, pv, Scalc, S, {-0.3, -0.3}, {0.5, 0.5}, I, Y, Vm);
        EXPECT_EQ(n, c.switched_to != 0.0 ? 1u : 0u) << c.name;
        EXPECT_EQ(S[1], cx(0.4, c.switched_to != 0.0 ? c.switched_to : 0.1)) << c.name;
    }
}

namespace {

// Buses: 0 slack, 1 regulated (PQV) by the units at the P buses 2 and 3
// (limits in MVAr on 100 MVA: [-10, 20] and [-30, 60]), 4 PQ; a unit at 4
// in voltage mode naming bus 1 regulates nothing there (4 is not a P bus).
NumericalCircuit remote_control_circuit() {
    NumericalCircuit nc(5, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 100.0, 0);
    nc.bus_data.bus_types = {BusMode::Slack, BusMode::PQV, BusMode::P, BusMode::P, BusMode::PQ};
    GeneratorData& g = nc.generator_data;
    g.active = {1, 1, 1};
    g.controllable = {1, 1, 1};
    g.bus_idx = {2, 3, 4};
    g.controllable_bus_idx = {1, 1, 1};
    g.q = {5.0, 0.0, 0.0};
    g.qmin = {-10.0, -30.0, -1.0};
    g.qmax = {20.0, 60.0, 1.0};
    return nc;
}

const arma::cx_vec kNone5(5, arma::fill::zeros);
const arma::vec kOnes5(5, arma::fill::ones);

}  // namespace

TEST(PfControls, RemoteRegulatorsMeetTheirLimits) {
    const NumericalCircuit nc = remote_control_circuit();
    SimulationIndices idx = nc.get_simulation_indices(arma::vec(5, arma::fill::zeros));
    EXPECT_TRUE(idx.link_remote_controls(nc).is_empty());
    EXPECT_TRUE(arma::all(idx.p_regulated == arma::uvec({1, 1})));
    EXPECT_TRUE(idx.shared_regulation());
    arma::cx_vec S(5, arma::fill::zeros);
    arma::cx_vec Scalc(5, arma::fill::zeros);
    const arma::vec Qmin = {-1e20, -1e20, -0.1, -0.3, -1e20};
    const arma::vec Qmax = {1e20, 1e20, 0.2, 0.6, 1e20};
    Scalc[2] = cx(0.0, 0.2);  // at its limit: free
    Scalc[3] = cx(0.0, 0.6);
    EXPECT_EQ(idx.apply_reactive_limits(Scalc, S, Qmin, Qmax, kNone5, kNone5, kOnes5), 0u);
    // Past it: the unit's bus injects the limit as a PQ bus; the other unit still holds bus 1.
    Scalc[2] = cx(0.0, 0.21);
    EXPECT_EQ(idx.apply_reactive_limits(Scalc, S, Qmin, Qmax, kNone5, kNone5, kOnes5), 1u);
    EXPECT_EQ(S[2], cx(0.0, 0.2));
    EXPECT_TRUE(arma::all(idx.pq == arma::uvec({2, 4})));
    EXPECT_TRUE(arma::all(idx.p == arma::uvec({3})) && arma::all(idx.p_regulated == arma::uvec({1})));
    EXPECT_TRUE(arma::all(idx.pqv == arma::uvec({1})));
    EXPECT_FALSE(idx.shared_regulation());
    // The last unit below its lower limit: bus 1 is no longer held either.
    Scalc[3] = cx(0.0, -0.31);
    EXPECT_EQ(idx.apply_reactive_limits(Scalc, S, Qmin, Qmax, kNone5, kNone5, kOnes5), 1u);
    EXPECT_EQ(S[3], cx(0.0, -0.3));
    EXPECT_TRUE(arma::all(idx.pq == arma::uvec({1, 2, 3, 4})));
    EXPECT_TRUE(idx.p.is_empty() && idx.pqv.is_empty() && idx.p_regulated.is_empty());

    // Without the link the P buses are not checked (their regulated buses are unknown).
    SimulationIndices unlinked(arma::vec(5, arma::fill::zeros), nc.bus_data.bus_types);
    EXPECT_EQ(unlinked.apply_reactive_limits(Scalc, S, Qmin, Qmax, kNone5, kNone5, kOnes5), 0u);

    // A regulated bus whose regulators are all held otherwise (here: PV) is PQ from the start.
    NumericalCircuit held = remote_control_circuit();
    held.bus_data.bus_types[2] = held.bus_data.bus_types[3] = BusMode::PV;
    SimulationIndices orphan = held.get_simulation_indices(arma::vec(5, arma::fill::zeros));
    EXPECT_TRUE(arma::all(orphan.link_remote_controls(held) == arma::uvec({1})));
    EXPECT_TRUE(arma::all(orphan.pq == arma::uvec({1, 4})) && orphan.pqv.is_empty());

    // A P bus without a known regulated bus (types given without devices) may be the regulator: nothing is freed,
    // and it keeps its type past its limits.
    NumericalCircuit typed = remote_control_circuit();
    typed.generator_data.active[1] = 0;
    SimulationIndices unknown = typed.get_simulation_indices(arma::vec(5, arma::fill::zeros));
    EXPECT_TRUE(unknown.link_remote_controls(typed).is_empty());
    EXPECT_EQ(unknown.p_regulated[1], SimulationIndices::kNoRegulatedBus);
    Scalc[2] = cx(0.0, 0.0);
    EXPECT_EQ(unknown.apply_reactive_limits(Scalc, S, Qmin, Qmax, kNone5, kNone5, kOnes5), 0u);
    EXPECT_TRUE(arma::all(unknown.p == arma::uvec({2, 3})) && arma::all(unknown.pqv == arma::uvec({1})));
}

TEST(PfControls, RegulatorsOfOneBusShareByTheirRanges) {
    NumericalCircuit nc = remote_control_circuit();
    SimulationIndices idx = nc.get_simulation_indices(arma::vec(5, arma::fill::zeros));
    idx.link_remote_controls(nc);
    // Q_b = Qmin_b + λ·(Qmax_b − Qmin_b) of the units' own power: the row is
    // Im(Scalc − Sspec) + q − Qmin − λ·(Qmax − Qmin), per unit.
    const ReactiveSharing by_range = reactive_sharing(idx, nc);
    EXPECT_TRUE(arma::all(by_range.buses == arma::uvec({2, 3})));
    EXPECT_TRUE(arma::all(by_range.regulated == arma::uvec({1})) && arma::all(by_range.group == arma::uvec({0, 0})));
    EXPECT_TRUE(arma::approx_equal(by_range.offset, arma::vec({0.15, 0.3}), "absdiff", 1e-15));
    EXPECT_TRUE(arma::approx_equal(by_range.weight, arma::vec({0.3, 0.9}), "absdiff", 1e-15));
    EXPECT_EQ(by_range.start_lambda[0], 0.5);
    arma::vec f(4, arma::fill::zeros);
    by_range.add_to_mismatch(f, 2, arma::vec{1.0});  // λ = 1: both at their upper limits
    EXPECT_TRUE(arma::approx_equal(f, arma::vec({0.0, 0.0, 0.15 - 0.3, 0.3 - 0.9}), "absdiff", 1e-15));

    // An empty range: equal reactive powers, Q_b = λ.
    nc.generator_data.qmax[1] = nc.generator_data.qmin[1];
    const ReactiveSharing equal = reactive_sharing(idx, nc);
    EXPECT_TRUE(arma::approx_equal(equal.offset, arma::vec({0.05, 0.0}), "absdiff", 1e-15));
    EXPECT_TRUE(arma::approx_equal(equal.weight, arma::vec({1.0, 1.0}), "absdiff", 0.0));
    EXPECT_EQ(equal.start_lambda[0], 0.0);

    // One regulator per bus: nothing to share.
    nc.generator_data.active[1] = 0;
    idx.link_remote_controls(nc);
    EXPECT_TRUE(reactive_sharing(idx, nc).empty());
}

// The regulated bus 1 of remote_control_circuit held by a unit of its own
// too ([-50, 50] MVAr) and by the unit at bus 2 alone: both share it. The
// own unit past its limit gives the limit and leaves the sharing; bus 1 left
// to its own unit alone is PV.
TEST(PfControls, ARegulatedBusHeldByItsOwnUnitSharesWithItsRegulators) {
    auto circuit = [](bool regulator) {
        NumericalCircuit nc = remote_control_circuit();
        GeneratorData& g = nc.generator_data;
        g.active[1] = 0;  // bus 3 is a load bus
        nc.bus_data.bus_types[3] = BusMode::PQ;
        g.bus_idx[2] = 1;  // the third unit holds bus 1 itself
        g.controllable_bus_idx[2] = -1;
        g.qmin[2] = -50.0;
        g.qmax[2] = 50.0;
        if (!regulator) nc.bus_data.bus_types[2] = BusMode::PV;  // held by another, local control
        return nc;
    };
    const NumericalCircuit nc = circuit(true);
    SimulationIndices idx = nc.get_simulation_indices(arma::vec(5, arma::fill::zeros));
    EXPECT_TRUE(idx.link_remote_controls(nc).is_empty());
    EXPECT_TRUE(arma::all(idx.held_locally == arma::uvec({1})));
    EXPECT_TRUE(idx.shared_regulation());
    const ReactiveSharing sharing = reactive_sharing(idx, nc);
    EXPECT_TRUE(arma::all(sharing.buses == arma::uvec({1, 2})) && arma::all(sharing.group == arma::uvec({0, 0})));
    EXPECT_TRUE(arma::approx_equal(sharing.offset, arma::vec({0.5, 0.15}), "absdiff", 1e-15));
    EXPECT_TRUE(arma::approx_equal(sharing.weight, arma::vec({1.0, 0.3}), "absdiff", 1e-15));

    const arma::vec Qmin = {-1e20, -0.5, -0.1, -1e20, -1e20};
    const arma::vec Qmax = {1e20, 0.5, 0.2, 1e20, 1e20};
    arma::cx_vec S(5, arma::fill::zeros);
    arma::cx_vec Scalc(5, arma::fill::zeros);
    // The own unit past its upper limit: bus 1 injects it and stays held by the unit at bus 2.
    SimulationIndices own_out = idx;
    Scalc[1] = cx(0.0, 0.51);
    EXPECT_EQ(own_out.apply_reactive_limits(Scalc, S, Qmin, Qmax, kNone5, kNone5, kOnes5), 1u);
    EXPECT_EQ(S[1], cx(0.0, 0.5));
    EXPECT_TRUE(own_out.held_locally.is_empty() && arma::all(own_out.pqv == arma::uvec({1})));
    EXPECT_TRUE(arma::all(own_out.p == arma::uvec({2})));
    EXPECT_TRUE(reactive_sharing(own_out, nc).empty());
    // The remote unit past its limit instead: bus 1 is held by its own unit alone, PV.
    SimulationIndices remote_out = idx;
    Scalc[1] = cx(0.0, 0.0);
    Scalc[2] = cx(0.0, -0.2);
    EXPECT_EQ(remote_out.apply_reactive_limits(Scalc, S, Qmin, Qmax, kNone5, kNone5, kOnes5), 1u);
    EXPECT_EQ(S[2], cx(0.0, -0.1));
    EXPECT_TRUE(arma::all(remote_out.pv == arma::uvec({1})) && arma::all(remote_out.pq == arma::uvec({2, 3, 4})));
    EXPECT_TRUE(remote_out.pqv.is_empty() && remote_out.p.is_empty() && remote_out.held_locally.is_empty());

    // Its regulator held otherwise: bus 1 is PV from the start.
    const NumericalCircuit alone = circuit(false);
    SimulationIndices pv = alone.get_simulation_indices(arma::vec(5, arma::fill::zeros));
    EXPECT_TRUE(pv.link_remote_controls(alone).is_empty());
    EXPECT_TRUE(arma::all(pv.pv == arma::uvec({1, 2})) && pv.pqv.is_empty() && pv.held_locally.is_empty());
}

TEST(PfControls, DiscreteShuntSteps) {
    // Three buses; shunts: 0 discrete at bus 1 (position -1), 1 discrete at
    // bus 2 (position beyond its table), 2 discrete with a one-entry table,
    // 3 continuous (not controlled), 4 discrete but inactive.
    NumericalCircuit nc(3, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 100.0, 0);
    ShuntData& sh = nc.shunt_data;
    sh.active = {1, 1, 1, 1, 0};
    sh.control_mode = {ShuntControlMode::Discrete, ShuntControlMode::Discrete, ShuntControlMode::Discrete,
                       ShuntControlMode::Continuous, ShuntControlMode::Discrete};
    sh.bus_idx = {1, 2, 0, 0, 0};
    sh.step = {-1, 7, 0, 0, 0};
    sh.Vmin = {0.95, 0.95, 0.95, 0.95, 0.95};
    sh.Vmax = {1.05, 1.05, 1.05, 1.05, 1.05};
    sh.g_steps = {{0.0, 1.0, 2.0}, {0.0, 0.0, 0.0, 5.0}, {3.0}, {}, {}};
    sh.b_steps = {{0.0, 10.0, 20.0}, {0.0, 10.0, 20.0}, {30.0}, {}, {}};  // shunt 1 uses 3 positions

    ShuntStepControlState state(nc);
    EXPECT_TRUE(arma::all(state.shunt_idx == arma::uvec({0, 1, 2})));
    int64_t b = -1;
    cx dY;

    // Exactly on the limits: no step.
    EXPECT_FALSE(state.step(0, arma::vec{1.0, 0.95, 1.05}, b, dY));
    EXPECT_FALSE(state.step(1, arma::vec{1.0, 0.95, 1.05}, b, dY));
    // Position -1 is taken as 0: a high voltage cannot step down.
    EXPECT_FALSE(state.step(0, arma::vec{1.0, 1.2, 1.0}, b, dY));
    // Low voltage: step up from 0 to 1.
    ASSERT_TRUE(state.step(0, arma::vec{1.0, 0.9, 1.0}, b, dY));
    EXPECT_EQ(b, 1);
    EXPECT_NEAR(dY.real(), 0.01, 1e-15);
    EXPECT_NEAR(dY.imag(), 0.1, 1e-15);
    EXPECT_EQ(state.positions[0], 1);
    // Position 7 is clamped to the last usable one (2) before stepping down.
    ASSERT_TRUE(state.step(1, arma::vec{1.0, 1.0, 1.1}, b, dY));
    EXPECT_EQ(b, 2);
    EXPECT_EQ(state.positions[1], 1);
    EXPECT_NEAR(dY.imag(), -0.1, 1e-15);
    EXPECT_NEAR(dY.real(), 0.0, 1e-15);
    // A one-entry table never steps.
    EXPECT_FALSE(state.step(2, arma::vec{0.5, 1.0, 1.0}, b, dY));
    EXPECT_FALSE(state.step(2, arma::vec{1.5, 1.0, 1.0}, b, dY));

    // apply: both controlled shunts step once; the changes land in the
    // diagonal of Ybus and in Yshunt_bus. Bus 2 has no branch, so its
    // diagonal entry is created, and the position index of the branch 1-3
    // (stored after it) follows.
    NumericalCircuit nc4 = nc;
    nc4.bus_data = BusData(4);
    ShuntStepControlState fresh(nc4);
    AdmittanceMatrices adm =
        compute_admittances(4, arma::vec{0.01, 0.02}, arma::vec{0.1, 0.2}, arma::zeros(2), arma::zeros(2),
                            arma::ones(2), arma::zeros(2), arma::ones(2), arma::ones(2), arma::ivec{0, 1},
                            arma::ivec{1, 3}, arma::cx_vec(4, arma::fill::zeros));
    const arma::sp_cx_mat Y_before = adm.Ybus;
    EXPECT_TRUE(fresh.apply(arma::vec{1.0, 0.9, 1.1, 1.0}, adm));
    const arma::sp_cx_mat& Yr = adm.Ybus;
    EXPECT_LT(std::abs(cx(Yr(1, 1)) - cx(Y_before(1, 1)) - cx(0.01, 0.1)), 1e-12);
    EXPECT_LT(std::abs(cx(Yr(2, 2)) - cx(0.0, -0.1)), 1e-15);
    EXPECT_EQ(Yr.n_nonzero, Y_before.n_nonzero + 1);
    EXPECT_EQ(adm.Yshunt_bus[1], cx(0.01, 0.1));
    EXPECT_EQ(adm.Yshunt_bus[2], cx(0.0, -0.1));
    EXPECT_EQ(Yr.values[adm.ytt_Ybus_idx[1]], cx(Yr(3, 3)));
    EXPECT_EQ(Yr.values[adm.ytf_Ybus_idx[1]], cx(Yr(3, 1)));
    EXPECT_EQ(Yr.values[adm.yff_Ybus_idx[0]], cx(Yr(0, 0)));
    EXPECT_FALSE(fresh.apply(arma::vec{1.0, 1.0, 1.0, 1.0}, adm));
}

TEST(PfControls, QvDroopOutputsAndRestoresTheBaseInjection) {
    NumericalCircuit nc(3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 100.0, 0);
    GeneratorData& g = nc.generator_data;
    g.control_mode = {GeneratorControlMode::QVDroop, GeneratorControlMode::V, GeneratorControlMode::QVDroop};
    g.bus_idx = {1, 0, -1};
    g.k_droop = {10.0, 10.0, 10.0};
    g.dead_band = {0.02, 0.02, 0.02};
    g.v = {1.0, 1.0, 1.0};
    g.qmin = {-50.0, -50.0, -50.0};
    g.qmax = {50.0, 50.0, 50.0};
    g.q = {5.0, 0.0, 0.0};
    const arma::cx_vec S0 = {{0.1, 0.2}, {0.3, 0.4}, {0.0, 0.0}};
    QvDroopControlState droop(S0, nc);
    EXPECT_TRUE(arma::all(droop.gens == arma::uvec({0, 2})));
    EXPECT_TRUE(arma::all(droop.buses == arma::uvec({1})));  // the negative bus is left out
    EXPECT_NEAR(droop.q_out[0], 0.05, 1e-15);

    arma::cx_vec S = S0;
    // v − Vm = 0.05: 10·(0.05 − 0.02)·0.5 = 0.15.
    EXPECT_TRUE(droop.apply(S, arma::vec{1.0, 0.95, 1.0}));
    EXPECT_NEAR(S[1].imag(), 0.4 + 0.15, 1e-12);
    EXPECT_NEAR(S[1].real(), 0.3, 0.0);
    EXPECT_NEAR(droop.q_out[0], 0.15, 1e-12);
    // The next call replaces the contribution; v − Vm = 0.5 clamps to qmax.
    EXPECT_TRUE(droop.apply(S, arma::vec{1.0, 0.5, 1.0}));
    EXPECT_NEAR(S[1].imag(), 0.4 + 0.5, 1e-12);
    // Above the set point the output is negative.
    EXPECT_TRUE(droop.apply(S, arma::vec{1.0, 1.05, 1.0}));
    EXPECT_NEAR(S[1].imag(), 0.4 - 0.15, 1e-12);
    // Inside the band: the base injection comes back and nothing is reported.
    EXPECT_FALSE(droop.apply(S, arma::vec{1.0, 0.99, 1.0}));
    EXPECT_NEAR(S[1].imag(), 0.4, 1e-15);
    EXPECT_EQ(droop.q_out[0], 0.0);
    EXPECT_EQ(S[0], S0[0]);
}

TEST(PfControls, DistributedSlack) {
    // Bus 0 the slack with a 50 MW unit of 100 MVA, bus 1 a load, bus 2 a
    // 20 MW unit of 300 MVA (p.u. on 100 MVA).
    NumericalCircuit nc(3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 100.0, 0);
    nc.bus_data.bus_types = {BusMode::Slack, BusMode::PQ, BusMode::PV};
    GeneratorData& g = nc.generator_data;
    g.bus_idx = {0, 2};
    g.active = {1, 1};
    g.p = {50.0, 20.0};
    g.snom = {100.0, 300.0};
    EXPECT_TRUE(arma::approx_equal(slack_participation(nc), arma::vec({100.0, 0.0, 300.0}), "absdiff", 0.0));
    const arma::cx_vec S0 = {{0.5, 0.0}, {-0.4, 0.1}, {0.2, 0.0}};
    const arma::cx_vec none(3, arma::fill::zeros);
    const arma::vec ones(3, arma::fill::ones);

    DistributedSlack slack(nc, arma::uvec{0}, slack_participation(nc));
    arma::cx_vec S = S0;
    // The slack gives 0.3: its unit counts from 0, so the whole 0.3 is spread
    // by 1:3.
    EXPECT_TRUE(slack.apply(arma::cx_vec{{0.3, 0.0}, {0.0, 0.0}, {0.0, 0.0}}, S, none, none, ones, 1e-9));
    EXPECT_TRUE(arma::approx_equal(arma::real(S), arma::vec({0.075, -0.4, 0.425}), "absdiff", 1e-15));
    EXPECT_EQ(S[1].imag(), 0.1);
    // What the slack then gives beyond its share (losses moved) is spread
    // again; given exactly its share, nothing changes.
    EXPECT_TRUE(slack.apply(arma::cx_vec{{0.085, 0.0}, {0.0, 0.0}, {0.0, 0.0}}, S, none, none, ones, 1e-9));
    EXPECT_TRUE(arma::approx_equal(arma::real(S), arma::vec({0.0775, -0.4, 0.4325}), "absdiff", 1e-15));
    const arma::cx_vec settled = S;
    EXPECT_FALSE(slack.apply(arma::cx_vec{{0.0775 + 1e-12, 0.0}, {0.0, 0.0}, {0.0, 0.0}}, S, none, none, ones, 1e-9));
    EXPECT_TRUE(arma::approx_equal(S, settled, "absdiff", 0.0));

    // A current and an admittance load at the slack draw 0.1·1.1 + 0.2·1.21 =
    // 0.352 at its module of 1.1: with −0.052 given to the branches, its
    // unit gives the same 0.3.
    DistributedSlack with_loads(nc, arma::uvec{0}, slack_participation(nc));
    S = S0;
    const arma::cx_vec I = {{-0.1, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    const arma::cx_vec Y = {{-0.2, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    EXPECT_TRUE(with_loads.apply(arma::cx_vec{{0.3 - 0.352, 0.0}, {0.0, 0.0}, {0.0, 0.0}}, S, I, Y,
                                 arma::vec{1.1, 1.0, 1.0}, 1e-9));
    EXPECT_TRUE(arma::approx_equal(arma::real(S), arma::vec({0.075, -0.4, 0.425}), "absdiff", 1e-12));

    // A bus the flow holds as slack for want of a marked one keeps its unit's
    // set point: the 0.3 it gives beyond it is spread.
    nc.bus_data.bus_types[0] = BusMode::PV;
    DistributedSlack held(nc, arma::uvec{0}, slack_participation(nc));
    S = S0;
    EXPECT_TRUE(held.apply(arma::cx_vec{{0.8, 0.0}, {0.0, 0.0}, {0.0, 0.0}}, S, none, none, ones, 1e-9));
    EXPECT_TRUE(arma::approx_equal(arma::real(S), arma::vec({0.575, -0.4, 0.425}), "absdiff", 1e-15));

    // Nominal powers that cannot weigh (inf, nan, 0, negative) take no share;
    // with none usable every unit weighs 1.
    for (const double bad : {kInf, kNaN, 0.0, -300.0}) {
        g.snom = {100.0, bad};
        EXPECT_TRUE(arma::approx_equal(slack_participation(nc), arma::vec({100.0, 0.0, 0.0}), "absdiff", 0.0));
        g.snom = {bad, bad};
        EXPECT_TRUE(arma::approx_equal(slack_participation(nc), arma::vec({1.0, 0.0, 1.0}), "absdiff", 0.0));
    }
    // Out-of-service units weigh nothing; without weights nothing moves, not
    // even the slack's own set point.
    g.active = {0, 0};
    EXPECT_TRUE(arma::approx_equal(slack_participation(nc), arma::vec(3, arma::fill::zeros), "absdiff", 0.0));
    DistributedSlack nothing(nc, arma::uvec{0}, slack_participation(nc));
    S = S0;
    EXPECT_FALSE(nothing.apply(arma::cx_vec{{0.3, 0.0}, {0.0, 0.0}, {0.0, 0.0}}, S, none, none, ones, 1e-9));
    EXPECT_TRUE(arma::approx_equal(S, S0, "absdiff", 0.0));
    EXPECT_FALSE(DistributedSlack().apply(none, S, none, none, ones, 1e-9));

    EXPECT_THROW(DistributedSlack(nc, arma::uvec{5}, arma::vec{1.0, 1.0, 1.0}), std::out_of_range);
    DistributedSlack short_weights(nc, arma::uvec{0}, arma::vec{1.0, 1.0});
    EXPECT_THROW(short_weights.apply(none, S, none, none, ones, 1e-9), std::logic_error);
    DistributedSlack fine(nc, arma::uvec{0}, arma::vec{1.0, 1.0, 1.0});
    EXPECT_THROW(fine.apply(arma::cx_vec(), S, none, none, ones, 1e-9), std::out_of_range);
}

TEST(ResultsFromVoltage, BusPowersFlowsLossesAndLoadings) {
    // Buses 0 (slack), 1 (PV), 2 (PQ); branch 0: 0-1, branch 1: 1-2 (rated
    // 0), branch 2 with its from end outside the island.
    NumericalCircuit nc(3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100.0, 0);
    PassiveBranchData& br = nc.passive_branch_data;
    br.F = {0, 1, -1};
    br.T = {1, 2, 2};
    br.rates = {50.0, 0.0, 10.0};
    const cx y0 = 1.0 / cx(0.01, 0.1);
    const cx y1 = 1.0 / cx(0.02, 0.2);
    arma::sp_cx_mat Yf(3, 3), Yt(3, 3);
    Yf(0, 0) = y0;
    Yf(0, 1) = -y0;
    Yt(0, 0) = -y0;
    Yt(0, 1) = y0;
    Yf(1, 1) = y1;
    Yf(1, 2) = -y1;
    Yt(1, 1) = -y1;
    Yt(1, 2) = y1;
    Yf(2, 2) = cx(1.0, 0.0);  // a current is there, but no from-end voltage
    const arma::cx_vec Yshunt = {cx(0.0, 0.0), cx(0.0, 0.0), cx(0.1, -0.2)};
    arma::cx_mat Yd(3, 3, arma::fill::zeros);
    Yd(0, 0) = y0;
    Yd(0, 1) = -y0;
    Yd(1, 0) = -y0;
    Yd(1, 1) = y0 + y1;
    Yd(1, 2) = -y1;
    Yd(2, 1) = -y1;
    Yd(2, 2) = y1 + Yshunt[2];
    const arma::sp_cx_mat Ybus(Yd);

    const arma::cx_vec V = polar(arma::vec{1.0, 1.02, 1.05}, arma::vec{0.0, -0.02, -0.04});
    const arma::vec Vm = arma::abs(V);
    const arma::cx_vec Sbus = {cx(0.0, 0.0), cx(0.4, 0.0), cx(-0.3, -0.1)};
    NumericPowerFlowResults r(3, 3, 0, 0);
    r.V = V;
    r.Scalc = compute_power(Ybus, V);
    const arma::cx_vec S_net = r.Scalc;
    results_from_voltage(r, nc, Sbus, Yshunt, V, Vm, arma::uvec{0}, arma::uvec{1}, Ybus, Yf, Yt);

    const arma::cx_vec I = Yd * V;
    EXPECT_LT(std::abs(r.Scalc[0] - V[0] * std::conj(I[0])), 1e-12);              // slack
    EXPECT_LT(std::abs(r.Scalc[1] - cx(0.4, S_net[1].imag())), 1e-12);             // PV
    EXPECT_LT(std::abs(r.Scalc[2] - S_net[2] + cx(0.11025, 0.2205)), 1e-12);       // PQ less the shunt at 1.05
    // which is what bus 2 gives to its only branch (the to end of branch 1).
    EXPECT_LT(std::abs(100.0 * r.Scalc[2] - r.St[1]), 1e-10);
    const cx If0 = y0 * (V[0] - V[1]);
    EXPECT_LT(std::abs(r.If[0] - If0), 1e-10);
    EXPECT_LT(std::abs(r.Sf[0] - 100.0 * V[0] * std::conj(If0)), 1e-8);
    EXPECT_LT(std::abs(r.St[0] - 100.0 * V[1] * std::conj(-If0)), 1e-8);
    EXPECT_LT(std::abs(r.losses[0] - (r.Sf[0] + r.St[0])), 1e-9);
    // Series losses of branch 0: |If|²·z·Sbase.
    EXPECT_NEAR(r.losses[0].real(), std::norm(If0) * 0.01 * 100.0, 1e-9);
    EXPECT_LT(std::abs(r.loading[0] - r.Sf[0] / (50.0 + 1e-9)), 1e-12);
    EXPECT_LT(std::abs(r.loading[1] - r.Sf[1] / 1e-9), 1e-3 * std::abs(r.loading[1]));
    EXPECT_EQ(r.Sf[2], cx(0.0, 0.0));
    EXPECT_NE(r.If[2], cx(0.0, 0.0));

    // Without PV buses the PQ powers keep the stored value less the shunt.
    NumericPowerFlowResults r2(3, 3, 0, 0);
    r2.Scalc = S_net;
    results_from_voltage(r2, nc, Sbus, Yshunt, V, Vm, arma::uvec{0}, arma::uvec(), Ybus, Yf, Yt);
    EXPECT_EQ(r2.Scalc[1], S_net[1]);
    EXPECT_THROW(results_from_voltage(r2, nc, Sbus, Yshunt, V, Vm, arma::uvec{3}, arma::uvec(), Ybus, Yf, Yt),
                 std::out_of_range);
}
