#pragma once
// Small pieces shared by the Newton-type methods: the Jacobian shape checks with their log entries and the verbose header.

#include <cmath>
#include <cstdint>
#include <string>

#include <armadillo>

#include "engine/simulations/power_flow/formulations/pf_formulation_template.h"
#include "engine/simulations/power_flow/pf_messages.h"
#include "utils/console.h"
#include "utils/logger.h"
#include "utils/math_extra.h"

namespace mivo::newton_common {

using mivo::all_finite;

inline int64_t clamp_iterations(int64_t max_iter) { return max_iter < 0 ? 0 : max_iter; }

// Stops the clock and returns the solution after k iterations.
inline NumericPowerFlowResults finish(PfFormulationTemplate& formulation, int64_t k) {
    formulation.toc();
    return formulation.get_solution(k);
}

// The opening of every Newton-type solve: starts the clock and evaluates the
// current state once. No unknowns means nothing to solve.
struct NewtonStart {
    bool no_unknowns = false;
    arma::vec x;
    arma::vec fx;
    bool converged = false;
    double error = 0.0;
};

inline NewtonStart start_solve(PfFormulationTemplate& formulation) {
    formulation.tic();
    NewtonStart s;
    const arma::vec x = formulation.get_x();
    if (x.is_empty()) {
        s.no_unknowns = true;
        return s;
    }
    PfUpdateResult upd = formulation.update(x, 0.0);
    s.fx = std::move(upd.fx);
    s.x = std::move(upd.x);
    s.converged = upd.converged;
    s.error = upd.error;
    return s;
}

// Logs and returns false when J is not square.
inline bool check_square(const arma::sp_mat& J, Logger& logger, const char* device) {
    if (J.n_rows == J.n_cols) return true;
    logger.add_error(pf_messages::kJacobianNotSquare, device, std::to_string(J.n_rows), std::to_string(J.n_cols));
    return false;
}

// Logs and returns false when J's column count differs from fx's length.
inline bool check_sizes(const arma::sp_mat& J, const arma::vec& fx, Logger& logger, const char* device) {
    if (J.n_cols == fx.n_elem) return true;
    logger.add_error(pf_messages::kJacobianResidualSizes, device, std::to_string(J.n_cols),
                     std::to_string(fx.n_elem));
    return false;
}

// Three lines: 59 hyphens, "Iter k", 59 hyphens.
inline void print_iteration_header(int64_t k) {
    const std::string line(59, '-');
    write_stdout(line + "\nIter " + std::to_string(k) + "\n" + line + "\n");
}

}  // namespace mivo::newton_common
