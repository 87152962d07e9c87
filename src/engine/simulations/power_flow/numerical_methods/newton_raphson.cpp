#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"

#include "engine/simulations/power_flow/numerical_methods/newton_common.h"
#include "engine/simulations/power_flow/pf_messages.h"
#include "utils/cancellation.h"
#include "utils/sparse_lu.h"

namespace mivo {

using namespace newton_common;

NumericPowerFlowResults newton_raphson(PfFormulationTemplate& formulation, int64_t max_iter, Logger& logger,
                                       double tolerance, double trust_radius) {
    const char* device = pf_messages::kNewtonRaphson;
    max_iter = clamp_iterations(max_iter);
    NewtonStart start = start_solve(formulation);
    if (start.no_unknowns) return finish(formulation, 0);
    arma::vec x = std::move(start.x);
    arma::vec fx = std::move(start.fx);
    bool converged = start.converged;
    double e = start.error;

    if (!all_finite(fx)) {
        logger.add_error(pf_messages::kNrInitialNotFinite, device);
        return finish(formulation, 0);
    }

    const bool verbose = formulation.options.verbose > 1;
    if (verbose) {
        print_iteration_header(0);
        formulation.print_x(x, "\nx");
    }

    const double mu0 = (trust_radius <= 1.0) ? trust_radius : 1.0;
    if (converged || max_iter == 0) {
        return finish(formulation, 0);
    }

    int64_t k = 0;
    while (true) {
        ++k;
        check_stop();
        // The formulation's own matrix, refilled in place each iteration.
        const arma::sp_mat& J = formulation.jacobian();
        if (!check_square(J, logger, device)) break;
        if (!check_sizes(J, fx, logger, device)) break;
        if (!all_finite(fx)) {
            logger.add_error(pf_messages::kNrSystemNotFinite, device);
            break;
        }
        // The formulation's factorisation of this pattern, refactorised; it
        // refuses a non-finite J before any work.
        SparseLuStatus status = SparseLuStatus::Ok;
        SparseLuReal& lu = formulation.factorize_jacobian(J, status);
        if (status == SparseLuStatus::NonFinite) {
            logger.add_error(pf_messages::kNrSystemNotFinite, device);
            break;
        }
        arma::vec dx = -fx;
        if (status != SparseLuStatus::Ok || lu.solve(dx) != SparseLuStatus::Ok) {
            logger.add_error(pf_messages::kNrSingular, device);
            break;
        }
        if (!all_finite(dx)) {
            logger.add_error(pf_messages::kNrUpdateNotFinite, device);
            break;
        }

        // Backtracking: shrink the step until the error falls (a NaN error
        // never counts as a fall) or the factor reaches the tolerance, or 0
        // whatever the tolerance. Each trial costs an evaluation: polled.
        arma::vec x_new = x;
        double e_new = e;
        double mu = mu0;
        if (mu0 > tolerance) {
            do {
                check_stop();
                PfCheckResult chk = formulation.check_error(x + mu * dx);
                x_new = std::move(chk.x);
                e_new = chk.error;
                mu *= 0.25;
            } while (mu > tolerance && mu > 0.0 && !(e_new < e));
        }

        PfUpdateResult upd = formulation.update(x_new, formulation.controls_start_tolerance);
        fx = std::move(upd.fx);
        x = std::move(upd.x);
        converged = upd.converged;
        e = upd.error;

        if (verbose) {
            // J and dx belong to the layout before the update; when a control
            // changed the unknowns their names no longer apply.
            const bool same_layout = dx.n_elem == x.n_elem && J.n_rows == fx.n_elem;
            print_iteration_header(k);
            if (same_layout) formulation.print_J(J, "\nJ");
            formulation.print_fx(fx, "\nf");
            if (same_layout) formulation.print_x(dx, "\ndx");
            formulation.print_x(x, "\nx");
        }
        if (k >= max_iter || converged) break;
    }
    return finish(formulation, k);
}

}  // namespace mivo
