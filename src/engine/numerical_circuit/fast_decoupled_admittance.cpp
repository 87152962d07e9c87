/*
 * Computes the four terminal terms of each branch and hands them with the connectivity to
 * bus_form, once per matrix. The free function holds the arithmetic, while the member function
 * only gathers the circuit's columns and a connectivity for it.
 */
#include "engine/numerical_circuit/fast_decoupled_admittance.h"

#include "engine/numerical_circuit/branch_forms.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/numerical_circuit.h"

namespace mivo {

FastDecoupledAdmittanceMatrices compute_fast_decoupled_admittances(const arma::vec& X, const arma::vec& B,
                                                                   const arma::vec& tap_module, const arma::vec& vtap_f,
                                                                   const arma::vec& vtap_t, const arma::SpMat<int>& Cf,
                                                                   const arma::SpMat<int>& Ct) {
    // The loop below indexes all vectors by the length of X, so the checks come first.
    matrix_checks::same_length("addition", X, B);
    matrix_checks::same_length("element-wise multiplication", X, tap_module);
    matrix_checks::same_length("element-wise multiplication", X, vtap_f);
    matrix_checks::same_length("element-wise multiplication", X, vtap_t);
    const arma::uword nbr = X.n_elem;
    arma::vec bx(nbr), bff(nbr), bft(nbr), btf(nbr), btt(nbr);
    for (arma::uword k = 0; k < nbr; ++k) {
        const double m = tap_module[k];
        const double vf = vtap_f[k];
        const double vt = vtap_t[k];
        // The small term keeps X = 0 finite (1e20) and leaves ordinary reactances unchanged.
        bx[k] = 1.0 / (X[k] + 1e-20);
        // The tap module acts on the from side: squared here, once in the mutual terms, absent
        // from btt. With bx = 10, B = 0.2, m = 1.25 and unit virtual taps, bff = 6.528, bft = btf
        // = -8 and btt = 10.2.
        bff[k] = (bx[k] + B[k]) / (m * m * vf * vf);
        bft[k] = -bx[k] / (m * vf * vt);
        btf[k] = -bx[k] / (m * vt * vf);
        btt[k] = (bx[k] + B[k]) / (vt * vt);
    }
    const arma::vec minus_bx = -bx;
    FastDecoupledAdmittanceMatrices out;
    const branch_forms::Incidence inc = branch_forms::incidence_of(Cf, Ct, nbr);
    out.B1 = branch_forms::bus_form<double>(Cf, Ct, inc, bx, minus_bx, minus_bx, bx);
    out.B2 = branch_forms::bus_form<double>(Cf, Ct, inc, bff, bft, btf, btt);
    return out;
}

FastDecoupledAdmittanceMatrices NumericalCircuit::get_fast_decoupled_admittances(
    const std::optional<ConnectivityMatrices>& conn) const {
    // Built only when the caller passes none. It needs a name because c may refer to it until the
    // call returns.
    const ConnectivityMatrices own = conn ? ConnectivityMatrices() : get_connectivity_matrices();
    const ConnectivityMatrices& c = conn ? *conn : own;
    return compute_fast_decoupled_admittances(passive_branch_data.X, passive_branch_data.B,
                                              active_branch_data.tap_module, passive_branch_data.virtual_tap_f,
                                              passive_branch_data.virtual_tap_t, c.Cf, c.Ct);
}

}  // namespace mivo
