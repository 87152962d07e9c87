#pragma once
// The real susceptance model of the DC power flow and the linear analysis:
// Bf such that branch flows are Bf·θ, and Bbus = (Cf − Ct)ᵀ·Bf, with the
// branch susceptance b = 1/(X·m + 1e-20) (the tap module scales the
// reactance; shunts and tap angles do not enter).

#include <armadillo>

namespace mivo {

class LinearAdmittanceMatrices {
public:
    LinearAdmittanceMatrices() = default;
    LinearAdmittanceMatrices(arma::sp_mat Bbus, arma::sp_mat Bf) : Bbus(std::move(Bbus)), Bf(std::move(Bf)) {}

    arma::sp_mat Bbus;  // nbus x nbus
    arma::sp_mat Bf;    // nbr x nbus

    // Bbus restricted to the rows and columns pqpv (the non-slack buses).
    arma::sp_mat get_Bred(const arma::uvec& pqpv) const;
    // Bbus restricted to the rows pqpv and the columns vd (the slack buses).
    arma::sp_mat get_Bslack(const arma::uvec& pqpv, const arma::uvec& vd) const;
};

// From the per-branch reactance X and tap module and the masked
// connectivity (branches out of service have empty rows). Exact zeros are
// not stored. std::logic_error when X and tap_module differ in length or the
// connectivity does not have one row per branch.
LinearAdmittanceMatrices compute_linear_admittances(const arma::vec& X, const arma::vec& tap_module,
                                                    const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct);

}  // namespace mivo
