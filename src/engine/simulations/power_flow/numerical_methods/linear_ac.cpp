#include "engine/simulations/power_flow/numerical_methods/linear_ac.h"

#include <complex>

#include "engine/numerical_circuit/sparse_helpers.h"
#include "engine/simulations/power_flow/numerical_methods/method_support.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "engine/simulations/power_flow/results_from_voltage.h"
#include "utils/math_extra.h"
#include "utils/sparse_lu.h"

namespace mivo {

arma::sp_cx_mat sp_cx_submatrix(const arma::sp_cx_mat& M, const arma::uvec& rows, const arma::uvec& cols) {
    // Checked, and each output column kept in ascending row order.
    return sp_submatrix(M, rows, cols);
}

NumericPowerFlowResults linear_ac_pf(const NumericalCircuit& nc, const arma::sp_cx_mat& Ybus,
                                     const arma::sp_cx_mat& Yf, const arma::sp_cx_mat& Yt,
                                     const arma::sp_cx_mat& Yseries, const arma::cx_vec& Yshunt_bus,
                                     const arma::cx_vec& Sbus, const arma::cx_vec& I, const arma::cx_vec& Y,
                                     const arma::cx_vec& V0, const arma::uvec& vd, const arma::uvec& pq,
                                     const arma::uvec& pv, const arma::uvec& pqv, const arma::uvec& p,
                                     int32_t verbose, double tolerance) {

    NumericPowerFlowResults r = method_support::sized_results(nc);
    r.tic();
    r.fill_ones();

    auto done = [&]() {
        r.converged = r.converged && tolerance >= r.norm_f;
        r.Scalc *= nc.Sbase;
        r.iterations = 1;
        r.toc();
    };

    // Every non-slack bus has its active-power balance and an angle; the
    // modules of the PQ buses are free, the others keep their start ones (a
    // bus held from afar and its regulator as PV buses).
    const arma::uvec pvpq = method_support::join_indices({&pv, &pqv, &p, &pq});
    const arma::uword npvpq = pvpq.n_elem;
    const arma::uword npq = pq.n_elem;

    // The mismatch of a voltage against the specified injections at its modules.
    auto mismatch = [&](const arma::cx_vec& Scalc, const arma::vec& Vm) {
        return infinity_norm(stack_mismatch(Scalc, compute_specified_power(Sbus, I, Y, Vm), pvpq, pq));
    };

    if (npvpq == 0) {
        r.norm_f = 0.0;
        r.V = V0;
        r.Scalc = compute_power(Ybus, V0);
        subtract_shunt_power(r.Scalc, Yshunt_bus, V0);
        r.converged = true;  // nothing to solve: the start point is the solution
        done();
        return r;
    }

    const arma::sp_mat A11 = sp_imag(sp_cx_submatrix(Yseries, pvpq, pvpq), -1.0);
    const arma::sp_mat A12 = sp_real(sp_cx_submatrix(Ybus, pvpq, pq));
    const arma::sp_mat A21 = sp_real(sp_cx_submatrix(Yseries, pq, pvpq), -1.0);
    const arma::sp_mat A22 = sp_imag(sp_cx_submatrix(Ybus, pq, pq), -1.0);
    const arma::sp_mat Asys = pack_4_by_4(A11, A12, A21, A22);
    // The current and impedance loads draw their 1 p.u. power, as in the DC
    // flow.
    const arma::cx_vec S1 = compute_specified_power(Sbus, I, Y, arma::ones<arma::vec>(Sbus.n_elem));
    arma::vec rhs(npvpq + npq);
    for (arma::uword i = 0; i < npvpq; ++i) rhs[i] = S1(pvpq[i]).real();
    for (arma::uword i = 0; i < npq; ++i) rhs[npvpq + i] = S1(pq[i]).imag();

    if (verbose > 1) {
        method_support::print_matrix("A11:\n", arma::mat(A11));
        method_support::print_matrix("A12:\n", arma::mat(A12));
        method_support::print_matrix("A21:\n", arma::mat(A21));
        method_support::print_matrix("A22:\n", arma::mat(A22));
        method_support::print_matrix("Asys:\n", arma::mat(Asys));
        method_support::print_matrix("rhs:\n", rhs);
    }

    arma::vec x;
    if (sparse_solve(Asys, rhs, x) != SparseLuStatus::Ok) {
        r.V = V0;
        r.Scalc = compute_power(Ybus, V0);
        r.norm_f = mismatch(r.Scalc, modules(V0));
        subtract_shunt_power(r.Scalc, Yshunt_bus, V0);
        r.converged = false;
        done();
        return r;
    }

    arma::vec Vm = modules(V0);
    arma::vec Va = angles(V0);
    // The linearisation holds the slack buses at angle 0: the angles it gives
    // are turned to the island's reference, as every other method's are.
    const double reference = method_support::reference_angle(V0, vd);
    for (arma::uword j = 0; j < npvpq; ++j) Va(pvpq[j]) = reference + x[j];
    // The module unknowns are deviations from 1: with the blocks above, a
    // reactive load (negative injection) lowers the module.
    for (arma::uword j = 0; j < npq; ++j) Vm(pq[j]) = 1.0 + x[npvpq + j];
    arma::cx_vec V = method_support::polar_voltage(Vm, Va);
    for (arma::uword b : vd) V(b) = V0(b);
    r.V = V;
    r.Scalc = compute_power(Ybus, V);
    r.norm_f = mismatch(r.Scalc, Vm);
    // Every bus but the slack ones reports the power of the linear voltage,
    // the flows leaving it (the PV buses' active power is not the specified
    // one: the linearisation leaves a mismatch).
    results_from_voltage(r, nc, Sbus, Yshunt_bus, V, Vm, vd, arma::uvec(), Ybus, Yf, Yt);
    r.converged = true;
    done();
    return r;
}

}  // namespace mivo
