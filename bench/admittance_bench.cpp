// Builds the matrices of a synthetic meshed grid of about 10,000 buses and
// prints the time of each step, also as a ratio against a plain sparse
// matrix product measured in the same run: Aᵀ·A with A = Cf − Ct of the same
// grid, one of the products a bus matrix costs when assembled by products.
//
// The circuit's blocks are filled directly; once the compilation of a grid
// is available this benchmark should build a MultiCircuit and call compile.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/bus_injections.h"
#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/sparse_helpers.h"

using namespace mivo;

namespace {

constexpr int kRepeats = 7;

// Best wall time of kRepeats runs, in milliseconds.
double time_ms(const std::function<void()>& step) {
    double best = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        step();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

// A side x side lattice with horizontal and vertical lines, a diagonal every
// seventh bus, a transformer every tenth branch, generators and shunts.
NumericalCircuit meshed_grid(arma::uword side) {
    const arma::uword nbus = side * side;
    std::vector<std::pair<arma::uword, arma::uword>> links;
    for (arma::uword r = 0; r < side; ++r)
        for (arma::uword c = 0; c < side; ++c) {
            const arma::uword b = r * side + c;
            if (c + 1 < side) links.emplace_back(b, b + 1);
            if (r + 1 < side) links.emplace_back(b, b + side);
            if (b % 7 == 0 && r + 1 < side && c + 1 < side) links.emplace_back(b, b + side + 1);
        }
    const arma::uword nbr = links.size();
    const arma::uword ngen = nbus / 50;
    NumericalCircuit nc(nbus, nbr, 0, 0, nbus, ngen, 0, nbus / 20, 0, 0, 0, 0, 0, 100.0, 0);
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    PassiveBranchData& p = nc.passive_branch_data;
    for (arma::uword k = 0; k < nbr; ++k) {
        p.connect(k, static_cast<int64_t>(links[k].first), static_cast<int64_t>(links[k].second));
        p.R[k] = 0.005 + 0.02 * u(rng);
        p.X[k] = 0.05 + 0.2 * u(rng);
        p.B[k] = 0.05 * u(rng);
        if (k % 10 == 0) {
            nc.active_branch_data.tap_module[k] = 0.95 + 0.1 * u(rng);
            nc.active_branch_data.tap_angle[k] = 0.02 * (u(rng) - 0.5);
        }
        if (k % 97 == 0) p.active[k] = 0;
    }
    p.build_connectivity(std::vector<bool>(nbr, true));
    for (arma::uword b = 0; b < nbus; ++b) nc.bus_data.bus_types[b] = BusMode::PQ;
    nc.bus_data.bus_types[0] = BusMode::Slack;
    for (arma::uword g = 0; g < ngen; ++g) {
        nc.generator_data.active[g] = 1;
        nc.generator_data.bus_idx[g] = static_cast<arma::sword>(g * 50 + 1);
        nc.generator_data.p[g] = 100.0 * u(rng);
        nc.bus_data.bus_types[g * 50 + 1] = BusMode::PV;
    }
    for (arma::uword l = 0; l < nbus; ++l) {
        nc.load_data.active[l] = 1;
        nc.load_data.bus_idx[l] = static_cast<arma::sword>(l);
        nc.load_data.S[l] = {20.0 * u(rng), 5.0 * u(rng)};
    }
    for (arma::uword s = 0; s < nc.shunt_data.nelm; ++s) {
        nc.shunt_data.active[s] = 1;
        nc.shunt_data.bus_idx[s] = static_cast<arma::sword>(s * 20);
        nc.shunt_data.Y[s] = {0.0, 10.0 * u(rng)};
    }
    return nc;
}

}  // namespace

int main() {
    const NumericalCircuit nc = meshed_grid(100);
    std::printf("admittance_bench: %llu buses, %llu branches, best of %d runs\n",
                static_cast<unsigned long long>(nc.bus_data.nbus),
                static_cast<unsigned long long>(nc.passive_branch_data.nelm), kRepeats);

    const ConnectivityMatrices conn = nc.get_connectivity_matrices();
    const arma::sp_mat A = arma::conv_to<arma::sp_mat>::from(conn.Cf) - arma::conv_to<arma::sp_mat>::from(conn.Ct);
    const arma::sp_mat At = A.t();
    double ref_nnz = 0.0;
    const double reference = time_ms([&] {
        const arma::sp_mat product = At * A;
        ref_nnz = static_cast<double>(product.n_nonzero);
    });
    std::printf("reference: sparse product A'*A, A = Cf - Ct (%g stored values): %.3f ms\n", ref_nnz, reference);

    const LinearAdmittanceMatrices lin =
        compute_linear_admittances(nc.passive_branch_data.X, nc.active_branch_data.tap_module, conn.Cf, conn.Ct);
    const SimulationIndices idx = nc.get_simulation_indices();
    const arma::uvec pqpv = idx.no_slack;

    struct Step {
        std::string name;
        std::function<void()> run;
    };
    const std::vector<Step> steps = {
        {"power injections (p.u.)", [&] { (void)nc.get_power_injections_pu(); }},
        {"simulation indices", [&] { (void)nc.get_simulation_indices(); }},
        {"connectivity Cf, Ct", [&] { (void)nc.get_connectivity_matrices(); }},
        {"admittances Ybus, Yf, Yt + positions", [&] { (void)nc.get_admittance_matrices(); }},
        {"linear Bbus, Bf",
         [&] {
             (void)compute_linear_admittances(nc.passive_branch_data.X, nc.active_branch_data.tap_module, conn.Cf,
                                              conn.Ct);
         }},
        {"series Yseries, Yshunt", [&] { (void)nc.get_series_admittances(conn); }},
        {"fast-decoupled B1, B2", [&] { (void)nc.get_fast_decoupled_admittances(conn); }},
        {"sp_submatrix Bred", [&] { (void)lin.get_Bred(pqpv); }},
    };
    std::printf("%-40s %12s %10s\n", "step", "time [ms]", "ratio");
    for (const Step& s : steps) {
        const double t = time_ms(s.run);
        std::printf("%-40s %12.3f %10.2f\n", s.name.c_str(), t, t / reference);
    }
    return 0;
}
