#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/power_flow/numerical_methods/dc_power_flow.h"
#include "engine/simulations/power_flow/numerical_methods/fast_decoupled.h"
#include "engine/simulations/power_flow/numerical_methods/gauss_seidel.h"
#include "engine/simulations/power_flow/numerical_methods/helm.h"
#include "engine/simulations/power_flow/numerical_methods/linear_ac.h"
#include "engine/simulations/power_flow/numerical_methods/method_messages.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "pf_method_cases.h"
#include "pf_test_grids.h"

using namespace mivo;
using namespace mivo::pf_cases;
using cx = std::complex<double>;

namespace {

enum class AcMethod { FD, GS, HelmGerm, HelmStart, NR };
const AcMethod kAcMethods[] = {AcMethod::FD, AcMethod::GS, AcMethod::HelmGerm, AcMethod::HelmStart, AcMethod::NR};

const char* name_of(AcMethod m) {
    switch (m) {
        case AcMethod::FD: return "fast-decoupled";
        case AcMethod::GS: return "Gauss-Seidel";
        case AcMethod::HelmGerm: return "HELM from the germ";
        case AcMethod::HelmStart: return "HELM from the start voltage";
        case AcMethod::NR: return "Newton-Raphson";
    }
    return "";
}

NumericPowerFlowResults run(AcMethod m, const IslandData& d, const PowerFlowOptions& o, Logger& logger) {
    switch (m) {
        case AcMethod::FD: return run_fd(d, o, logger);
        case AcMethod::GS: return run_gs(d, o, logger);
        case AcMethod::HelmGerm: return run_helm(d, o, true);
        case AcMethod::HelmStart: return run_helm(d, o, false);
        case AcMethod::NR: return run_nr(d, o, logger);
    }
    return {};
}

// Gauss-Seidel needs many more (cheap) iterations than the others.
PowerFlowOptions options_for(AcMethod m, double tolerance) {
    return options_with(tolerance, m == AcMethod::GS ? 5000 : 60);
}

std::vector<std::string> messages(const Logger& logger) {
    std::vector<std::string> out;
    for (const auto& e : logger.entries_snapshot()) out.push_back(e.msg);
    return out;
}

struct NamedCase {
    std::string name;
    std::function<NumericalCircuit()> circuit;
    arma::cx_vec solution;
};

// The grids of the Newton-Raphson tests and two published cases.
std::vector<NamedCase> ac_cases() {
    using namespace mivo::pf_test;
    std::vector<NamedCase> cases;
    cases.push_back({"two buses",
                     [] {
                         TestGrid g(2);
                         g.line({0, 1, 0.02, 0.08, 0.0});
                         g.slack(0);
                         g.generator(0, 0.0, 1.0);
                         g.load(1, 80.0, 30.0);
                         return compile_island(g.grid);
                     },
                     {}});
    {
        // Exact two-bus solution: |V2|⁴ + (2(rP + xQ) − 1)|V2|² + |z|²|S|² = 0.
        const double r = 0.02, x = 0.08, P = 0.8, Q = 0.3;
        const double a = 1.0 - 2.0 * (r * P + x * Q);
        const double v2sq = 0.5 * (a + std::sqrt(a * a - 4.0 * (r * r + x * x) * (P * P + Q * Q)));
        const cx w = v2sq + cx(r, x) * cx(P, -Q);
        cases.back().solution = {cx(1.0, 0.0), std::polar(std::sqrt(v2sq), -std::arg(w))};
    }
    const std::vector<LineSpec> five_lines = {{0, 1, 0.02, 0.06, 0.06}, {0, 2, 0.08, 0.24, 0.05},
                                              {1, 2, 0.06, 0.18, 0.04}, {1, 3, 0.06, 0.18, 0.04},
                                              {1, 4, 0.04, 0.12, 0.03}, {2, 3, 0.01, 0.03, 0.02},
                                              {3, 4, 0.08, 0.24, 0.05}};
    const arma::cx_vec five_V = {std::polar(1.06, 0.0), std::polar(1.045, -0.035), std::polar(1.01, -0.08),
                                 std::polar(0.995, -0.09), std::polar(0.985, -0.11)};
    cases.push_back({"five buses, manufactured",
                     [=] {
                         return compile_island(manufactured_grid(
                                                   five_V, {Kind::Slack, Kind::PV, Kind::PQ, Kind::PQ, Kind::PQ},
                                                   five_lines)
                                                   .grid);
                     },
                     five_V});
    cases.push_back({"case9", [] { return case9(); }, case9_solution()});
    cases.push_back({"case14", [] { return case14(); }, case14_solution()});
    return cases;
}

}  // namespace

// ---------------------------------------------------------------- AC methods

TEST(PfMethods, AcMethodsReachTheReferenceSolutionsAndAgreeWithNewtonRaphson) {
    const double tol = 1e-9;
    for (const NamedCase& c : ac_cases()) {
        const IslandData d(c.circuit());
        Logger nr_logger;
        const NumericPowerFlowResults nr = run_nr(d, options_with(tol, 25), nr_logger);
        ASSERT_TRUE(nr.converged) << c.name;
        for (AcMethod m : kAcMethods) {
            Logger logger;
            const NumericPowerFlowResults r = run(m, d, options_for(m, tol), logger);
            const std::string what = c.name + ", " + name_of(m);
            ASSERT_TRUE(r.converged) << what << ": error " << r.norm_f << " after " << r.iterations;
            EXPECT_LT(r.norm_f, tol) << what;
            EXPECT_GT(r.iterations, 0) << what;
            EXPECT_TRUE(logger.entries_snapshot().empty()) << what;
            EXPECT_LT(arma::abs(r.V - c.solution).max(), 1e-7) << what;
            EXPECT_LT(arma::abs(r.V - nr.V).max(), 1e-7) << what;
            // Bus powers (MVA) and branch flows agree with Newton-Raphson's.
            EXPECT_LT(arma::abs(r.Scalc - nr.Scalc).max(), 1e-5) << what;
            EXPECT_LT(arma::abs(r.Sf - nr.Sf).max(), 1e-5) << what;
            EXPECT_LT(arma::abs(r.losses - (r.Sf + r.St)).max(), 1e-9) << what;
        }
    }
}
