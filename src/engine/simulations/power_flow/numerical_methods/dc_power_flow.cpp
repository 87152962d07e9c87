#include "engine/simulations/power_flow/numerical_methods/dc_power_flow.h"

#include <cmath>
#include <complex>
#include <stdexcept>

#include "engine/simulations/power_flow/numerical_methods/method_support.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "utils/sparse_lu.h"
#include "utils/math_extra.h"

namespace mivo {

arma::cx_vec linear_bus_power(const NumericalCircuit& nc, const arma::vec& Pf, const arma::cx_vec& S,
                              const arma::cx_vec& I, const arma::cx_vec& Y) {
    const PassiveBranchData& br = nc.passive_branch_data;
    const arma::uword nbus = S.n_elem;
    if (Pf.n_elem != br.F.n_elem || Pf.n_elem != br.T.n_elem)
        throw std::logic_error("addition: incompatible matrix dimensions");
    const arma::vec ones(nbus, arma::fill::ones);
    arma::cx_vec Sbus = compute_specified_power(S, I, Y, ones);
    const arma::cx_vec Yshunt = nc.get_yshunt_bus_pu();
    if (Yshunt.n_elem != nbus) throw std::logic_error("subtraction: incompatible matrix dimensions");
    arma::vec P(nbus, arma::fill::zeros);
    for (arma::uword k = 0; k < Pf.n_elem; ++k) {
        const arma::sword f = br.F[k];
        const arma::sword t = br.T[k];
        if (f >= 0 && static_cast<arma::uword>(f) < nbus) P[static_cast<arma::uword>(f)] += Pf[k];
        if (t >= 0 && static_cast<arma::uword>(t) < nbus) P[static_cast<arma::uword>(t)] -= Pf[k];
    }
    for (arma::uword i = 0; i < nbus; ++i)
        Sbus[i] = std::complex<double>(P[i], (Sbus[i] - std::conj(Yshunt[i])).imag());
    return Sbus;
}

NumericPowerFlowResults dc_power_flow(const NumericalCircuit& nc, const arma::sp_cx_mat& Ybus,
                                      const arma::sp_mat& Bpqpv, const arma::sp_mat& Bref, const arma::sp_mat& Bf,
                                      const arma::cx_vec& S, const arma::cx_vec& I, const arma::cx_vec& Y,
                                      const arma::cx_vec& V0, const arma::vec& tap_angle, const arma::uvec& vd,
                                      const arma::uvec& no_slack, const arma::uvec& /*pq*/, const arma::uvec& /*pv*/,
                                      int32_t verbose) {
    NumericPowerFlowResults r = method_support::sized_results(nc);
    r.tic();
    r.fill_ones();
    const double Sbase = nc.Sbase;

    auto done = [&]() {
        r.Scalc *= Sbase;
        r.iterations = 1;
        r.toc();
    };

    arma::vec theta = angles(V0);
    const arma::vec Vm = modules(V0);
    arma::vec Pspec;  // the active power each non-slack bus gives to its branches
    if (!no_slack.is_empty()) {
        // Every bus but the slack ones has its active-power balance, whatever
        // holds its voltage: the specified injections (current and impedance
        // loads and the shunts' conductance at 1 p.u.), the slack angles and
        // the phase shifts.
        const arma::vec theta_vd = theta.elem(vd);
        const arma::cx_vec Sspec = compute_specified_power(S, I, Y, arma::ones<arma::vec>(S.n_elem));
        const arma::cx_vec Yshunt = nc.get_yshunt_bus_pu();
        if (Yshunt.n_elem != Sspec.n_elem) throw std::logic_error("subtraction: incompatible matrix dimensions");
        Pspec = arma::real(Sspec.elem(no_slack)) - arma::real(Yshunt.elem(no_slack));
        const arma::vec shift_all = Bf.t() * tap_angle;
        const arma::vec Pshift = shift_all.elem(no_slack);
        const arma::vec Pinj = Pspec - Bref * theta_vd + Pshift;

        if (verbose > 1) {
            method_support::print_matrix("Bpqpv:\n", arma::mat(Bpqpv));
            method_support::print_matrix("Pinj:\n", Pinj);
        }

        arma::vec x;
        if (sparse_solve(Bpqpv, Pinj, x, SparseLuOptions::power_flow()) != SparseLuStatus::Ok) {
            r.V = V0;
            r.Scalc = compute_power(Ybus, V0);
            r.converged = false;
            // The balance left at the start angles.
            r.norm_f = infinity_norm(arma::vec(Bpqpv * theta.elem(no_slack) - Pinj));
            subtract_shunt_power(r.Scalc, nc.get_yshunt_bus_pu(), r.V);
            done();
            return r;
        }
        theta.elem(no_slack) = x;
        theta.elem(vd) = theta_vd;
    }
    const arma::cx_vec V = method_support::polar_voltage(Vm, theta);

    // Branch flows from the angle differences. The susceptance carries the
    // same 1e-20 as the linear admittances, so that a branch without
    // reactance does not turn into an infinite flow.
    const PassiveBranchData& br = nc.passive_branch_data;
    const arma::vec active = arma::conv_to<arma::vec>::from(br.active);
    const arma::vec b = active / (nc.active_branch_data.tap_module % br.X + 1e-20);
    const arma::vec theta_f = gather_signed(theta, br.F);
    const arma::vec theta_t = gather_signed(theta, br.T);
    const arma::vec Pf = (theta_f - theta_t - nc.active_branch_data.tap_angle) % b;
    const arma::cx_vec Vf = gather_cx(V, br.F);
    if (br.rates.n_elem != Pf.n_elem || Vf.n_elem != Pf.n_elem)
        throw std::logic_error("element-wise division: incompatible matrix dimensions");

    arma::cx_vec Sf(Pf.n_elem), If(Pf.n_elem), loading(Pf.n_elem);
    for (arma::uword k = 0; k < Pf.n_elem; ++k) {
        Sf[k] = std::complex<double>(Pf[k] * Sbase, 0.0);
        // Per unit; no current where the from end has no bus or no voltage.
        If[k] = std::abs(Vf[k]) > 0.0 ? std::conj(std::complex<double>(Pf[k], 0.0) / Vf[k])
                                       : std::complex<double>(0.0, 0.0);
        loading[k] = Sf[k] / (br.rates[k] + 1e-20);
    }

    r.V = V;
    // The bus powers of the DC model itself: the flows leaving each bus.
    r.Scalc = linear_bus_power(nc, Pf, S, I, Y);
    // The error is that of the DC balance solved: what the flows take from
    // each non-slack bus against what it gives.
    r.norm_f = no_slack.is_empty()
                   ? 0.0
                   : infinity_norm(arma::vec(arma::real(arma::cx_vec(r.Scalc.elem(no_slack))) - Pspec));
    r.Sf = Sf;
    r.St = -Sf;
    r.If = If;
    r.It = -If;
    r.loading = loading;
    // Nothing solved (every bus a slack): the start point, not a solve.
    r.converged = !no_slack.is_empty();
    done();
    return r;
}

}  // namespace mivo
