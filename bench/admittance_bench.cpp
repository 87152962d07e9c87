// Compiles the synthetic 10,000-bus grid from its devices, builds the
// matrices of the compiled circuit and prints the time of each step (the
// compilation included), also as a ratio against a plain sparse matrix
// product measured in the same run: Aᵀ·A with A = Cf − Ct of the same grid,
// one of the products a bus matrix costs when assembled by products.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/bus_injections.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/sparse_helpers.h"
#include "synthetic_grid.h"
#include "utils/logger.h"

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

}  // namespace

int main() {
    const MultiCircuit grid = bench::synthetic_grid(1);
    Logger logger;
    const NumericalCircuit nc = compile(grid, logger, 0);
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
        {"compile (grid to circuit)",
         [&] {
             Logger scratch;
             (void)compile(grid, scratch, 0);
         }},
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
