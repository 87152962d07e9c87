/*
 * Solves one island by repeated sweeps that correct the voltages of the PQ and PV buses from their
 * own power balance and the diagonal of the admittance matrix. The solver works on private copies
 * of the voltage, the injections and the bus lists; after a sweep it rebuilds modules, specified
 * power and calculated power, measures the mismatch, and then lets the controls edit the copies.
 * An edit by a control has to be followed by a new specified power and a new measurement, since
 * the loop condition reads only the last one.
 */
#include "engine/simulations/power_flow/numerical_methods/gauss_seidel.h"

#include <algorithm>
#include <complex>
#include <stdexcept>

#include "engine/simulations/power_flow/numerical_methods/fast_decoupled.h"
#include "engine/simulations/power_flow/numerical_methods/method_messages.h"
#include "engine/simulations/power_flow/numerical_methods/method_support.h"
#include "engine/simulations/power_flow/pf_controls.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "engine/simulations/power_flow/results_from_voltage.h"
#include "utils/cancellation.h"
#include "utils/math_extra.h"
#include "utils/index_errors.h"

namespace mivo {

namespace {

using method_support::join_indices;

using cx = std::complex<double>;

// The stored diagonal of Y (0 where nothing is stored).
arma::cx_vec sparse_diagonal_of(const arma::sp_cx_mat& Y) {
    const arma::uword n = std::min(Y.n_rows, Y.n_cols);
    arma::cx_vec d(n, arma::fill::zeros);
    // Pending element writes of an Armadillo sparse matrix may still sit in its cache; the raw
    // column arrays are valid only after the sync.
    Y.sync();
    for (arma::uword c = 0; c < n; ++c)
        for (arma::uword e = Y.col_ptrs[c]; e < Y.col_ptrs[c + 1]; ++e)
            if (Y.row_indices[e] == c) d[c] += Y.values[e];
    return d;
}

void check_bus(arma::uword b, arma::uword n) {
    if (b >= n) throw_index_error();
}

}  // namespace

NumericPowerFlowResults gauss_seidel_power_flow(const NumericalCircuit& nc, const arma::cx_vec& V_start,
                                                const arma::cx_vec& S, const arma::cx_vec& I, const arma::cx_vec& Y,
                                                const arma::vec& Qmin, const arma::vec& Qmax,
                                                const SimulationIndices& indices, const AdmittanceMatrices& adm,
                                                const PowerFlowOptions& options, Logger& logger,
                                                const DeviceNames& names) {
    NumericPowerFlowResults r = method_support::sized_results(nc);
    r.tic();
    r.reset_branch_results();
    const arma::sp_cx_mat& Ybus = adm.Ybus;
    const uint64_t limit = method_support::iteration_limit(options.max_iter);
    const double tolerance = options.tolerance;

    arma::cx_vec V = V_start;
    // Vm is both the module the PV buses are put back to and the input of the voltage-dependent
    // loads, so it has to follow V.
    arma::vec Vm = modules(V);
    const arma::cx_vec d = sparse_diagonal_of(Ybus);
    arma::cx_vec S2 = S;
    // Private bus lists: the reactive limits move buses from pv to pq.
    arma::uvec pq = indices.pq;
    arma::uvec pv = indices.pv;
    const arma::uvec& p = indices.p;
    const arma::uvec& vd = indices.vd;
    DistributedSlack slack = options.distributed_slack ? DistributedSlack(nc, vd, slack_participation(nc))
                                                       : DistributedSlack();

    // The PV buses' active power is the specified one at the modules
    // reached, their current and admittance loads included.
    auto finish = [&](const arma::cx_vec& Scalc, double e, bool c, uint64_t k) {
        r.V = V;
        r.Scalc = Scalc;
        results_from_voltage(r, nc, compute_specified_power(S2, I, Y, Vm), adm.Yshunt_bus, V, Vm, vd, pv, Ybus,
                             adm.Yf, adm.Yt);
        r.Scalc *= nc.Sbase;
        r.converged = c;
        r.norm_f = e;
        r.iterations = static_cast<int64_t>(k);
        r.toc();
    };

    // The sweeps hold PV modules only: a remote regulator (P) and the bus it
    // regulates (PQV) have no update here, so such an island is not solved.
    if (!p.is_empty() || !indices.pqv.is_empty()) {
        const arma::uvec& held = indices.pqv.is_empty() ? p : indices.pqv;
        method_support::log_bus_errors(logger, method_messages::kGsRemoteControl,
                                       std::vector<arma::uword>(held.begin(), held.end()), nc, names);
        set_unsolved_results(nc, V, S, 0, r);
        r.toc();
        return r;
    }

    arma::uvec pqpv = join_indices(pv, pq);
    if (pqpv.is_empty()) {
        finish(compute_power(Ybus, V), 0.0, true, 0);
        return r;
    }
    // The sweeps index without bounds checks, so the buses are checked once here. The reactive
    // limits only move buses between the two lists, which leaves their union the same.
    for (arma::uword b : pqpv) check_bus(b, std::min({V.n_elem, d.n_elem, S2.n_elem}));

    arma::cx_vec Ssp = compute_specified_power(S2, I, Y, Vm);
    arma::cx_vec Scalc = compute_power(Ybus, V);
    arma::vec f = stack_mismatch(Scalc, Ssp, pqpv, pq);
    double e = infinity_norm(f);
    // A NaN error makes this comparison false, so it never counts as converged.
    bool c = tolerance > e;
    uint64_t k = 0;
    auto remeasure = [&]() {
        f = stack_mismatch(Scalc, Ssp, pqpv, pq);
        e = infinity_norm(f);
        c = tolerance > e;
    };

    if (limit > 0 && !c) {
        do {
            check_stop();
            // PQ sweep, on the voltages from before the sweep.
            {
                // J is taken for the whole list before any voltage changes, so the order of the
                // buses in pq has no effect.
                const arma::cx_vec J = sp_times_cx_vec(select_sparse_rows(Ybus, pq), V);
                for (arma::uword i = 0; i < pq.n_elem; ++i) {
                    const arma::uword b = pq[i];
                    // The correction is the current the specified power asks for less the current
                    // J of the network, over the bus's own admittance: with conj(Ssp / V) = 0.5, J
                    // = 0.3 and d = 10 the voltage moves by 0.02.
                    V[b] += (std::conj(Ssp[b] / V[b]) - J[i]) / d[b];
                }
            }
            // PV sweep: the reactive power from the network, then the
            // update back onto the start module.
            if (!pv.is_empty()) {
                const arma::sp_cx_mat Ypv = select_sparse_rows(Ybus, pv);
                arma::cx_vec J = sp_times_cx_vec(Ypv, V);
                for (arma::uword i = 0; i < pv.n_elem; ++i) {
                    const arma::uword b = pv[i];
                    // This value lasts for one sweep only, because Ssp is rebuilt from S2
                    // afterwards.
                    Ssp[b].imag((V[b] * std::conj(J[i])).imag());
                }
                J = sp_times_cx_vec(Ypv, V);
                for (arma::uword i = 0; i < pv.n_elem; ++i) {
                    const arma::uword b = pv[i];
                    V[b] += (std::conj(Ssp[b] / V[b]) - J[i]) / d[b];
                    // Keeps the new angle and restores the module: a bus held at 1.02 that comes
                    // out at 1.05 is scaled by 1.02 / 1.05. Vm must still hold the modules from
                    // before the sweep here.
                    V[b] *= Vm[b] / std::abs(V[b]);
                }
            }

            Vm = modules(V);
            Ssp = compute_specified_power(S2, I, Y, Vm);
            Scalc = compute_power(Ybus, V);
            pqpv = join_indices(pv, pq);
            remeasure();

            if (options.control_Q && e < 0.01 && (p.n_elem + pv.n_elem) > 0) {
                // A switch changes pq, pv and S2 but not V, so Scalc stays valid and only the
                // lists, the specified power and the mismatch are renewed.
                if (apply_reactive_limits(pq, pv, Scalc, S2, Qmin, Qmax, I, Y, Vm) > 0) {
                    pqpv = join_indices(pv, pq);
                    // The switched buses are now held at their limits.
                    Ssp = compute_specified_power(S2, I, Y, Vm);
                    remeasure();
                }
            }
            // e may just have been remeasured: if a switch lifted it to 0.01 or more, the slack
            // waits for a later sweep.
            if (options.distributed_slack && e < 0.01) {
                if (slack.apply(Scalc, S2, I, Y, Vm, tolerance)) {
                    Ssp = compute_specified_power(S2, I, Y, Vm);
                    remeasure();
                }
            }
            if (options.verbose > 1 && !all_finite(f)) logger.add_error(method_messages::kGsNotFinite);
            ++k;
        } while (k < limit && !c);
    }

    // With a limit of 0, or a start that already meets the tolerance, this reports the start
    // voltage with k = 0.
    finish(Scalc, e, c, k);
    return r;
}

}  // namespace mivo
