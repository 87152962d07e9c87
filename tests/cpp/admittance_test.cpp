#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/bus_injections.h"
#include "engine/numerical_circuit/connectivity_matrices.h"
#include "engine/numerical_circuit/fast_decoupled_admittance.h"
#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/series_admittance.h"
#include "engine/numerical_circuit/sparse_helpers.h"

using namespace mivo;
using cx = std::complex<double>;

namespace {

constexpr const char* kBounds = "Mat::operator(): index out of bounds";

struct TestBranch {
    int64_t f;
    int64_t t;
    double R = 0.0;
    double X = 0.1;
    double G = 0.0;
    double B = 0.0;
    double m = 1.0;
    double tau = 0.0;
    double vf = 1.0;
    double vt = 1.0;
    int active = 1;
};

// A circuit of nbus buses holding only the given branches.
NumericalCircuit make_circuit(uint64_t nbus, const std::vector<TestBranch>& branches, double Sbase = 100.0) {
    NumericalCircuit nc(nbus, branches.size(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Sbase, 0);
    PassiveBranchData& p = nc.passive_branch_data;
    ActiveBranchData& a = nc.active_branch_data;
    std::vector<bool> rows(branches.size(), true);
    for (size_t k = 0; k < branches.size(); ++k) {
        const TestBranch& b = branches[k];
        if (b.f >= 0 && b.t >= 0) {
            p.connect(k, b.f, b.t);
        } else {
            p.F[k] = b.f;
            p.T[k] = b.t;
            rows[k] = false;
        }
        p.R[k] = b.R;
        p.X[k] = b.X;
        p.G[k] = b.G;
        p.B[k] = b.B;
        p.virtual_tap_f[k] = b.vf;
        p.virtual_tap_t[k] = b.vt;
        p.active[k] = b.active;
        a.tap_module[k] = b.m;
        a.tap_angle[k] = b.tau;
    }
    p.build_connectivity(rows);
    return nc;
}

template <typename T>
void expect_dense(const arma::SpMat<T>& A, const std::vector<std::vector<T>>& expected, double tol = 1e-12) {
    ASSERT_EQ(A.n_rows, expected.size());
    for (arma::uword i = 0; i < A.n_rows; ++i) {
        ASSERT_EQ(A.n_cols, expected[i].size());
        for (arma::uword j = 0; j < A.n_cols; ++j)
            EXPECT_NEAR(std::abs(T(A(i, j)) - expected[i][j]), 0.0, tol) << "entry (" << i << ", " << j << ")";
    }
}

template <typename T>
void expect_same(const arma::SpMat<T>& A, const arma::SpMat<T>& B, double tol = 1e-12) {
    ASSERT_EQ(A.n_rows, B.n_rows);
    ASSERT_EQ(A.n_cols, B.n_cols);
    const arma::Mat<T> d = arma::Mat<T>(A) - arma::Mat<T>(B);
    EXPECT_LE(arma::abs(d).max(), tol);
}

// (row, column) of the stored value at offset pos of A.
std::pair<arma::uword, arma::uword> place_of(const arma::sp_cx_mat& A, arma::uword pos) {
    arma::uword c = 0;
    while (A.col_ptrs[c + 1] <= pos) ++c;
    return {A.row_indices[pos], c};
}

template <typename Fn>
void expect_throw_text(Fn fn, const std::string& text) {
    try {
        fn();
        FAIL() << "no exception, expected: " << text;
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

}  // namespace

// ---------------------------------------------------------------- sparse helpers

TEST(SparseHelpers, DiagonalDropsZeros) {
    const arma::sp_mat D = sp_diag(arma::vec{1.0, 0.0, 3.0});
    EXPECT_EQ(D.n_nonzero, 2u);
    expect_dense<double>(D, {{1, 0, 0}, {0, 0, 0}, {0, 0, 3}});
    EXPECT_EQ(sp_diag(arma::vec()).n_rows, 0u);
    const arma::sp_cx_mat C = sp_diag(arma::cx_vec{cx(0, 2), cx(0, 0)});
    EXPECT_EQ(C.n_nonzero, 1u);
    EXPECT_EQ(cx(C(0, 0)), cx(0, 2));
}

TEST(SparseHelpers, Submatrix) {
    const arma::sp_mat A(arma::mat{{2, -2, 0}, {-2, 3, -1}, {0, -1, 1}});
    expect_dense<double>(sp_submatrix(A, {1}, {0}), {{-2}});
    expect_dense<double>(sp_submatrix(A, {1, 2}, {1, 2}), {{3, -1}, {-1, 1}});
    // Empty index lists give that dimension 0.
    const arma::sp_mat none = sp_submatrix(A, {}, {0, 1});
    EXPECT_EQ(none.n_rows, 0u);
    EXPECT_EQ(none.n_cols, 2u);
    // A row given twice: only its later position receives the entries.
    expect_dense<double>(sp_submatrix(A, {0, 0}, {0, 1}), {{0, 0}, {2, -2}});
    // Unsorted rows still give a well-formed matrix.
    const arma::sp_mat U = sp_submatrix(A, {2, 0, 1}, {1});
    expect_dense<double>(U, {{-1}, {-2}, {3}});
    EXPECT_NEAR(arma::accu(U * arma::vec{1.0}), 0.0, 1e-15);
    // Indices outside the matrix are refused.
    expect_throw_text([&] { sp_submatrix(A, {3}, {0}); }, kBounds);
    expect_throw_text([&] { sp_submatrix(A, {0}, {5}); }, kBounds);
}

// ---------------------------------------------------------------- connectivity

TEST(Connectivity, MasksBranchesOutOfService) {
    NumericalCircuit nc = make_circuit(3, {{0, 1}, {1, 2}, {0, 2}});
    nc.passive_branch_data.active[1] = 0;
    const ConnectivityMatrices c = nc.get_connectivity_matrices();
    expect_dense<int>(c.Cf, {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 0);
    expect_dense<int>(c.Ct, {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}}, 0);
    // Column sums count only the branches in service.
    EXPECT_EQ(arma::accu(arma::Mat<int>(c.Cf).col(0)), 2);

    nc.passive_branch_data.active[1] = 1;
    const ConnectivityMatrices all = nc.get_connectivity_matrices();
    expect_same<int>(all.Cf, nc.passive_branch_data.C_branch_bus_f, 0);
    expect_same<int>(all.Ct, nc.passive_branch_data.C_branch_bus_t, 0);

    const ConnectivityMatrices empty = make_circuit(2, {}).get_connectivity_matrices();
    EXPECT_EQ(empty.Cf.n_nonzero + empty.Ct.n_nonzero, 0u);
    EXPECT_EQ(empty.Cf.n_cols, 2u);

    EXPECT_THROW(compute_connectivity(nc.passive_branch_data.C_branch_bus_f, nc.passive_branch_data.C_branch_bus_t,
                                      arma::Col<int>{1, 1}),
                 std::logic_error);
}

// ---------------------------------------------------------------- admittance matrices

TEST(AdmittanceMatrices, BranchCurrentsFollowTheIdealTransformerModel) {
    // Independent reference: the from end sees V1/t through an ideal
    // transformer t = m·e^(jτ) that conserves power, then the π model:
    //   I' = (V1/t)·ysh2 + (V1/t − V2)·ys, If = I'/conj(t),
    //   It = (V2 − V1/t)·ys + V2·ysh2 (virtual taps scale V1 and V2).
    struct Case {
        double R, X, B, m, tau, vf, vt;
    };
    const std::vector<Case> cases = {
        {0.01, 0.1, 0.02, 1.0, 0.0, 1.0, 1.0},    // plain line
        {0.02, 0.08, 0.0, 1.05, 0.0, 1.0, 1.0},   // tap module
        {0.0, 0.1, 0.0, 1.0, 0.3, 1.0, 1.0},      // phase shifter
        {0.01, 0.05, 0.1, 0.95, -0.2, 1.02, 0.97},  // all of it with virtual taps
    };
    const arma::cx_vec V{std::polar(1.02, 0.0), std::polar(0.97, -0.1)};
    for (const Case& c : cases) {
        NumericalCircuit nc = make_circuit(2, {{0, 1, c.R, c.X, 0.0, c.B, c.m, c.tau, c.vf, c.vt}});
        const AdmittanceMatrices a = nc.get_admittance_matrices();
        const cx ys = 1.0 / cx(c.R, c.X);
        const cx ysh2 = cx(0.0, c.B / 2);
        const cx t = std::polar(c.m, c.tau);
        const cx v1 = V[0] / c.vf / t;  // from-side voltage behind the taps
        const cx v2 = V[1] / c.vt;
        const cx i_prime = v1 * ysh2 + (v1 - v2) * ys;
        const cx If = i_prime / std::conj(t) / c.vf;
        const cx It = ((v2 - v1) * ys + v2 * ysh2) / c.vt;
        const arma::cx_vec If_m = a.Yf * V;
        const arma::cx_vec It_m = a.Yt * V;
        EXPECT_LT(std::abs(If_m[0] - If), 1e-9) << "R=" << c.R << " tau=" << c.tau;
        EXPECT_LT(std::abs(It_m[0] - It), 1e-9) << "R=" << c.R << " tau=" << c.tau;
        // Ybus·V gives the bus injections of the same currents.
        const arma::cx_vec Ibus = a.Ybus * V;
        EXPECT_LT(std::abs(Ibus[0] - If), 1e-9);
        EXPECT_LT(std::abs(Ibus[1] - It), 1e-9);
    }
}

TEST(AdmittanceMatrices, PrimitiveEdgeCases) {
    // R = X = 0: ys = 1/(j·1e-20).
    const AdmittanceMatrices z = make_circuit(2, {{0, 1, 0.0, 0.0}}).get_admittance_matrices();
    EXPECT_EQ(z.ys[0], cx(0.0, -1e20));
    EXPECT_TRUE(std::isfinite(std::abs(z.Ybus(0, 0))));

    // Unit taps: yff = ytt = ys + ysh2, yft = ytf = -ys.
    const AdmittanceMatrices u = make_circuit(2, {{0, 1, 0.01, 0.1, 0.0, 0.04}}).get_admittance_matrices();
    EXPECT_EQ(u.ysh2[0], cx(0.0, 0.02));
    EXPECT_LT(std::abs(u.yff[0] - (u.ys[0] + u.ysh2[0])), 1e-12);
    EXPECT_LT(std::abs(u.ytt[0] - (u.ys[0] + u.ysh2[0])), 1e-12);
    EXPECT_LT(std::abs(u.yft[0] + u.ys[0]), 1e-12);
    EXPECT_LT(std::abs(u.ytf[0] + u.ys[0]), 1e-12);

    // Tap angle π/2: yft = -j·ys, ytf = j·ys.
    const AdmittanceMatrices q =
        make_circuit(2, {{0, 1, 0.01, 0.1, 0.0, 0.0, 1.0, M_PI / 2}}).get_admittance_matrices();
    EXPECT_LT(std::abs(q.yft[0] - cx(0, -1) * q.ys[0]), 1e-12);
    EXPECT_LT(std::abs(q.ytf[0] - cx(0, 1) * q.ys[0]), 1e-12);
}

TEST(AdmittanceMatrices, ParallelBranchesAndPositions) {
    NumericalCircuit nc = make_circuit(3, {{0, 1, 0.01, 0.1}, {0, 1, 0.02, 0.2, 0.0, 0.1}, {2, 1, 0.0, 0.05}});
    const AdmittanceMatrices a = nc.get_admittance_matrices();
    EXPECT_LT(std::abs(cx(a.Ybus(0, 1)) - (a.yft[0] + a.yft[1])), 1e-12);
    EXPECT_LT(std::abs(cx(a.Ybus(1, 0)) - (a.ytf[0] + a.ytf[1])), 1e-12);
    EXPECT_LT(std::abs(cx(a.Ybus(1, 1)) - (a.ytt[0] + a.ytt[1] + a.ytt[2])), 1e-12);

    for (arma::uword k = 0; k < 3; ++k) {
        const auto f = static_cast<arma::uword>(a.F[k]);
        const auto t = static_cast<arma::uword>(a.T[k]);
        // Each branch keeps its own Yf and Yt entries.
        EXPECT_EQ(place_of(a.Yf, a.yff_Yf_idx[k]), std::make_pair(k, f));
        EXPECT_EQ(place_of(a.Yf, a.yft_Yf_idx[k]), std::make_pair(k, t));
        EXPECT_EQ(place_of(a.Yt, a.ytf_Yt_idx[k]), std::make_pair(k, f));
        EXPECT_EQ(place_of(a.Yt, a.ytt_Yt_idx[k]), std::make_pair(k, t));
        EXPECT_EQ(a.Yf.values[a.yff_Yf_idx[k]], a.yff[k]);
        EXPECT_EQ(a.Yf.values[a.yft_Yf_idx[k]], a.yft[k]);
        EXPECT_EQ(a.Yt.values[a.ytf_Yt_idx[k]], a.ytf[k]);
        EXPECT_EQ(a.Yt.values[a.ytt_Yt_idx[k]], a.ytt[k]);
        EXPECT_EQ(place_of(a.Ybus, a.yff_Ybus_idx[k]), std::make_pair(f, f));
        EXPECT_EQ(place_of(a.Ybus, a.yft_Ybus_idx[k]), std::make_pair(f, t));
        EXPECT_EQ(place_of(a.Ybus, a.ytf_Ybus_idx[k]), std::make_pair(t, f));
        EXPECT_EQ(place_of(a.Ybus, a.ytt_Ybus_idx[k]), std::make_pair(t, t));
    }
    // The parallel branches share their Ybus positions.
    EXPECT_EQ(a.yft_Ybus_idx[0], a.yft_Ybus_idx[1]);
    EXPECT_EQ(a.ytt_Ybus_idx[0], a.ytt_Ybus_idx[1]);

    // The constructor from matrices finds the same positions.
    const AdmittanceMatrices b(a.Ybus, a.Yf, a.Yt, a.Yshunt_bus, a.ys, a.ysh2, a.vtap_f, a.vtap_t, a.yff, a.yft,
                               a.ytf, a.ytt, a.F, a.T);
    EXPECT_TRUE(arma::all(b.yff_Yf_idx == a.yff_Yf_idx));
    EXPECT_TRUE(arma::all(b.ytt_Yt_idx == a.ytt_Yt_idx));
    EXPECT_TRUE(arma::all(b.yft_Ybus_idx == a.yft_Ybus_idx));
    EXPECT_TRUE(arma::all(b.ytf_Ybus_idx == a.ytf_Ybus_idx));
}

TEST(AdmittanceMatrices, StructuralZerosKeepPositionsValidForTapUpdates) {
    // Branches 0 and 1 cancel at (0, 1) and (1, 0): an inductive and a
    // capacitive reactance. Branch 2 has ys + ysh2 = 0 (yff = ytt = 0).
    NumericalCircuit nc = make_circuit(3, {{0, 1, 0.0, 0.1}, {0, 1, 0.0, -0.1}, {1, 2, 0.0, 0.1, 0.0, 20.0}});
    const AdmittanceMatrices a = nc.get_admittance_matrices();
    EXPECT_EQ(cx(a.Ybus(0, 1)), cx(0, 0));
    EXPECT_EQ(a.yff[2], cx(0, 0));
    // Every branch entry is stored: Yf and Yt 2 per branch, Ybus 7 places
    // (0,0) (1,0) (0,1) (1,1) (2,1) (1,2) (2,2).
    EXPECT_EQ(a.Yf.n_nonzero, 6u);
    EXPECT_EQ(a.Yt.n_nonzero, 6u);
    EXPECT_EQ(a.Ybus.n_nonzero, 7u);

    // An in-place update of branch 0 through its positions (new tap module
    // and angle) gives the matrices of a fresh assembly.
    const double m = 1.1;
    const double tau = 0.05;
    AdmittanceMatrices u = a;
    arma::cx_vec yf_vals(const_cast<cx*>(u.Yf.values), u.Yf.n_nonzero);
    arma::cx_vec yt_vals(const_cast<cx*>(u.Yt.values), u.Yt.n_nonzero);
    arma::cx_vec ybus_vals(const_cast<cx*>(u.Ybus.values), u.Ybus.n_nonzero);
    const cx tap = std::polar(m, tau);
    const cx yff = (u.ys[0] + u.ysh2[0]) / (m * m);
    const cx yft = -u.ys[0] / std::conj(tap);
    const cx ytf = -u.ys[0] / tap;
    ybus_vals[u.yff_Ybus_idx[0]] += yff - yf_vals[u.yff_Yf_idx[0]];
    ybus_vals[u.yft_Ybus_idx[0]] += yft - yf_vals[u.yft_Yf_idx[0]];
    ybus_vals[u.ytf_Ybus_idx[0]] += ytf - yt_vals[u.ytf_Yt_idx[0]];
    yf_vals[u.yff_Yf_idx[0]] = yff;
    yf_vals[u.yft_Yf_idx[0]] = yft;
    yt_vals[u.ytf_Yt_idx[0]] = ytf;
    nc.active_branch_data.tap_module[0] = m;
    nc.active_branch_data.tap_angle[0] = tau;
    const AdmittanceMatrices fresh = nc.get_admittance_matrices();
    const auto rebuilt = [](const arma::sp_cx_mat& pattern, const arma::cx_vec& vals) {
        return arma::sp_cx_mat(arma::uvec(pattern.row_indices, pattern.n_nonzero),
                               arma::uvec(pattern.col_ptrs, pattern.n_cols + 1), vals, pattern.n_rows, pattern.n_cols);
    };
    expect_same<cx>(rebuilt(u.Ybus, ybus_vals), fresh.Ybus);
    expect_same<cx>(rebuilt(u.Yf, yf_vals), fresh.Yf);
    expect_same<cx>(rebuilt(u.Yt, yt_vals), fresh.Yt);
}

TEST(AdmittanceMatrices, BranchesJoiningABusWithItselfOrMissingAnEnd) {
    // Branch 1 is a closed switch after reduction (both ends at bus 1),
    // branch 2 lacks its to bus. Neither enters the matrices.
    NumericalCircuit nc = make_circuit(2, {{0, 1, 0.01, 0.1, 0.0, 0.02}, {1, 1, 0.0, 0.0}, {0, -1, 0.0, 0.1}});
    nc.passive_branch_data.virtual_tap_f[1] = 1.05;  // would leave junk if it entered
    const AdmittanceMatrices a = nc.get_admittance_matrices();
    const AdmittanceMatrices alone = make_circuit(2, {{0, 1, 0.01, 0.1, 0.0, 0.02}}).get_admittance_matrices();
    expect_same<cx>(a.Ybus, alone.Ybus);
    EXPECT_EQ(a.Yf.n_rows, 3u);
    EXPECT_EQ(a.Yf.n_nonzero, 2u);
    EXPECT_EQ(a.Yt.n_nonzero, 2u);
    for (arma::uword k : {1u, 2u}) {
        EXPECT_EQ(a.yff_Yf_idx[k], kNoPosition);
        EXPECT_EQ(a.ytt_Yt_idx[k], kNoPosition);
        EXPECT_EQ(a.yft_Ybus_idx[k], kNoPosition);
    }
    // Its primitives are still given.
    EXPECT_EQ(a.ys[1], cx(0.0, -1e20));
    // The constructor accepts such branches too.
    EXPECT_NO_THROW(AdmittanceMatrices(a.Ybus, a.Yf, a.Yt, a.Yshunt_bus, a.ys, a.ysh2, a.vtap_f, a.vtap_t, a.yff,
                                       a.yft, a.ytf, a.ytt, a.F, a.T));
}

TEST(AdmittanceMatrices, ShuntsAndNoBranches) {
    NumericalCircuit nc = make_circuit(3, {});
    nc.shunt_data = ShuntData(2, 3);
    nc.shunt_data.active = {1, 1};
    nc.shunt_data.bus_idx = {0, 0};
    nc.shunt_data.Y = {cx(1.0, 5.0), cx(0.0, -2.0)};
    const AdmittanceMatrices a = nc.get_admittance_matrices();
    EXPECT_EQ(a.Yf.n_rows, 0u);
    EXPECT_EQ(a.Yf.n_cols, 3u);
    EXPECT_EQ(a.Yf.n_nonzero + a.Yt.n_nonzero, 0u);
    // Ybus = diag(Yshunt_bus) in per unit; buses without shunt store nothing.
    EXPECT_EQ(a.Ybus.n_nonzero, 1u);
    EXPECT_LT(std::abs(cx(a.Ybus(0, 0)) - cx(0.01, 0.03)), 1e-15);
    EXPECT_LT(std::abs(a.Yshunt_bus[0] - cx(0.01, 0.03)), 1e-15);
}

TEST(AdmittanceMatrices, BadInputIsRefused) {
    const arma::vec one{0.1};
    const arma::vec unit{1.0};
    const arma::cx_vec ysh(2, arma::fill::zeros);
    // A bus position at or past nbus, F shorter than the branches, a short
    // Yshunt_bus: index errors.
    expect_throw_text([&] { compute_admittances(2, one, one, one, one, unit, one, unit, unit, {0}, {2}, ysh); },
                      kBounds);
    expect_throw_text([&] { compute_admittances(2, one, one, one, one, unit, one, unit, unit, {}, {1}, ysh); },
                      kBounds);
    expect_throw_text(
        [&] { compute_admittances(2, one, one, one, one, unit, one, unit, unit, {0}, {1}, arma::cx_vec(1)); }, kBounds);
    // Per-branch vectors of different lengths.
    EXPECT_THROW(compute_admittances(2, one, arma::vec{0.1, 0.2}, one, one, unit, one, unit, unit, {0}, {1}, ysh),
                 std::logic_error);
    // A Ybus missing a branch entry cannot index it.
    const AdmittanceMatrices a = compute_admittances(2, one, one, one, one, unit, one, unit, unit, {0}, {1}, ysh);
    const arma::sp_cx_mat diag_only = sp_diag(arma::cx_vec{cx(1, 1), cx(1, 1)});
    expect_throw_text(
        [&] {
            AdmittanceMatrices(diag_only, a.Yf, a.Yt, a.Yshunt_bus, a.ys, a.ysh2, a.vtap_f, a.vtap_t, a.yff, a.yft,
                               a.ytf, a.ytt, a.F, a.T);
        },
        "map::at");
}

// ---------------------------------------------------------------- linear admittances

TEST(LinearAdmittance, SingleBranchAndReducedMatrices) {
    const NumericalCircuit nc = make_circuit(2, {{0, 1, 0.0, 0.5}});
    const ConnectivityMatrices c = nc.get_connectivity_matrices();
    const LinearAdmittanceMatrices lin =
        compute_linear_admittances(nc.passive_branch_data.X, nc.active_branch_data.tap_module, c.Cf, c.Ct);
    expect_dense<double>(lin.Bf, {{2, -2}});
    expect_dense<double>(lin.Bbus, {{2, -2}, {-2, 2}});
    expect_dense<double>(lin.get_Bred({1}), {{2}});
    expect_dense<double>(lin.get_Bslack({1}, {0}), {{-2}});

    // The tap module scales the reactance: b = 1/(0.5·2).
    const LinearAdmittanceMatrices tapped = compute_linear_admittances({0.5}, {2.0}, c.Cf, c.Ct);
    expect_dense<double>(tapped.Bbus, {{1, -1}, {-1, 1}});
    // X = 0 gives b = 1e20.
    EXPECT_EQ(compute_linear_admittances({0.0}, {1.0}, c.Cf, c.Ct).Bf(0, 0), 1e20);

    EXPECT_THROW(compute_linear_admittances({0.5, 0.1}, {1.0}, c.Cf, c.Ct), std::logic_error);
    EXPECT_THROW(compute_linear_admittances({0.5, 0.1}, {1.0, 1.0}, c.Cf, c.Ct), std::logic_error);
}

TEST(LinearAdmittance, FlowsOfAMeshedCircuit) {
    // Triangle 0-1-2 plus a branch out of service and a reduced switch at
    // bus 2. Independent reference: with θ given, the flow of branch k is
    // (θf − θt)/x_k and Bbus·θ is the net flow out of each bus.
    NumericalCircuit nc = make_circuit(3, {{0, 1, 0.0, 0.1}, {1, 2, 0.0, 0.2}, {0, 2, 0.0, 0.25}, {0, 1, 0.0, 0.3},
                                           {2, 2, 0.0, 0.0}});
    nc.passive_branch_data.active[3] = 0;
    const ConnectivityMatrices c = nc.get_connectivity_matrices();
    const LinearAdmittanceMatrices lin =
        compute_linear_admittances(nc.passive_branch_data.X, nc.active_branch_data.tap_module, c.Cf, c.Ct);
    const arma::vec theta{0.0, -0.05, -0.08};
    const arma::vec flows = lin.Bf * theta;
    EXPECT_NEAR(flows[0], 0.05 / 0.1, 1e-12);
    EXPECT_NEAR(flows[1], 0.03 / 0.2, 1e-12);
    EXPECT_NEAR(flows[2], 0.08 / 0.25, 1e-12);
    EXPECT_EQ(flows[3], 0.0);  // out of service: empty row
    EXPECT_EQ(flows[4], 0.0);  // joins bus 2 with itself
    const arma::vec injections = lin.Bbus * theta;
    EXPECT_NEAR(injections[0], flows[0] + flows[2], 1e-12);
    EXPECT_NEAR(injections[1], -flows[0] + flows[1], 1e-12);
    EXPECT_NEAR(injections[2], -flows[1] - flows[2], 1e-12);
}

// ---------------------------------------------------------------- fast decoupled

TEST(FastDecoupledAdmittance, SingleBranchCases) {
    struct Case {
        double B, m;
        std::vector<std::vector<double>> B2;
    };
    const std::vector<Case> cases = {
        {0.0, 1.0, {{10, -10}, {-10, 10}}},
        {0.2, 1.0, {{10.2, -10}, {-10, 10.2}}},
        {0.0, 2.0, {{2.5, -5}, {-5, 10}}},
    };
    for (const Case& c : cases) {
        const NumericalCircuit nc = make_circuit(2, {{0, 1, 0.05, 0.1, 0.0, c.B, c.m}});
        const FastDecoupledAdmittanceMatrices fd = nc.get_fast_decoupled_admittances();
        expect_dense<double>(fd.B1, {{10, -10}, {-10, 10}}, 1e-12);
        expect_dense<double>(fd.B2, c.B2, 1e-12);
    }
    const NumericalCircuit zero_x = make_circuit(2, {{0, 1, 0.0, 0.0}});
    EXPECT_EQ(zero_x.get_fast_decoupled_admittances().B1(0, 0), 1e20);
}

TEST(FastDecoupledAdmittance, SumOfBranchesWithTheirOwnVirtualTaps) {
    const std::vector<TestBranch> branches = {{0, 1, 0.0, 0.1, 0.0, 0.1, 1.0, 0.0, 1.0, 1.1},
                                              {1, 2, 0.0, 0.2, 0.0, 0.0, 1.05, 0.0, 0.95, 0.9},
                                              {0, 2, 0.0, 0.25, 0.0, 0.3, 1.0, 0.0, 1.0, 1.0},
                                              {2, 2, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.02, 0.98}};
    const NumericalCircuit nc = make_circuit(3, branches);
    // An explicit connectivity gives the same as the circuit's own.
    const FastDecoupledAdmittanceMatrices all = nc.get_fast_decoupled_admittances(nc.get_connectivity_matrices());
    arma::sp_mat B1(3, 3), B2(3, 3);
    for (const TestBranch& b : branches) {
        if (b.f == b.t) continue;  // a reduced switch adds nothing
        const NumericalCircuit one = make_circuit(3, {b});
        const FastDecoupledAdmittanceMatrices fd = one.get_fast_decoupled_admittances();
        B1 += fd.B1;
        B2 += fd.B2;
    }
    expect_same<double>(all.B1, B1, 1e-9);
    expect_same<double>(all.B2, B2, 1e-9);
    // Hand value at bus 2: btt of branch 1 with vt 0.9, plus bff of none,
    // plus btt of branch 2.
    EXPECT_NEAR(all.B2(2, 2), (5.0 + 0.0) / (0.9 * 0.9) + (4.0 + 0.3) / 1.0, 1e-9);
}

// ---------------------------------------------------------------- series admittances

TEST(SeriesAdmittance, SplitAddsUpToYbus) {
    NumericalCircuit nc = make_circuit(3, {{0, 1, 0.01, 0.1, 0.0, 0.04}, {1, 2, 0.02, 0.15, 0.01, 0.0},
                                           {0, 2, 0.0, 0.2, 0.0, 0.1}, {2, 2, 0.0, 0.0}});
    nc.shunt_data = ShuntData(1, 3);
    nc.shunt_data.active = {1};
    nc.shunt_data.bus_idx = {2};
    nc.shunt_data.Y = {cx(0.0, 10.0)};
    const SeriesAdmittanceMatrices s = nc.get_series_admittances();
    // A line with charging B adds jB/2 at each of its buses.
    EXPECT_LT(std::abs(s.Yshunt[0] - cx(0.0, 0.02 + 0.05)), 1e-15);
    EXPECT_LT(std::abs(s.Yshunt[2] - cx(0.005, 0.05 + 0.1)), 1e-15);
    // With unit taps, Yseries + diag(Yshunt) = Ybus.
    const AdmittanceMatrices a = nc.get_admittance_matrices();
    expect_same<cx>(s.Yseries + sp_diag(s.Yshunt), a.Ybus, 1e-9);

    // Branch 0 out of service changes neither part.
    nc.passive_branch_data.active[0] = 0;
    const SeriesAdmittanceMatrices off = nc.get_series_admittances();
    EXPECT_LT(std::abs(off.Yshunt[0] - cx(0.0, 0.05)), 1e-15);
    EXPECT_LT(std::abs(cx(off.Yseries(0, 1))), 1e-15);
}

TEST(SeriesAdmittance, TapsScaleOnlyTheSeriesPart) {
    const NumericalCircuit nc = make_circuit(2, {{0, 1, 0.0, 0.1, 0.0, 0.2, 2.0, 0.0, 1.0, 1.0}});
    const SeriesAdmittanceMatrices s = nc.get_series_admittances();
    const cx ys(0.0, -10.0);
    EXPECT_LT(std::abs(cx(s.Yseries(0, 0)) - ys / 4.0), 1e-9);
    EXPECT_LT(std::abs(cx(s.Yseries(0, 1)) + ys / 2.0), 1e-9);
    EXPECT_LT(std::abs(cx(s.Yseries(1, 1)) - ys), 1e-9);
    EXPECT_LT(std::abs(s.Yshunt[0] - cx(0.0, 0.1)), 1e-15);  // not divided by m²

    const SeriesAdmittanceMatrices none = make_circuit(2, {}).get_series_admittances();
    EXPECT_EQ(none.Yseries.n_nonzero, 0u);
    EXPECT_EQ(none.Yshunt.n_elem, 2u);

    const ConnectivityMatrices c = nc.get_connectivity_matrices();
    EXPECT_THROW(compute_series_admittances({0.0}, {0.1}, {0.0}, {0.0}, {1.0}, {0.0}, {1.0}, {1.0}, c.Cf, c.Ct,
                                            arma::cx_vec(3)),
                 std::logic_error);
}

// ---------------------------------------------------------------- bus injections

namespace {

NumericalCircuit injection_circuit() {
    NumericalCircuit nc(4, 0, 0, 0, 3, 3, 1, 1, 0, 0, 0, 0, 0, 100.0, 0);
    LoadData& l = nc.load_data;
    l.active = {1, 1, 0};
    l.bus_idx = {2, 1, 2};
    l.S = {cx(10, 4), cx(-30, -5), cx(99, 99)};  // a load, a static generator, an inactive load
    l.I = {cx(1, 0), cx(0, 0), cx(7, 7)};
    l.Y = {cx(0, 2), cx(0, 0), cx(7, 7)};
    GeneratorData& g = nc.generator_data;
    g.active = {1, 0, 1};
    g.bus_idx = {0, 0, -1};
    g.p = {50, 80, 70};
    g.q = {10, 20, 30};
    BatteryData& b = nc.battery_data;
    b.active = {1};
    b.bus_idx = {2};
    b.p = {5};
    b.q = {-1};
    ShuntData& s = nc.shunt_data;
    s.active = {1};
    s.bus_idx = {3};
    s.Y = {cx(0, 20)};
    return nc;
}

}  // namespace

TEST(BusInjections, ZipInjectionsPerBus) {
    const NumericalCircuit nc = injection_circuit();
    const arma::cx_vec S = nc.get_power_injections();
    ASSERT_EQ(S.n_elem, 4u);
    EXPECT_EQ(S[0], cx(50, 10));       // the inactive generator adds nothing
    EXPECT_EQ(S[1], cx(30, 5));        // static generator row: -(P + jQ)
    EXPECT_EQ(S[2], cx(-10 + 5, -4 - 1));  // load and battery; the inactive load adds nothing
    EXPECT_EQ(S[3], cx(0, 0));
    EXPECT_LT(std::abs(nc.get_power_injections_pu()[2] - cx(-0.05, -0.05)), 1e-15);
    EXPECT_EQ(nc.get_current_injections()[2], cx(-1, 0));
    EXPECT_EQ(nc.get_admittance_injections()[2], cx(0, -2));
    EXPECT_LT(std::abs(nc.get_admittance_injections_pu()[2] - cx(0, -0.02)), 1e-15);
    // Load admittances stay out of the bus shunts, which keep their sign.
    const arma::cx_vec ysh = nc.get_yshunt_bus_pu();
    EXPECT_EQ(ysh[2], cx(0, 0));
    EXPECT_LT(std::abs(ysh[3] - cx(0, 0.2)), 1e-15);
    const arma::vec gen = get_generation_per_bus(nc.generator_data);
    EXPECT_EQ(gen[0], 50.0);
    EXPECT_EQ(arma::accu(gen), 50.0);

    NumericalCircuit bad = injection_circuit();
    bad.generator_data.bus_idx[0] = 4;
    expect_throw_text([&] { bad.get_power_injections(); }, kBounds);
    bad = injection_circuit();
    bad.battery_data = BatteryData(1, 3);  // a block of another bus count
    bad.battery_data.active = {1};
    EXPECT_THROW(bad.get_power_injections(), std::logic_error);
}

TEST(BusInjections, ReactivePowerLimits) {
    NumericalCircuit nc(3, 0, 1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0, 100.0, 0);
    GeneratorData& g = nc.generator_data;
    g.active = {1, 1, 1};
    g.controllable = {1, 1, 0};
    g.bus_idx = {1, 1, 0};
    g.qmax = {30, 50, 99};
    g.qmin = {-10, -20, -99};
    ShuntData& s = nc.shunt_data;
    s.active = {1};
    s.controllable = {1};
    s.bus_idx = {2};
    s.qmax = {15};
    s.qmin = {-5};
    HvdcData& h = nc.hvdc_data;
    h.active = {1};
    h.F = {2};
    h.T = {0};
    h.Qmax_f = {40};
    h.Qmin_f = {-40};
    h.Qmax_t = {25};
    h.Qmin_t = {-35};
    const auto [Qmax, Qmin] = nc.get_reactive_power_limits();
    EXPECT_NEAR(Qmax[1], 0.8, 1e-15);
    EXPECT_NEAR(Qmin[1], -0.3, 1e-15);
    EXPECT_NEAR(Qmax[2], 0.55, 1e-15);  // shunt, then the link's from side
    EXPECT_NEAR(Qmin[2], -0.45, 1e-15);
    EXPECT_NEAR(Qmax[0], 0.25, 1e-15);  // the non-controllable generator adds nothing
    EXPECT_NEAR(Qmin[0], -0.35, 1e-15);
    h.active = {0};
    const auto [Qmax2, Qmin2] = nc.get_reactive_power_limits();
    EXPECT_EQ(Qmax2[0], 1e20);
    EXPECT_EQ(Qmin2[0], -1e20);
    h.active = {1};
    h.T = {3};
    expect_throw_text([&] { nc.get_reactive_power_limits(); }, kBounds);
}

TEST(BusInjections, HvdcFlows) {
    HvdcData h(4, 3);
    h.active = {1, 1, 1, 0};
    h.F = {0, 1, 0, 0};
    h.T = {1, 2, 2, 1};
    h.rates = {200, 200, 200, 200};
    h.control_mode = {HvdcControlType::type_1_Pset, HvdcControlType::type_1_Pset, HvdcControlType::type_0_free,
                      HvdcControlType::type_1_Pset};
    h.Pset = {100, -100, 300, 500};
    h.Vnf = {400, 400, 400, 400};
    h.Vnt = {400, 200, 400, 400};
    h.Vset_f = {1, 1, 1, 1};
    h.Vset_t = {1, 1, 1, 1};
    h.r = {16, 8, 0, 16};
    h.angle_droop = {0, 0, 10, 0};
    const arma::vec Va{0.0, 0.0, 0.0};
    const HvdcFlows fl = compute_hvdc_flows(h, Va, 100.0);
    // Link 0: I = 100/400 kA, losses 16·0.0625 = 1 MW.
    EXPECT_NEAR(fl.losses[0], 0.01, 1e-15);
    EXPECT_NEAR(fl.Pf[0], -1.0, 1e-15);
    EXPECT_NEAR(fl.Pt[0], 0.99, 1e-15);
    EXPECT_NEAR(fl.loading[0], -0.5, 1e-15);  // -100 MW over 200 MVA
    // Link 1 flows backwards: I = -100/200 kA at the to side, losses 2 MW
    // taken at the from side.
    EXPECT_NEAR(fl.losses[1], 0.02, 1e-15);
    EXPECT_NEAR(fl.Pf[1], 0.98, 1e-15);
    EXPECT_NEAR(fl.Pt[1], -1.0, 1e-15);
    // Link 2 is free with no angle difference: Pset clamped to the rating.
    EXPECT_NEAR(fl.Pf[2], -2.0, 1e-15);
    EXPECT_EQ(fl.n_free, 1u);
    // Link 3 is inactive.
    EXPECT_EQ(fl.Pf[3], 0.0);
    EXPECT_EQ(fl.losses[3], 0.0);
    EXPECT_NEAR(fl.Pbus[0], -1.0 - 2.0, 1e-15);
    EXPECT_NEAR(fl.Pbus[1], 0.99 + 0.98, 1e-15);
    EXPECT_NEAR(fl.Pbus[2], -1.0 + 2.0, 1e-15);

    // The angle droop: 0.01 rad is 0.5729577951308232 degrees, times 10 MW
    // per degree, plus the set point.
    h.Pset[2] = 50;
    const HvdcFlows droop = compute_hvdc_flows(h, arma::vec{0.01, 0.0, 0.0}, 100.0);
    EXPECT_NEAR(droop.Pf[2], -(50 + 5.729577951308232) / 100.0, 1e-15);
    // A free link needs the angles of its buses.
    expect_throw_text([&] { compute_hvdc_flows(h, arma::vec{0.0}, 100.0); }, kBounds);
}
