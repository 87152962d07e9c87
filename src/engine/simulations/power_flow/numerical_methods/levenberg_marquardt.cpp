/*
 * Solves a power-flow formulation by damped least squares: a pass solves (JᵀJ + mu·I)·dx = Jᵀf and
 * tries the point x − dx. The formulation holds the state, so a trial moves it, and the loop then
 * either commits the point with the controls acting or evaluates the old x again to undo the move.
 * The ratio of actual to predicted cost fall decides between the two and sets mu for the next
 * pass.
 */
#include "engine/simulations/power_flow/numerical_methods/levenberg_marquardt.h"

#include <algorithm>
#include <cmath>

#include "engine/simulations/power_flow/numerical_methods/newton_common.h"
#include "engine/simulations/power_flow/pf_messages.h"
#include "utils/cancellation.h"
#include "utils/sparse_lu.h"

namespace mivo {

using namespace newton_common;

namespace {

// The normal-equation pieces of the current point.
struct NormalSystem {
    arma::sp_mat A;  // JᵀJ
    arma::vec g;     // Jᵀf
};

NormalSystem build_normal_system(const arma::sp_mat& J, const arma::vec& fx) {
    const arma::sp_mat Jt = J.t();
    return {Jt * J, Jt * fx};
}

arma::sp_mat damped(const arma::sp_mat& A, double mu) {
    arma::sp_mat I = arma::speye<arma::sp_mat>(A.n_cols, A.n_cols);
    return A + mu * I;
}

}  // namespace

NumericPowerFlowResults levenberg_marquardt(PfFormulationTemplate& formulation, int64_t max_iter, Logger& logger) {
    const char* device = pf_messages::kLevenbergMarquardt;
    max_iter = clamp_iterations(max_iter);
    NewtonStart start = start_solve(formulation);
    if (start.no_unknowns) return finish(formulation, 0);
    arma::vec x = std::move(start.x);
    arma::vec fx = std::move(start.fx);
    bool converged = start.converged;
    if (converged) {
        return finish(formulation, 0);
    }

    arma::sp_mat J = formulation.get_J();
    if (!check_square(J, logger, device) || !check_sizes(J, fx, logger, device)) {
        return finish(formulation, 0);
    }
    NormalSystem sys = build_normal_system(J, fx);
    // The starting damping scales with the largest diagonal entry of JᵀJ: a maximum of 400 gives
    // mu = 0.4.
    double mu = 1e-3 * arma::max(arma::vec(sys.A.diag()));
    double F = 0.5 * arma::dot(fx, fx);
    if (max_iter == 0) {
        return finish(formulation, 0);
    }

    // Symmetric positive (semi)definite system: diagonal pivots.
    SparseLuReal lu(SparseLuOptions::power_flow());
    bool analysed = false;

    double nu = 2.0;
    int64_t k = 0;
    while (true) {
        ++k;
        check_stop();
        const SparseLuStatus status = analysed ? lu.refactorize(damped(sys.A, mu)) : lu.factorize(damped(sys.A, mu));
        analysed = true;
        // dx enters the solve as the right-hand side Jᵀf and leaves as the solution, which is why
        // the step is subtracted from x.
        arma::vec dx = sys.g;
        if (status == SparseLuStatus::NonFinite) {
            logger.add_error(pf_messages::kLmSystemNotFinite, device);
            break;
        }
        if (status != SparseLuStatus::Ok || lu.solve(dx) != SparseLuStatus::Ok) {
            logger.add_error(pf_messages::kLmSingular, device);
            break;
        }

        // Predicted decrease of the cost for the step h = −dx.
        const double dL = 0.5 * arma::dot(dx, mu * dx + sys.g);
        // Actual cost at the trial point, evaluated without controls.
        PfUpdateResult trial = formulation.update(x - dx, 0.0);
        const double F_new = 0.5 * arma::dot(trial.fx, trial.fx);
        const double rho = (F - F_new) / dL;

        // A NaN trial cost makes rho NaN, which fails the comparison and so rejects the trial.
        if (dL > 0.0 && rho > 0.0) {
            // Accept: take the trial point, letting the controls act.
            PfUpdateResult upd = formulation.update(trial.x, formulation.controls_start_tolerance);
            fx = std::move(upd.fx);
            x = std::move(upd.x);
            converged = upd.converged;
            J = formulation.get_J();
            if (!check_square(J, logger, device) || !check_sizes(J, fx, logger, device)) break;
            sys = build_normal_system(J, fx);
            F = 0.5 * arma::dot(fx, fx);
            // The factor follows how well the model predicted the fall: rho = 1 gives 1/3, rho =
            // 0.5 leaves mu unchanged and rho near 0 almost doubles it.
            mu *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * rho - 1.0, 3.0));
            nu = 2.0;
        } else {
            // Reject: back to the last accepted point, more damping.
            PfUpdateResult upd = formulation.update(x, 0.0);
            fx = std::move(upd.fx);
            x = std::move(upd.x);
            converged = upd.converged;
            // sys and F still belong to the accepted x, so only the damping changes. Three
            // rejections in a row multiply mu by 2, 4 and 8, 64 in total.
            mu *= nu;
            nu *= 2.0;
        }
        // Rejected trials count towards max_iter too.
        if (k >= max_iter || converged) break;
    }
    return finish(formulation, k);
}

}  // namespace mivo
