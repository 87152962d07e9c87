#include "engine/simulations/power_flow/results_from_voltage.h"

#include <stdexcept>

#include "engine/simulations/power_flow/pf_kernels.h"

namespace mivo {

void results_from_voltage(NumericPowerFlowResults& r, const NumericalCircuit& nc, const arma::cx_vec& Sbus,
                          const arma::cx_vec& Yshunt_bus, const arma::cx_vec& V, const arma::vec& Vm,
                          const arma::uvec& vd, const arma::uvec& pv, const arma::sp_cx_mat& Ybus,
                          const arma::sp_cx_mat& Yf, const arma::sp_cx_mat& Yt, const arma::cx_vec* Ibus) {
    const double Sbase = nc.Sbase;
    const PassiveBranchData& br = nc.passive_branch_data;

    // Everything is computed into locals first; r changes only at the end.
    arma::cx_vec Scalc = r.Scalc;
    if (Scalc.n_elem != V.n_elem) throw std::logic_error("results_from_voltage: Scalc and V differ in length");

    // Slack buses: their whole power from their rows of Ybus; PV buses: the
    // specified active power and the computed reactive power. The bus
    // currents Ybus·V (each row summed in column order, as a product of
    // those rows alone would) are needed only at those buses.
    if (!vd.is_empty() || !pv.is_empty()) {
        arma::cx_vec computed;
        const arma::cx_vec& I =
            Ibus && Ibus->n_elem == Ybus.n_rows ? *Ibus : (computed = sp_times_cx_vec(Ybus, V));
        for (arma::uword k = 0; k < vd.n_elem; ++k) {
            if (vd[k] >= I.n_elem) throw std::out_of_range("SpMat::operator(): out of bounds");
            Scalc(vd[k]) = V(vd[k]) * std::conj(I[vd[k]]);
        }
        for (arma::uword k = 0; k < pv.n_elem; ++k) {
            if (pv[k] >= I.n_elem) throw std::out_of_range("SpMat::operator(): out of bounds");
            const double Q = (V(pv[k]) * std::conj(I[pv[k]])).imag();
            Scalc(pv[k]) = std::complex<double>(Sbus(pv[k]).real(), Q);
        }
    }
    // Ybus holds the shunts: the power they draw is taken off, so that a
    // bus's power is what it gives to its branches.
    if (Yshunt_bus.n_elem != Scalc.n_elem || Vm.n_elem != Scalc.n_elem)
        throw std::logic_error("subtraction: incompatible matrix dimensions");
    for (arma::uword i = 0; i < Scalc.n_elem; ++i) Scalc[i] -= std::conj(Yshunt_bus[i]) * Vm[i] * Vm[i];

    // Branches.
    const arma::cx_vec Vf = gather_cx(V, br.F);
    const arma::cx_vec Vt = gather_cx(V, br.T);
    arma::cx_vec If = sp_times_cx_vec(Yf, V);
    arma::cx_vec It = sp_times_cx_vec(Yt, V);
    if (If.n_elem != Vf.n_elem || It.n_elem != Vt.n_elem || br.rates.n_elem != If.n_elem)
        throw std::logic_error("element-wise multiplication: incompatible matrix dimensions");
    arma::cx_vec Sf(If.n_elem);
    arma::cx_vec St(It.n_elem);
    arma::cx_vec losses(If.n_elem);
    arma::cx_vec loading(If.n_elem);
    for (arma::uword k = 0; k < If.n_elem; ++k) {
        Sf[k] = Sbase * (Vf[k] * std::conj(If[k]));
        St[k] = Sbase * (Vt[k] * std::conj(It[k]));
        losses[k] = Sf[k] + St[k];
        loading[k] = Sf[k] / (br.rates[k] + 1e-9);
    }

    r.Scalc = std::move(Scalc);
    r.If = std::move(If);
    r.It = std::move(It);
    r.Sf = std::move(Sf);
    r.St = std::move(St);
    r.losses = std::move(losses);
    r.loading = std::move(loading);
}

}  // namespace mivo
