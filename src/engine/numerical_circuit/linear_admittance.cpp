#include "engine/numerical_circuit/linear_admittance.h"

#include "engine/numerical_circuit/branch_forms.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/sparse_helpers.h"

namespace mivo {

arma::sp_mat LinearAdmittanceMatrices::get_Bred(const arma::uvec& pqpv) const {
    return sp_submatrix(Bbus, pqpv, pqpv);
}

arma::sp_mat LinearAdmittanceMatrices::get_Bslack(const arma::uvec& pqpv, const arma::uvec& vd) const {
    return sp_submatrix(Bbus, pqpv, vd);
}

LinearAdmittanceMatrices compute_linear_admittances(const arma::vec& X, const arma::vec& tap_module,
                                                    const arma::SpMat<int>& Cf, const arma::SpMat<int>& Ct) {
    matrix_checks::same_length("element-wise multiplication", X, tap_module);
    arma::vec b(X.n_elem);
    for (arma::uword k = 0; k < X.n_elem; ++k) b[k] = 1.0 / (X[k] * tap_module[k] + 1e-20);
    const arma::vec minus_b = -b;
    LinearAdmittanceMatrices out;
    out.Bf = branch_forms::branch_form<double>(Cf, Ct, b, minus_b);
    out.Bbus = branch_forms::bus_form<double>(Cf, Ct, branch_forms::incidence_of(Cf, Ct, b.n_elem), b, minus_b,
                                              minus_b, b);
    return out;
}

}  // namespace mivo
