#pragma once
// Primal-dual interior-point solver of the AC optimal power flow of one
// island, its step rules and termination test, and the solve of its Newton
// (KKT) system.

#include <cstdint>

#include <armadillo>

namespace mivo {

class AcOpfProblem;

struct IpsResult {
    arma::vec x;
    double error = 0.0;
    double gamma = 0.0;
    arma::vec lam;
    arma::vec dlam;
    arma::vec mu;
    arma::vec z;
    arma::vec kkt_rhs;
    bool converged = false;
    int iterations = 0;
    arma::vec error_history;
};

// Time spent per part of the solve, seconds (filled when asked for).
struct IpsTiming {
    double evaluation = 0.0;
    double derivatives = 0.0;
    double kkt_assembly = 0.0;
    double factorisation = 0.0;
    double first_factorisation = 0.0;
    int factorisations = 0;
};

// Largest order for which the dense fallbacks of the KKT solve run.
inline constexpr arma::uword kMaxDenseKktOrder = 5000;

// Solves A·x = b: sparse LU, then (up to kMaxDenseKktOrder) the dense solve
// with its approximate fallback, the pseudo-inverse and the regularised
// normal equations. True when a method gave an all-finite solution.
bool solve_kkt_system(arma::vec& x, const arma::sp_mat& A, const arma::vec& b);

double norm_inf(const arma::vec& v);
double feasibility_condition(const arma::vec& g, const arma::vec& h, const arma::vec& x, const arma::vec& z);
double gradient_condition(const arma::vec& lx, const arma::vec& lam, const arma::vec& mu);
double max_step_length(const arma::vec& v, const arma::vec& dv, double boundary_fraction);
double centering_factor(const arma::vec& mu, const arma::vec& z, const arma::vec& dmu, const arma::vec& dz,
                        double alpha_p, double alpha_d);
bool ips_converged(const AcOpfProblem& problem, bool step_control, double feas, double grad, double comp, double cost,
                   double gamma, double tolerance);
// The same test by bus count (the problem is read only for it).
bool ips_converged(arma::uword n_bus, bool step_control, double feas, double grad, double comp, double cost,
                   double gamma, double tolerance);

IpsResult interior_point_solve(AcOpfProblem& problem, int max_iterations, bool warm_start, int verbose,
                               bool step_control, double tolerance, double trust_radius, double boundary_fraction,
                               IpsTiming* timing = nullptr);

}  // namespace mivo
