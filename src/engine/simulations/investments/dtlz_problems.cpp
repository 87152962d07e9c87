/*
 * Scores candidate rows on one of two scalable test functions. The constructor picks the function
 * and sets the box 0 to 1 for the variables; evaluate then fills one row of F per row of X and
 * gives G no columns.
 */
#include "engine/simulations/investments/dtlz_problems.h"

#include <cmath>
#include <stdexcept>

namespace mivo {

DtlzProblem::DtlzProblem(const std::string& name, uint64_t n_var_, uint64_t n_obj_) {
    if (name != "dtlz1" && name != "dtlz2") throw std::invalid_argument("Unknown test problem: " + name);
    if (n_obj_ < 2 || n_var_ < n_obj_)
        throw std::invalid_argument("A DTLZ problem needs at least 2 objectives and as many variables");
    dtlz1_ = name == "dtlz1";
    n_var = n_var_;
    n_obj = n_obj_;
    n_constr = 0;
    xl.zeros(n_var);
    xu.ones(n_var);
}

void DtlzProblem::evaluate(const arma::mat& X, arma::mat& F, arma::mat& G) const {
    const arma::uword M = n_obj, n = n_var;
    const double half_pi = std::acos(-1.0) / 2.0;
    const double twenty_pi = 20.0 * std::acos(-1.0);
    F.zeros(X.n_rows, M);
    G.zeros(X.n_rows, 0);
    for (arma::uword r = 0; r < X.n_rows; ++r) {
        double g = 0.0;
        // The variables from index M-1 on feed g, the distance term: with n = 7 and M = 3 these
        // are 2 to 6.
        for (arma::uword i = M - 1; i < n; ++i) {
            const double d = X(r, i) - 0.5;
            g += dtlz1_ ? d * d - std::cos(twenty_pi * d) : d * d;
        }
        // At 0.5 a term is -1, so the added count n-M+1 brings g to 0.
        if (dtlz1_) g = 100.0 * (static_cast<double>(n - M + 1) + g);
        for (arma::uword m = 0; m < M; ++m) {
            // objective m uses the first M-1-m variables fully and variable M-1-m partly
            double f = dtlz1_ ? 0.5 * (1.0 + g) : 1.0 + g;
            const arma::uword full = M - 1 - m;
            for (arma::uword j = 0; j < full; ++j) f *= dtlz1_ ? X(r, j) : std::cos(X(r, j) * half_pi);
            // With M = 3, dtlz1 gives x0*x1, x0*(1-x1) and 1-x0, times the common factor.
            if (m > 0) f *= dtlz1_ ? 1.0 - X(r, full) : std::sin(X(r, full) * half_pi);
            F(r, m) = f;
        }
    }
}

}  // namespace mivo
