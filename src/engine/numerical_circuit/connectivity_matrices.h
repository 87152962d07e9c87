#pragma once
// Branch-to-bus connectivity of the branches in service: Cf (from bus) and
// Ct (to bus), branches x buses, with the rows of branches out of service
// emptied. The series, fast-decoupled and linear admittances are built on
// them.

#include <armadillo>

namespace mivo {

class ConnectivityMatrices {
public:
    ConnectivityMatrices() = default;

    // diag(branch_active)·Cf and diag(branch_active)·Ct: the given matrices
    // masked by the branch status flags. std::logic_error when the flags do
    // not have one entry per matrix row.
    ConnectivityMatrices(const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct, const arma::Col<int>& branch_active);

    arma::SpMat<int> Cf;
    arma::SpMat<int> Ct;
};

// The masked connectivity of a branch block (its full connectivity and its
// status flags).
ConnectivityMatrices compute_connectivity(const arma::SpMat<int>& C_branch_bus_f, const arma::SpMat<int>& C_branch_bus_t,
                                          const arma::Col<int>& active);

}  // namespace mivo
