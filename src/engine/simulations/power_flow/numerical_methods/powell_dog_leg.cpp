/*
 * Minimises the cost ½·f·f of a power flow by trust-region steps. The loop carries x, fx, J, g and
 * F of the last accepted point, along with the radius delta. Each pass picks a step no longer than
 * delta, tries it with the controls held back, and then either repeats the update with the
 * controls acting or moves the formulation back. The formulation itself holds the state, so each
 * return goes through finish, which gets the number of passes made.
 */
#include "engine/simulations/power_flow/numerical_methods/powell_dog_leg.h"

#include <algorithm>
#include <cmath>

#include "engine/simulations/power_flow/numerical_methods/newton_common.h"
#include "engine/simulations/power_flow/pf_messages.h"
#include "utils/cancellation.h"
#include "utils/sparse_lu.h"

namespace mivo {

using namespace newton_common;

NumericPowerFlowResults powell_dog_leg(PfFormulationTemplate& formulation, int64_t max_iter, Logger& logger,
                                       double trust_radius) {
    const char* device = pf_messages::kPowellDogLeg;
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
    if (!check_square(J, logger, device)) {
        return finish(formulation, 0);
    }
    // g = Jᵀ·f is the gradient of ½·f·f, so −g is the direction of steepest descent.
    arma::vec g = J.t() * fx;
    if (max_iter == 0) {
        return finish(formulation, 0);
    }

    double delta = trust_radius;
    double F = 0.5 * arma::dot(fx, fx);
    bool j_changed = true;  // J (hence the Gauss-Newton step) differs from the last factorised one
    arma::vec gn;
    double alpha = 0.0;
    int64_t k = 0;
    while (true) {
        ++k;
        check_stop();
        if (j_changed) {
            // Cauchy factor of the steepest-descent direction −g.
            const arma::vec Jg = J * g;
            // This alpha minimises the linearised cost ½·|f − alpha·J·g|² along −g.
            alpha = arma::dot(g, g) / arma::dot(Jg, Jg);
            if (!check_sizes(J, fx, logger, device)) break;
            SparseLuStatus status = SparseLuStatus::Ok;
            SparseLuReal& lu = formulation.factorize_jacobian(J, status);
            // gn holds the right-hand side −f here; the solve below overwrites it with the step.
            gn = -fx;
            if (status == SparseLuStatus::NonFinite) {
                logger.add_error(pf_messages::kPdlSystemNotFinite, device);
                break;
            }
            if (status != SparseLuStatus::Ok || lu.solve(gn) != SparseLuStatus::Ok) {
                logger.add_error(pf_messages::kPdlSingular, device);
                break;
            }
            // A rejected step leaves J as it was, so the next pass reuses gn and alpha and pays
            // only for a new trial.
            j_changed = false;
        }
        const arma::vec sd = -alpha * g;  // the Cauchy step

        arma::vec dx;
        double dL;
        const double gn_norm = arma::norm(gn);
        if (gn_norm <= delta) {
            dx = gn;
            // The full Gauss-Newton step brings the linear model to zero, so the predicted
            // decrease is the whole cost F.
            dL = F;
        } else {
            const double sd_norm = arma::norm(sd);
            if (sd_norm >= delta) {
                dx = (delta / sd_norm) * sd;
                // Decrease predicted for the shortened Cauchy step. With alpha = 0.5, |g| = 4 and
                // delta = 1, sd_norm is 2 and dL = 1·(4 − 1)/1 = 3.
                dL = delta * (2.0 * arma::norm(alpha * g) - delta) / (2.0 * alpha);
            } else {
                const arma::vec b = gn - sd;
                const double t = arma::dot(sd, b);
                const double bb = arma::dot(b, b);
                const double aa = arma::dot(sd, sd);
                const double r = t * t + bb * (delta * delta - aa);
                // beta is the positive root of |sd + beta·b| = delta. The form follows the sign of
                // t so that two nearly equal numbers are not subtracted. With aa = 1, t = 0, bb =
                // 4 and delta = 2, r = 12 and beta ≈ 0.87.
                const double beta = (t <= 0.0) ? (std::sqrt(r) - t) / bb : (delta * delta - aa) / (t + std::sqrt(r));
                dx = sd + beta * b;
                dL = 0.5 * alpha * (1.0 - beta) * (1.0 - beta) * arma::dot(g, g) + beta * (2.0 - beta) * F;
            }
        }

        // Actual cost at the trial point, evaluated without controls.
        PfUpdateResult trial = formulation.update(x + dx, 0.0);
        const double F_new = 0.5 * arma::dot(trial.fx, trial.fx);
        const double rho = (dL > 0.0) ? (F - F_new) / dL : 0.0;

        if (dL > 0.0 && rho > 0.0) {
            // Accept: take the trial point, letting the controls act.
            PfUpdateResult upd = formulation.update(trial.x, formulation.controls_start_tolerance);
            fx = std::move(upd.fx);
            x = std::move(upd.x);
            converged = upd.converged;
            J = formulation.get_J();
            if (!check_square(J, logger, device)) break;
            g = J.t() * fx;
            // The controls may have changed f since the trial, so the cost is taken from the new
            // fx and not from F_new.
            F = 0.5 * arma::dot(fx, fx);
            j_changed = true;
            if (rho > 0.75) {
                delta = std::max(delta, 3.0 * arma::norm(dx));
            } else if (rho < 0.25) {
                delta *= 0.5;
            }
        } else if (!(dL > 0.0) || rho < 0.25) {
            // Reject: back to the last accepted point with a smaller radius.
            PfUpdateResult upd = formulation.update(x, 0.0);
            fx = std::move(upd.fx);
            x = std::move(upd.x);
            converged = upd.converged;
            // J, g and F still belong to this point, so j_changed stays false.
            delta *= 0.5;
        } else {
            // A NaN gain ratio (the trial's error is not finite): no step
            // can be judged, so the method gives up, not converged.
            logger.add_error(pf_messages::kPdlUnhandledRho, device);
            break;
        }
        // Rejected passes count towards max_iter too.
        if (k >= max_iter || converged) break;
    }
    return finish(formulation, k);
}

}  // namespace mivo
