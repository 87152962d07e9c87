#pragma once
// The two constant real matrices of the fast-decoupled power flow: B1 for
// the angle half-step (series reactances only) and B2 for the voltage
// half-step (with branch susceptance, tap module and virtual taps).

#include <armadillo>

namespace mivo {

class FastDecoupledAdmittanceMatrices {
public:
    FastDecoupledAdmittanceMatrices() = default;
    FastDecoupledAdmittanceMatrices(arma::sp_mat B1, arma::sp_mat B2) : B1(std::move(B1)), B2(std::move(B2)) {}

    arma::sp_mat B1;  // nbus x nbus
    arma::sp_mat B2;  // nbus x nbus
};

// Per branch, bx = 1/(X + 1e-20): B1 = (Cf − Ct)ᵀ·diag(bx)·(Cf − Ct); B2 with
// bff = (bx + B)/(m²·vf²), bft = btf = −bx/(m·vf·vt), btt = (bx + B)/vt².
// Cf and Ct are the masked connectivity; a branch joining a bus with itself
// adds nothing. Exact zeros are not stored. std::logic_error for vectors or
// matrices of incompatible sizes.
FastDecoupledAdmittanceMatrices compute_fast_decoupled_admittances(const arma::vec& X, const arma::vec& B,
                                                                   const arma::vec& tap_module, const arma::vec& vtap_f,
                                                                   const arma::vec& vtap_t, const arma::SpMat<int>& Cf,
                                                                   const arma::SpMat<int>& Ct);

}  // namespace mivo
