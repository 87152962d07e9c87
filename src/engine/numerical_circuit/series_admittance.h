#pragma once
// The split of the network into its series part and its shunt part used by
// the holomorphic embedding power flow: Yseries from the branch series
// admittances (with taps and virtual taps), Yshunt from the branch charging
// halves and the bus shunts.

#include <armadillo>

namespace mivo {

class SeriesAdmittanceMatrices {
public:
    SeriesAdmittanceMatrices() = default;
    SeriesAdmittanceMatrices(arma::sp_cx_mat Yseries, arma::cx_vec Yshunt)
        : Yseries(std::move(Yseries)), Yshunt(std::move(Yshunt)) {}

    arma::sp_cx_mat Yseries;  // nbus x nbus
    arma::cx_vec Yshunt;      // per bus
};

// Per branch, with ys = 1/(R + j(X + 1e-20)) and tap = m·e^(jτ):
// yff = ys/(m²·vf²), yft = −ys/(conj(tap)·vf·vt), ytf = −ys/(tap·vt·vf),
// ytt = ys/vt²; Yseries = Cfᵀ·(diag(yff)·Cf + diag(yft)·Ct) +
// Ctᵀ·(diag(ytf)·Cf + diag(ytt)·Ct); Yshunt = Cfᵀ·ysh2 + Ctᵀ·ysh2 +
// Yshunt_bus with ysh2 = (G + jB)/2, unscaled by the taps. Cf and Ct are the
// masked connectivity; a branch joining a bus with itself adds nothing, as
// in Ybus. std::logic_error for vectors or matrices of incompatible sizes.
SeriesAdmittanceMatrices compute_series_admittances(const arma::vec& R, const arma::vec& X, const arma::vec& G,
                                                    const arma::vec& B, const arma::vec& tap_module,
                                                    const arma::vec& tap_angle, const arma::vec& vtap_f,
                                                    const arma::vec& vtap_t, const arma::SpMat<int>& Cf,
                                                    const arma::SpMat<int>& Ct, const arma::cx_vec& Yshunt_bus);

}  // namespace mivo
