#include "engine/simulations/power_flow/numerical_methods/fast_decoupled.h"

#include <cmath>
#include <complex>
#include <stdexcept>

#include "engine/numerical_circuit/simulation_indices.h"
#include "engine/numerical_circuit/sparse_helpers.h"
#include "engine/simulations/power_flow/numerical_methods/method_messages.h"
#include "engine/simulations/power_flow/numerical_methods/method_support.h"
#include "engine/simulations/power_flow/pf_controls.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "engine/simulations/power_flow/results_from_voltage.h"
#include "utils/cancellation.h"
#include "utils/sparse_lu.h"
#include "utils/math_extra.h"

namespace mivo {

namespace {

using method_support::join_indices;
using method_support::polar_voltage;

// The bus lists of the half iterations: angle unknowns and active-power rows
// A, module unknowns M and reactive-power rows Q.
struct Layout {
    arma::uvec A;
    arma::uvec M;
    arma::uvec Q;
};

Layout make_layout(const arma::uvec& pv, const arma::uvec& pq, const arma::uvec& p, const arma::uvec& pqv) {
    return {join_indices({&pv, &pq, &p, &pqv}), join_indices({&pq, &p}), join_indices({&pq, &pqv})};
}

// The two reduced matrices, factorised.
struct Factors {
    // B' and B'' are symmetric-like with strong diagonals.
    SparseLuReal Bp{SparseLuOptions::power_flow()};
    SparseLuReal Bpp{SparseLuOptions::power_flow()};
};

bool factorize(const arma::sp_mat& B1, const arma::sp_mat& B2, const Layout& L, Factors& f) {
    if (f.Bp.factorize(sp_submatrix(B1, L.A, L.A)) != SparseLuStatus::Ok) return false;
    if (L.Q.is_empty()) {
        f.Bpp.clear();
        return true;
    }
    // Square only when the island has as many P as PQV buses.
    return f.Bpp.factorize(sp_submatrix(B2, L.Q, L.M)) == SparseLuStatus::Ok;
}

// Power mismatch divided by the voltage modules, split by the layout.
struct Mismatch {
    arma::cx_vec Scalc;
    arma::vec dP;
    arma::vec dQ;
    double eP = 0.0;
    double eQ = 0.0;
};

Mismatch evaluate(const arma::sp_cx_mat& Ybus, const arma::cx_vec& V, const arma::vec& Vm, const arma::cx_vec& Sspec,
                  const Layout& L) {
    Mismatch m;
    m.Scalc = compute_power(Ybus, V);
    const arma::cx_vec mis = (m.Scalc - Sspec) / Vm;
    m.dP = arma::real(mis.elem(L.A));
    m.dQ = arma::imag(mis.elem(L.Q));
    m.eP = infinity_norm(m.dP);
    m.eQ = L.Q.is_empty() ? 0.0 : infinity_norm(m.dQ);
    return m;
}

// Both errors strictly below the tolerance (a NaN never is).
bool within(const Mismatch& m, double tolerance) { return tolerance > m.eP && tolerance > m.eQ; }

}  // namespace

void set_unsolved_results(const NumericalCircuit& nc, const arma::cx_vec& V, const arma::cx_vec& S,
                          int64_t iterations, NumericPowerFlowResults& results) {
    results.V = V;
    results.Scalc = S * nc.Sbase;
    results.converged = false;
    results.norm_f = 1e20;
    results.iterations = iterations;
}

arma::vec join_vectors(const std::vector<arma::vec>& parts) {
    arma::uword n = 0;
    for (const arma::vec& v : parts) n += v.n_elem;
    arma::vec out(n);
    arma::uword o = 0;
    for (const arma::vec& v : parts)
        for (double x : v) out[o++] = x;
    return out;
}

NumericPowerFlowResults fast_decoupled_power_flow(
    const NumericalCircuit& nc, const arma::cx_vec& V0, arma::cx_vec& S, const arma::cx_vec& I,
    const arma::cx_vec& Y, double tolerance, const arma::sp_cx_mat& Ybus, const arma::sp_cx_mat& Yf,
    const arma::sp_cx_mat& Yt, const arma::cx_vec& Yshunt_bus, const arma::sp_mat& B1, const arma::sp_mat& B2,
    const arma::uvec& pv_in, const arma::uvec& pq_in, const arma::uvec& pqv_in, const arma::uvec& p_in,
    const arma::uvec& vd,
    const arma::vec& Qmin, const arma::vec& Qmax, const arma::vec& installed_power, int64_t max_iter,
    bool control_Q, bool distributed_slack, Logger& logger, const DeviceNames& names) {
    NumericPowerFlowResults r = method_support::sized_results(nc);
    r.tic();
    r.reset_branch_results();
    const uint64_t limit = method_support::iteration_limit(max_iter);

    arma::cx_vec V = V0;
    arma::vec Va = angles(V);
    arma::vec Vm = modules(V);

    // Working bus lists: the reactive limits move PV buses and remote
    // regulators (P) with the buses they regulate (PQV) to pq.
    SimulationIndices idx;
    idx.pv = pv_in;
    idx.pq = pq_in;
    idx.pqv = pqv_in;
    idx.p = p_in;
    idx.link_remote_controls(nc);
    const arma::uvec& pv = idx.pv;
    DistributedSlack slack = distributed_slack ? DistributedSlack(nc, vd, installed_power) : DistributedSlack();
    Layout L = make_layout(idx.pv, idx.pq, idx.p, idx.pqv);

    // Completes r from the voltage reached and the last evaluation; the PV
    // buses' active power is the specified one at the modules reached, their
    // current and admittance loads included.
    auto finish = [&](const arma::cx_vec& Scalc, double norm, bool converged, int64_t iterations) {
        r.V = V;
        r.Scalc = Scalc;
        results_from_voltage(r, nc, compute_specified_power(S, I, Y, Vm), Yshunt_bus, V, Vm, vd, pv, Ybus, Yf, Yt);
        r.Scalc *= nc.Sbase;
        r.converged = converged;
        r.norm_f = norm;
        r.iterations = iterations;
        r.toc();
    };
    auto fail = [&](const char* message, int64_t iterations) {
        logger.add_error(message);
        set_unsolved_results(nc, V, S, iterations, r);
        r.toc();
    };

    // Only slack buses: nothing to solve.
    if (L.A.is_empty()) {
        finish(compute_power(Ybus, V), 0.0, true, 0);
        return r;
    }
    // B'' has one module per regulating bus and one reactive row per
    // regulated bus: several regulators of one bus are beyond the method.
    if (const std::vector<arma::uword> shared = idx.shared_regulated_buses(); !shared.empty()) {
        method_support::log_bus_errors(logger, method_messages::kFdSharedRegulation, shared, nc, names);
        set_unsolved_results(nc, V, S, 0, r);
        r.toc();
        return r;
    }

    Factors f;
    if (!factorize(B1, B2, L, f)) {
        fail(method_messages::kFdFactorization, 0);
        return r;
    }

    arma::cx_vec Sspec = compute_specified_power(S, I, Y, Vm);
    Mismatch m = evaluate(Ybus, V, Vm, Sspec, L);
    auto norm_of = [&]() { return infinity_norm(join_vectors({m.dP, m.dQ})); };
    if (within(m, tolerance)) {
        finish(m.Scalc, norm_of(), true, 0);
        return r;
    }
    if (limit == 0) {
        finish(m.Scalc, norm_of(), false, 0);
        return r;
    }

    bool converged = false;
    uint64_t k = 0;
    do {
        ++k;
        check_stop();
        const auto ik = static_cast<int64_t>(k);
        converged = false;

        // Angle half iteration.
        arma::vec dVa = m.dP;
        if (f.Bp.solve(dVa) != SparseLuStatus::Ok) {
            fail(method_messages::kFdAngleSolve, ik);
            return r;
        }
        Va.elem(L.A) -= dVa;
        V = polar_voltage(Vm, Va);
        m = evaluate(Ybus, V, Vm, Sspec, L);

        if (L.Q.is_empty() || within(m, tolerance)) {
            converged = within(m, tolerance);
        } else {
            // Module half iteration.
            arma::vec dVm = m.dQ;
            if (f.Bpp.solve(dVm) != SparseLuStatus::Ok) {
                fail(method_messages::kFdMagnitudeSolve, ik);
                return r;
            }
            Vm.elem(L.M) -= dVm;
            V = polar_voltage(Vm, Va);
            Sspec = compute_specified_power(S, I, Y, Vm);
            m = evaluate(Ybus, V, Vm, Sspec, L);
            converged = within(m, tolerance);
        }

        // Controls, once the reactive mismatch is small.
        if (m.eQ < 0.01) {
            bool changed = false;
            if (control_Q && (!idx.p.is_empty() || !idx.pv.is_empty())) {
                if (idx.apply_reactive_limits(m.Scalc, S, Qmin, Qmax, I, Y, Vm) > 0) {
                    L = make_layout(idx.pv, idx.pq, idx.p, idx.pqv);
                    if (!factorize(B1, B2, L, f)) {
                        fail(method_messages::kFdRefactorization, ik);
                        return r;
                    }
                    changed = true;
                }
            }
            if (slack.apply(m.Scalc, S, I, Y, Vm, tolerance)) changed = true;
            if (changed) {
                // Measured again at once: the next half iteration works on
                // the new lists and injections, and a changed problem is no
                // longer converged unless its mismatch says so.
                Sspec = compute_specified_power(S, I, Y, Vm);
                m = evaluate(Ybus, V, Vm, Sspec, L);
                converged = within(m, tolerance);
            }
        }
    } while (k < limit && !converged);

    finish(m.Scalc, norm_of(), converged, static_cast<int64_t>(k));
    return r;
}

}  // namespace mivo
