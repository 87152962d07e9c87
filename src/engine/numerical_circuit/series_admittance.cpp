/*
 * Splits the network into a series matrix and a shunt vector. The free function checks sizes,
 * computes four series terms and one charging half per branch, and assembles them by bus through
 * the incidence derived from Cf and Ct. The member function feeds it the circuit's own columns,
 * the bus shunts in p.u. and either the given connectivity or a freshly built one.
 */
#include "engine/numerical_circuit/series_admittance.h"

#include <complex>

#include "engine/numerical_circuit/branch_forms.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/numerical_circuit.h"

namespace mivo {

SeriesAdmittanceMatrices compute_series_admittances(const arma::vec& R, const arma::vec& X, const arma::vec& G,
                                                    const arma::vec& B, const arma::vec& tap_module,
                                                    const arma::vec& tap_angle, const arma::vec& vtap_f,
                                                    const arma::vec& vtap_t, const arma::SpMat<int>& Cf,
                                                    const arma::SpMat<int>& Ct, const arma::cx_vec& Yshunt_bus) {
    using cx = std::complex<double>;
    // The loop below reads every vector with unchecked indexing up to the length of R, so each
    // length must match it; B is tied to R through G.
    matrix_checks::same_length("addition", R, X);
    matrix_checks::same_length("addition", G, B);
    matrix_checks::same_length("addition", R, G);
    matrix_checks::same_length("element-wise multiplication", R, tap_module);
    matrix_checks::same_length("element-wise multiplication", R, tap_angle);
    matrix_checks::same_length("element-wise multiplication", R, vtap_f);
    matrix_checks::same_length("element-wise multiplication", R, vtap_t);
    branch_forms::check_connectivity(Cf, Ct, R.n_elem);
    if (Yshunt_bus.n_elem != Cf.n_cols) matrix_checks::throw_incompatible("addition", Cf.n_cols, 1, Yshunt_bus.n_elem, 1);

    const arma::uword nbr = R.n_elem;
    arma::cx_vec yff(nbr), yft(nbr), ytf(nbr), ytt(nbr), ysh2(nbr);
    for (arma::uword k = 0; k < nbr; ++k) {
        const double m = tap_module[k];
        const double vf = vtap_f[k];
        const double vt = vtap_t[k];
        // The tiny offset keeps the division finite for a branch with R and X both zero, giving
        // about -j1e20. For an ordinary X such as 0.1 it vanishes in rounding.
        const cx ys = 1.0 / cx(R[k], X[k] + 1e-20);
        const cx tap(m * std::cos(tap_angle[k]), m * std::sin(tap_angle[k]));
        yff[k] = ys / (m * m * vf * vf);
        // The conjugate appears only on the from-to term, so a nonzero tap angle makes yft and ytf
        // differ and Yseries unsymmetric. With R = 0, X = 0.1, m = 1.05, no angle and unit virtual
        // taps, yff is about -j9.07, yft and ytf j9.52, and ytt -j10.
        yft[k] = -ys / (std::conj(tap) * vf * vt);
        ytf[k] = -ys / (tap * vt * vf);
        ytt[k] = ys / (vt * vt);
        ysh2[k] = cx(G[k], B[k]) / 2.0;
    }
    SeriesAdmittanceMatrices out;
    const branch_forms::Incidence inc = branch_forms::incidence_of(Cf, Ct, nbr);
    out.Yseries = branch_forms::bus_form<cx>(Cf, Ct, inc, yff, yft, ytf, ytt);
    out.Yshunt = branch_forms::bus_sum(Cf, inc, ysh2) + Yshunt_bus;
    return out;
}

SeriesAdmittanceMatrices NumericalCircuit::get_series_admittances(const std::optional<ConnectivityMatrices>& conn) const {
    // The connectivity is built only when none is given; otherwise own is an empty placeholder and
    // c refers to the caller's object without copying it. own must outlive c.
    const ConnectivityMatrices own = conn ? ConnectivityMatrices() : get_connectivity_matrices();
    const ConnectivityMatrices& c = conn ? *conn : own;
    // Taps come from the active block and impedances from the passive one, so row k must be the
    // same branch in both.
    return compute_series_admittances(passive_branch_data.R, passive_branch_data.X, passive_branch_data.G,
                                      passive_branch_data.B, active_branch_data.tap_module,
                                      active_branch_data.tap_angle, passive_branch_data.virtual_tap_f,
                                      passive_branch_data.virtual_tap_t, c.Cf, c.Ct, get_yshunt_bus_pu());
}

}  // namespace mivo
